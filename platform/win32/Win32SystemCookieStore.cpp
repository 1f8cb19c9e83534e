#include "SystemCookieStore.h"

#include <windows.h>
#include <wininet.h>

namespace {

class Win32SystemCookieStore final : public SystemCookieStore
{
public:
    void setCookie(const QString &targetUrl, const QString &cookieData) override
    {
        const std::wstring url = targetUrl.toStdWString();
        const std::wstring data = cookieData.toStdWString();
        // No cookie name: the data carries "name=value; path=...". The result is not acted on.
        InternetSetCookieW(url.c_str(), nullptr, data.c_str());
    }
};

} // namespace

std::unique_ptr<SystemCookieStore> createSystemCookieStore()
{
    return std::make_unique<Win32SystemCookieStore>();
}
