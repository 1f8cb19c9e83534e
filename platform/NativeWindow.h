#pragma once

#include <QtGui/qwindowdefs.h>

// A native window handle (HWND on Windows, an X11 window id on Linux) as an opaque integer.
using WindowId = WId;
