// The service's timing rules on a clock the test moves by hand: each fitting tick still comes from
// the service's own timer, but what it decides depends only on the time the test has set, so no
// rule is checked against the wall clock. Pretend windows (the recording window system) and a real
// stand-in process without a window of its own.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "RuntimeDoubles.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

qint64 now = 0;
qint64 movedClock()
{
    return now;
}

const QSize hostSize(800, 500);

} // namespace

class TestTimingRules : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showRules_data();
    void showRules();
    void fittingSlowsDownOnceShownAndLater();
    void nextCaptureFitsQuicklyAgain();
    void resizeGrace_data();
    void resizeGrace();
    void locationChangeCountsAResize_data();
    void locationChangeCountsAResize();
    void searchGivesUpAfter8000Ms();

private:
    WindowId launchAndCapture(FlashProjectorGameService &service, bool withChild = false);
    // Sets the clock, then waits for the next tick of the fitting (or search) timer, which reads it.
    bool tickAt(qint64 at, const QByteArray &tickCall = "clientSize");
    int shows() const { return windows->count("showWithoutActivating"); }

    std::unique_ptr<RuntimeDoubles> doubles;
    RecordingWindowSystem *windows = nullptr;
    std::unique_ptr<QWidget> top;
    FlashProjectorGameService::Clock previousClock = nullptr;
};

void TestTimingRules::init()
{
    now = 0;
    previousClock = FlashProjectorGameService::setClock(&movedClock);
    doubles = std::make_unique<RuntimeDoubles>();
    windows = &*doubles->windows;
    top = std::make_unique<QWidget>();
    top->resize(hostSize);
}

void TestTimingRules::cleanup()
{
    top.reset();
    windows = nullptr;
    doubles.reset();
    FlashProjectorGameService::setClock(previousClock);
}

WindowId TestTimingRules::launchAndCapture(FlashProjectorGameService &service, bool withChild)
{
    service.gameWidget()->setGeometry(QRect(QPoint(0, 0), hostSize));
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    if (!service.launch(info))
        return 0;
    const WindowId window = windows->addWindow(windows->watchedProcessId);
    if (withChild)
        windows->addChild(window, QRect(0, 0, 50, 20));
    const WindowId host = service.gameWidget()->winId();
    if (!QTest::qWaitFor([&] { return windows->parentWindow(window) == host; }, 5000))
        return 0;
    return window;
}

bool TestTimingRules::tickAt(qint64 at, const QByteArray &tickCall)
{
    now = at;
    const int before = windows->count(tickCall);
    return QTest::qWaitFor([&] { return windows->count(tickCall) > before; }, 5000);
}

void TestTimingRules::showRules_data()
{
    QTest::addColumn<bool>("withChild");
    QTest::addColumn<int>("resizedAt"); // the tick that finds the window off its size; -1 none
    QTest::addColumn<int>("quietAt");   // a tick that does not show it yet; -1 none
    QTest::addColumn<int>("shownAt");
    QTest::newRow("child window: the first tick") << true << -1 << -1 << 0;
    QTest::newRow("resized at 20 ms: settled 35 ms later") << false << 20 << 54 << 55;
    QTest::newRow("nothing: 950 ms after capture") << false << -1 << 949 << 950;
}

void TestTimingRules::showRules()
{
    QFETCH(bool, withChild);
    QFETCH(int, resizedAt);
    QFETCH(int, quietAt);
    QFETCH(int, shownAt);

    FlashProjectorGameService service(top.get());
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service, withChild);
    QVERIFY(window);
    if (resizedAt >= 0) {
        windows->windows[window].geometry.setSize(QSize(560, 420));
        QVERIFY(tickAt(resizedAt));
        QCOMPARE(windows->windows[window].geometry.size(), hostSize); // fitted back at once
    }
    if (quietAt >= 0) {
        QVERIFY(tickAt(quietAt));
        QCOMPARE(shows(), 0);
        QCOMPARE(ready.count(), 0);
    }
    QVERIFY(tickAt(shownAt));
    QCOMPARE(shows(), 1);
    QCOMPARE(windows->callsNamed("showWithoutActivating").first().window, window);
    QCOMPARE(ready.count(), 1);
    service.stop();
}

// 10 ms from the capture, 50 ms once shown, 2000 ms once shown and 4000 ms after the capture.
void TestTimingRules::fittingSlowsDownOnceShownAndLater()
{
    FlashProjectorGameService service(top.get());
    QCOMPARE(service.layoutTimerInterval(), 0);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    QVERIFY(launchAndCapture(service));
    QCOMPARE(service.layoutTimerInterval(), 10);

    QVERIFY(tickAt(949));
    QCOMPARE(service.layoutTimerInterval(), 10);
    QVERIFY(tickAt(950));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(service.layoutTimerInterval(), 50);
    QVERIFY(tickAt(3999));
    QCOMPARE(service.layoutTimerInterval(), 50);
    QVERIFY(tickAt(4000));
    QCOMPARE(service.layoutTimerInterval(), 2000);
    QCOMPARE(ready.count(), 1);

    service.stop();
    QCOMPARE(service.layoutTimerInterval(), 0);
}

// A game that ended on the slow fitting leaves the timer at 2000 ms; the next capture starts at 10.
void TestTimingRules::nextCaptureFitsQuicklyAgain()
{
    FlashProjectorGameService service(top.get());
    QVERIFY(launchAndCapture(service, true));
    QVERIFY(tickAt(0));
    QCOMPARE(service.layoutTimerInterval(), 50);
    QVERIFY(tickAt(4000));
    QCOMPARE(service.layoutTimerInterval(), 2000);

    now = 5000;
    QVERIFY(launchAndCapture(service));
    QCOMPARE(service.layoutTimerInterval(), 10);
    // And its clocks start at this capture: shown 950 ms after it, not after the first one.
    QVERIFY(tickAt(5949));
    QCOMPARE(service.layoutTimerInterval(), 10);
    QVERIFY(tickAt(5950));
    QCOMPARE(service.layoutTimerInterval(), 50);
    service.stop();
}

void TestTimingRules::resizeGrace_data()
{
    QTest::addColumn<int>("seenAt");  // the tick that finds the window off the host's size
    QTest::addColumn<int>("againAt"); // a later tick that finds it off again; -1 none
    QTest::addColumn<int>("quietAt"); // a tick that does not show it yet
    QTest::addColumn<int>("shownAt"); // the tick that shows it
    QTest::newRow("at 10 ms: inside the grace, no resize") << 10 << -1 << 100 << 950;
    QTest::newRow("at 14 ms: inside the grace, no resize") << 14 << -1 << 100 << 950;
    QTest::newRow("at 15 ms: a resize, settled 35 ms later") << 15 << -1 << 49 << 50;
    QTest::newRow("a second one does not restart the settling") << 15 << 30 << 49 << 50;
}

void TestTimingRules::resizeGrace()
{
    QFETCH(int, seenAt);
    QFETCH(int, againAt);
    QFETCH(int, quietAt);
    QFETCH(int, shownAt);

    FlashProjectorGameService service(top.get());
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    for (int at : {seenAt, againAt}) {
        if (at < 0)
            continue;
        windows->windows[window].geometry.setSize(QSize(560, 420));
        QVERIFY(tickAt(at));
        QCOMPARE(windows->windows[window].geometry.size(), hostSize);
    }
    QVERIFY(tickAt(quietAt));
    QCOMPARE(shows(), 0);
    QVERIFY(tickAt(shownAt));
    QCOMPARE(shows(), 1);
    QCOMPARE(ready.count(), 1);
    service.stop();
}

void TestTimingRules::locationChangeCountsAResize_data()
{
    QTest::addColumn<QSize>("size"); // what the projector makes of its window, 5 ms after capture
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("againAt"); // a second change of the same kind; -1 none
    QTest::addColumn<bool>("counted");
    QTest::newRow("narrower: a resize, even inside the grace") << QSize(560, 420) << false << -1 << true;
    QTest::newRow("wider: a resize") << QSize(1000, 500) << false << -1 << true;
    QTest::newRow("menu put back: a resize") << hostSize << true << -1 << true;
    QTest::newRow("only its height: no resize") << QSize(800, 420) << false << -1 << false;
    QTest::newRow("under 200 wide: no resize") << QSize(199, 420) << false << -1 << false;
    QTest::newRow("a second one does not restart the settling") << QSize(560, 420) << false << 30 << true;
}

// A location change of the captured window counts as the projector's resize at once (no grace),
// when its width is off the host's and at least 200, or when it has a menu again.
void TestTimingRules::locationChangeCountsAResize()
{
    QFETCH(QSize, size);
    QFETCH(bool, menu);
    QFETCH(int, againAt);
    QFETCH(bool, counted);

    FlashProjectorGameService service(top.get());
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    const WindowId window = launchAndCapture(service);
    QVERIFY(window);
    for (int at : {5, againAt}) {
        if (at < 0)
            continue;
        now = at;
        windows->windows[window].geometry.setSize(size);
        windows->windows[window].menu = menu;
        windows->sendEvent(WindowSystem::objectLocationChange, window);
        // Fitted back from the event itself.
        QCOMPARE(windows->windows[window].geometry.size(), hostSize);
        QVERIFY(!windows->windows[window].menu);
    }
    if (counted) {
        QVERIFY(tickAt(39));
        QCOMPARE(shows(), 0);
        QVERIFY(tickAt(40));
        QCOMPARE(shows(), 1);
    } else {
        QVERIFY(tickAt(100));
        QCOMPARE(shows(), 0);
        QVERIFY(tickAt(950));
        QCOMPARE(shows(), 1);
    }
    QCOMPARE(ready.count(), 1);
    service.stop();
}

// The search gives up once more than 8000 ms have passed since the start.
void TestTimingRules::searchGivesUpAfter8000Ms()
{
    FlashProjectorGameService service(top.get());
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(tickAt(8000, "findProjectorWindow"));
    QVERIFY(service.isRunning());
    QCOMPARE(exited.count(), 0);

    QTest::ignoreMessage(QtWarningMsg,
                         "[FlashProjectorGameService] Timed out waiting for projector window to appear");
    now = 8001;
    QVERIFY(exited.wait(5000));
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(),
             QString::fromUtf8("Không thể gắn cửa sổ Clean Flash vào Launcher."));
    QVERIFY(!service.isRunning());
    // A window that shows up now is not taken any more.
    const WindowId late = windows->addWindow(windows->watchedProcessId);
    windows->sendEvent(WindowSystem::objectShow, late);
    QCOMPARE(windows->parentWindow(late), WindowId(0));
}

QTEST_MAIN(TestTimingRules)
#include "TestTimingRules.moc"
