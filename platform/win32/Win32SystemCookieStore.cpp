/*
 * Converts the URL and the cookie text to wide strings and passes them to the WinINet cookie
 * store, keeping nothing between calls.
 */
#include "SystemCookieStore.h"

#include "Win32Cookies.h"

namespace {

class Win32SystemCookieStore final : public SystemCookieStore
{
public:
    void setCookie(const QString &targetUrl, const QString &cookieData) override
    {
        // The caller does not act on the result.
        plimo::win32::setCookie(targetUrl.toStdWString(), cookieData.toStdWString());
    }
};

} // namespace

std::unique_ptr<SystemCookieStore> createSystemCookieStore()
{
    return std::make_unique<Win32SystemCookieStore>();
}
