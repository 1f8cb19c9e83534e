#include "Compositor.h"

#include <dwmapi.h>
#include <windows.h>

namespace {

constexpr DWORD cloakAttribute = 13; // DWMWA_CLOAK

bool probeWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class Win32Compositor final : public Compositor
{
public:
    bool isWine() override
    {
        static const bool wine = probeWine();
        return wine;
    }

    bool setCloaked(WindowId window, bool cloaked) override
    {
        const BOOL value = cloaked ? TRUE : FALSE;
        const HRESULT result =
            DwmSetWindowAttribute(reinterpret_cast<HWND>(window), cloakAttribute, &value, sizeof(value));
        return SUCCEEDED(result);
    }

    void stripResizableFrame(WindowId window) override
    {
        const HWND hwnd = reinterpret_cast<HWND>(window);
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        if (style & (WS_THICKFRAME | WS_MAXIMIZEBOX))
            SetWindowLongA(hwnd, GWL_STYLE, style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
};

} // namespace

std::unique_ptr<Compositor> createCompositor()
{
    return std::make_unique<Win32Compositor>();
}
