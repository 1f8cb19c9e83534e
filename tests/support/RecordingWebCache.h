#pragma once

#include "SystemWebCache.h"

#include <QSet>
#include <QStringList>

// A web cache holding entries in memory; records the walk and every deletion in order.
// Installed with SystemWebCache::setInstance.
class RecordingWebCache : public SystemWebCache
{
public:
    // Source URLs of the entries, in walk order; a null string is an entry without one.
    QStringList entries;
    // Deleting these URLs fails (exact letter case).
    QSet<QString> undeletable;

    // "open", "next", "close", "delete <url>" in the order they happened.
    QStringList calls;
    bool walkOpen = false;
    // Deletions asked for while the walk was still open.
    int deletionsDuringWalk = 0;

    bool firstEntry(QString *sourceUrl) override
    {
        calls.append(QStringLiteral("open"));
        position = 0;
        if (entries.isEmpty())
            return false;
        walkOpen = true;
        *sourceUrl = entries.at(position);
        return true;
    }

    bool nextEntry(QString *sourceUrl) override
    {
        calls.append(QStringLiteral("next"));
        if (!walkOpen || ++position >= entries.size())
            return false;
        *sourceUrl = entries.at(position);
        return true;
    }

    void closeWalk() override
    {
        calls.append(QStringLiteral("close"));
        walkOpen = false;
    }

    bool deleteEntry(const QString &url) override
    {
        calls.append(QStringLiteral("delete ") + url);
        if (walkOpen)
            ++deletionsDuringWalk;
        if (undeletable.contains(url))
            return false;
        const int index = entries.indexOf(url);
        if (index < 0)
            return false;
        entries.removeAt(index);
        return true;
    }

    QStringList deletions() const
    {
        QStringList urls;
        for (const QString &call : calls) {
            if (call.startsWith(QLatin1String("delete ")))
                urls.append(call.mid(7));
        }
        return urls;
    }

private:
    int position = 0;
};
