#pragma once

#include <QString>

#include <memory>

// The system web stack's cookie store, which the projector's own HTTP requests read.
class SystemCookieStore
{
public:
    virtual ~SystemCookieStore() = default;

    // Stores one cookie, given as "name=value; path=..." data, for the target URL. Session
    // cookies only: no expiry is given.
    virtual void setCookie(const QString &targetUrl, const QString &cookieData) = 0;

    static SystemCookieStore &instance();
    // Tests install a double here; returns the previous store.
    static std::unique_ptr<SystemCookieStore> setInstance(std::unique_ptr<SystemCookieStore> store);
};

std::unique_ptr<SystemCookieStore> createSystemCookieStore();
