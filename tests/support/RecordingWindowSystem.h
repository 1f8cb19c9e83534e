/*
 * Declares a window system double whose state is open to tests: they arrange windows, focus and
 * results directly and read the recorded calls afterwards. Simple queries are answered inline from
 * the same map that the changing calls update, and they leave no record. An unknown window is
 * answered with the defaults of Window, not with an error. The scoped alias at the end ties this
 * double to its WindowSystem interface.
 */
#pragma once

#include "ScopedPlatformDouble.h"
#include "WindowSystem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QRect>

#include <functional>

// A window system of pretend windows that records every call, with the time it came in.
// Installed with WindowSystem::setInstance (see ScopedWindowSystemDouble).
class RecordingWindowSystem : public WindowSystem
{
public:
    // These defaults also serve as the answer for unknown ids, because the queries use
    // QMap::value. Changing one changes those answers too.
    struct Window
    {
        qint64 processId = 0;
        bool projector = true; // what findProjectorWindow looks for
        WindowId parent = 0;
        QRect geometry{0, 0, 640, 480}; // in the parent's coordinates; the client area is its size
        bool menu = false;
        bool shown = false;
        // Differs from the double's own threadId of 1, so by default a window appears to belong to
        // another thread.
        quint32 threadId = 2;
    };
    // One recorded call. What rect holds depends on the name: a geometry, a size at the origin, or
    // ids packed into x and y.
    struct Call
    {
        QByteArray name;
        WindowId window = 0;
        QRect rect;
        qint64 at = 0; // ms since the double was made
    };

    // Started here because record() and elapsed() both read the clock; their times can be compared
    // directly.
    RecordingWindowSystem() { clock.start(); }

    WindowId addWindow(qint64 processId, const QRect &geometry = QRect(0, 0, 640, 480));
    WindowId addChild(WindowId parent, const QRect &geometry);
    // Delivers a window event the way a watched process's window would.
    void sendEvent(quint32 event, WindowId window);

    QList<Call> callsNamed(const QByteArray &name) const;
    // Names must match exactly; detaching, for instance, is counted under "detachThreadInput".
    int count(const QByteArray &name) const { return callsNamed(name).size(); }
    qint64 elapsed() const { return clock.elapsed(); }

    // Ordered by id, and so by creation for windows made with addWindow and addChild. Erasing an
    // entry plays a window that has gone.
    QMap<WindowId, Window> windows;
    QList<Call> calls;
    // Changed by tests alone: neither setFocus nor showing a window moves it.
    WindowId foreground = 0;
    WindowId focus = 0;
    quint32 threadId = 1;
    // What attachThreadInput returns, for attaching and detaching alike.
    bool attachResult = true;
    qint64 watchedProcessId = 0;
    // Null while nothing is watched. The latest watch owns it.
    WindowEventCallback callback = nullptr;
    WindowWatchId watchId = 0;
    // Compare with unwatches to see whether each watch was ended.
    int watches = 0;
    int unwatches = 0;
    // Runs after each reparent, e.g. to have the pretend projector react to its capture.
    std::function<void(WindowId window, WindowId parent)> onReparent;

    WindowId findProjectorWindow(qint64 processId) override;
    bool isWindow(WindowId window) override { return windows.contains(window); }
    bool hasMenu(WindowId window) override { return windows.value(window).menu; }
    void removeMenu(WindowId window) override;
    void applyChildStyles(WindowId window) override { record("applyChildStyles", window); }
    bool reparent(WindowId window, WindowId parent) override;
    WindowId parentWindow(WindowId window) override { return windows.value(window).parent; }
    void setGeometry(WindowId window, const QRect &geometry) override;
    void postSizeMessage(WindowId window, const QSize &size) override;
    bool clientSize(WindowId window, QSize *size) override;
    bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) override;
    QList<WindowId> childWindows(WindowId parent) override;
    // Looks at direct children, whether shown or hidden.
    bool hasChild(WindowId window) override { return !childWindows(window).isEmpty(); }
    void showWithoutActivating(WindowId window) override;
    void hide(WindowId window) override;
    bool isShown(WindowId window) override { return windows.value(window).shown; }
    // The first test keeps window 0 from counting as foreground while foreground is still 0.
    bool isForeground(WindowId topLevel) override { return topLevel && topLevel == foreground; }
    bool focusIsWithin(WindowId window) override;
    void setFocus(WindowId window) override;
    quint32 currentThreadId() override { return threadId; }
    quint32 windowThreadId(WindowId window) override { return windows.value(window).threadId; }
    bool attachThreadInput(quint32 thread, quint32 toThread, bool attach) override;
    WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) override;
    void unwatchProcessWindows(WindowWatchId watch) override;
    // Leaves the process untouched; just the fact of the call is kept.
    void prepareHiddenStart(QProcess &) override { record("prepareHiddenStart", 0); }

private:
    void record(const char *name, WindowId window, const QRect &rect = QRect());

    QElapsedTimer clock;
    // Starts well above 0, which stands for no window, and is never reused within one double.
    WindowId nextWindow = 0x1000;
};

using ScopedWindowSystemDouble = ScopedPlatformDouble<WindowSystem, RecordingWindowSystem>;
