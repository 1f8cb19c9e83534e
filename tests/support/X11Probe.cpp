/*
 * Queries and manipulates windows over a separate xcb connection, opened in the constructor and
 * closed in the destructor. Queries send a request and block for its reply, which the caller owns
 * and must free; a null reply becomes 0, false or an empty result. Requests without a reply are
 * flushed instead, since they could otherwise sit in the output buffer. The constructor also picks
 * the root window, from which the search for a process's windows starts and under which frames are
 * created.
 */
#include "X11Probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

X11Probe::X11Probe()
{
    int screenNumber = 0;
    // The null name makes xcb read DISPLAY, and screenNumber receives the screen named there. The
    // result is not null even on failure, so the error has to be asked for, and the destructor
    // disconnects in both cases.
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator moves one screen at a time: DISPLAY ":0.1" gives screenNumber 1 and one step.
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
    // Also turns false later if the connection breaks, for example when the server goes away.
    return !xcb_connection_has_error(connection) && rootWindow;
}

WindowId X11Probe::parent(WindowId window)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr);
    // The root window has no parent and gives 0 as well, the same as a window that is gone.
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
    // Viewable is stricter than mapped: every ancestor must be mapped too, so a mapped window
    // inside a hidden host gives false.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

WindowId X11Probe::inputFocus()
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    // The server may also report the special values 0 (no focus) or 1 (focus follows the pointer
    // root), which are not windows.
    const WindowId focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

void X11Probe::setInputFocus(WindowId window)
{
    // If the window later stops being viewable, the focus falls back to its closest viewable
    // ancestor. The server refuses the request for a window that is not viewable at that time.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

uint32_t X11Probe::atom(const char *name)
{
    // The 0 means the atom is created if the server does not know it yet, so 0 comes back only
    // when the request fails.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

QList<WindowId> X11Probe::mappedWindowsOfProcess(qint64 processId)
{
    QList<WindowId> found;
    const uint32_t pidAtom = atom("_NET_WM_PID");
    // The tree reply lists direct children of the root only, so a window that has been reparented
    // into a frame or a host is not found here.
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(rootWindow)), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (!isViewable(children[i]))
            continue;
        xcb_get_property_reply_t *pid = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        // One CARDINAL of 32 bits was asked for, so a window without the property has length 0 and
        // is passed over before the value is read.
        if (pid && xcb_get_property_value_length(pid) == 4 &&
            *static_cast<const uint32_t *>(xcb_get_property_value(pid)) == uint32_t(processId))
            found.append(children[i]);
        std::free(pid);
    }
    std::free(tree);
    return found;
}

QString X11Probe::title(WindowId window)
{
    // The length is counted in 32-bit units: 1024 of them cap the title at 4096 bytes.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window), atom("_NET_WM_NAME"),
                                                atom("UTF8_STRING"), 0, 1024),
                               nullptr);
    const QString result = reply ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                                     xcb_get_property_value_length(reply))
                                 : QString();
    std::free(reply);
    return result;
}

QList<QSize> X11Probe::iconSizes(WindowId window)
{
    // _NET_WM_ICON: width, height and width x height pixels, for each picture in turn.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window), atom("_NET_WM_ICON"),
                                                XCB_ATOM_CARDINAL, 0, 1 << 20),
                               nullptr);
    QList<QSize> sizes;
    // Format 32 confirms that the data is an array of 32-bit values before it is read as one.
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // The reply gives its length in bytes, hence the division.
        const int count = xcb_get_property_value_length(reply) / 4;
        // A header needs two values, so the loop ends when fewer remain.
        for (int at = 0; at + 2 <= count;) {
            const QSize size(int(values[at]), int(values[at + 1]));
            sizes << size;
            // Steps over the header and the pixels: a 16x16 picture at 0 takes 2 + 256 values,
            // putting the next header at 258.
            at += 2 + size.width() * size.height();
        }
    }
    std::free(reply);
    return sizes;
}

void X11Probe::requestClose(WindowId window)
{
    xcb_client_message_event_t event;
    // Zeroing clears the unused data fields, which are sent along with the rest.
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That client decides whether to close, so the window may still exist after this
    // returns.
    xcb_send_event(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

WindowId X11Probe::createFrame(const QRect &geometry)
{
    // The id is generated on the client side, so it can be returned without waiting for the server
    // to create the window.
    const xcb_window_t frame = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, frame, xcb_window_t(rootWindow),
                      int16_t(geometry.x()), int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_map_window(connection, frame);
    xcb_flush(connection);
    return frame;
}

void X11Probe::destroyFrame(WindowId frame)
{
    xcb_destroy_window(connection, xcb_window_t(frame));
    xcb_flush(connection);
}

void X11Probe::reparent(WindowId window, WindowId parent, const QPoint &position)
{
    // The position is relative to the new parent. A mapped window is unmapped and mapped again by
    // the server as part of the move.
    xcb_reparent_window(connection, xcb_window_t(window), xcb_window_t(parent), int16_t(position.x()),
                        int16_t(position.y()));
    xcb_flush(connection);
}

void X11Probe::unmap(WindowId window)
{
    xcb_unmap_window(connection, xcb_window_t(window));
    xcb_flush(connection);
}
