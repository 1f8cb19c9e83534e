#pragma once

#include "PlatformService.h"

#include <QString>

#include <memory>

class SystemWebCache;
// Made once per process by this platform's implementation.
std::unique_ptr<SystemWebCache> createSystemWebCache();

// The user's URL cache of the system web stack. The walk visits one entry at a time;
// callers close it before deleting anything, because deleting during an enumeration
// is not something the system promises to survive.
class SystemWebCache : public PlatformService<SystemWebCache, createSystemWebCache>
{
public:
    virtual ~SystemWebCache() = default;

    // Opens the walk on the first entry and gives its source URL (null when the entry has
    // none). False when the cache is empty or cannot be read; nothing is open then.
    virtual bool firstEntry(QString *sourceUrl) = 0;
    // Moves to the next entry; false when the walk has ended.
    virtual bool nextEntry(QString *sourceUrl) = 0;
    // Ends a walk opened by firstEntry.
    virtual void closeWalk() = 0;
    // Deletes the entry stored for this URL; true on success.
    virtual bool deleteEntry(const QString &url) = 0;
};
