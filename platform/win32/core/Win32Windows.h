#pragma once

// USER32 window management for capturing and embedding the projector's window. Plain C++ over
// <windows.h>, without Qt, so that it also builds with mingw-w64 and runs under Wine. Window
// handles travel as integers; every function does one Win32 thing and holds no game rule.

#include <cstdint>
#include <vector>

struct _STARTUPINFOW;

namespace plimo::win32 {

using Window = std::uintptr_t;
using WatchId = std::uintptr_t;

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Size
{
    int width = 0;
    int height = 0;
};

// The unowned top-level window of the process whose class is "ShockwaveFlash" in any letter case,
// found by EnumWindows; 0 when there is none.
Window findProjectorWindow(std::uint32_t processId);
bool isWindow(Window window);

bool hasMenu(Window window);
// Detaches the window's menu and destroys it.
void removeMenu(Window window);

// The style words of a borderless child window made from a top-level one.
std::uint32_t childStyle(std::uint32_t style);
std::uint32_t childExStyle(std::uint32_t exStyle);
// Writes childStyle / childExStyle, each only when it differs from what the window has.
void applyChildStyles(Window window);

bool setParent(Window window, Window parent);
Window parentWindow(Window window);
// Moves and sizes within the parent, keeping z-order and activation, with the frame recomputed.
void setGeometry(Window window, const Rect &geometry);
// Posts WM_SIZE (SIZE_RESTORED) with the size packed as a resize would.
void postSizeMessage(Window window, const Size &size);
bool clientSize(Window window, Size *size);
// The outer rectangle in the client coordinates of relativeTo.
bool windowRect(Window window, Window relativeTo, Rect *rect);
std::vector<Window> childWindows(Window parent);
bool hasChild(Window window);

void showWithoutActivating(Window window);
void hide(Window window);
bool isShown(Window window);

bool isForeground(Window topLevel);
// Whether the focus window of the calling thread's input (GetGUIThreadInfo) is window or a child.
bool focusIsWithin(Window window);
void setFocus(Window window);

std::uint32_t currentThreadId();
std::uint32_t windowThreadId(Window window);
std::uint32_t windowProcessId(Window window);
bool attachThreadInput(std::uint32_t thread, std::uint32_t toThread, bool attach);

// The WinEvent vocabulary: event number, window, object id, child id, thread, time.
using WindowEventCallback = void (*)(WatchId watch, std::uint32_t event, Window window, std::int32_t objectId,
                                     std::int32_t childId, std::uint32_t thread, std::uint32_t time);
// An out-of-context WinEvent hook for EVENT_OBJECT_CREATE to EVENT_OBJECT_LOCATIONCHANGE on all
// threads of the process, skipping the caller's own process; 0 when it could not be set.
WatchId watchProcessWindows(std::uint32_t processId, WindowEventCallback callback);
bool unwatchProcessWindows(WatchId watch);

// The start-up information of a projector started hidden, off-screen, at 1 x 1: adds
// STARTF_USESHOWWINDOW, STARTF_USESIZE and STARTF_USEPOSITION, leaving every other field alone.
void applyHiddenStart(_STARTUPINFOW &startupInfo);

} // namespace plimo::win32
