/*
 * Tells Wine from Windows, cloaks windows through the desktop window manager and rewrites frame
 * styles. The cached answer of the Wine probe is the only state.
 */
#include "Win32Compositing.h"

#include <dwmapi.h>
#include <windows.h>

namespace plimo::win32 {
namespace {

constexpr DWORD cloakAttribute = 13; // DWMWA_CLOAK
static_assert(cloakAttribute == DWMWA_CLOAK);

bool probeWine()
{
    // GetModuleHandleW adds no reference to the module, so there is nothing to release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

bool isWine()
{
    static const bool wine = probeWine();
    return wine;
}

bool setCloaked(Window window, bool cloaked)
{
    const BOOL value = cloaked ? TRUE : FALSE;
    static_assert(sizeof(value) == 4);
    return SUCCEEDED(
        DwmSetWindowAttribute(reinterpret_cast<HWND>(window), cloakAttribute, &value, sizeof(value)));
}

void stripResizableFrame(Window window)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (style & (WS_THICKFRAME | WS_MAXIMIZEBOX))
        SetWindowLongA(hwnd, GWL_STYLE, style & ~LONG(WS_THICKFRAME | WS_MAXIMIZEBOX));
    // Windows caches frame data, so a style change takes full effect only with SWP_FRAMECHANGED.
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace plimo::win32
