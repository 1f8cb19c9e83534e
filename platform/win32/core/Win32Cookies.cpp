#include "Win32Cookies.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

namespace plimo::win32 {

bool setCookie(const std::wstring &url, const std::wstring &data)
{
    return InternetSetCookieW(url.c_str(), nullptr, data.c_str()) != FALSE;
}

std::wstring cookiesFor(const std::wstring &url)
{
    DWORD size = 0;
    if (!InternetGetCookieW(url.c_str(), nullptr, nullptr, &size) || size == 0)
        return std::wstring();
    // Asked with no buffer the size comes back in bytes, while a buffer is measured in
    // characters: that many characters is always enough.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    DWORD length = size;
    if (!InternetGetCookieW(url.c_str(), nullptr, buffer.data(), &length))
        return std::wstring();
    return std::wstring(buffer.data());
}

} // namespace plimo::win32
