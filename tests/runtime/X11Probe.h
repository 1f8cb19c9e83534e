#pragma once

#include "NativeWindow.h"

#include <QRect>

#include <cstdint>

struct xcb_connection_t;

// Looks at windows from a connection of its own, the way any other X client sees them.
class X11Probe
{
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe &) = delete;
    X11Probe &operator=(const X11Probe &) = delete;

    bool connected() const;
    WindowId root() const { return rootWindow; }
    WindowId parent(WindowId window);
    // Position within the parent and size; a null rectangle for a window that is gone.
    QRect geometry(WindowId window);
    bool isViewable(WindowId window);
    WindowId inputFocus();
    void setInputFocus(WindowId window);

private:
    xcb_connection_t *connection = nullptr;
    WindowId rootWindow = 0;
};

// Whether the process still exists (a reaped child does not).
bool processAlive(qint64 pid);
