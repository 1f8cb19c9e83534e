/*
 * Gives access to one shared web cache object, created on first use and replaceable by swapping
 * the owning pointer.
 */
#include "SystemWebCache.h"

namespace {
std::unique_ptr<SystemWebCache> &current()
{
    static std::unique_ptr<SystemWebCache> webCache = createSystemWebCache();
    return webCache;
}
} // namespace

SystemWebCache &SystemWebCache::instance()
{
    return *current();
}

std::unique_ptr<SystemWebCache> SystemWebCache::setInstance(std::unique_ptr<SystemWebCache> webCache)
{
    current().swap(webCache);
    return webCache;
}
