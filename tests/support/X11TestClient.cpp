/*
 * Finds, measures, names and closes another process's windows over its own xcb connection. A test
 * first checks isConnected(), then gets window ids from mappedWindowsOfProcess() and passes them
 * to the other methods, which use the connection without checking it. Replies are allocated by xcb
 * and freed here after their values have been copied out.
 */
#include "X11TestClient.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

X11TestClient::X11TestClient()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb hands back an object even on failure, and it has to be released. The member stays
        // null, which is what isConnected() reports.
        xcb_disconnect(c);
        return;
    }
    connection = c;
    // Takes the first screen's root, whatever screen DISPLAY names.
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

X11TestClient::~X11TestClient()
{
    if (connection)
        xcb_disconnect(connection);
}

quint32 X11TestClient::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    // 0 stands for a failed request; an unknown name is created by the server.
    const quint32 result = reply ? reply->atom : 0;
    free(reply);
    return result;
}

QList<quint32> X11TestClient::mappedWindowsOfProcess(qint64 processId)
{
    QList<quint32> found;
    // Without a connection the answer is an empty list, so polling for a window simply finds none.
    if (!connection)
        return found;
    const quint32 pidAtom = atom("_NET_WM_PID");
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Covers the root's direct children, and keeps those that are viewable and carry the wanted
    // process id.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t window = children[i];
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!mapped)
            continue;
        xcb_get_property_reply_t *pid = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // The length is in bytes: 4 means the single 32-bit id is present, 0 that the window has
        // no such property.
        if (pid && xcb_get_property_value_length(pid) == 4 &&
            *static_cast<const quint32 *>(xcb_get_property_value(pid)) == quint32(processId))
            found.append(window);
        free(pid);
    }
    free(tree);
    return found;
}

QRect X11TestClient::geometry(quint32 window)
{
    QRect result;
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    // For a window that is gone the reply is null and the rectangle stays null.
    if (reply)
        result = QRect(reply->x, reply->y, reply->width, reply->height);
    free(reply);
    return result;
}

QString X11TestClient::title(quint32 window)
{
    QString result;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
    // The property is UTF-8 and not null-terminated, so its length is passed along.
    if (reply)
        result = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
    free(reply);
    return result;
}

void X11TestClient::requestClose(quint32 window)
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // The window is named in the event as well as being its destination.
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // No reply is awaited, so the flush is what gets the message sent before the test goes on to
    // wait for its effect.
    xcb_flush(connection);
}
