#pragma once

// The user's WinINet URL cache: a walk over its entries, one at a time, and the deletion of one
// entry. Without Qt.

#include <optional>
#include <string>
#include <vector>

namespace plimo::win32 {

// The three enumeration calls, with the contracts of FindFirstUrlCacheEntryW (no search pattern),
// FindNextUrlCacheEntryW and FindCloseUrlCache, errors through GetLastError. The walk uses the real
// ones unless given others.
struct UrlCacheCalls
{
    void *(*findFirst)(void *entry, unsigned long *size);
    int (*findNext)(void *walk, void *entry, unsigned long *size);
    int (*findClose)(void *walk);
};

class UrlCacheWalk
{
public:
    // WinINet may hand back the same failing entry again and again: after this many failed
    // fetches in a row the walk ends instead of spinning forever.
    static constexpr int maxConsecutiveFailures = 16;

    UrlCacheWalk();
    explicit UrlCacheWalk(const UrlCacheCalls &calls);
    ~UrlCacheWalk();
    UrlCacheWalk(const UrlCacheWalk &) = delete;
    UrlCacheWalk &operator=(const UrlCacheWalk &) = delete;

    // Opens the walk on the first entry and gives its source URL (none when the entry has none).
    // False when the cache is empty or cannot be read; nothing is open then.
    bool first(std::optional<std::wstring> *sourceUrl);
    // Moves to the next entry; false when the walk has ended.
    bool next(std::optional<std::wstring> *sourceUrl);
    void close();

private:
    void resizeBuffer(unsigned long *size);
    void readSourceUrl(std::optional<std::wstring> *sourceUrl) const;

    UrlCacheCalls calls;
    void *walk = nullptr;
    // One buffer serves the whole walk, resized and zeroed to what each entry needs.
    std::vector<unsigned char> buffer;
};

// DeleteUrlCacheEntryW; true on success.
bool deleteUrlCacheEntry(const std::wstring &url);

} // namespace plimo::win32
