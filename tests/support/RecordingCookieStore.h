#pragma once

#include "ScopedPlatformDouble.h"
#include "SystemCookieStore.h"

#include <QList>
#include <QPair>

// Records every cookie handed to the system store; installed with SystemCookieStore::setInstance.
class RecordingCookieStore : public SystemCookieStore
{
public:
    QList<QPair<QString, QString>> calls; // target URL, cookie data

    void setCookie(const QString &targetUrl, const QString &cookieData) override
    {
        calls.append({targetUrl, cookieData});
    }
};

using ScopedCookieStoreDouble = ScopedPlatformDouble<SystemCookieStore, RecordingCookieStore>;
