/*
 * Keeps pretend windows in a map and applies the launcher's calls to them. Calls that change a
 * window are recorded first and then take effect if the window is known, so a call on an unknown
 * id still shows up in the log. A test adds windows, lets the code under test act, and plays
 * events back through the callback that watchProcessWindows stored. Nothing happens by itself:
 * events come just from sendEvent.
 */
#include "RecordingWindowSystem.h"

WindowId RecordingWindowSystem::addWindow(qint64 processId, const QRect &geometry)
{
    const WindowId id = nextWindow++;
    Window window;
    window.processId = processId;
    window.geometry = geometry;
    windows.insert(id, window);
    return id;
}

WindowId RecordingWindowSystem::addChild(WindowId parent, const QRect &geometry)
{
    const WindowId id = nextWindow++;
    Window window;
    // An unknown parent yields a default Window here, and so process id 0.
    window.processId = windows.value(parent).processId;
    // Keeps findProjectorWindow from taking the child for a main window, even after it is
    // reparented to 0.
    window.projector = false;
    window.parent = parent;
    window.geometry = geometry;
    window.shown = true;
    windows.insert(id, window);
    return id;
}

void RecordingWindowSystem::sendEvent(quint32 event, WindowId window)
{
    // Without a current watch the event is dropped. The trailing callback arguments are all passed
    // as zero.
    if (callback)
        callback(watchId, event, window, 0, 0, 0, 0);
}

QList<RecordingWindowSystem::Call> RecordingWindowSystem::callsNamed(const QByteArray &name) const
{
    QList<Call> result;
    for (const Call &call : calls)
        if (call.name == name)
            result.append(call);
    return result;
}

void RecordingWindowSystem::record(const char *name, WindowId window, const QRect &rect)
{
    calls.append(Call{QByteArray(name), window, rect, clock.elapsed()});
}

WindowId RecordingWindowSystem::findProjectorWindow(qint64 processId)
{
    record("findProjectorWindow", 0);
    // The map is walked by ascending id, so among several matches the one added first wins. A
    // window already reparented into another no longer matches.
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it->projector && it->parent == 0 && it->processId == processId)
            return it.key();
    return 0;
}

void RecordingWindowSystem::removeMenu(WindowId window)
{
    record("removeMenu", window);
    if (windows.contains(window))
        windows[window].menu = false;
}

bool RecordingWindowSystem::reparent(WindowId window, WindowId parent)
{
    // The new parent travels in the rectangle's x: parent 0x1000 is recorded as x 4096.
    record("reparent", window, QRect(int(parent), 0, 0, 0));
    if (!windows.contains(window))
        return false;
    windows[window].parent = parent;
    // Runs after the new parent is stored, so the hook sees the finished state and may change the
    // window further.
    if (onReparent)
        onReparent(window, parent);
    return true;
}

void RecordingWindowSystem::setGeometry(WindowId window, const QRect &geometry)
{
    record("setGeometry", window, geometry);
    if (windows.contains(window))
        windows[window].geometry = geometry;
}

void RecordingWindowSystem::postSizeMessage(WindowId window, const QSize &size)
{
    record("postSizeMessage", window, QRect(QPoint(0, 0), size));
}

bool RecordingWindowSystem::clientSize(WindowId window, QSize *size)
{
    // Recorded before the check; an unknown window shows the default 640 by 480 size here, though
    // the call then returns false.
    record("clientSize", window, QRect(QPoint(0, 0), windows.value(window).geometry.size()));
    if (!windows.contains(window))
        return false;
    *size = windows.value(window).geometry.size();
    return true;
}

bool RecordingWindowSystem::windowRect(WindowId window, WindowId relativeTo, QRect *rect)
{
    // Geometry is held in the parent's coordinates and never converted, so just the direct parent
    // can serve as the reference.
    if (!windows.contains(window) || windows.value(window).parent != relativeTo)
        return false;
    *rect = windows.value(window).geometry;
    return true;
}

QList<WindowId> RecordingWindowSystem::childWindows(WindowId parent)
{
    QList<WindowId> children;
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it->parent == parent)
            children.append(it.key());
    return children;
}

void RecordingWindowSystem::showWithoutActivating(WindowId window)
{
    record("showWithoutActivating", window);
    if (windows.contains(window))
        windows[window].shown = true;
}

void RecordingWindowSystem::hide(WindowId window)
{
    record("hide", window);
    if (windows.contains(window))
        windows[window].shown = false;
}

bool RecordingWindowSystem::focusIsWithin(WindowId window)
{
    // Climbs from the focused window through its parents. An unknown id has the default parent 0,
    // which ends the climb.
    for (WindowId at = focus; at; at = windows.value(at).parent)
        if (at == window)
            return true;
    return false;
}

void RecordingWindowSystem::setFocus(WindowId window)
{
    record("setFocus", window);
    focus = window;
}

bool RecordingWindowSystem::attachThreadInput(quint32 thread, quint32 toThread, bool attach)
{
    // Attaching and detaching get separate names so that tests can count them apart; the two
    // thread ids travel as x and y.
    record(attach ? "attachThreadInput" : "detachThreadInput", 0, QRect(int(thread), int(toThread), 0, 0));
    return attachResult;
}

WindowWatchId RecordingWindowSystem::watchProcessWindows(qint64 processId, WindowEventCallback eventCallback)
{
    record("watchProcessWindows", 0);
    ++watches;
    watchedProcessId = processId;
    callback = eventCallback;
    // Ids count up from 1, which leaves 0 for no watch. A second watch replaces the callback of
    // the first.
    watchId = WindowWatchId(watches);
    return watchId;
}

void RecordingWindowSystem::unwatchProcessWindows(WindowWatchId watch)
{
    record("unwatchProcessWindows", 0);
    ++unwatches;
    // Ending an older watch must not silence the one that replaced it. Every call is counted,
    // matching or not.
    if (watch == watchId)
        callback = nullptr;
}
