/*
 * Carries out the window management interface by forwarding to the Qt-free functions of
 * plimo::win32. What is left here is conversion: window ids to handles, Qt rectangles and sizes to
 * plain structs, and process ids to 32 bits. No state is kept between calls. findWineProgramWindow
 * is not overridden, so the base class answers it with findProjectorWindow.
 */
#include "WindowSystem.h"

#include "Win32Windows.h"

#include <QProcess>

#include <type_traits>
#include <vector>

namespace win32 = plimo::win32;

namespace {

// The core's callback is handed over as it is: both speak the WinEvent vocabulary.
static_assert(std::is_same_v<WindowEventCallback, win32::WindowEventCallback>);

win32::Window handle(WindowId window)
{
    return win32::Window(window);
}

// Both sides store a position and a size, not edges: {10, 20, 300, 200} becomes a QRect whose
// right() is 309, not 310.
QRect toQRect(const win32::Rect &rect)
{
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

class Win32WindowSystem final : public WindowSystem
{
public:
    WindowId findProjectorWindow(qint64 processId) override
    {
        // A process id fits in 32 bits on Windows; the process layer gives it wider.
        return WindowId(win32::findProjectorWindow(quint32(processId & 0xFFFFFFFF)));
    }

    bool isWindow(WindowId window) override { return win32::isWindow(handle(window)); }
    bool hasMenu(WindowId window) override { return win32::hasMenu(handle(window)); }
    void removeMenu(WindowId window) override { win32::removeMenu(handle(window)); }
    void applyChildStyles(WindowId window) override { win32::applyChildStyles(handle(window)); }

    bool reparent(WindowId window, WindowId parent) override
    {
        return win32::setParent(handle(window), handle(parent));
    }

    WindowId parentWindow(WindowId window) override { return WindowId(win32::parentWindow(handle(window))); }

    void setGeometry(WindowId window, const QRect &geometry) override
    {
        win32::setGeometry(handle(window), {geometry.x(), geometry.y(), geometry.width(), geometry.height()});
    }

    void postSizeMessage(WindowId window, const QSize &size) override
    {
        win32::postSizeMessage(handle(window), {size.width(), size.height()});
    }

    bool clientSize(WindowId window, QSize *size) override
    {
        // Read into a local first, so the caller's size changes only on success. A null size is
        // allowed and leaves just the answer whether it could be read.
        win32::Size client;
        if (!win32::clientSize(handle(window), &client))
            return false;
        if (size)
            *size = QSize(client.width, client.height);
        return true;
    }

    bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) override
    {
        // The same contract as clientSize: rect is written only on success and may be null.
        win32::Rect bounds;
        if (!win32::windowRect(handle(window), handle(relativeTo), &bounds))
            return false;
        if (rect)
            *rect = toQRect(bounds);
        return true;
    }

    QList<WindowId> childWindows(WindowId parent) override
    {
        // The result is a snapshot: windows created or destroyed later do not change it, so an id
        // in it can go stale.
        QList<WindowId> children;
        for (win32::Window child : win32::childWindows(handle(parent)))
            children.append(WindowId(child));
        return children;
    }

    bool hasChild(WindowId window) override { return win32::hasChild(handle(window)); }
    void showWithoutActivating(WindowId window) override { win32::showWithoutActivating(handle(window)); }
    void hide(WindowId window) override { win32::hide(handle(window)); }
    bool isShown(WindowId window) override { return win32::isShown(handle(window)); }
    bool isForeground(WindowId topLevel) override { return win32::isForeground(handle(topLevel)); }
    bool focusIsWithin(WindowId window) override { return win32::focusIsWithin(handle(window)); }
    void setFocus(WindowId window) override { win32::setFocus(handle(window)); }
    quint32 currentThreadId() override { return win32::currentThreadId(); }
    quint32 windowThreadId(WindowId window) override { return win32::windowThreadId(handle(window)); }

    // Attaching and detaching are one call with a different flag; an attachment is undone by
    // passing the same two threads with false.
    bool attachThreadInput(quint32 thread, quint32 toThread, bool attach) override
    {
        return win32::attachThreadInput(thread, toThread, attach);
    }

    WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) override
    {
        // The mask keeps the low 32 bits: 4660 stays 4660, while -1 would turn into 4294967295.
        // The callback is a bare function pointer, so the returned id is what ties an event to its
        // watch.
        return win32::watchProcessWindows(quint32(processId & 0xFFFFFFFF), callback);
    }

    void unwatchProcessWindows(WindowWatchId watch) override { win32::unwatchProcessWindows(watch); }

    // Call this before the process is started: Qt runs the modifier during start, just before it
    // creates the process. A QProcess holds one modifier, so this replaces an earlier one and
    // stays in force for later starts.
    void prepareHiddenStart(QProcess &process) override
    {
        // The lambda captures nothing, so it may outlive this object.
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
            win32::applyHiddenStart(*arguments->startupInfo);
        });
    }
};

} // namespace

std::unique_ptr<WindowSystem> createWindowSystem()
{
    return std::make_unique<Win32WindowSystem>();
}
