#include "WindowSystem.h"

#include <QHash>
#include <QProcess>

#include <windows.h>

namespace {

constexpr wchar_t projectorClass[] = L"ShockwaveFlash";
constexpr int classNameLength = 128;

// What the window enumeration looks for, and what it found.
struct ProjectorWindowSearch
{
    DWORD processId = 0;
    HWND window = nullptr;
};

HWND handle(WindowId window)
{
    return reinterpret_cast<HWND>(window);
}

WindowId id(HWND window)
{
    return reinterpret_cast<WindowId>(window);
}

BOOL CALLBACK findProjectorWindowProc(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<ProjectorWindowSearch *>(parameter);
    if (!search)
        return FALSE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId)
        return TRUE;
    if (GetWindow(window, GW_OWNER))
        return TRUE;
    wchar_t className[classNameLength] = {};
    if (GetClassNameW(window, className, classNameLength) <= 0)
        return TRUE;
    if (CompareStringOrdinal(className, -1, projectorClass, -1, TRUE) == CSTR_EQUAL) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

// A WinEvent callback has no context: the hook handle leads back to the caller's callback.
QHash<HWINEVENTHOOK, WindowEventCallback> &hookCallbacks()
{
    static QHash<HWINEVENTHOOK, WindowEventCallback> callbacks;
    return callbacks;
}

void CALLBACK winEventTrampoline(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                                 DWORD thread, DWORD time)
{
    const WindowEventCallback callback = hookCallbacks().value(hook);
    if (callback)
        callback(reinterpret_cast<WindowWatchId>(hook), event, id(window), objectId, childId, thread, time);
}

class Win32WindowSystem final : public WindowSystem
{
public:
    WindowId findProjectorWindow(qint64 processId) override
    {
        ProjectorWindowSearch search;
        search.processId = DWORD(processId & 0xFFFFFFFF);
        EnumWindows(findProjectorWindowProc, reinterpret_cast<LPARAM>(&search));
        return id(search.window);
    }

    bool isWindow(WindowId window) override { return window && IsWindow(handle(window)); }

    bool hasMenu(WindowId window) override { return GetMenu(handle(window)) != nullptr; }

    void removeMenu(WindowId window) override
    {
        const HMENU menu = GetMenu(handle(window));
        SetMenu(handle(window), nullptr);
        if (menu)
            DestroyMenu(menu);
    }

    void applyChildStyles(WindowId window) override
    {
        const HWND hwnd = handle(window);
        // Off: WS_POPUP, WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX.
        // On: WS_CHILD, WS_CLIPSIBLINGS, WS_CLIPCHILDREN.
        const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        const LONG childStyle = LONG((DWORD(style) & 0x3930FFFFu) | 0x46000000u);
        if (childStyle != style)
            SetWindowLongW(hwnd, GWL_STYLE, childStyle);
        // Off: WS_EX_APPWINDOW, WS_EX_STATICEDGE, WS_EX_CLIENTEDGE, WS_EX_WINDOWEDGE,
        // WS_EX_DLGMODALFRAME. On: WS_EX_TOOLWINDOW.
        const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
        const LONG childExStyle = LONG((DWORD(exStyle) & 0xFFF9FCFEu) | 0x80u);
        if (childExStyle != exStyle)
            SetWindowLongW(hwnd, GWL_EXSTYLE, childExStyle);
    }

    bool reparent(WindowId window, WindowId parent) override
    {
        return SetParent(handle(window), handle(parent)) != nullptr;
    }

    WindowId parentWindow(WindowId window) override { return id(GetAncestor(handle(window), GA_PARENT)); }

    void setGeometry(WindowId window, const QRect &geometry) override
    {
        SetWindowPos(handle(window), nullptr, geometry.x(), geometry.y(), geometry.width(), geometry.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    void postSizeMessage(WindowId window, const QSize &size) override
    {
        PostMessageW(handle(window), WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(WORD(size.width() & 0xFFFF), WORD(size.height() & 0xFFFF)));
    }

    bool clientSize(WindowId window, QSize *size) override
    {
        RECT client = {};
        if (!GetClientRect(handle(window), &client))
            return false;
        if (size)
            *size = QSize(client.right - client.left, client.bottom - client.top);
        return true;
    }

    bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) override
    {
        RECT bounds = {};
        if (!GetWindowRect(handle(window), &bounds))
            return false;
        // MapWindowPoints may return 0 for a zero offset; only the error code tells a failure.
        SetLastError(ERROR_SUCCESS);
        if (MapWindowPoints(HWND_DESKTOP, handle(relativeTo), reinterpret_cast<LPPOINT>(&bounds), 2) == 0 &&
            GetLastError() != ERROR_SUCCESS)
            return false;
        if (rect)
            *rect = QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
        return true;
    }

    QList<WindowId> childWindows(WindowId parent) override
    {
        QList<WindowId> children;
        for (HWND child = GetWindow(handle(parent), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            children.append(id(child));
        return children;
    }

    bool hasChild(WindowId window) override { return GetWindow(handle(window), GW_CHILD) != nullptr; }

    void showWithoutActivating(WindowId window) override { ShowWindow(handle(window), SW_SHOWNOACTIVATE); }

    void hide(WindowId window) override { ShowWindow(handle(window), SW_HIDE); }

    bool isShown(WindowId window) override
    {
        return (DWORD(GetWindowLongW(handle(window), GWL_STYLE)) & WS_VISIBLE) != 0;
    }

    bool isForeground(WindowId topLevel) override { return GetForegroundWindow() == handle(topLevel); }

    bool focusIsWithin(WindowId window) override
    {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetGUIThreadInfo(GetCurrentThreadId(), &info))
            return false;
        return info.hwndFocus == handle(window) || IsChild(handle(window), info.hwndFocus);
    }

    void setFocus(WindowId window) override { SetFocus(handle(window)); }

    quint32 currentThreadId() override { return GetCurrentThreadId(); }

    quint32 windowThreadId(WindowId window) override
    {
        return GetWindowThreadProcessId(handle(window), nullptr);
    }

    bool attachThreadInput(quint32 thread, quint32 toThread, bool attach) override
    {
        return AttachThreadInput(thread, toThread, attach ? TRUE : FALSE) != FALSE;
    }

    WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) override
    {
        const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                                                   winEventTrampoline, DWORD(processId & 0xFFFFFFFF), 0,
                                                   WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        if (!hook)
            return 0;
        hookCallbacks().insert(hook, callback);
        return reinterpret_cast<WindowWatchId>(hook);
    }

    void unwatchProcessWindows(WindowWatchId watch) override
    {
        const HWINEVENTHOOK hook = reinterpret_cast<HWINEVENTHOOK>(watch);
        if (!hook)
            return;
        UnhookWinEvent(hook);
        hookCallbacks().remove(hook);
    }

    void prepareHiddenStart(QProcess &process) override
    {
        // Only the start-up information changes; creation flags and command line stay as built.
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
            arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION;
            arguments->startupInfo->wShowWindow = SW_HIDE;
            arguments->startupInfo->dwX = static_cast<DWORD>(-32000);
            arguments->startupInfo->dwY = static_cast<DWORD>(-32000);
            arguments->startupInfo->dwXSize = 1;
            arguments->startupInfo->dwYSize = 1;
        });
    }
};

} // namespace

std::unique_ptr<WindowSystem> createWindowSystem()
{
    return std::make_unique<Win32WindowSystem>();
}
