// The Win32 side of a Windows projector the Linux launcher runs through Wine, run by the launcher
// under the same Wine and prefix:
//
//   plimo-wine-helper.exe
//       Hands the session cookies to the prefix's WinINet cookie store, just before the projector
//       starts. They come on standard input, one "target<TAB>cookie data" line each, in UTF-8: on
//       the command line they would be readable by every user of the machine. Each carries an
//       expiry, which is what makes the store keep it for the projector's process. Prints
//       "set N failed M"; exits 0 when every cookie was stored, 1 when one was not, 2 when the
//       input could not be read.
//
//   plimo-wine-helper.exe --remove-menu 0xXID
//       Removes the menu of the top-level window drawn in X window XID (the captured projector),
//       as the launcher does on Windows, so that its client area fills the game area. Prints
//       "menu removed", "no menu" or "no window"; exits 0, 0 or 1.

#include "Win32Cookies.h"

#include <windows.h>

#include "Win32Windows.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr size_t maxInput = 1 << 20;

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

bool readAll(HANDLE input, std::string *data)
{
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(input, buffer, sizeof(buffer), &read, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE; // the writer closed its end
        if (read == 0)
            return true;
        data->append(buffer, read);
        if (data->size() > maxInput)
            return false;
    }
}

struct WindowSearch
{
    ULONG_PTR x11Window;
    HWND found;
};

BOOL CALLBACK findByX11Window(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<WindowSearch *>(parameter);
    // Wine's X11 driver keeps each top-level window's X window in this property.
    if (reinterpret_cast<ULONG_PTR>(GetPropW(window, L"__wine_x11_whole_window")) != search->x11Window)
        return TRUE;
    search->found = window;
    return FALSE;
}

int removeMenu(const wchar_t *x11Window)
{
    wchar_t *end = nullptr;
    const unsigned long long id = std::wcstoull(x11Window, &end, 16);
    WindowSearch search{static_cast<ULONG_PTR>(id), nullptr};
    if (id != 0 && end && *end == L'\0')
        EnumWindows(findByX11Window, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fputs("no window\n", stdout);
        return 1;
    }
    const auto window = plimo::win32::Window(reinterpret_cast<std::uintptr_t>(search.found));
    if (!plimo::win32::hasMenu(window)) {
        std::fputs("no menu\n", stdout);
        return 0;
    }
    plimo::win32::removeMenu(window);
    std::fputs("menu removed\n", stdout);
    return 0;
}

int handOverCookies();

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"--remove-menu") == 0)
        return removeMenu(argv[2]);
    if (argc != 1) {
        std::fputs("usage: plimo-wine-helper.exe [--remove-menu 0xXID]\n", stderr);
        return 2;
    }
    return handOverCookies();
}

namespace {

int handOverCookies()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string data;
    if (input == INVALID_HANDLE_VALUE || input == nullptr || !readAll(input, &data)) {
        std::fputs("set 0 failed 0 unreadable-input\n", stdout);
        return 2;
    }

    int stored = 0;
    int failed = 0;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            ++failed;
            continue;
        }
        if (plimo::win32::setCookie(wide(line.substr(0, tab)), wide(line.substr(tab + 1))))
            ++stored;
        else
            ++failed;
    }
    std::printf("set %d failed %d\n", stored, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

} // namespace
