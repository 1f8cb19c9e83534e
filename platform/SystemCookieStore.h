#pragma once

#include "PlatformService.h"

#include <QString>

#include <memory>

class SystemCookieStore;
// Made once per process by this platform's implementation.
std::unique_ptr<SystemCookieStore> createSystemCookieStore();

// The system web stack's cookie store, which the projector's own HTTP requests read.
class SystemCookieStore : public PlatformService<SystemCookieStore, createSystemCookieStore>
{
public:
    virtual ~SystemCookieStore() = default;

    // Stores one cookie, given as "name=value; path=...; expires=..." data, for the target URL.
    // The expiry is what makes it visible to other processes, the projector among them.
    virtual void setCookie(const QString &targetUrl, const QString &cookieData) = 0;
};
