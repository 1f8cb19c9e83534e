// Capture, fitting, showing and focus of the projector window, against the recording window
// system (pretend windows) and a real stand-in process that shows no window of its own.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "RuntimeDoubles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class TestWindowEmbedding : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void capturesIntoHostWithoutShowing();
    void runtimeReadyOncePerLaunch();
    void zeroSizedHostGivesOnePixel();
    void menuPutBackIsStrippedAgain();
    void largeChildrenFillTheWindow();
    void windowEventsActAtOnce();
    void windowHiddenOrMovedIsLeftAlone_data();
    void windowHiddenOrMovedIsLeftAlone();
    void focus_data();
    void focus();
    void threadInputAttachedOnceAndDetachedOnStop();
    void failedThreadInputIsTriedAgain();
    void stopHidesAndReleasesTheWindow();

private:
    // Returns 0 when the launch fails or the window is not captured within five seconds, so
    // callers check the result before using it.
    WindowId launchAndCapture(FlashProjectorGameService &service,
                              const QRect &geometry = QRect(0, 0, 640, 480), bool withChild = false,
                              bool withMenu = false);
    // winId() creates the native window if there is none yet, so the id can be compared before
    // anything is shown.
    WindowId host(FlashProjectorGameService &service) const { return service.gameWidget()->winId(); }

    // Owns the doubles; the raw pointers below are valid only between init() and cleanup().
    std::unique_ptr<RuntimeDoubles> doubles;
    RecordingWindowSystem *windows = nullptr;
    RecordingCookieStore *cookies = nullptr;
    ProjectorStandIn *standIn = nullptr;
    // Parent widget handed to the services. These are locals of the tests and so are destroyed
    // before cleanup() deletes it.
    std::unique_ptr<QWidget> top;
};

void TestWindowEmbedding::init()
{
    doubles = std::make_unique<RuntimeDoubles>();
    windows = &*doubles->windows;
    cookies = &*doubles->cookies;
    standIn = &doubles->standIn;
    top = std::make_unique<QWidget>();
    top->resize(800, 500);
}

// The widget goes first, while the window system and the other doubles still exist.
void TestWindowEmbedding::cleanup()
{
    top.reset();
    standIn = nullptr;
    cookies = nullptr;
    windows = nullptr;
    doubles.reset();
}

// Sends no window event, so the capture comes from the service's own search while qWaitFor runs
// the event loop. Menu and child are in place before that loop starts and are therefore present at
// the moment of capture. The small child makes the service show the window on its first fitting
// tick rather than after its 950 ms wait.
WindowId TestWindowEmbedding::launchAndCapture(FlashProjectorGameService &service, const QRect &geometry,
                                               bool withChild, bool withMenu)
{
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    if (!service.launch(info))
        return 0;
    const WindowId window = windows->addWindow(windows->watchedProcessId, geometry);
    windows->windows[window].menu = withMenu;
    if (withChild)
        windows->addChild(window, QRect(0, 0, 50, 20));
    const WindowId hostWindow = host(service);
    if (!QTest::qWaitFor([&] { return windows->parentWindow(window) == hostWindow; }, 5000))
        return 0;
    return window;
}

void TestWindowEmbedding::capturesIntoHostWithoutShowing()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    // Has a menu, so that removeMenu has something to do, and no child, so that the window is not
    // due to be shown yet when the last check runs.
    const WindowId window = launchAndCapture(service, QRect(0, 0, 640, 480), false, true);
    QVERIFY(window);

    // Menu off, child styles, reparent, then the fit: in that order.
    QStringList order;
    // Notes each call name only where it first appears, so repeated fitting ticks do not disturb
    // the expected order.
    for (const RecordingWindowSystem::Call &call : windows->calls)
        if (call.window == window &&
            QByteArrayList{"removeMenu", "applyChildStyles", "reparent", "setGeometry", "postSizeMessage"}
                .contains(call.name) &&
            !order.contains(QString::fromLatin1(call.name)))
            order << QString::fromLatin1(call.name);
    QCOMPARE(order,
             QStringList({"removeMenu", "applyChildStyles", "reparent", "setGeometry", "postSizeMessage"}));
    // The recording keeps the new parent's id in the x of the call's rectangle.
    QCOMPARE(windows->callsNamed("reparent").first().rect.x(), int(host(service)));
    QCOMPARE(windows->callsNamed("setGeometry").first().rect, QRect(0, 0, 800, 500));
    QCOMPARE(windows->callsNamed("postSizeMessage").first().rect.size(), QSize(800, 500));
    QVERIFY(!windows->windows[window].menu);
    QCOMPARE(windows->count("showWithoutActivating"), 0);
    service.stop();
}

void TestWindowEmbedding::runtimeReadyOncePerLaunch()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    // With a child the window is shown on the first tick, so runtimeReady comes quickly.
    const WindowId first = launchAndCapture(service, QRect(0, 0, 640, 480), true);
    QVERIFY(first);
    QVERIFY(ready.wait(5000));

    // The projector resizes itself later in the same game: fitted again, not announced again.
    const int fits = windows->count("setGeometry");
    windows->windows[first].geometry.setSize(QSize(560, 420));
    windows->sendEvent(WindowSystem::objectLocationChange, first);
    QCOMPARE(windows->windows[first].geometry, QRect(0, 0, 800, 500));
    QVERIFY(windows->count("setGeometry") > fits);
    // Several 50 ms ticks fit into this wait, any of which could wrongly announce the game again.
    QVERIFY(!ready.wait(300));
    QCOMPARE(ready.count(), 1);

    // Launched without a stop(), so the per-game state has to be reset by the launch itself for
    // runtimeReady to come a second time.
    const WindowId second = launchAndCapture(service, QRect(0, 0, 640, 480), true);
    QVERIFY(second && second != first);
    QVERIFY(ready.wait(5000));
    QCOMPARE(ready.count(), 2);
    service.stop();
}

// A host without area still gives a window of 1 by 1: both the geometry and the size message are
// raised to one pixel in each direction.
void TestWindowEmbedding::zeroSizedHostGivesOnePixel()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 0, 0);
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    QCOMPARE(windows->callsNamed("setGeometry").first().rect, QRect(0, 0, 1, 1));
    QCOMPARE(windows->callsNamed("postSizeMessage").first().rect.size(), QSize(1, 1));
    service.stop();
}

// No event is sent after the menu returns, so it is the fitting timer that has to notice it.
void TestWindowEmbedding::menuPutBackIsStrippedAgain()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service, QRect(0, 0, 640, 480), true);
    QVERIFY(window);
    QVERIFY(ready.wait(5000));
    const int removed = windows->count("removeMenu");

    windows->windows[window].menu = true;
    QTRY_VERIFY_WITH_TIMEOUT(!windows->windows[window].menu, 5000);
    // Exactly one more removal: a tick that finds no menu must not call removeMenu.
    QCOMPARE(windows->count("removeMenu"), removed + 1);
    service.stop();
}

// Only children that are large in both directions are stretched. The 200 by 150 one is filled to
// 800 by 500, while 640 by 30 is too low and 199 by 400 is one pixel too narrow.
void TestWindowEmbedding::largeChildrenFillTheWindow()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    // Added together with its children before the event loop runs again, so the first fit already
    // sees all of them.
    const WindowId window = windows->addWindow(windows->watchedProcessId);
    const WindowId content = windows->addChild(window, QRect(0, 0, 200, 150));
    const WindowId toolbar = windows->addChild(window, QRect(0, 0, 640, 30));
    const WindowId pane = windows->addChild(window, QRect(10, 40, 199, 400));
    QTRY_COMPARE_WITH_TIMEOUT(windows->windows[content].geometry, QRect(0, 0, 800, 500), 5000);
    QCOMPARE(windows->windows[toolbar].geometry, QRect(0, 0, 640, 30));
    QCOMPARE(windows->windows[pane].geometry, QRect(10, 40, 199, 400));

    // A large child the projector moves again is put back by the next tick.
    windows->windows[content].geometry = QRect(0, 0, 640, 480);
    QTRY_COMPARE_WITH_TIMEOUT(windows->windows[content].geometry, QRect(0, 0, 800, 500), 5000);
    service.stop();
}

void TestWindowEmbedding::windowEventsActAtOnce()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    // Adding a pretend window does not itself send an event, so the service does not know of it
    // yet.
    const WindowId window = windows->addWindow(windows->watchedProcessId);

    // Only creation or showing of the window itself searches before capture; no event loop runs
    // in between, so the capture below comes from the event alone.
    windows->sendEvent(WindowSystem::objectLocationChange, window);
    // A parent of 0 means the window still stands on its own.
    QCOMPARE(windows->parentWindow(window), WindowId(0));
    windows->sendEvent(WindowSystem::objectShow, window);
    QCOMPARE(windows->parentWindow(window), host(service));

    // After capture the projector's own resize is fitted back at once.
    windows->windows[window].geometry = QRect(0, 0, 560, 420);
    // The event handler fits the window before sendEvent returns, which is why the next line
    // compares without waiting.
    windows->sendEvent(WindowSystem::objectLocationChange, window);
    QCOMPARE(windows->windows[window].geometry, QRect(0, 0, 800, 500));
    service.stop();
}

void TestWindowEmbedding::windowHiddenOrMovedIsLeftAlone_data()
{
    QTest::addColumn<bool>("hides");
    QTest::addColumn<bool>("movedToDesktop");
    QTest::newRow("projector hides its window") << true << false;
    QTest::newRow("window moved to the desktop") << false << true;
    QTest::newRow("window moved and hidden") << true << true;
}

// Changes the captured window behind the service's back and checks which calls follow. Size and
// position are still corrected, while parent and visibility stay as the projector or the system
// left them.
void TestWindowEmbedding::windowHiddenOrMovedIsLeftAlone()
{
    QFETCH(bool, hides);
    QFETCH(bool, movedToDesktop);
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service, QRect(0, 0, 640, 480), true);
    QVERIFY(window);
    QVERIFY(ready.wait(5000));

    // Putting a window back is the platform's business (only a window manager takes one back);
    // the fitting goes on, without re-parenting or showing it again.
    RecordingWindowSystem::Window &pretend = windows->windows[window];
    if (hides)
        pretend.shown = false;
    if (movedToDesktop)
        pretend.parent = 0;
    // Off the host's origin and size, so the fitting has something to correct.
    pretend.geometry = QRect(300, 200, 640, 480);
    // Drops the calls made by capture and first showing; otherwise the zero counts below could not
    // hold.
    windows->calls.clear();
    windows->sendEvent(WindowSystem::objectLocationChange, window);
    // Each fitting tick asks for the client size, so three of these calls show that the timer
    // keeps running for a hidden or moved window.
    QTRY_VERIFY_WITH_TIMEOUT(windows->count("clientSize") >= 3, 5000);
    QVERIFY(windows->count("setGeometry") >= 1);
    QCOMPARE(windows->count("reparent"), 0);
    QCOMPARE(windows->count("showWithoutActivating"), 0);
    QCOMPARE(pretend.shown, !hides);
    QCOMPARE(ready.count(), 1);
    service.stop();
}

// Focus is given only when the launcher is in front and the focus is not already inside the game.
void TestWindowEmbedding::focus_data()
{
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<QString>("focusIn"); // none, child, other
    QTest::addColumn<bool>("focusGiven");
    QTest::newRow("foreground, focus elsewhere") << true << "none" << true;
    QTest::newRow("foreground, focus in a child of the game") << true << "child" << false;
    QTest::newRow("not foreground") << false << "none" << false;
}

void TestWindowEmbedding::focus()
{
    QFETCH(bool, foreground);
    QFETCH(QString, focusIn);
    QFETCH(bool, focusGiven);

    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    // Added after the capture, both as a place for the focus and to let the next tick show the
    // window without the 950 ms wait.
    const WindowId child = windows->addChild(window, QRect(0, 0, 50, 20));
    QVERIFY(ready.wait(5000));

    // The launcher's top window stands for the foreground here; 0 means that some other program is
    // in front.
    windows->foreground = foreground ? top->winId() : 0;
    windows->focus = focusIn == QLatin1String("child") ? child : 0;
    // Showing the game may already have set the focus, so counting starts afresh just before the
    // activation.
    windows->calls.clear();

    // Activating the game window moves the focus into the game at once.
    QEvent activate(QEvent::WindowActivate);
    // Sent straight to the top widget and handled before the call returns, so the focus can be
    // checked without running the event loop.
    QCoreApplication::sendEvent(top.get(), &activate);
    if (focusGiven) {
        QCOMPARE(windows->count("setFocus"), 1);
        QCOMPARE(windows->callsNamed("setFocus").first().window, window);
    }
    // Nor does any later fitting tick take the focus from where it is.
    QTRY_VERIFY_WITH_TIMEOUT(windows->count("clientSize") >= 3, 5000);
    // The count has to stay where the activation left it: 1 if the focus was given, otherwise 0,
    // even after several ticks.
    QCOMPARE(windows->count("setFocus"), focusGiven ? 1 : 0);
    if (focusIn == QLatin1String("child"))
        QCOMPARE(windows->focus, child);
    service.stop();
}

// Three client size calls mean that several fitting ticks have passed, yet only one attach may be
// recorded. The pair of ids used for it, kept in the top-left of the call's rectangle, must be
// used again for the detach.
void TestWindowEmbedding::threadInputAttachedOnceAndDetachedOnStop()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(windows->count("clientSize") >= 3, 5000);
    QCOMPARE(windows->count("attachThreadInput"), 1);
    QCOMPARE(windows->callsNamed("attachThreadInput").first().rect.topLeft(), QPoint(1, 2));

    service.stop();
    QCOMPARE(windows->count("detachThreadInput"), 1);
    QCOMPARE(windows->callsNamed("detachThreadInput").first().rect.topLeft(), QPoint(1, 2));
}

// A refused attach must neither stop the capture nor count as done: the ticks go on trying, here
// at least three times.
void TestWindowEmbedding::failedThreadInputIsTriedAgain()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    windows->attachResult = false;
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(windows->count("attachThreadInput") >= 3, 5000);
    service.stop();
    // Nothing was attached, so nothing is detached.
    QCOMPARE(windows->count("detachThreadInput"), 0);
}

// Silent like any other stop(): the window is hidden once, the watch ends and gameExited is not
// emitted.
void TestWindowEmbedding::stopHidesAndReleasesTheWindow()
{
    FlashProjectorGameService service(top.get());
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    const WindowId window = launchAndCapture(service, QRect(0, 0, 640, 480), true);
    QVERIFY(window);
    service.stop();
    QCOMPARE(windows->count("hide"), 1);
    QCOMPARE(windows->callsNamed("hide").first().window, window);
    QCOMPARE(windows->unwatches, 1);
    QVERIFY(!service.isRunning());

    // Released: no more fitting of that window.
    const int fits = windows->count("setGeometry");
    QVERIFY(!exited.wait(200));
    QCOMPARE(windows->count("setGeometry"), fits);
}

QTEST_MAIN(TestWindowEmbedding)
#include "TestWindowEmbedding.moc"
