// Runs the Win32 core of the platform layer for real (under Wine here) against the Win32 projector
// stand-in: the window search, capture, fit, show, focus and release; the WinEvent watch; the
// cookie hand-over across processes; the URL cache walk and delete; the Wine probe, the cloak and
// the frame rewrite; the launcher's resources. Checks read Win32 state and what the stand-in saw,
// never pixels. Prints one line per row and, last, "N passed, N failed".
//
//   plimo-win32-driver.exe [--handover-cookies FILE] [--row NAME]...
//   plimo-win32-driver.exe --url-cache-add URL | --url-cache-has URL
//
// The second form puts an entry into this prefix's URL cache or tells, by its exit code (0 yes,
// 1 no), whether one is there: the windows tests fill the cache the launcher's cache clear empties.
//
// FILE holds the cookies the launcher's runtime builds for the hand-over, one "target<TAB>data"
// per line.

#include "DriverChecks.h"
#include "LocalHttpServer.h"
#include "StandInProcess.h"
#include "Win32Compositing.h"
#include "Win32Cookies.h"
#include "Win32UrlCache.h"
#include "Win32Windows.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace win32 = plimo::win32;
using Knobs = StandInProcess::Knobs;

namespace {

// Filled by wmain from --handover-cookies before the first row runs. runtimeCookiesReachProjector
// requires a path here, so that row fails when the driver is started without the option.
std::wstring handOverCookiesFile;

// ---- the driver's own windows: the launcher's game window and its native host widget ----------

std::map<HWND, std::map<UINT, int>> &receivedMessages()
{
    // Counts by window and message, added up by driverWindowProc and not reset between rows. A
    // check therefore takes a count before the call it tests and compares with the count
    // afterwards.
    static std::map<HWND, std::map<UINT, int>> messages;
    return messages;
}

int received(HWND window, UINT message)
{
    // operator[] inserts a zero for a window or message not seen so far, so asking too early gives
    // 0 instead of failing.
    return receivedMessages()[window][message];
}

// Window procedure of the driver's own windows. It counts what arrives and leaves the handling to
// DefWindowProcW, so the windows behave like plain ones while the frame rows can tell which
// messages a call caused.
LRESULT CALLBACK driverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCALCSIZE comes in two forms. The one with a zero wParam, as sent while a window is
    // created, is left out, so the count reflects real frame recomputations such as SetWindowPos
    // asks for.
    if (message != WM_NCCALCSIZE || wParam)
        ++receivedMessages()[window][message];
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerDriverClass(const wchar_t *name)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = driverWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = name;
    // Registering a name a second time simply fails and the result is not looked at, which lets
    // createTopLevel call this for each window it makes.
    RegisterClassExW(&windowClass);
}

// The window is visible from the start only if style contains WS_VISIBLE. className lets a row
// create a look-alike projector window in the driver's own process.
HWND createTopLevel(DWORD style, int x, int y, int width, int height,
                    const wchar_t *className = L"PlimoDriver")
{
    registerDriverClass(className);
    return CreateWindowExW(0, className, L"Plimo Launcher", style, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

constexpr int hostWidth = 640;
constexpr int hostHeight = 480;

// The game window (top level, in front) and the native host inside it.
struct GameWindow
{
    HWND topLevel = nullptr;
    HWND host = nullptr;

    GameWindow()
    {
        // This has to come first: createTopLevel registers the PlimoDriver class that the host
        // below is created from, and the host needs its parent's handle.
        topLevel = createTopLevel(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 50, 900, 700);
        // The host sits at 10,20 inside the top level, so its client coordinates differ from the
        // top level's. A geometry worked out against the wrong window would show up as an offset
        // in the fit checks.
        host = CreateWindowExW(0, L"PlimoDriver", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 20,
                               hostWidth, hostHeight, topLevel, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(topLevel, SW_SHOWNORMAL);
        SetForegroundWindow(topLevel);
    }
    // Destroying the top level takes its child windows with it, so the host needs no call of its
    // own.
    ~GameWindow() { DestroyWindow(topLevel); }
    bool inFront() const
    {
        // Asked through waitUntil and not just once, because the change of foreground window need
        // not have settled when the constructor returns.
        return waitUntil([this] { return win32::isForeground(win32::Window(topLevel)); });
    }
};

// Window handle as the integer type the platform layer uses. A null handle becomes Window(0), the
// value the search returns when it finds nothing.
win32::Window id(HWND window)
{
    return win32::Window(window);
}

HWND hwnd(win32::Window window)
{
    return reinterpret_cast<HWND>(window);
}

std::wstring className(HWND window)
{
    // The buffer starts zeroed, so a failed GetClassNameW gives an empty string, which then fails
    // the comparison with an expected name.
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

bool sameRect(const win32::Rect &a, const win32::Rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// ---- rows ----------------------------------------------------------------------------------------

void wineProbe()
{
    // The row expects Wine, so it fails on a real Windows system.
    REQUIRE(win32::isWine());
    REQUIRE(win32::isWine()); // the second answer comes from the first probe
}

void cloakCallReturns()
{
    const HWND window = createTopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    REQUIRE(window);
    const DWORD styleBefore = DWORD(GetWindowLongW(window, GWL_STYLE));
    // Both directions must report success, even where there is no compositor to do the work. The
    // window must come through with its visibility and style bits untouched.
    REQUIRE(win32::setCloaked(id(window), true));
    // Cloaking keeps the window's state; under Wine the compositor part does nothing at all.
    REQUIRE(IsWindowVisible(window));
    REQUIRE_EQ(DWORD(GetWindowLongW(window, GWL_STYLE)), styleBefore);
    REQUIRE(win32::setCloaked(id(window), false));
    REQUIRE(IsWindowVisible(window));
    DestroyWindow(window);
}

void frameRewriteStripsResizableFrame()
{
    const HWND window = createTopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 80, 500, 400);
    REQUIRE(window);
    const DWORD before = DWORD(GetWindowLongW(window, GWL_STYLE));
    // Both bits have to be there beforehand, or their absence after the call would prove nothing.
    REQUIRE((before & WS_THICKFRAME) && (before & WS_MAXIMIZEBOX));
    RECT outerBefore = {};
    GetWindowRect(window, &outerBefore);
    RECT clientBefore = {};
    GetClientRect(window, &clientBefore);
    // Baselines taken after creation, so that messages from creating and showing the window are
    // not credited to the rewrite.
    const int styleChanges = received(window, WM_STYLECHANGED);
    const int frameRecomputations = received(window, WM_NCCALCSIZE);

    win32::stripResizableFrame(id(window));

    // Exactly the two bits are gone and the rest is as before, so a rewrite that set a fixed style
    // would fail here.
    REQUIRE_EQ(DWORD(GetWindowLongW(window, GWL_STYLE)), before & ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX));
    REQUIRE_EQ(received(window, WM_STYLECHANGED), styleChanges + 1);
    // Windows keeps using the old frame after a style write until a recomputation is asked for.
    // Without this message the new style would be set but the thick frame would stay on screen.
    REQUIRE(received(window, WM_NCCALCSIZE) > frameRecomputations);
    RECT outerAfter = {};
    GetWindowRect(window, &outerAfter);
    REQUIRE(EqualRect(&outerBefore, &outerAfter)); // not moved, not sized
    RECT clientAfter = {};
    GetClientRect(window, &clientAfter);
    // The thinner frame leaves more room inside the same outer rectangle.
    REQUIRE(clientAfter.right >= clientBefore.right && clientAfter.bottom >= clientBefore.bottom);
    // Equal sizes on both axes would satisfy the line above even if the frame had not changed, so
    // at least one axis has to grow.
    REQUIRE(clientAfter.right > clientBefore.right || clientAfter.bottom > clientBefore.bottom);
    DestroyWindow(window);
}

void frameRewriteLeavesFixedFrameStyle()
{
    // A frame with neither WS_THICKFRAME nor WS_MAXIMIZEBOX: there is nothing to strip, and the
    // call must notice that.
    const HWND window = createTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                                       120, 80, 500, 400);
    REQUIRE(window);
    const DWORD before = DWORD(GetWindowLongW(window, GWL_STYLE));
    // SetWindowLong sends WM_STYLECHANGING before it writes, even when the value stays the same.
    // An unchanged count therefore shows that no write was tried, which comparing the style alone
    // could not.
    const int styleChanging = received(window, WM_STYLECHANGING);
    const int frameRecomputations = received(window, WM_NCCALCSIZE);
    win32::stripResizableFrame(id(window));
    REQUIRE_EQ(DWORD(GetWindowLongW(window, GWL_STYLE)), before);
    REQUIRE_EQ(received(window, WM_STYLECHANGING), styleChanging);  // not written
    REQUIRE(received(window, WM_NCCALCSIZE) > frameRecomputations); // recomputed all the same
    DestroyWindow(window);
}

void childStyleMasks()
{
    // In numbers this is 0x10EF1234. Keeping the bits of 0x3930FFFF leaves 0x10201234, and adding
    // 0x46000000 gives 0x56201234: visibility, scroll bar and the low class-specific word survive,
    // while caption, system menu, thick frame and both boxes go.
    const DWORD overlapped = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | 0x1234;
    REQUIRE_EQ(win32::childStyle(overlapped),
               DWORD(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE | WS_VSCROLL | 0x1234));
    // WS_POPUP must go, because it conflicts with WS_CHILD, while the disabled and maximized
    // states are kept: 0x89000000 becomes 0x09000000 and then 0x4F000000.
    REQUIRE_EQ(win32::childStyle(WS_POPUP | WS_DISABLED | WS_MAXIMIZE),
               DWORD(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DISABLED | WS_MAXIMIZE));
    // Taskbar button and edges are dropped, topmost is kept and the tool window bit is added:
    // 0x00040308 becomes 0x00000008 and then 0x00000088.
    REQUIRE_EQ(win32::childExStyle(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_TOPMOST),
               DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    REQUIRE_EQ(win32::childExStyle(WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME | WS_EX_ACCEPTFILES),
               DWORD(WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES));
}

void hiddenStartReachesProjector()
{
    // The defaults are what this row is about: no knobs, and the launcher's hidden start-up
    // information.
    StandInProcess standIn;
    REQUIRE(standIn.started());
    REQUIRE(standIn.waitForLine("window"));
    // What the stand-in's own process received as its start-up information.
    const std::string startup = standIn.value("startup");
    unsigned flags = 0, show = 0, width = 0, height = 0;
    int x = 0, y = 0;
    // The flags are logged in hexadecimal and the other five fields in decimal. A line with fewer
    // fields gives a count below 6 and fails here, before the zeros above could be taken for real
    // values.
    REQUIRE(std::sscanf(startup.c_str(), "%x %u %d %d %u %u", &flags, &show, &x, &y, &width, &height) == 6);
    // Masked to the three flags that make the show command, size and position count. Other flags
    // may be set without failing the row.
    REQUIRE_EQ(flags & (STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION),
               unsigned(STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION));
    REQUIRE_EQ(show, unsigned(SW_HIDE));
    REQUIRE_EQ(x, -32000);
    REQUIRE_EQ(y, -32000);
    REQUIRE_EQ(width, 1u);
    REQUIRE_EQ(height, 1u);
    REQUIRE_EQ(standIn.value("cmdshow"), std::to_string(SW_HIDE));
    // Must equal StandInProcess::swfUrl. The & and ? in it also show that the address arrives as
    // one unbroken argument.
    REQUIRE_EQ(standIn.value("arg 1"), std::string("http://127.0.0.1:9/game/flash/Loading.swf?v=3&user=abc"));

    // Its window, created at the default place, is where the start-up information put it, hidden.
    const HWND window = standIn.window();
    REQUIRE(IsWindow(window));
    REQUIRE(!IsWindowVisible(window));
    REQUIRE(!win32::isShown(id(window)));
    RECT placed = {};
    REQUIRE(GetWindowRect(window, &placed));
    REQUIRE_EQ(int(placed.left), -32000);
    REQUIRE_EQ(int(placed.top), -32000);
}

void searchFindsProjectorWindow()
{
    // Each decoy breaks one condition of the search: the first has the projector's class but an
    // owner, the second has no owner but another class.
    StandInProcess standIn(Knobs{{L"DECOYS", L"owned,class"}});
    REQUIRE(standIn.waitForLine("window"));
    const HWND owned = standIn.windowFrom("decoy", "owned");
    const HWND otherClass = standIn.windowFrom("decoy", "class");
    // The decoys are what they claim.
    REQUIRE(owned && GetWindow(owned, GW_OWNER));
    REQUIRE_EQ(className(owned), std::wstring(L"ShockwaveFlash"));
    REQUIRE(otherClass && !GetWindow(otherClass, GW_OWNER));
    REQUIRE_EQ(className(otherClass), std::wstring(L"FlashHelper"));
    // Above the real window, so that the search in stacking order meets them first.
    for (HWND decoy : {owned, otherClass})
        SetWindowPos(decoy, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<HWND> order;
    // EnumWindows goes through the top-level windows from top to bottom, so an index in the list
    // is a place in the stacking order. The list travels through LPARAM because a lambda used as a
    // callback cannot capture.
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    // A window missing from the list gets the index one past the end, so a decoy that has vanished
    // fails the comparisons below.
    const auto position = [&](HWND window) {
        return std::find(order.begin(), order.end(), window) - order.begin();
    };
    REQUIRE(position(owned) < position(standIn.window()));
    REQUIRE(position(otherClass) < position(standIn.window()));

    REQUIRE_EQ(win32::findProjectorWindow(standIn.processId()), id(standIn.window()));
    REQUIRE_EQ(win32::windowProcessId(win32::findProjectorWindow(standIn.processId())), standIn.processId());
}

void searchIgnoresLetterCase()
{
    StandInProcess standIn(Knobs{{L"CLASS", L"shockwaveFLASH"}});
    REQUIRE(standIn.waitForLine("window"));
    // Confirms that the window really carries the odd spelling. Otherwise the search could pass on
    // an ordinary class name.
    REQUIRE_EQ(className(standIn.window()), std::wstring(L"shockwaveFLASH"));
    REQUIRE_EQ(win32::findProjectorWindow(standIn.processId()), id(standIn.window()));
}

void searchSkipsDecoysAndOtherProcesses()
{
    // Only decoys in this process: an owned ShockwaveFlash window and unowned windows of other classes.
    StandInProcess decoys(Knobs{{L"DECOYS", L"owned,class"}, {L"CLASS", L"FlashPlayerFrame"}});
    // Another process with a real projector window, and one in the driver's own process.
    StandInProcess other;
    // Created without WS_VISIBLE, so finding it below also shows that the search accepts a window
    // that is still hidden, as the projector's is after a hidden start.
    const HWND own = createTopLevel(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, L"ShockwaveFlash");
    REQUIRE(own);
    // Both processes must have their windows before the search runs, or an empty result could just
    // mean that it looked too early.
    REQUIRE(decoys.waitForLine("window"));
    REQUIRE(other.waitForLine("window"));

    REQUIRE_EQ(win32::findProjectorWindow(decoys.processId()), win32::Window(0));
    REQUIRE_EQ(win32::findProjectorWindow(other.processId()), id(other.window()));
    REQUIRE_EQ(win32::findProjectorWindow(GetCurrentProcessId()), id(own));
    DestroyWindow(own);
}

void searchFindsNothingWithoutWindow()
{
    StandInProcess standIn(Knobs{{L"NO_WINDOW", L"1"}});
    REQUIRE(standIn.waitForLine("no-window"));
    // The process must still be alive, so that the empty result comes from a running projector
    // without a window and not from one that has ended.
    REQUIRE(standIn.running());
    REQUIRE_EQ(win32::findProjectorWindow(standIn.processId()), win32::Window(0));
}

// Walks one projector window through the whole life the launcher gives it, in this order: menu
// off, styles, parent, size, children, show, focus, hide, detach. Later steps rely on earlier
// ones, so they cannot be shuffled freely.
void captureFitShowFocusRelease()
{
    GameWindow game;
    REQUIRE(game.inFront());
    StandInProcess standIn(Knobs{{L"LARGE_CHILD", L"1"}});
    REQUIRE(standIn.waitForLine("window"));
    const win32::Window window = win32::findProjectorWindow(standIn.processId());
    REQUIRE_EQ(window, id(standIn.window()));
    REQUIRE(win32::isWindow(window));

    // Menu: detached (and destroyed where this process may destroy it).
    REQUIRE(win32::hasMenu(window));
    const HMENU menu = GetMenu(hwnd(window));
    // windowFrom parses a logged handle of whatever kind, hence the cast from a window handle to a
    // menu handle.
    REQUIRE_EQ(menu, reinterpret_cast<HMENU>(standIn.windowFrom("menu")));
    // Has to be read before removeMenu. If the handle is not valid from this process even now,
    // finding it invalid afterwards would say nothing, and the row leaves a note instead.
    const bool menuSeenHere = IsMenu(menu);
    win32::removeMenu(window);
    REQUIRE(!win32::hasMenu(window));
    REQUIRE(!GetMenu(hwnd(window)));
    if (menuSeenHere)
        REQUIRE(!IsMenu(menu));
    else
        note("the stand-in's menu handle is not a menu from this process");

    // Styles rewritten to the masks' values.
    const DWORD style = DWORD(GetWindowLongW(hwnd(window), GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongW(hwnd(window), GWL_EXSTYLE));
    REQUIRE(style & WS_CAPTION);
    // Comes before setParent, because Windows expects WS_CHILD to be set and WS_POPUP cleared
    // before a top-level window is moved under another one.
    win32::applyChildStyles(window);
    const DWORD childStyle = DWORD(GetWindowLongW(hwnd(window), GWL_STYLE));
    const DWORD childExStyle = DWORD(GetWindowLongW(hwnd(window), GWL_EXSTYLE));
    // The masks are written out as numbers so that the check does not lean on childStyle itself. A
    // bare WS_OVERLAPPEDWINDOW, 0x00CF0000, would leave 0 after the first mask and end as
    // 0x46000000, which is WS_CHILD with both clip bits.
    REQUIRE_EQ(childStyle, (style & 0x3930FFFFu) | 0x46000000u);
    REQUIRE_EQ(childExStyle, (exStyle & 0xFFF9FCFEu) | 0x80u);
    REQUIRE(childStyle & WS_CHILD);
    REQUIRE(!(childStyle &
              (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)));
    REQUIRE(childExStyle & WS_EX_TOOLWINDOW);
    REQUIRE(!(childExStyle & (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)));

    // Child of the host window, which the stand-in sees from its own process.
    REQUIRE(win32::setParent(window, id(game.host)));
    REQUIRE_EQ(win32::parentWindow(window), id(game.host));
    // GetParent returns the parent only for a window with WS_CHILD and the owner for a popup, so
    // this also confirms that the style change took hold.
    REQUIRE_EQ(GetParent(hwnd(window)), game.host);
    REQUIRE(standIn.waitForLine("parent", hex(ULONG_PTR(game.host))));

    // Fitted to the host: outer rectangle in the host's client coordinates, client size, WM_SIZE.
    const size_t sizesBefore = standIn.count("size", "640x480");
    // The window is a child now, so 0,0 means the host's client corner and no longer the corner of
    // the screen.
    win32::setGeometry(window, {0, 0, hostWidth, hostHeight});
    win32::Rect placed;
    REQUIRE(win32::windowRect(window, id(game.host), &placed));
    REQUIRE(sameRect(placed, {0, 0, hostWidth, hostHeight}));
    // No caption, border or menu bar left: the client area is the whole window.
    win32::Size client;
    REQUIRE(win32::clientSize(window, &client));
    REQUIRE_EQ(client.width, hostWidth);
    REQUIRE_EQ(client.height, hostHeight);
    // The resize itself tells the window its size once; the posted WM_SIZE is one more.
    REQUIRE(waitUntil([&] { return standIn.count("size", "640x480") > sizesBefore; }));
    // Read once the resize has been logged. Counting from sizesBefore instead would let the
    // resize's own line pass for the posted message.
    const size_t sizesAfterFit = standIn.count("size", "640x480");
    win32::postSizeMessage(window, {hostWidth, hostHeight});
    REQUIRE(waitUntil([&] { return standIn.count("size", "640x480") > sizesAfterFit; }));

    // Large children fill the window; small ones stay as they are (the runtime's rule, step by step).
    const HWND large = standIn.windowFrom("child", "large");
    const HWND small = standIn.windowFrom("child", "small");
    const std::vector<win32::Window> children = win32::childWindows(window);
    REQUIRE_EQ(children.size(), size_t(2));
    REQUIRE(win32::hasChild(window));
    for (win32::Window child : children) {
        win32::Rect rect;
        REQUIRE(win32::isWindow(child) && win32::windowRect(child, window, &rect));
        // With these limits the small child, 120 by 24, is skipped, and the large one is stretched
        // to 640 by 480. A child that already fits is left alone, which spares it a needless
        // resize.
        if (rect.width >= 200 && rect.height >= 150 && !sameRect(rect, {0, 0, hostWidth, hostHeight}))
            win32::setGeometry(child, {0, 0, hostWidth, hostHeight});
    }
    win32::Rect largeRect;
    win32::Rect smallRect;
    REQUIRE(win32::windowRect(id(large), window, &largeRect));
    REQUIRE(win32::windowRect(id(small), window, &smallRect));
    REQUIRE(sameRect(largeRect, {0, 0, hostWidth, hostHeight}));
    REQUIRE(sameRect(smallRect, {10, 10, 120, 24}));

    // Shown without taking the activation from the game window.
    REQUIRE(!win32::isShown(window));
    // Shown only now that size, parent and children are in place, so no half-captured state is
    // visible. IsWindowVisible below also needs the host and the game window to be visible.
    win32::showWithoutActivating(window);
    REQUIRE(win32::isShown(window));
    REQUIRE(IsWindowVisible(hwnd(window)));
    REQUIRE(standIn.waitForLine("show", "1"));
    REQUIRE(win32::isForeground(id(game.topLevel)));

    // Focus through the attached input: the stand-in receives it, and this thread's input sees it.
    const std::uint32_t current = win32::currentThreadId();
    const std::uint32_t projector = win32::windowThreadId(window);
    // Two different threads are a precondition of the next step, since a thread cannot be attached
    // to itself.
    REQUIRE(current != 0 && projector != 0 && current != projector);
    REQUIRE(!win32::focusIsWithin(window));
    // SetFocus works only on windows that share the calling thread's input queue. Without the
    // attachment, the call for a window of another process would fail.
    REQUIRE(win32::attachThreadInput(current, projector, true));
    win32::setFocus(window);
    REQUIRE(standIn.waitForLine("focus"));
    REQUIRE(win32::focusIsWithin(window));
    // Focus in a child of the projector window counts as in the game.
    win32::setFocus(id(large));
    REQUIRE(waitUntil([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(current, &info) && info.hwndFocus == large;
    }));
    REQUIRE(win32::focusIsWithin(window));

    // Released: hidden, input detached.
    win32::hide(window);
    REQUIRE(!win32::isShown(window));
    REQUIRE(standIn.waitForLine("show", "0"));
    // Detaching gives each thread its own input state back, so the driver no longer sees a focus
    // inside the projector, as the next check confirms.
    REQUIRE(win32::attachThreadInput(current, projector, false));
    REQUIRE(!win32::focusIsWithin(window));
    // Releasing hides and detaches but does not destroy: the window is still there for its own
    // process.
    REQUIRE(win32::isWindow(window));
}

// What the WinEvent watch delivered.
struct WindowEvent
{
    win32::WatchId watch;
    std::uint32_t event;
    win32::Window window;
    std::int32_t objectId;
    std::int32_t childId;
};

std::vector<WindowEvent> &windowEvents()
{
    // The watch callback is a plain function without a context argument, so it needs a place like
    // this that both it and the row can reach.
    static std::vector<WindowEvent> events;
    return events;
}

void recordWindowEvent(win32::WatchId watch, std::uint32_t event, win32::Window window, std::int32_t objectId,
                       std::int32_t childId, std::uint32_t, std::uint32_t)
{
    windowEvents().push_back({watch, event, window, objectId, childId});
}

void winEventWatch()
{
    // The list outlives the row, so what an earlier use left behind has to go first.
    windowEvents().clear();
    // Shown at once, so that its window is created and shown after the watch is in place.
    StandInProcess standIn(Knobs{{L"WINDOW_DELAY_MS", L"50"}}, false);
    REQUIRE(standIn.started());
    const win32::WatchId watch = win32::watchProcessWindows(standIn.processId(), recordWindowEvent);
    REQUIRE(watch != 0);
    REQUIRE(standIn.waitForLine("show", "1"));
    const HWND window = standIn.window();
    // Narrowed to the window object itself. Events for parts such as a caret or scroll bar carry
    // other object ids and would not prove that the window was noticed.
    const auto projectorEvents = [&] {
        return std::count_if(windowEvents().begin(), windowEvents().end(), [&](const WindowEvent &e) {
            return e.window == id(window) && e.objectId == OBJID_WINDOW && e.childId == CHILDID_SELF;
        });
    };
    // Out of context: the events come through this thread's message queue.
    const bool delivered = waitUntil([&] { return projectorEvents() > 0; }, 1000);
    if (delivered) {
        // Checks everything delivered, not just the projector's window: an event from another
        // process or outside the object event range would mean that the hook was set too wide.
        for (const WindowEvent &event : windowEvents()) {
            REQUIRE_EQ(event.watch, watch);
            REQUIRE(event.event >= EVENT_OBJECT_CREATE && event.event <= EVENT_OBJECT_LOCATIONCHANGE);
            REQUIRE_EQ(win32::windowProcessId(event.window), standIn.processId());
        }
    } else {
        // Wine 8 never calls a hook set with WINEVENT_SKIPOWNPROCESS; the 4 ms search finds the
        // window there.
        REQUIRE(win32::isWine());
        REQUIRE(windowEvents().empty());
        note("Wine delivered no WinEvent to the out-of-context hook (a known Wine limit)");
    }
    REQUIRE(win32::unwatchProcessWindows(watch));
    // 0 is the value that stands for no watch, so it has to be refused.
    REQUIRE(!win32::unwatchProcessWindows(0));
}

void standInExitAndCrash()
{
    StandInProcess exits(Knobs{{L"NO_WINDOW", L"1"}, {L"EXIT_AFTER_MS", L"0"}, {L"EXIT_CODE", L"7"}});
    DWORD code = 0;
    REQUIRE(exits.waitForExit(&code));
    REQUIRE_EQ(code, DWORD(7));
    StandInProcess crashes(Knobs{{L"ABORT_AFTER_MS", L"0"}});
    REQUIRE(crashes.waitForExit(&code));
    // Windows ends a crashed process with an exception status in the upper half of the range, such
    // as 0xC0000005 for an access violation. A normal small code like the 7 above stays well
    // below.
    REQUIRE(code >= 0x80000000u);
}

const std::wstring portal = L"http://portal.test:8080";

// Formats a moment the given number of hours from now the way a cookie's expires attribute wants
// it, in GMT.
std::wstring hoursAhead(int hours)
{
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    FILETIME file = {};
    SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER ticks = {};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // FILETIME counts steps of 100 nanoseconds, ten million to the second, so 4 hours add
    // 144,000,000,000. The detour through ULARGE_INTEGER gives 64-bit arithmetic on the two
    // halves, including the carry.
    ticks.QuadPart += ULONGLONG(hours) * 3600ull * 10000000ull;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME later = {};
    FileTimeToSystemTime(&file, &later);
    wchar_t text[INTERNET_RFC1123_BUFSIZE + 1] = {};
    // The last argument is a size in bytes, not characters, which is why sizeof is right for this
    // wide buffer.
    InternetTimeFromSystemTimeW(&later, INTERNET_RFC1123_FORMAT, text, sizeof(text));
    return text;
}

bool hasCookie(const std::string &cookies, const std::string &pair)
{
    // "a=1; b=2": one pair among the ones separated by "; ".
    size_t start = 0;
    // For "a=1; b=2" the loop compares positions 0 to 3, then 5 to 8, and stops at 10. Whole pairs
    // are compared, so "a=1" does not match "a=10". The bound also keeps compare from being given
    // a start past the end.
    while (start <= cookies.size()) {
        size_t end = cookies.find("; ", start);
        if (end == std::string::npos)
            end = cookies.size();
        if (cookies.compare(start, end - start, pair) == 0)
            return true;
        start = end + 2;
    }
    return false;
}

// Starts a fresh process for each question, so the answer shows what the system store shares
// between processes and not what the driver holds in memory.
std::string cookiesSeenByStandIn(const std::wstring &url)
{
    StandInProcess standIn(Knobs{{L"NO_WINDOW", L"1"}, {L"COOKIE_URL", url}});
    if (!waitUntil([&] { return standIn.hasLogged("cookies") || standIn.hasLogged("cookies-none"); }))
        return "(stand-in did not report)";
    return standIn.value("cookies");
}

void sessionCookieStaysInItsProcess()
{
    REQUIRE(win32::setCookie(portal, L"plimo_session=s1; path=/"));
    // First shows that the cookie was stored at all. Otherwise its absence in the other process
    // would prove nothing.
    REQUIRE(hasCookie(utf8(win32::cookiesFor(portal + L"/PlayGame.aspx")), "plimo_session=s1"));
    // Without an expiry it is a session cookie of this process only.
    REQUIRE(!hasCookie(cookiesSeenByStandIn(portal + L"/PlayGame.aspx"), "plimo_session=s1"));
}

void expiringCookieReachesProjector()
{
    // The same steps as in the session row but with an expiry, which makes WinINet keep the cookie
    // in the store that other processes read.
    REQUIRE(win32::setCookie(portal, L"plimo_user=42; path=/; expires=" + hoursAhead(4)));
    REQUIRE(hasCookie(cookiesSeenByStandIn(portal + L"/PlayGame.aspx"), "plimo_user=42"));
}

void runtimeCookiesReachProjector()
{
    REQUIRE(!handOverCookiesFile.empty());
    // Opened in binary so that the bytes reach setCookie as TestHandOverCookies wrote them, with a
    // bare line feed ending each line.
    std::ifstream file(utf8(handOverCookiesFile), std::ios::binary);
    REQUIRE(file.good());
    std::vector<std::pair<std::string, std::string>> handedOver;
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        // Lines without a tab are passed over. The check after the loop catches a file in which no
        // line could be used.
        if (tab != std::string::npos)
            handedOver.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    REQUIRE(!handedOver.empty());
    std::set<std::string> targets;
    for (const auto &[target, data] : handedOver) {
        REQUIRE(data.find("; expires=") != std::string::npos);
        REQUIRE(win32::setCookie(wide(target), wide(data)));
        targets.insert(target);
    }
    // The cookies are read back through a single address, which can cover them only if they share
    // one target.
    REQUIRE_EQ(targets.size(), size_t(1));
    const std::string seen = cookiesSeenByStandIn(wide(*targets.begin()) + L"/game/PlayGame.aspx");
    for (const auto &[target, data] : handedOver) {
        const std::string pair = data.substr(0, data.find(';'));
        if (!hasCookie(seen, pair))
            fail("the stand-in's cookies \"" + seen + "\" lack " + pair, __FILE__, __LINE__);
    }
    note("the stand-in read: " + seen);
}

bool inUrlCache(const std::wstring &url)
{
    DWORD size = 0;
    // Asked with no buffer, so an entry that exists is expected to fail for lack of space. That
    // error counts as a yes, and other errors mean that the entry is not there.
    if (GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size))
        return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

bool commitToUrlCache(const std::wstring &url)
{
    wchar_t path[MAX_PATH] = {};
    // Adding an entry takes three steps: the cache picks a file name, the caller fills that file,
    // and the commit ties it to the address. Until the commit the address is not in the cache.
    if (!CreateUrlCacheEntryW(url.c_str(), 0, L"swf", path, 0))
        return false;
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const char body[] = "FWS cached movie";
    DWORD written = 0;
    // The size less one leaves out the terminating null, so 16 bytes are written.
    WriteFile(file, body, sizeof(body) - 1, &written, nullptr);
    // Closed before the commit, so the cache takes over a finished file that nobody holds open.
    CloseHandle(file);
    FILETIME never = {};
    return CommitUrlCacheEntryW(url.c_str(), path, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr,
                                nullptr) != FALSE;
}

bool fetchThroughWinInet(const std::wstring &url)
{
    const HINTERNET session = InternetOpenW(L"Plimo driver", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session)
        return false;
    bool complete = false;
    if (const HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0, 0, 0)) {
        char buffer[512];
        DWORD read = 0;
        // Read to the end because WinINet keeps a response in the cache only once the body has
        // been received in full. A request that yields no data counts as a failure.
        while (InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0)
            complete = true;
        InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return complete;
}

std::vector<std::wstring> walkUrlCache()
{
    std::vector<std::wstring> urls;
    win32::UrlCacheWalk walk;
    std::optional<std::wstring> url;
    if (!walk.first(&url))
        return urls;
    // first has already delivered an entry, so it is handled before next is asked. An entry
    // without a source address arrives as an empty optional and is skipped.
    do {
        if (url)
            urls.push_back(*url);
    } while (walk.next(&url));
    walk.close();
    return urls;
}

bool contains(const std::vector<std::wstring> &urls, const std::wstring &url)
{
    return std::find(urls.begin(), urls.end(), url) != urls.end();
}

void urlCacheWalkAndDelete()
{
    LocalHttpServer server;
    REQUIRE(server.listening());
    const std::wstring fetched = server.url(L"/game/flash/Loading.swf");
    REQUIRE(fetchThroughWinInet(fetched));
    // One request shows that the answer came from the server and not from a copy left in the
    // cache.
    REQUIRE_EQ(server.requests(), 1);
    const std::wstring committed[] = {L"http://portal.test/game/flash/Map.swf",
                                      L"http://portal.test/game/flash/Sounds.swf"};
    for (const std::wstring &url : committed)
        REQUIRE(commitToUrlCache(url));

    std::vector<std::wstring> mine = {fetched, committed[0], committed[1]};
    for (const std::wstring &url : mine)
        REQUIRE(inUrlCache(url));
    // The walk lists whatever the cache holds, including entries from elsewhere, so the row looks
    // for its own addresses and does not compare whole lists.
    const std::vector<std::wstring> walked = walkUrlCache();
    for (const std::wstring &url : mine)
        REQUIRE(contains(walked, url));

    // Deleted only after the walk is closed, as the cache clearing does.
    for (const std::wstring &url : mine)
        REQUIRE(win32::deleteUrlCacheEntry(url));
    for (const std::wstring &url : mine) {
        REQUIRE(!inUrlCache(url));
        // Deleting an entry that is gone must report failure, so that a caller can tell it from a
        // real deletion.
        REQUIRE(!win32::deleteUrlCacheEntry(url));
    }
    const std::vector<std::wstring> after = walkUrlCache();
    for (const std::wstring &url : mine)
        REQUIRE(!contains(after, url));
}

// A cache whose enumeration keeps failing on the same entry, to see the walk end by itself.
struct ScriptedCache
{
    std::wstring url = L"http://portal.test/only.swf";
    // When false, the entry is delivered without a source address, which the walk has to pass on
    // as an empty optional.
    bool withUrl = true;
    DWORD fetchError = ERROR_FILE_NOT_FOUND;
    int sizeQueries = 0;
    int fetches = 0;
    int closes = 0;

    unsigned long needed() const
    {
        // The entry structure plus the address with its terminating null. For the default address
        // that is 28 characters, or 56 bytes, after the structure.
        return sizeof(INTERNET_CACHE_ENTRY_INFOW) + (url.size() + 1) * sizeof(wchar_t);
    }
};

// The three callbacks take no context, so they find the current script here. It has to be set
// before the walk starts.
ScriptedCache *scripted = nullptr;

void *scriptedFindFirst(void *entry, unsigned long *size)
{
    // Follows the WinINet size protocol: a missing or short buffer fails and reports the size
    // needed, and the caller tries again with enough room.
    if (!entry || *size < scripted->needed()) {
        *size = scripted->needed();
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    auto *info = static_cast<INTERNET_CACHE_ENTRY_INFOW *>(entry);
    // The address goes directly behind the structure in the caller's buffer, so the pointer stored
    // below stays valid as long as that buffer does.
    auto *text = reinterpret_cast<wchar_t *>(info + 1);
    std::copy(scripted->url.begin(), scripted->url.end(), text);
    text[scripted->url.size()] = L'\0';
    info->dwStructSize = sizeof(*info);
    info->lpszSourceUrlName = scripted->withUrl ? text : nullptr;
    // The walk needs only a non-null handle, and the address of the script serves as one.
    return scripted;
}

int scriptedFindNext(void *, void *entry, unsigned long *size)
{
    if (!entry) {
        // Size queries and fetches are counted apart, so the row can tell how many complete
        // attempts the walk made.
        ++scripted->sizeQueries;
        *size = scripted->needed();
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ++scripted->fetches;
    // No fetch succeeds, whatever the buffer. fetchError decides whether this looks like a broken
    // entry or like the end of the cache.
    SetLastError(scripted->fetchError);
    return FALSE;
}

int scriptedFindClose(void *)
{
    ++scripted->closes;
    return TRUE;
}

void urlCacheWalkIsBounded()
{
    const win32::UrlCacheCalls calls{scriptedFindFirst, scriptedFindNext, scriptedFindClose};
    {
        ScriptedCache cache;
        // The script is declared before the walk and so destroyed after it, which keeps this
        // pointer valid for any call the walk makes while it goes away.
        scripted = &cache;
        win32::UrlCacheWalk walk(calls);
        std::optional<std::wstring> url;
        REQUIRE(walk.first(&url));
        REQUIRE(url.has_value());
        REQUIRE_EQ(*url, cache.url);
        // Every fetch fails with the same error: the walk gives up after its bound.
        REQUIRE(!walk.next(&url));
        // Each failed attempt is one size query and one fetch, so both counters must stop exactly
        // at the bound. Without a bound this cache would keep the walk going forever.
        REQUIRE_EQ(cache.fetches, win32::UrlCacheWalk::maxConsecutiveFailures);
        REQUIRE_EQ(cache.sizeQueries, win32::UrlCacheWalk::maxConsecutiveFailures);
        walk.close();
        // The second close must do nothing, since closing a find handle twice is an error in
        // WinINet. The counter stays at 1.
        walk.close();
        REQUIRE_EQ(cache.closes, 1);
    }
    {
        ScriptedCache cache;
        cache.fetchError = ERROR_NO_MORE_ITEMS;
        cache.withUrl = false;
        scripted = &cache;
        win32::UrlCacheWalk walk(calls);
        // Preset so that the check below can see first clear an old value instead of leaving it in
        // place.
        std::optional<std::wstring> url = L"stale";
        REQUIRE(walk.first(&url));
        REQUIRE(!url.has_value()); // an entry without a source URL
        REQUIRE(!walk.next(&url));
        REQUIRE_EQ(cache.fetches, 1); // no more items ends the walk at once
    }
    scripted = nullptr;
}

void launcherResources()
{
    // The launcher's .rc, compiled by windres into this program.
    const HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    REQUIRE(manifest);
    const HGLOBAL loaded = LoadResource(nullptr, manifest);
    REQUIRE(loaded);
    // Resource data has no terminating null, so the length has to come from SizeofResource.
    const std::string text(static_cast<const char *>(LockResource(loaded)),
                           SizeofResource(nullptr, manifest));
    REQUIRE(text.find("PlimoMerovik.PlimoLauncher") != std::string::npos);
    REQUIRE(text.find("asInvoker") != std::string::npos);
    REQUIRE(FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14))); // RT_GROUP_ICON
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"IDI_ICON1");
    REQUIRE(icon);
    DestroyIcon(icon);
}

struct Row
{
    // The text that --row is compared with, letter for letter, and that is printed with the
    // result.
    const char *name;
    void (*run)();
};

// Rows run in the order of this table, and a row that is not listed here does not run.
const Row rows[] = {
    {"wine probe", wineProbe},
    {"cloak call returns", cloakCallReturns},
    {"frame rewrite strips the resizable frame", frameRewriteStripsResizableFrame},
    {"frame rewrite leaves a fixed frame's style", frameRewriteLeavesFixedFrameStyle},
    {"child style masks", childStyleMasks},
    {"hidden start reaches the projector", hiddenStartReachesProjector},
    {"search finds the projector window past decoys", searchFindsProjectorWindow},
    {"search ignores letter case", searchIgnoresLetterCase},
    {"search skips decoys and other processes", searchSkipsDecoysAndOtherProcesses},
    {"search finds nothing without a window", searchFindsNothingWithoutWindow},
    {"capture, fit, show, focus, release", captureFitShowFocusRelease},
    {"WinEvent watch", winEventWatch},
    {"stand-in exit code and crash", standInExitAndCrash},
    {"session cookie stays in its process", sessionCookieStaysInItsProcess},
    {"expiring cookie reaches the projector", expiringCookieReachesProjector},
    {"runtime's cookies reach the projector", runtimeCookiesReachProjector},
    {"URL cache walk and delete", urlCacheWalkAndDelete},
    {"URL cache walk is bounded", urlCacheWalkIsBounded},
    {"launcher resources", launcherResources},
};

} // namespace

// Handles the two cache commands first, which end the program without running a row. Otherwise it
// collects the options, runs the chosen rows one after another and turns the totals into the exit
// code.
int wmain(int argc, wchar_t **argv)
{
    // A crash is an exit status, never a dialog waiting for somebody.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // A failed add returns 2, which keeps it apart from the 1 that --url-cache-has uses for no.
    if (argc == 3 && std::wstring(argv[1]) == L"--url-cache-add")
        return commitToUrlCache(argv[2]) ? 0 : 2;
    if (argc == 3 && std::wstring(argv[1]) == L"--url-cache-has")
        return inUrlCache(argv[2]) ? 0 : 1;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        // The value is taken together with its option by the extra increment. An option at the
        // very end without a value matches nothing and is ignored, like an unknown argument.
        if (argument == L"--handover-cookies" && i + 1 < argc)
            handOverCookiesFile = argv[++i];
        else if (argument == L"--row" && i + 1 < argc)
            only.insert(utf8(argv[++i]));
    }

    int passed = 0;
    int failed = 0;
    for (const Row &row : rows) {
        // An empty set means that no --row was given, and then the whole table runs.
        if (!only.empty() && !only.count(row.name))
            continue;
        // The checks inside a row report through this shared result, so it starts fresh or one
        // failure would carry over to the next row.
        currentRow() = RowResult();
        const ULONGLONG started = GetTickCount64();
        row.run();
        // Reported for whoever plans the test time; never checked.
        const unsigned long long took = GetTickCount64() - started;
        const RowResult &result = currentRow();
        if (result.failed) {
            ++failed;
            std::printf("FAIL %s: %s (%llu ms)\n", row.name, result.failure.c_str(), took);
        } else {
            ++passed;
            std::printf("PASS %s (%llu ms)\n", row.name, took);
        }
        for (const std::string &text : result.notes)
            std::printf("     note: %s\n", text.c_str());
        // Flushed after each row, so the lines printed so far survive if a later row crashes the
        // driver.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A run in which nothing passed counts as a failure, so a misspelled --row name, which selects
    // no row, gives 1 and not a silent success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
