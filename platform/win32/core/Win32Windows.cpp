/*
 * Finds another process's window by class and owner, turns it into an embedded child, and reads or
 * sets its geometry, visibility and focus through USER32. Integer window ids are converted by
 * handle and id at the boundary, so callers never see an HWND. The only state kept between calls
 * is the table from WinEvent hook to callback: watchProcessWindows fills it, winEventProc reads it
 * and unwatchProcessWindows empties it. Hook events arrive only while the thread that set the hook
 * pumps messages.
 */
#include "Win32Windows.h"

#include <windows.h>

#include <unordered_map>

namespace plimo::win32 {
namespace {

constexpr wchar_t projectorClass[] = L"ShockwaveFlash";
constexpr int classNameLength = 128;

// Off: WS_POPUP, WS_CAPTION (WS_BORDER | WS_DLGFRAME), WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX,
// WS_MAXIMIZEBOX. On: WS_CHILD, WS_CLIPSIBLINGS, WS_CLIPCHILDREN.
constexpr DWORD styleKept = 0x3930FFFFu;
constexpr DWORD styleAdded = 0x46000000u;
// Off: WS_EX_APPWINDOW, WS_EX_STATICEDGE, WS_EX_CLIENTEDGE, WS_EX_WINDOWEDGE, WS_EX_DLGMODALFRAME.
// On: WS_EX_TOOLWINDOW.
constexpr DWORD exStyleKept = 0xFFF9FCFEu;
constexpr DWORD exStyleAdded = 0x80u;

// The masks above are plain numbers; these checks tie them to the SDK's names, so a wrong digit
// stops the build instead of leaving a frame bit on.
static_assert((styleAdded & ~styleKept) == (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
static_assert(~styleKept == (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                             WS_MAXIMIZEBOX | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
static_assert(exStyleAdded == WS_EX_TOOLWINDOW);
static_assert(DWORD(~exStyleKept) == (WS_EX_APPWINDOW | WS_EX_STATICEDGE | WS_EX_CLIENTEDGE |
                                      WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME));

HWND handle(Window window)
{
    return reinterpret_cast<HWND>(window);
}

Window id(HWND window)
{
    return reinterpret_cast<Window>(window);
}

// What the window enumeration looks for, and what it found.
struct ProjectorWindowSearch
{
    DWORD processId = 0;
    HWND window = nullptr;
};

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
    // A class name cut off at 127 characters still cannot equal the 14-character name looked for.
    if (GetClassNameW(window, className, classNameLength) <= 0)
        return TRUE;
    // Ordinal comparison ignores case without depending on the user's locale. Returning FALSE
    // stops the enumeration, so the first match wins.
    if (CompareStringOrdinal(className, -1, projectorClass, -1, TRUE) == CSTR_EQUAL) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

// A WinEvent callback receives no context: the hook handle leads back to the caller's callback.
// Hooks are set and delivered on the one GUI thread, so the table needs no lock.
std::unordered_map<HWINEVENTHOOK, WindowEventCallback> &hookCallbacks()
{
    static std::unordered_map<HWINEVENTHOOK, WindowEventCallback> callbacks;
    return callbacks;
}

void CALLBACK winEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                           DWORD thread, DWORD time)
{
    // An event whose hook has left the table is dropped. Nothing is read from the entry after the
    // call, so a callback may unwatch its own hook.
    const auto found = hookCallbacks().find(hook);
    if (found != hookCallbacks().end() && found->second)
        found->second(reinterpret_cast<WatchId>(hook), event, id(window), objectId, childId, thread, time);
}

} // namespace

Window findProjectorWindow(std::uint32_t processId)
{
    ProjectorWindowSearch search;
    search.processId = processId;
    // EnumWindows also returns FALSE when the callback stops it on a match, so the answer is read
    // from search.window, which is still null after a full walk.
    EnumWindows(findProjectorWindowProc, reinterpret_cast<LPARAM>(&search));
    return id(search.window);
}

bool isWindow(Window window)
{
    return window && IsWindow(handle(window));
}

bool hasMenu(Window window)
{
    return GetMenu(handle(window)) != nullptr;
}

void removeMenu(Window window)
{
    // Taken before SetMenu: a detached menu is no longer destroyed with its window, so it has to
    // be destroyed here.
    const HMENU menu = GetMenu(handle(window));
    SetMenu(handle(window), nullptr);
    if (menu)
        DestroyMenu(menu);
}

std::uint32_t childStyle(std::uint32_t style)
{
    // A visible overlapped window, 0x10CF0000, keeps only 0x10000000 (WS_VISIBLE) and becomes
    // 0x56000000. Applying it again changes nothing, which applyChildStyles relies on.
    return (style & styleKept) | styleAdded;
}

std::uint32_t childExStyle(std::uint32_t exStyle)
{
    return (exStyle & exStyleKept) | exStyleAdded;
}

void applyChildStyles(Window window)
{
    const HWND hwnd = handle(window);
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    // Skipping an unchanged word spares the window its style-change messages. A new frame style
    // takes effect at the next SetWindowPos with SWP_FRAMECHANGED, as setGeometry makes it.
    if (childStyle(style) != style)
        SetWindowLongW(hwnd, GWL_STYLE, LONG(childStyle(style)));
    const DWORD exStyle = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
    if (childExStyle(exStyle) != exStyle)
        SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(childExStyle(exStyle)));
}

bool setParent(Window window, Window parent)
{
    // SetParent returns the previous parent, which is the desktop for a top-level window.
    return SetParent(handle(window), handle(parent)) != nullptr;
}

Window parentWindow(Window window)
{
    // GA_PARENT gives the real parent, the desktop for a top-level window; GetParent could give
    // the owner instead.
    return id(GetAncestor(handle(window), GA_PARENT));
}

void setGeometry(Window window, const Rect &geometry)
{
    SetWindowPos(handle(window), nullptr, geometry.x, geometry.y, geometry.width, geometry.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void postSizeMessage(Window window, const Size &size)
{
    // The width goes into the low word and the height into the high one: 550 x 400 gives
    // 0x01900226. Posting does not wait for the other process.
    PostMessageW(handle(window), WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(WORD(size.width & 0xFFFF), WORD(size.height & 0xFFFF)));
}

bool clientSize(Window window, Size *size)
{
    RECT client = {};
    if (!GetClientRect(handle(window), &client))
        return false;
    if (size)
        *size = Size{int(client.right - client.left), int(client.bottom - client.top)};
    return true;
}

bool windowRect(Window window, Window relativeTo, Rect *rect)
{
    RECT bounds = {};
    if (!GetWindowRect(handle(window), &bounds))
        return false;
    // MapWindowPoints returns 0 for a zero offset too; only the error code tells a failure.
    SetLastError(ERROR_SUCCESS);
    // Both corners are mapped at once, as two points. A window at screen (300, 200) in a parent
    // whose client area starts at (300, 170) gets x 0 and y 30.
    if (MapWindowPoints(HWND_DESKTOP, handle(relativeTo), reinterpret_cast<LPPOINT>(&bounds), 2) == 0 &&
        GetLastError() != ERROR_SUCCESS)
        return false;
    if (rect)
        *rect = Rect{int(bounds.left), int(bounds.top), int(bounds.right - bounds.left),
                     int(bounds.bottom - bounds.top)};
    return true;
}

std::vector<Window> childWindows(Window parent)
{
    std::vector<Window> children;
    // Walks direct children only, from the top of the z-order down.
    for (HWND child = GetWindow(handle(parent), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(id(child));
    return children;
}

bool hasChild(Window window)
{
    return GetWindow(handle(window), GW_CHILD) != nullptr;
}

void showWithoutActivating(Window window)
{
    ShowWindow(handle(window), SW_SHOWNOACTIVATE);
}

void hide(Window window)
{
    ShowWindow(handle(window), SW_HIDE);
}

bool isShown(Window window)
{
    // Reads the window's own bit. IsWindowVisible would also ask for visible ancestors, so a
    // window inside a hidden host would count as hidden.
    return (DWORD(GetWindowLongW(handle(window), GWL_STYLE)) & WS_VISIBLE) != 0;
}

bool isForeground(Window topLevel)
{
    return GetForegroundWindow() == handle(topLevel);
}

bool focusIsWithin(Window window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info))
        return false;
    // IsChild covers descendants at any depth but not the window itself, hence the separate
    // comparison.
    return info.hwndFocus && (info.hwndFocus == handle(window) || IsChild(handle(window), info.hwndFocus));
}

void setFocus(Window window)
{
    // SetFocus reaches only windows attached to the calling thread's message queue; a window of
    // another thread needs the queues joined, as attachThreadInput does.
    SetFocus(handle(window));
}

std::uint32_t currentThreadId()
{
    return GetCurrentThreadId();
}

std::uint32_t windowThreadId(Window window)
{
    return GetWindowThreadProcessId(handle(window), nullptr);
}

std::uint32_t windowProcessId(Window window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(handle(window), &processId);
    return processId;
}

bool attachThreadInput(std::uint32_t thread, std::uint32_t toThread, bool attach)
{
    return AttachThreadInput(thread, toThread, attach ? TRUE : FALSE) != FALSE;
}

WatchId watchProcessWindows(std::uint32_t processId, WindowEventCallback callback)
{
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, winEventProc, processId, 0,
                        WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook)
        return 0;
    // Out-of-context events come through this thread's message loop, so none can reach
    // winEventProc before this entry is made.
    hookCallbacks()[hook] = callback;
    return reinterpret_cast<WatchId>(hook);
}

bool unwatchProcessWindows(WatchId watch)
{
    const auto hook = reinterpret_cast<HWINEVENTHOOK>(watch);
    if (!hook)
        return false;
    // The entry goes first, so a late event finds no callback. UnhookWinEvent has to run on the
    // thread that set the hook.
    hookCallbacks().erase(hook);
    return UnhookWinEvent(hook) != FALSE;
}

void applyHiddenStart(STARTUPINFOW &startupInfo)
{
    startupInfo.dwFlags |= STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION;
    startupInfo.wShowWindow = SW_HIDE;
    startupInfo.dwX = static_cast<DWORD>(-32000);
    startupInfo.dwY = static_cast<DWORD>(-32000);
    startupInfo.dwXSize = 1;
    startupInfo.dwYSize = 1;
}

} // namespace plimo::win32
