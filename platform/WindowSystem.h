#pragma once

#include "NativeWindow.h"
#include "PlatformService.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <memory>

class QProcess;

// Identifies one watch on a process's window events (a WinEvent hook on Windows).
using WindowWatchId = quintptr;

// Receives the window events of a watched process, in the WinEvent vocabulary both platforms
// share. Like a WinEvent callback it carries no context of its own.
using WindowEventCallback = void (*)(WindowWatchId watch, quint32 event, WindowId window, qint32 objectId,
                                     qint32 childId, quint32 thread, quint32 time);

class WindowSystem;
// Made once per process by this platform's implementation.
std::unique_ptr<WindowSystem> createWindowSystem();

// The window management the game runtime needs: find the projector's window, make it a child of a
// launcher widget, fit it, show it, focus it, and learn when it changes. One platform call per
// method; the rules of when and why stay with the caller.
class WindowSystem : public PlatformService<WindowSystem, createWindowSystem>
{
public:
    // Event numbers delivered to a WindowEventCallback.
    static constexpr quint32 objectCreate = 0x8000;
    static constexpr quint32 objectDestroy = 0x8001;
    static constexpr quint32 objectShow = 0x8002;
    static constexpr quint32 objectHide = 0x8003;
    static constexpr quint32 objectLocationChange = 0x800B;

    virtual ~WindowSystem() = default;

    // The unowned top-level window of the process whose class is "ShockwaveFlash" in any letter
    // case; 0 when there is none (yet).
    virtual WindowId findProjectorWindow(qint64 processId) = 0;
    // The same for a Windows projector run through Wine, whose windows are named after its file
    // (programFileName, any letter case) rather than by their Windows class; the mapped one that
    // is neither a helper (1 x 1) nor owned. Where no Windows program runs through Wine, the
    // projector's own window.
    virtual WindowId findWineProgramWindow(qint64 processId, const QString &programFileName)
    {
        Q_UNUSED(programFileName)
        return findProjectorWindow(processId);
    }
    virtual bool isWindow(WindowId window) = 0;

    virtual bool hasMenu(WindowId window) = 0;
    // Detaches the window's menu and destroys it.
    virtual void removeMenu(WindowId window) = 0;
    // Turns a top-level window's frame styles into those of a borderless child window.
    virtual void applyChildStyles(WindowId window) = 0;

    // Makes window a child of parent. Where something else may take it back afterwards (a window
    // manager on X11), the implementation puts it back, as last placed, shown or hidden.
    virtual bool reparent(WindowId window, WindowId parent) = 0;
    virtual WindowId parentWindow(WindowId window) = 0;
    // Moves and sizes the window within its parent, without activating it or changing its stacking.
    virtual void setGeometry(WindowId window, const QRect &geometry) = 0;
    // Tells the window its new client size the way a resize would.
    virtual void postSizeMessage(WindowId window, const QSize &size) = 0;
    virtual bool clientSize(WindowId window, QSize *size) = 0;
    // The window's outer rectangle in the client coordinates of relativeTo.
    virtual bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) = 0;
    virtual QList<WindowId> childWindows(WindowId parent) = 0;
    virtual bool hasChild(WindowId window) = 0;

    virtual void showWithoutActivating(WindowId window) = 0;
    virtual void hide(WindowId window) = 0;
    // The window's own visibility, whatever its parents'.
    virtual bool isShown(WindowId window) = 0;

    // Whether the given top-level window is the one the user works in.
    virtual bool isForeground(WindowId topLevel) = 0;
    // Whether the keyboard focus of the launcher's input is in window or one of its descendants.
    virtual bool focusIsWithin(WindowId window) = 0;
    virtual void setFocus(WindowId window) = 0;

    // Thread input attachment, which lets a window of another process take the keyboard focus
    // where the platform needs it; thread ids are 0 where it does not.
    virtual quint32 currentThreadId() = 0;
    virtual quint32 windowThreadId(WindowId window) = 0;
    virtual bool attachThreadInput(quint32 thread, quint32 toThread, bool attach) = 0;

    // Reports creation, showing and location changes of the process's windows to callback, on the
    // GUI thread, until unwatched. 0 when no watch could be set.
    virtual WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) = 0;
    virtual void unwatchProcessWindows(WindowWatchId watch) = 0;

    // Asks the process to start with its window hidden off-screen, where the platform can.
    virtual void prepareHiddenStart(QProcess &process) = 0;
};
