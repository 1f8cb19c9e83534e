// A Win32 stand-in for the Flash standalone projector: one argument (the SWF URL), one unowned
// top-level window of class "ShockwaveFlash" with a caption and a menu, shown with the start-up
// show command, a moving scene showing the URL, and a normal exit when its window is closed. It
// reports what it sees to a log. Knobs (environment), as the X11 stand-in's:
//
//   PLIMO_STANDIN_LOG=path            append its arguments, start-up information and window events
//   PLIMO_STANDIN_NO_WINDOW=1         never create a window
//   PLIMO_STANDIN_WINDOW_DELAY_MS=N   create the window N ms after the start
//   PLIMO_STANDIN_CLASS=name          class of the main window (default ShockwaveFlash)
//   PLIMO_STANDIN_DECOYS=a,b,...      first create decoys: owned (class ShockwaveFlash, owned by
//                                     another window), class (another class, unowned)
//   PLIMO_STANDIN_LARGE_CHILD=1       give the window a large child (400x300) and a small one
//   PLIMO_STANDIN_EXIT_AFTER_MS=M     exit M ms after the start ...
//   PLIMO_STANDIN_EXIT_CODE=N         ... with code N (default 0)
//   PLIMO_STANDIN_ABORT_AFTER_MS=M    crash M ms after the start
//   PLIMO_STANDIN_COOKIE_URL=url      log the cookies InternetGetCookieW gives this process for url
//
// Log lines: "pid P", "argc N", "arg I VALUE", "startup FLAGS SHOW X Y W H" (flags in hex),
// "cmdshow N", "cookies DATA" or "cookies-none ERROR", "no-window", "decoy KIND 0xH", "menu 0xH",
// "child large|small 0xH", "x11-window 0xH" (under Wine: the X window it draws in), "window 0xH"
// (once all of it is in place and shown), "show 0|1", "parent 0xH" followed by "parent-process PID",
// "parent-class NAME" and "root-title TEXT" (of its top-level ancestor), "style 0xH" (a new style),
// "size WxH", "focus",
// "kill-focus", "key VK" (a key pressed in the window), "closed", "exit N", "abort".

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

FILE *logFile = nullptr;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

void logLine(const std::string &line)
{
    if (!logFile)
        return;
    std::fputs(line.c_str(), logFile);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

std::string hex(ULONG_PTR value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string hex(HWND window)
{
    return hex(reinterpret_cast<ULONG_PTR>(window));
}

std::wstring env(const wchar_t *name)
{
    const wchar_t *value = _wgetenv(name);
    return value ? std::wstring(value) : std::wstring();
}

long envNumber(const wchar_t *name, long fallback)
{
    const std::wstring value = env(name);
    if (value.empty())
        return fallback;
    wchar_t *end = nullptr;
    const long number = std::wcstol(value.c_str(), &end, 10);
    return end && *end == L'\0' ? number : fallback;
}

bool envFlag(const wchar_t *name)
{
    const std::wstring value = env(name);
    return !value.empty() && value != L"0";
}

constexpr wchar_t defaultClass[] = L"ShockwaveFlash";
constexpr UINT_PTR tickTimer = 1;
constexpr UINT tickInterval = 10;

struct StandIn
{
    std::wstring url;
    HINSTANCE instance = nullptr;
    int showCommand = SW_SHOWNORMAL;
    HWND window = nullptr;
    HWND parent = nullptr;
    ULONGLONG windowAt = 0;
    ULONGLONG exitAt = 0;
    ULONGLONG abortAt = 0;
    int exitCode = 0;
    bool wantWindow = true;
    unsigned frame = 0;
};

StandIn standIn;

void checkDeadlines(ULONGLONG now)
{
    if (standIn.abortAt && now >= standIn.abortAt) {
        logLine("abort");
        if (logFile)
            std::fclose(logFile);
        // An exit status the process layer reads as a crash, without a debugger being started.
        TerminateProcess(GetCurrentProcess(), 0xC0000409u);
    }
    if (standIn.exitAt && now >= standIn.exitAt) {
        logLine("exit " + std::to_string(standIn.exitCode));
        ExitProcess(UINT(standIn.exitCode));
    }
}

void paint(HWND window)
{
    PAINTSTRUCT paint = {};
    const HDC dc = BeginPaint(window, &paint);
    RECT client = {};
    GetClientRect(window, &client);
    const HBRUSH background = CreateSolidBrush(RGB(0x10, 0x20, 0x40));
    FillRect(dc, &client, background);
    DeleteObject(background);

    // A square running along a track, so a person sees the game "playing".
    const int width = int(client.right - client.left);
    const int track = width > 60 ? width - 60 : 1;
    const int position = int(standIn.frame * 6 % unsigned(2 * track));
    const int x = position < track ? position : 2 * track - position;
    const RECT square = {x + 10, client.bottom / 2, x + 50, client.bottom / 2 + 40};
    const HBRUSH yellow = CreateSolidBrush(RGB(0xf0, 0xc0, 0x20));
    FillRect(dc, &square, yellow);
    DeleteObject(yellow);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xff, 0xff, 0xff));
    const wchar_t title[] = L"Plimo projector stand-in (Win32)";
    TextOutW(dc, 12, 8, title, int(std::wcslen(title)));
    TextOutW(dc, 12, 28, standIn.url.c_str(), int(standIn.url.size()));
    EndPaint(window, &paint);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_SIZE:
        logLine("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
        break;
    case WM_SHOWWINDOW:
        logLine(std::string("show ") + (wParam ? "1" : "0"));
        break;
    case WM_SETFOCUS:
        logLine("focus");
        break;
    case WM_KILLFOCUS:
        logLine("kill-focus");
        break;
    case WM_KEYDOWN:
        logLine("key " + std::to_string(wParam));
        break;
    case WM_STYLECHANGED:
        if (wParam == WPARAM(GWL_STYLE))
            logLine("style " + hex(reinterpret_cast<const STYLESTRUCT *>(lParam)->styleNew));
        break;
    case WM_CLOSE:
        logLine("closed");
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (window == standIn.window)
            PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass(const wchar_t *name)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = standIn.instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void createDecoys()
{
    const std::wstring list = env(L"PLIMO_STANDIN_DECOYS");
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(L',', start);
        const std::wstring kind =
            list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        start = comma == std::wstring::npos ? list.size() + 1 : comma + 1;
        HWND decoy = nullptr;
        if (kind == L"owned") {
            registerClass(L"FlashOwner");
            registerClass(defaultClass);
            const HWND owner = CreateWindowExW(0, L"FlashOwner", L"owner", WS_OVERLAPPED, 0, 0, 10, 10,
                                               nullptr, nullptr, standIn.instance, nullptr);
            decoy = CreateWindowExW(0, defaultClass, L"Adobe Flash Player", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    40, 40, 320, 240, owner, nullptr, standIn.instance, nullptr);
        } else if (kind == L"class") {
            registerClass(L"FlashHelper");
            decoy = CreateWindowExW(0, L"FlashHelper", L"helper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                                    320, 240, nullptr, nullptr, standIn.instance, nullptr);
        }
        if (decoy)
            logLine("decoy " + utf8(kind) + " " + hex(decoy));
    }
}

void createMainWindow()
{
    createDecoys();

    std::wstring className = env(L"PLIMO_STANDIN_CLASS");
    if (className.empty())
        className = defaultClass;
    registerClass(className.c_str());

    const HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, L"&File");
    AppendMenuW(menu, MF_STRING, 2, L"&View");
    // Default position and size, so that the start-up information places it.
    standIn.window = CreateWindowExW(0, className.c_str(), L"Adobe Flash Player", WS_OVERLAPPEDWINDOW,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                     menu, standIn.instance, nullptr);
    logLine("menu " + hex(reinterpret_cast<ULONG_PTR>(menu)));

    if (envFlag(L"PLIMO_STANDIN_LARGE_CHILD")) {
        registerClass(L"FlashChild");
        const HWND large = CreateWindowExW(0, L"FlashChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300,
                                           standIn.window, nullptr, standIn.instance, nullptr);
        const HWND small = CreateWindowExW(0, L"FlashChild", L"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24,
                                           standIn.window, nullptr, standIn.instance, nullptr);
        logLine("child large " + hex(large));
        logLine("child small " + hex(small));
    }

    ShowWindow(standIn.window, standIn.showCommand);
    standIn.parent = GetAncestor(standIn.window, GA_PARENT);
    // Wine's X11 driver keeps the X window of a top-level window in this property.
    if (const HANDLE x11Window = GetPropW(standIn.window, L"__wine_x11_whole_window"))
        logLine("x11-window " + hex(reinterpret_cast<ULONG_PTR>(x11Window)));
    // Last, so that a reader who sees it finds everything else in place.
    logLine("window " + hex(standIn.window));
}

void logCookies()
{
    const std::wstring url = env(L"PLIMO_STANDIN_COOKIE_URL");
    if (url.empty())
        return;
    DWORD size = 0;
    if (!InternetGetCookieW(url.c_str(), nullptr, nullptr, &size)) {
        logLine("cookies-none " + std::to_string(GetLastError()));
        return;
    }
    std::vector<wchar_t> data(size + 1, L'\0');
    DWORD length = size;
    if (!InternetGetCookieW(url.c_str(), nullptr, data.data(), &length)) {
        logLine("cookies-none " + std::to_string(GetLastError()));
        return;
    }
    logLine("cookies " + utf8(data.data()));
}

// Where the window now sits in the Win32 window tree, for whoever checks the capture from outside.
void logWindowTree()
{
    DWORD parentProcess = 0;
    GetWindowThreadProcessId(standIn.parent, &parentProcess);
    wchar_t name[256] = {};
    GetClassNameW(standIn.parent, name, 256);
    logLine("parent-process " + std::to_string(parentProcess));
    logLine("parent-class " + utf8(name));
    wchar_t title[256] = {};
    GetWindowTextW(GetAncestor(standIn.window, GA_ROOT), title, 256);
    logLine("root-title " + utf8(title));
}

void tick()
{
    const ULONGLONG now = GetTickCount64();
    checkDeadlines(now);
    if (standIn.wantWindow && !standIn.window && now >= standIn.windowAt)
        createMainWindow();
    if (!standIn.window)
        return;
    // A parent given from another process sends nothing to this one: look.
    const HWND parent = GetAncestor(standIn.window, GA_PARENT);
    if (parent != standIn.parent) {
        standIn.parent = parent;
        logLine("parent " + hex(parent));
        logWindowTree();
    }
    if (++standIn.frame % 5 == 0)
        InvalidateRect(standIn.window, nullptr, FALSE);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // A crash is an exit status, never a dialog waiting for somebody.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const std::wstring logPath = env(L"PLIMO_STANDIN_LOG");
    if (!logPath.empty())
        logFile = _wfopen(logPath.c_str(), L"ab");

    standIn.instance = instance;
    standIn.showCommand = showCommand;
    logLine("pid " + std::to_string(GetCurrentProcessId()));
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    logLine("argc " + std::to_string(argc > 0 ? argc - 1 : 0));
    for (int i = 1; i < argc; ++i)
        logLine("arg " + std::to_string(i) + " " + utf8(argv[i]));
    if (argc > 1)
        standIn.url = argv[1];
    LocalFree(argv);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    logLine("startup " + hex(startup.dwFlags) + " " + std::to_string(startup.wShowWindow) + " " +
            std::to_string(LONG(startup.dwX)) + " " + std::to_string(LONG(startup.dwY)) + " " +
            std::to_string(startup.dwXSize) + " " + std::to_string(startup.dwYSize));
    logLine("cmdshow " + std::to_string(showCommand));
    logCookies();

    const ULONGLONG start = GetTickCount64();
    const long exitAfter = envNumber(L"PLIMO_STANDIN_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0)
        standIn.exitAt = start + ULONGLONG(exitAfter) + 1;
    standIn.exitCode = int(envNumber(L"PLIMO_STANDIN_EXIT_CODE", 0));
    const long abortAfter = envNumber(L"PLIMO_STANDIN_ABORT_AFTER_MS", -1);
    if (abortAfter >= 0)
        standIn.abortAt = start + ULONGLONG(abortAfter) + 1;
    standIn.windowAt = start + ULONGLONG(std::max(0L, envNumber(L"PLIMO_STANDIN_WINDOW_DELAY_MS", 0)));
    standIn.wantWindow = !envFlag(L"PLIMO_STANDIN_NO_WINDOW");
    if (!standIn.wantWindow)
        logLine("no-window");

    tick();
    SetTimer(nullptr, tickTimer, tickInterval, nullptr);
    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
            tick();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (logFile)
        std::fclose(logFile);
    return int(message.wParam);
}
