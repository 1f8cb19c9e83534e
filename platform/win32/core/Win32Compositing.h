#pragma once

// The Wine probe, the DWM cloak and the frame rewrite of the launcher's own window, without Qt.

#include "Win32Windows.h"

namespace plimo::win32 {

// ntdll.dll is loaded and exports wine_get_version; probed once per process, thread-safely.
bool isWine();
// DwmSetWindowAttribute(DWMWA_CLOAK) with a 4-byte BOOL; true when the call succeeds.
bool setCloaked(Window window, bool cloaked);
// Clears WS_THICKFRAME and WS_MAXIMIZEBOX (written only when one is set), then has the frame
// recomputed without moving, sizing, restacking or activating the window.
void stripResizableFrame(Window window);

} // namespace plimo::win32
