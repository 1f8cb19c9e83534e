#pragma once

#include "NativeWindow.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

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

    // Mapped top-level windows whose _NET_WM_PID is processId.
    QList<WindowId> mappedWindowsOfProcess(qint64 processId);
    QString title(WindowId window);
    // The sizes of the pictures in the window's icon (_NET_WM_ICON), in their order there.
    QList<QSize> iconSizes(WindowId window);
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(WindowId window);

    // What a window manager does to a client window it takes back.
    WindowId createFrame(const QRect &geometry);
    void destroyFrame(WindowId frame);
    void reparent(WindowId window, WindowId parent, const QPoint &position);
    void unmap(WindowId window);

private:
    uint32_t atom(const char *name);

    xcb_connection_t *connection = nullptr;
    WindowId rootWindow = 0;
};
