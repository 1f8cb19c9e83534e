#pragma once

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

// Installs a RecordingCookieStore for its lifetime and puts the previous store back.
class ScopedCookieStoreDouble
{
public:
    ScopedCookieStoreDouble()
    {
        auto double_ = std::make_unique<RecordingCookieStore>();
        store = double_.get();
        previous = SystemCookieStore::setInstance(std::move(double_));
    }
    ~ScopedCookieStoreDouble() { SystemCookieStore::setInstance(std::move(previous)); }
    ScopedCookieStoreDouble(const ScopedCookieStoreDouble &) = delete;
    ScopedCookieStoreDouble &operator=(const ScopedCookieStoreDouble &) = delete;

    RecordingCookieStore *operator->() const { return store; }

private:
    RecordingCookieStore *store = nullptr;
    std::unique_ptr<SystemCookieStore> previous;
};
