#pragma once

// The WinINet cookie store, which the projector's own HTTP requests read. Without Qt.

#include <string>

namespace plimo::win32 {

// InternetSetCookieW with no cookie name: data carries "name=value" and its attributes.
bool setCookie(const std::wstring &url, const std::wstring &data);
// InternetGetCookieW: the "name=value; ..." cookies the calling process would send to url; empty
// when there are none.
std::wstring cookiesFor(const std::wstring &url);

} // namespace plimo::win32
