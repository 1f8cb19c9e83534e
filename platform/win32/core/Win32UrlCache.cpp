/*
 * Enumerates the WinINet URL cache, asking for each entry's size before reading it into a buffer
 * of that size. The walk keeps the open handle and the buffer: first opens the handle, next needs
 * it, and close or the destructor ends it. WinINet is reached through a table of function
 * pointers, so the walk can run on other calls too.
 */
#include "Win32UrlCache.h"

#include <windows.h>
#include <wininet.h>

namespace plimo::win32 {
namespace {

void *findFirst(void *entry, unsigned long *size)
{
    return FindFirstUrlCacheEntryW(nullptr, static_cast<LPINTERNET_CACHE_ENTRY_INFOW>(entry), size);
}

int findNext(void *walk, void *entry, unsigned long *size)
{
    return FindNextUrlCacheEntryW(walk, static_cast<LPINTERNET_CACHE_ENTRY_INFOW>(entry), size);
}

int findClose(void *walk)
{
    return FindCloseUrlCache(walk);
}

static_assert(sizeof(unsigned long) == sizeof(DWORD));

} // namespace

UrlCacheWalk::UrlCacheWalk()
    : UrlCacheWalk(UrlCacheCalls{findFirst, findNext, findClose})
{
}

UrlCacheWalk::UrlCacheWalk(const UrlCacheCalls &calls)
    : calls(calls)
{
}

UrlCacheWalk::~UrlCacheWalk()
{
    close();
}

bool UrlCacheWalk::first(std::optional<std::wstring> *sourceUrl)
{
    // A walk still open ends here, or its handle would be lost when walk is overwritten.
    close();
    unsigned long size = 0;
    // Without a buffer the call should fail with ERROR_INSUFFICIENT_BUFFER and leave the needed
    // byte count in size.
    void *probe = calls.findFirst(nullptr, &size);
    if (probe) {
        // Not expected without a buffer, but the handle must not leak.
        calls.findClose(probe);
    } else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    if (size == 0)
        return false;

    resizeBuffer(&size);
    walk = calls.findFirst(buffer.data(), &size);
    if (!walk)
        return false;
    readSourceUrl(sourceUrl);
    return true;
}

bool UrlCacheWalk::next(std::optional<std::wstring> *sourceUrl)
{
    if (!walk)
        return false;
    // An entry can change between the size query and the read, so a failed read is tried again
    // with a fresh size. The limit keeps lasting failures from looping forever.
    for (int failures = 0; failures < maxConsecutiveFailures; ++failures) {
        unsigned long size = 0;
        if (!calls.findNext(walk, nullptr, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false; // ERROR_NO_MORE_ITEMS or a real failure: the walk ends
        resizeBuffer(&size);
        if (calls.findNext(walk, buffer.data(), &size)) {
            readSourceUrl(sourceUrl);
            return true;
        }
        if (GetLastError() == ERROR_NO_MORE_ITEMS)
            return false;
    }
    return false;
}

void UrlCacheWalk::close()
{
    if (walk) {
        calls.findClose(walk);
        // Clearing the handle makes a repeated close do nothing and next return false.
        walk = nullptr;
    }
}

void UrlCacheWalk::resizeBuffer(unsigned long *size)
{
    // Never smaller than the fixed part of an entry, so reading it is always in bounds.
    if (*size < sizeof(INTERNET_CACHE_ENTRY_INFOW))
        *size = sizeof(INTERNET_CACHE_ENTRY_INFOW);
    buffer.assign(*size, 0);
}

void UrlCacheWalk::readSourceUrl(std::optional<std::wstring> *sourceUrl) const
{
    if (!sourceUrl)
        return;
    // The URL pointer leads into this same buffer, so the text is copied before the next read
    // overwrites it.
    const auto *entry = reinterpret_cast<const INTERNET_CACHE_ENTRY_INFOW *>(buffer.data());
    if (entry->lpszSourceUrlName)
        *sourceUrl = std::wstring(entry->lpszSourceUrlName);
    else
        sourceUrl->reset();
}

bool deleteUrlCacheEntry(const std::wstring &url)
{
    return DeleteUrlCacheEntryW(url.c_str()) != FALSE;
}

} // namespace plimo::win32
