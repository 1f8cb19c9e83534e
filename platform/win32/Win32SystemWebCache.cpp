/*
 * Walks the WinINet URL cache through one UrlCacheWalk member and turns its wide strings into
 * QString. One object therefore has one walk at a time, and calling firstEntry again starts it
 * over.
 */
#include "SystemWebCache.h"

#include "Win32UrlCache.h"

namespace {

// An entry without a source URL becomes a null QString.
QString toQString(const std::optional<std::wstring> &url)
{
    return url ? QString::fromStdWString(*url) : QString();
}

class Win32SystemWebCache final : public SystemWebCache
{
public:
    bool firstEntry(QString *sourceUrl) override
    {
        std::optional<std::wstring> url;
        // On failure the caller's string keeps its old value.
        if (!walk.first(&url))
            return false;
        if (sourceUrl)
            *sourceUrl = toQString(url);
        return true;
    }

    bool nextEntry(QString *sourceUrl) override
    {
        std::optional<std::wstring> url;
        if (!walk.next(&url))
            return false;
        if (sourceUrl)
            *sourceUrl = toQString(url);
        return true;
    }

    void closeWalk() override { walk.close(); }

    bool deleteEntry(const QString &url) override
    {
        return plimo::win32::deleteUrlCacheEntry(url.toStdWString());
    }

private:
    plimo::win32::UrlCacheWalk walk;
};

} // namespace

std::unique_ptr<SystemWebCache> createSystemWebCache()
{
    return std::make_unique<Win32SystemWebCache>();
}
