#include "SystemWebCache.h"

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

namespace {

// WinINet may hand back the same failing entry again and again; give up on the walk after
// this many failed fetches in a row instead of spinning forever.
constexpr int maxConsecutiveFailures = 16;

class Win32SystemWebCache final : public SystemWebCache
{
public:
    ~Win32SystemWebCache() override { closeWalk(); }

    bool firstEntry(QString *sourceUrl) override
    {
        closeWalk();
        DWORD size = 0;
        HANDLE probe = FindFirstUrlCacheEntryW(nullptr, nullptr, &size);
        if (probe) {
            // Not expected without a buffer, but the handle must not leak.
            FindCloseUrlCache(probe);
        } else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
        if (size == 0)
            return false;

        resizeBuffer(&size);
        walk = FindFirstUrlCacheEntryW(nullptr, entry(), &size);
        if (!walk)
            return false;
        readSourceUrl(sourceUrl);
        return true;
    }

    bool nextEntry(QString *sourceUrl) override
    {
        if (!walk)
            return false;
        int failures = 0;
        while (failures < maxConsecutiveFailures) {
            DWORD size = 0;
            if (!FindNextUrlCacheEntryW(walk, nullptr, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return false; // ERROR_NO_MORE_ITEMS or a real failure: the walk ends
            resizeBuffer(&size);
            if (FindNextUrlCacheEntryW(walk, entry(), &size)) {
                readSourceUrl(sourceUrl);
                return true;
            }
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                return false;
            ++failures;
        }
        return false;
    }

    void closeWalk() override
    {
        if (walk) {
            FindCloseUrlCache(walk);
            walk = nullptr;
        }
    }

    bool deleteEntry(const QString &url) override
    {
        const std::wstring name = url.toStdWString();
        return DeleteUrlCacheEntryW(name.c_str()) != FALSE;
    }

private:
    // One buffer serves the whole walk, resized (and zeroed) to what each entry needs.
    // Never smaller than the fixed part of an entry, so reading it is always in bounds.
    void resizeBuffer(DWORD *size)
    {
        if (*size < sizeof(INTERNET_CACHE_ENTRY_INFOW))
            *size = sizeof(INTERNET_CACHE_ENTRY_INFOW);
        buffer.assign(*size, 0);
    }

    LPINTERNET_CACHE_ENTRY_INFOW entry()
    {
        return reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data());
    }

    void readSourceUrl(QString *sourceUrl)
    {
        if (!sourceUrl)
            return;
        const LPWSTR name = entry()->lpszSourceUrlName;
        *sourceUrl = name ? QString::fromWCharArray(name) : QString();
    }

    HANDLE walk = nullptr;
    std::vector<unsigned char> buffer;
};

} // namespace

std::unique_ptr<SystemWebCache> createSystemWebCache()
{
    return std::make_unique<Win32SystemWebCache>();
}
