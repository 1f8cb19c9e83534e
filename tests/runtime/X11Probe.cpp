/*
 * Opens its own xcb connection to the display and asks the server about windows, one blocking
 * round trip per question. Replies are allocated by xcb and freed here after the wanted value is
 * copied out. A failed request yields no reply and turns into 0, false or a null rectangle. Check
 * connected() before relying on the answers.
 */
#include "X11Probe.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

X11Probe::X11Probe()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the destructor can disconnect it either
    // way. The root stays 0.
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator starts at screen 0: a display of ":0.1" gives screenNumber 1 and takes one
    // step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem)
        rootWindow = screens.data->root;
}

X11Probe::~X11Probe()
{
    xcb_disconnect(connection);
}

bool X11Probe::connected() const
{
    return !xcb_connection_has_error(connection) && rootWindow;
}

WindowId X11Probe::parent(WindowId window)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr);
    const WindowId result = tree ? tree->parent : 0;
    std::free(tree);
    return result;
}

QRect X11Probe::geometry(WindowId window)
{
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr);
    const QRect result = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    std::free(reply);
    return result;
}

bool X11Probe::isViewable(WindowId window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr);
    // Viewable means that the window and all its ancestors are mapped; a mapped window in an
    // unmapped parent does not count.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

WindowId X11Probe::inputFocus()
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const WindowId focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

void X11Probe::setInputFocus(WindowId window)
{
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(connection);
}

bool processAlive(qint64 pid)
{
    // Signal 0 only tests for existence. A refusal such as EPERM still proves that the process is
    // there, and ids of 0 or below would address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}
