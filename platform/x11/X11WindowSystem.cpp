/*
 * Finds a projector's X window by process and class, takes it into a host window and keeps it
 * there, over a private XCB connection. Calls that wait for replies leave the events read
 * meanwhile to a Sweep, which queues them; the event loop later passes them through deliverEvents
 * and handle to the watch callbacks. The process cache filled by searches also filters creation
 * events. The placements recorded by reparent, setGeometry, showWithoutActivating and hide let
 * handle restore a window that something else has unmapped or moved to another parent.
 */
#include "WindowSystem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <strings.h>
#include <vector>

namespace {

constexpr char projectorClass[] = "ShockwaveFlash";
// Bounds the climb in isDescendant, where each step costs a round trip to the server; an ancestor
// further up counts as not found.
constexpr int maxAncestorSteps = 64;

// XCB allocates replies, errors and events with malloc and leaves them to the caller, so they are
// released with free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Runs on the layer's own connection: selecting events on the root through Qt's connection would
// replace Qt's own event mask there, and requests to windows that died would put X errors into the
// log. Errors of our requests arrive here as events and are dropped.
class X11WindowSystem final : public WindowSystem
{
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    WindowId findProjectorWindow(qint64 processId) override;
    WindowId findWineProgramWindow(qint64 processId, const QString &programFileName) override;
    bool isWindow(WindowId window) override;
    bool hasMenu(WindowId) override { return false; }
    void removeMenu(WindowId) override {}
    void applyChildStyles(WindowId) override {}
    bool reparent(WindowId window, WindowId parent) override;
    WindowId parentWindow(WindowId window) override;
    void setGeometry(WindowId window, const QRect &geometry) override;
    // A configure request already tells an X11 client its new size.
    void postSizeMessage(WindowId, const QSize &) override {}
    bool clientSize(WindowId window, QSize *size) override;
    bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) override;
    QList<WindowId> childWindows(WindowId parent) override;
    bool hasChild(WindowId window) override;
    void showWithoutActivating(WindowId window) override;
    void hide(WindowId window) override;
    bool isShown(WindowId window) override;
    bool isForeground(WindowId topLevel) override;
    bool focusIsWithin(WindowId window) override;
    void setFocus(WindowId window) override;
    // X11 ties the keyboard focus to the display, not to threads, so there are no input queues to
    // join.
    quint32 currentThreadId() override { return 0; }
    quint32 windowThreadId(WindowId) override { return 0; }
    bool attachThreadInput(quint32, quint32, bool) override { return false; }
    WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) override;
    void unwatchProcessWindows(WindowWatchId watch) override;
    void prepareHiddenStart(QProcess &) override {}

private:
    struct Watch
    {
        qint64 processId;
        WindowEventCallback callback;
    };

    // Collects the events that reply waits have read into xcb's queue, so none waits for the next
    // socket activity; they are delivered from the event loop, never from inside a request.
    struct Sweep
    {
        X11WindowSystem *owner;
        // Destructors run in reverse order, so a Sweep declared first in its block collects after
        // the replies there have been waited for, whichever return is taken.
        ~Sweep() { owner->collectQueuedEvents(); }
    };

    // The connection is null after a failed connect. An error on it is permanent, so once the
    // server link breaks, calls that need the server return early from then on.
    bool connected() const { return connection && !xcb_connection_has_error(connection); }
    std::vector<xcb_window_t> children(xcb_window_t window, xcb_window_t *parent = nullptr);
    WindowId search(qint64 processId, const QByteArray &programClass);
    xcb_window_t searchLevel(const std::vector<xcb_window_t> &windows, quint32 processId,
                             const QByteArray &programClass, bool descend);
    bool isProjectorCandidate(xcb_window_t window, const QByteArray &programClass);
    bool isDescendant(xcb_window_t window, xcb_window_t ancestor);
    xcb_window_t inputFocus();
    void forget(xcb_window_t window);
    void collectQueuedEvents();
    void scheduleDelivery();
    void deliverEvents();
    void handle(const xcb_generic_event_t *event);
    void deliver(quint32 event, xcb_window_t window);
    void putBack(xcb_window_t window);

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t netWmPid = XCB_NONE;
    // The atoms stay XCB_NONE when interning failed; setFocus then skips the WM_TAKE_FOCUS
    // message.
    xcb_atom_t wmProtocols = XCB_NONE;
    xcb_atom_t wmTakeFocus = XCB_NONE;
    // The application object is its parent and may delete it first, which turns this pointer null.
    QPointer<QSocketNotifier> notifier;
    // Events taken off the connection but not handled yet, oldest first.
    std::deque<Reply<xcb_generic_event_t>> pending;
    // True while a queued deliverEvents call is outstanding, so several sweeps in one turn of the
    // event loop post only one.
    bool deliveryScheduled = false;

    QHash<WindowWatchId, Watch> watches;
    // Starts at 1 because 0 is what watchProcessWindows returns on failure.
    WindowWatchId nextWatch = 1;
    // Windows whose process is known (0: a mapped window without _NET_WM_PID, such as a window
    // manager's frame), input-only helpers, and the frame each looked-at grandchild sat in.
    QHash<xcb_window_t, quint32> processOf;
    QSet<xcb_window_t> inputOnly;
    QHash<xcb_window_t, xcb_window_t> frameOf;
    // Windows whose own structure events we asked for (the captured ones).
    QSet<xcb_window_t> structureWatched;

    // A captured window as the launcher left it. Under a window manager the manager may unmap it
    // or take it back into a frame after the reparent; it is put back from the events that say so.
    struct Placement
    {
        xcb_window_t host = XCB_NONE;
        // Null until setGeometry is called for the captured window; putBack then uses position 0,
        // 0 and leaves the size alone.
        QRect geometry;
        bool shown = false;
    };
    QHash<xcb_window_t, Placement> placements;
};

X11WindowSystem::X11WindowSystem()
{
    int screenNumber = 0;
    // xcb_connect does not return null on failure: it returns a connection in the error state,
    // which still has to be released with xcb_disconnect.
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen list can only be stepped through. The number comes from the display name: :0.1
    // gives 1, so one step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    root = screens.data->root;

    const auto intern = [this](const char *name) {
        // The 0 makes the server create the atom if no client has used the name yet, so it also
        // matches programs that start later.
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return atom ? atom->atom : xcb_atom_t(XCB_NONE);
    };
    netWmPid = intern("_NET_WM_PID");
    wmProtocols = intern("WM_PROTOCOLS");
    wmTakeFocus = intern("WM_TAKE_FOCUS");

    // Selected once, before any projector starts: its first map is seen however early it comes.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This mask reports on direct children of the root only. Windows further down are heard of
    // through the mask that reparent sets on them.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(connection);

    // Without an application object requests still work, but nothing drains the events and no
    // watch callback runs.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        notifier =
            new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, application);
        QObject::connect(notifier.data(), &QSocketNotifier::activated, notifier.data(),
                         [this] { deliverEvents(); });
    }
}

X11WindowSystem::~X11WindowSystem()
{
    // The notifier goes before xcb_disconnect closes the descriptor it watches. Deleting it also
    // discards a queued delivery, whose lambda holds this object's address.
    delete notifier.data();
    pending.clear();
    if (connection)
        xcb_disconnect(connection);
}

// Lists the direct children in stacking order, bottom first. For a window that is gone the list is
// empty and *parent stays untouched.
std::vector<xcb_window_t> X11WindowSystem::children(xcb_window_t window, xcb_window_t *parent)
{
    std::vector<xcb_window_t> result;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return result;
    if (parent)
        *parent = tree->parent;
    const xcb_window_t *list = xcb_query_tree_children(tree.get());
    result.assign(list, list + xcb_query_tree_children_length(tree.get()));
    return result;
}

// The empty program class leaves ShockwaveFlash as the only name that isProjectorCandidate
// accepts.
WindowId X11WindowSystem::findProjectorWindow(qint64 processId)
{
    return search(processId, QByteArray());
}

WindowId X11WindowSystem::findWineProgramWindow(qint64 processId, const QString &programFileName)
{
    // Wine names every X window of a program after its file, in instance and class alike.
    return search(processId, programFileName.toUtf8());
}

WindowId X11WindowSystem::search(qint64 processId, const QByteArray &programClass)
{
    Sweep sweep{this};
    // A process id of 0 would match the marker that searchLevel stores for windows without one, so
    // it is refused here.
    if (!connected() || root == XCB_NONE || processId <= 0)
        return 0;
    std::vector<xcb_window_t> topLevels = children(root);
    // Topmost first, as a window enumeration goes.
    std::reverse(topLevels.begin(), topLevels.end());
    return searchLevel(topLevels, quint32(processId), programClass, true);
}

// Works in three passes: it fills processOf and inputOnly for windows not seen before, tests the
// windows of the wanted process, then looks inside those marked 0. The inner call has descend
// false, so the recursion goes one level deep. A match at this level wins over one inside a frame,
// whatever their stacking.
xcb_window_t X11WindowSystem::searchLevel(const std::vector<xcb_window_t> &windows, quint32 processId,
                                          const QByteArray &programClass, bool descend)
{
    // Read the process of every window not known yet, all requests before any reply.
    struct Lookup
    {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid;
    };
    std::vector<Lookup> lookups;
    // Sending every request first costs about one round trip for the whole list instead of two for
    // each new window.
    for (xcb_window_t window : windows) {
        if (inputOnly.contains(window) || processOf.contains(window))
            continue;
        lookups.push_back({window, xcb_get_window_attributes(connection, window),
                           xcb_get_property(connection, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1)});
    }
    for (const Lookup &lookup : lookups) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, lookup.attributes, nullptr));
        // Fetched before the window can be skipped, so that no reply is left lying in xcb.
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection, lookup.pid, nullptr));
        if (!attributes)
            continue; // gone
        // An input-only window cannot display anything; remembering it spares later searches both
        // requests.
        if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            inputOnly.insert(lookup.window);
            continue;
        }
        // The length is in bytes, and one 32-bit value takes four. An unmapped window without the
        // property is not recorded at all, so the next search asks again in case it has been set
        // by then.
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            processOf.insert(lookup.window,
                             *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())));
        } else if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            // Clients name their process before they map; a mapped window without it stays so.
            processOf.insert(lookup.window, 0);
        }
    }

    std::vector<xcb_window_t> frames;
    for (xcb_window_t window : windows) {
        const auto known = processOf.constFind(window);
        // No entry means the window is gone, input-only, or still unmapped without a process id.
        if (known == processOf.constEnd())
            continue;
        // The list runs topmost first, so the highest match wins. A window of the right process
        // that fails the check, such as a dialog, does not end the search.
        if (*known == processId && isProjectorCandidate(window, programClass))
            return window;
        if (*known == 0 && descend)
            frames.push_back(window);
    }

    // Under a window manager the client sits one level down, inside its frame.
    for (xcb_window_t frame : frames) {
        std::vector<xcb_window_t> inner = children(frame);
        std::reverse(inner.begin(), inner.end());
        // Recorded so that forget can drop these windows together with their frame: unless
        // captured, they sit too deep for their own destruction to be reported here.
        for (xcb_window_t window : inner)
            frameOf.insert(window, frame);
        if (const xcb_window_t found = searchLevel(inner, processId, programClass, false))
            return found;
    }
    return XCB_NONE;
}

// Sends four requests before waiting for the first reply, which costs about one round trip.
// Nothing is cached, because map state, size and class can change between searches.
bool X11WindowSystem::isProjectorCandidate(xcb_window_t window, const QByteArray &programClass)
{
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, window);
    const xcb_get_property_cookie_t ownerCookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    // The length counts 4-byte units, so at most 256 bytes are read.
    const xcb_get_property_cookie_t classCookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(connection, ownerCookie, nullptr));
    Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(connection, classCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));

    // Unmapped helper windows are not the projector's main window, nor are mapped 1 x 1 ones
    // (Wine's input method window is one).
    if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
        return false;
    // Only a window tiny in both directions is refused; 1 x 400 passes.
    if (!geometry || (geometry->width <= 1 && geometry->height <= 1))
        return false;
    // A set WM_TRANSIENT_FOR marks a dialog of another window, the counterpart of an owned window
    // on Windows.
    if (owner && xcb_get_property_value_length(owner.get()) > 0)
        return false;
    if (!wmClass || wmClass->format != 8)
        return false;

    // WM_CLASS holds the instance and the class, each ended by a zero byte.
    const int length = xcb_get_property_value_length(wmClass.get());
    const char *value = static_cast<const char *>(xcb_get_property_value(wmClass.get()));
    int start = 0;
    // With the instance flashplayer and the class ShockwaveFlash, 27 bytes in all, the first round
    // measures 11 and moves start to 12; the second measures 14 and matches. A part without its
    // zero byte runs to the end of the value.
    for (int part = 0; part < 2 && start < length; ++part) {
        const void *end = std::memchr(value + start, '\0', size_t(length - start));
        const int partLength = end ? int(static_cast<const char *>(end) - (value + start)) : length - start;
        // The lengths are compared first because strncasecmp alone would accept any shorter
        // beginning of the name, even an empty part.
        if (partLength == int(sizeof(projectorClass) - 1) &&
            strncasecmp(value + start, projectorClass, size_t(partLength)) == 0)
            return true;
        if (!programClass.isEmpty() && partLength == programClass.size() &&
            strncasecmp(value + start, programClass.constData(), size_t(partLength)) == 0)
            return true;
        start += partLength + 1;
    }
    return false;
}

bool X11WindowSystem::isWindow(WindowId window)
{
    Sweep sweep{this};
    if (!connected() || !window)
        return false;
    // Serves as an existence test: a live window answers with its geometry, a dead id only with an
    // error and so no reply.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr));
    return geometry != nullptr;
}

bool X11WindowSystem::reparent(WindowId window, WindowId parent)
{
    Sweep sweep{this};
    if (!connected() || !window || !parent)
        return false;
    const xcb_window_t child = xcb_window_t(window);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // StructureNotify on the window itself reports its unmaps, moves, reparents and destruction
    // wherever it sits in the tree. The events of this method's own unmap and reparent come back
    // too, but they are handled only after the placement below is written, so they do not set off
    // putBack.
    xcb_change_window_attributes(connection, child, XCB_CW_EVENT_MASK, &mask);
    structureWatched.insert(child);
    // Reparenting re-maps a mapped window; unmapping first leaves showing to the caller, as a
    // window started hidden would be. It also makes a window manager let go of it.
    xcb_unmap_window(connection, child);
    // The checked request waits for the server's verdict. On failure the placement stays as it
    // was, though the unmap has already been requested.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_reparent_window_checked(connection, child, xcb_window_t(parent), 0, 0)));
    if (error)
        return false;
    Placement &placement = placements[child];
    placement.host = xcb_window_t(parent);
    placement.shown = false;
    return true;
}

// Gives the root for a top-level window without a frame, and 0 for a window that is gone.
WindowId X11WindowSystem::parentWindow(WindowId window)
{
    Sweep sweep{this};
    if (!connected() || !window)
        return 0;
    xcb_window_t parent = XCB_NONE;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr));
    if (tree)
        parent = tree->parent;
    return parent;
}

void X11WindowSystem::setGeometry(WindowId window, const QRect &geometry)
{
    if (!connected() || !window)
        return;
    // The values must follow the order of the mask bits: x, y, width, height. A negative position
    // survives the cast: -5 becomes 0xFFFFFFFB, and the server reads the low 16 bits as -5 again.
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                               uint32_t(geometry.height())};
    xcb_configure_window(connection, xcb_window_t(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // No reply is waited for here, so the request has to be flushed explicitly and no Sweep is
    // needed.
    xcb_flush(connection);
    // Keeps the placement current, so that a later putBack returns to this geometry. A window that
    // reparent has not taken in has no entry and is just configured.
    const auto placement = placements.find(xcb_window_t(window));
    if (placement != placements.end())
        placement->geometry = geometry;
}

bool X11WindowSystem::clientSize(WindowId window, QSize *size)
{
    Sweep sweep{this};
    if (!connected() || !window)
        return false;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window)), nullptr));
    if (!geometry)
        return false;
    // X geometry leaves the border out, so this is already the inner size.
    if (size)
        *size = QSize(geometry->width, geometry->height);
    return true;
}

bool X11WindowSystem::windowRect(WindowId window, WindowId relativeTo, QRect *rect)
{
    Sweep sweep{this};
    if (!connected() || !window || !relativeTo)
        return false;
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, xcb_window_t(window));
    // Translates the window's inner origin, the corner inside its border, into the coordinates of
    // relativeTo.
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(connection, xcb_window_t(window), xcb_window_t(relativeTo), 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, originCookie, nullptr));
    if (!geometry || !origin || !origin->same_screen)
        return false;
    // Steps out from the inner origin to the outer edge: an origin of (12, 32), a border of 2 and
    // an inside of 550 x 400 give position (10, 30) and size 554 x 404.
    const int border = geometry->border_width;
    if (rect)
        *rect = QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                      geometry->height + 2 * border);
    return true;
}

QList<WindowId> X11WindowSystem::childWindows(WindowId parent)
{
    Sweep sweep{this};
    QList<WindowId> result;
    if (!connected() || !parent)
        return result;
    // Bottom of the stack first, the opposite of the order used by search.
    for (xcb_window_t child : children(xcb_window_t(parent)))
        result.append(child);
    return result;
}

bool X11WindowSystem::hasChild(WindowId window)
{
    Sweep sweep{this};
    return connected() && window && !children(xcb_window_t(window)).empty();
}

void X11WindowSystem::showWithoutActivating(WindowId window)
{
    if (!connected() || !window)
        return;
    // Mapping a child window never moves the keyboard focus.
    xcb_map_window(connection, xcb_window_t(window));
    xcb_flush(connection);
    // shown records what the launcher wants, not the map state. An unmap from elsewhere leaves it
    // true, and by that handle knows to put the window back.
    const auto placement = placements.find(xcb_window_t(window));
    if (placement != placements.end())
        placement->shown = true;
}

void X11WindowSystem::hide(WindowId window)
{
    if (!connected() || !window)
        return;
    xcb_unmap_window(connection, xcb_window_t(window));
    xcb_flush(connection);
    // Events are handled later from the event loop, so this unmap is seen with shown already false
    // and is not undone.
    const auto placement = placements.find(xcb_window_t(window));
    if (placement != placements.end())
        placement->shown = false;
}

bool X11WindowSystem::isShown(WindowId window)
{
    Sweep sweep{this};
    if (!connected() || !window)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr));
    // A window mapped inside an unmapped parent is unviewable, not unmapped, and counts as shown.
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

xcb_window_t X11WindowSystem::inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // PointerRoot is no window but a mode in which the focus follows the pointer, so it counts as
    // no focus, like a missing reply.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_NONE;
    return focus->focus;
}

bool X11WindowSystem::isDescendant(xcb_window_t window, xcb_window_t ancestor)
{
    // Climbs one parent at a time. The window itself is not compared, so callers test for equality
    // first. The climb ends with false at the root, at a window that is gone or at the step limit.
    for (int step = 0; step < maxAncestorSteps && window != XCB_NONE && window != root; ++step) {
        xcb_window_t parent = XCB_NONE;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return false;
        parent = tree->parent;
        if (parent == ancestor)
            return true;
        window = parent;
    }
    return false;
}

// X11 has no foreground window of its own; the top-level holding the keyboard focus (itself or
// through a descendant) is the one in front.
bool X11WindowSystem::isForeground(WindowId topLevel)
{
    Sweep sweep{this};
    if (!connected() || !topLevel)
        return false;
    const xcb_window_t focus = inputFocus();
    return focus != XCB_NONE && (focus == topLevel || isDescendant(focus, xcb_window_t(topLevel)));
}

// The same test as isForeground, since the display has one input focus for all clients.
bool X11WindowSystem::focusIsWithin(WindowId window)
{
    Sweep sweep{this};
    if (!connected() || !window)
        return false;
    const xcb_window_t focus = inputFocus();
    return focus != XCB_NONE && (focus == window || isDescendant(focus, xcb_window_t(window)));
}

void X11WindowSystem::setFocus(WindowId window)
{
    if (!connected() || !window)
        return;
    // A foreign window gets the keys only by holding the X input focus itself; should it go away,
    // the focus falls back to the launcher widget around it.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    // A client that asks for WM_TAKE_FOCUS (Wine's windows do) only takes the focus into its own
    // handling when told so, as a window manager tells it (ICCCM 4.1.7); the input focus alone
    // leaves a Windows program without its keys.
    if (wmProtocols != XCB_NONE && wmTakeFocus != XCB_NONE) {
        Sweep sweep{this};
        Reply<xcb_get_property_reply_t> protocols(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, xcb_window_t(window), wmProtocols, XCB_ATOM_ATOM, 0, 32),
            nullptr));
        // The length is in bytes, four to an atom. A window without the property gives 0 and gets
        // the input focus alone.
        const int count =
            protocols && protocols->format == 32 ? xcb_get_property_value_length(protocols.get()) / 4 : 0;
        const auto *atoms =
            count ? static_cast<const xcb_atom_t *>(xcb_get_property_value(protocols.get())) : nullptr;
        if (atoms && std::find(atoms, atoms + count, wmTakeFocus) != atoms + count) {
            xcb_client_message_event_t message = {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = xcb_window_t(window);
            message.type = wmProtocols;
            message.data.data32[0] = wmTakeFocus;
            message.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server sends the message to the client that created the
            // window, whatever events that client selected.
            xcb_send_event(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&message));
        }
    }
    xcb_flush(connection);
}

WindowWatchId X11WindowSystem::watchProcessWindows(qint64 processId, WindowEventCallback callback)
{
    if (!connected() || !callback || processId <= 0)
        return 0;
    // Window ids are handed out again once their client is gone; start each game afresh.
    processOf.clear();
    inputOnly.clear();
    frameOf.clear();
    // No new event selection is needed: the root mask set in the constructor covers top-level
    // windows of all clients, and deliver sorts them by process.
    const WindowWatchId id = nextWatch++;
    watches.insert(id, Watch{processId, callback});
    return id;
}

void X11WindowSystem::unwatchProcessWindows(WindowWatchId watch)
{
    // May be called from inside a callback, because deliver looks each watch up again before
    // calling it.
    watches.remove(watch);
}

void X11WindowSystem::forget(xcb_window_t window)
{
    processOf.remove(window);
    inputOnly.remove(window);
    frameOf.remove(window);
    structureWatched.remove(window);
    placements.remove(window);
    // The windows recorded inside a destroyed frame lose their cached process too. Their
    // structureWatched and placements entries stay, since a captured window reports its own
    // destruction.
    for (auto it = frameOf.begin(); it != frameOf.end();) {
        if (it.value() == window) {
            processOf.remove(it.key());
            inputOnly.remove(it.key());
            it = frameOf.erase(it);
        } else {
            ++it;
        }
    }
}

void X11WindowSystem::collectQueuedEvents()
{
    if (!connected())
        return;
    // Returns only events already read from the socket and does no reading itself. Ownership of
    // each event passes to pending.
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(connection))
        pending.emplace_back(event);
    if (!pending.empty())
        scheduleDelivery();
}

void X11WindowSystem::scheduleDelivery()
{
    if (deliveryScheduled || !notifier)
        return;
    deliveryScheduled = true;
    QMetaObject::invokeMethod(
        notifier.data(),
        [this] {
            // Cleared before delivery, so that a sweep made by a callback can schedule the next
            // one.
            deliveryScheduled = false;
            deliverEvents();
        },
        Qt::QueuedConnection);
}

void X11WindowSystem::deliverEvents()
{
    if (!connected())
        return;
    // Unlike the queued variant this also reads the socket. New events go behind those collected
    // by sweeps, which keeps them in the server's order.
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        pending.emplace_back(event);
    // Popped before handling: a callback that runs a nested event loop takes over the rest.
    while (!pending.empty()) {
        Reply<xcb_generic_event_t> event = std::move(pending.front());
        pending.pop_front();
        handle(event.get());
    }
}

// The event field names the window whose mask produced the report: the root for a top-level
// window, the window itself for a captured one. Unmap, configure and reparent act only on a
// captured window's own report, so the root's copy of the same change is ignored.
void X11WindowSystem::handle(const xcb_generic_event_t *event)
{
    // The top bit marks events made with SendEvent; masking it off treats them like the server's
    // own.
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event);
        if (created->parent == root)
            deliver(objectCreate, created->window);
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        // Under a window manager this is the map of the frame, not of the client inside. deliver
        // passes it on as long as no process id is on record for it.
        if (mapped->event == root)
            deliver(objectShow, mapped->window);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto *unmapped = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        if (unmapped->event == unmapped->window && structureWatched.contains(unmapped->window)) {
            // With shown true the window should be visible, so it is mapped again. An older unmap
            // handled after a new show also gets here, where mapping a mapped window has no
            // effect.
            const auto placement = placements.constFind(unmapped->window);
            if (placement != placements.constEnd() && placement->shown)
                putBack(unmapped->window);
            deliver(objectLocationChange, unmapped->window);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configured = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        // The launcher's own setGeometry calls come back here too, so callbacks hear of those as
        // well.
        if (configured->event == configured->window && structureWatched.contains(configured->window))
            deliver(objectLocationChange, configured->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto *reparented = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparented->event == reparented->window && structureWatched.contains(reparented->window)) {
            // The event of the launcher's own reparent names the recorded host and needs no
            // repair; another parent means the window was moved elsewhere.
            const auto placement = placements.constFind(reparented->window);
            if (placement != placements.constEnd() && placement->host != reparented->parent)
                putBack(reparented->window);
            deliver(objectLocationChange, reparented->window);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        // Read before forget clears it. A captured window is normally no child of the root, so the
        // root test alone would miss its end.
        const bool watched = structureWatched.contains(destroyed->window);
        forget(destroyed->window);
        if (watched || destroyed->event == root)
            deliver(objectDestroy, destroyed->window);
        break;
    }
    default:
        break; // errors of requests to windows that died, and everything else
    }
}

void X11WindowSystem::putBack(xcb_window_t window)
{
    const Placement placement = placements.value(window);
    // Asks for the parent as it is now, since the window may have moved again after the event
    // being handled.
    const WindowId parent = parentWindow(window);
    if (!parent)
        return; // gone
    if (parent != placement.host) {
        // Reparenting re-maps a mapped window; one the launcher has not shown yet stays unmapped.
        if (!placement.shown)
            xcb_unmap_window(connection, window);
        // The event this causes carries the recorded host as parent, so the repair does not set
        // itself off again.
        xcb_reparent_window(connection, window, placement.host, placement.geometry.x(),
                            placement.geometry.y());
    }
    if (!placement.geometry.isNull())
        setGeometry(window, placement.geometry);
    // Mapping comes last, so the window appears in its host with the geometry already set.
    if (placement.shown)
        xcb_map_window(connection, window);
    xcb_flush(connection);
}

// Filters by process only for create and show events, and only when a search has recorded a
// process other than 0. For a watch on process 500, the show of a window recorded as 700 is
// skipped, while one recorded as 0 or not at all is passed on. Other events go to every watch, so
// callbacks must expect foreign windows.
void X11WindowSystem::deliver(quint32 eventNumber, xcb_window_t window)
{
    const bool creation = eventNumber == objectCreate || eventNumber == objectShow;
    const auto known = processOf.constFind(window);
    // A copy of the ids, because a callback may add or remove watches. One added meanwhile does
    // not get this event.
    const QList<WindowWatchId> ids = watches.keys();
    for (WindowWatchId id : ids) {
        const auto watch = watches.constFind(id);
        if (watch == watches.constEnd())
            continue; // removed by an earlier callback
        // Copied so that the callback stays intact while it runs, even if it removes its own
        // watch.
        const Watch current = *watch;
        if (creation && known != processOf.constEnd() && *known != 0 && qint64(*known) != current.processId)
            continue;
        current.callback(id, eventNumber, window, 0, 0, 0, 0);
    }
}

} // namespace

// Returns an object even when no display could be reached; its methods then do nothing or give
// empty results.
std::unique_ptr<WindowSystem> createWindowSystem()
{
    return std::make_unique<X11WindowSystem>();
}
