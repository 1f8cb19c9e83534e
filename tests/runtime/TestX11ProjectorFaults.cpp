// Projector faults that are the runtime's alone, under Xvfb with the real stand-in and the real X11
// window system, the service's requests counted: a projector that resizes its own window every
// 10 ms for 10 s is fitted back once per resize, not in a loop; one whose window goes before it was
// shown keeps its game until its process ends. The launcher's CPU over each is printed.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

// The real window system, with every request the service makes counted.
class CountingWindowSystem : public WindowSystem
{
public:
    explicit CountingWindowSystem(WindowSystem &real)
        : real(real)
    {
    }

    int calls = 0;
    int fits = 0; // setGeometry

    WindowId findProjectorWindow(qint64 processId) override
    {
        return ++calls, real.findProjectorWindow(processId);
    }
    bool isWindow(WindowId window) override { return ++calls, real.isWindow(window); }
    bool hasMenu(WindowId window) override { return ++calls, real.hasMenu(window); }
    void removeMenu(WindowId window) override { ++calls, real.removeMenu(window); }
    void applyChildStyles(WindowId window) override { ++calls, real.applyChildStyles(window); }
    bool reparent(WindowId window, WindowId parent) override
    {
        return ++calls, real.reparent(window, parent);
    }
    WindowId parentWindow(WindowId window) override { return ++calls, real.parentWindow(window); }
    void setGeometry(WindowId window, const QRect &geometry) override
    {
        ++calls;
        ++fits;
        real.setGeometry(window, geometry);
    }
    void postSizeMessage(WindowId window, const QSize &size) override
    {
        ++calls, real.postSizeMessage(window, size);
    }
    bool clientSize(WindowId window, QSize *size) override { return ++calls, real.clientSize(window, size); }
    bool windowRect(WindowId window, WindowId relativeTo, QRect *rect) override
    {
        return ++calls, real.windowRect(window, relativeTo, rect);
    }
    QList<WindowId> childWindows(WindowId parent) override { return ++calls, real.childWindows(parent); }
    bool hasChild(WindowId window) override { return ++calls, real.hasChild(window); }
    void showWithoutActivating(WindowId window) override { ++calls, real.showWithoutActivating(window); }
    void hide(WindowId window) override { ++calls, real.hide(window); }
    bool isShown(WindowId window) override { return ++calls, real.isShown(window); }
    bool isForeground(WindowId topLevel) override { return ++calls, real.isForeground(topLevel); }
    bool focusIsWithin(WindowId window) override { return ++calls, real.focusIsWithin(window); }
    void setFocus(WindowId window) override { ++calls, real.setFocus(window); }
    quint32 currentThreadId() override { return ++calls, real.currentThreadId(); }
    quint32 windowThreadId(WindowId window) override { return ++calls, real.windowThreadId(window); }
    bool attachThreadInput(quint32 thread, quint32 toThread, bool attach) override
    {
        return ++calls, real.attachThreadInput(thread, toThread, attach);
    }
    WindowWatchId watchProcessWindows(qint64 processId, WindowEventCallback callback) override
    {
        return ++calls, real.watchProcessWindows(processId, callback);
    }
    void unwatchProcessWindows(WindowWatchId watch) override { ++calls, real.unwatchProcessWindows(watch); }
    void prepareHiddenStart(QProcess &process) override { ++calls, real.prepareHiddenStart(process); }

private:
    WindowSystem &real;
};

qint64 cpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

} // namespace

class TestX11ProjectorFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(probe.connected(), "needs an X server"); }
    void init();
    void cleanup();
    void fitsOncePerResizeWithoutALoop();
    void windowGoneBeforeItWasShown();

private:
    X11Probe probe;
    std::unique_ptr<WindowSystem> real;
    CountingWindowSystem *windows = nullptr;
};

void TestX11ProjectorFaults::init()
{
    real = WindowSystem::setInstance(nullptr);
    auto counting = std::make_unique<CountingWindowSystem>(*real);
    windows = counting.get();
    WindowSystem::setInstance(std::move(counting));
}

void TestX11ProjectorFaults::cleanup()
{
    windows = nullptr;
    WindowSystem::setInstance(std::move(real));
}

void TestX11ProjectorFaults::fitsOncePerResizeWithoutALoop()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    standIn.set("LARGE_CHILD", QStringLiteral("1")); // shown at the first fitting tick
    standIn.set("RESIZE_EVERY_MS", QStringLiteral("10"));
    standIn.set("RESIZE_FOR_MS", QStringLiteral("10000"));
    standIn.set("RESIZE_TO", QStringLiteral("560x420"));

    CountingWindowSystem &windows = *this->windows;
    GamePage page;
    page.resize(1260, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy ready(&page, &GamePage::gameReady);
    QSignalSpy exited(&page, &GamePage::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    // Counted over the whole storm, which starts at the capture: on a loaded machine the game may
    // be announced only near its end.
    const int callsBefore = windows.calls;
    const int fitsBefore = windows.fits;
    page.startGame(info);
    QVERIFY(ready.wait(10000));
    auto *runtime = page.findChild<IGameRuntimeService *>();
    QVERIFY(runtime);
    const QSize area = runtime->gameWidget()->size();
    QCOMPARE(area, QSize(1260, 760));
    const WindowId window = standIn.window();
    const qint64 pid = standIn.processId();

    // A plain event loop: QTRY's waits sleep between their looks, which would batch the events.
    const qint64 cpuBefore = cpuMicroseconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer look;
    connect(&look, &QTimer::timeout, &loop, [&] {
        if (standIn.hasLogged(QStringLiteral("resizing-over")))
            loop.quit();
    });
    look.start(500);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 cpu = cpuMicroseconds() - cpuBefore;
    const qint64 elapsed = wall.elapsed();
    QVERIFY(standIn.hasLogged(QStringLiteral("resizing-over")));

    const int resizes = standIn.values(QStringLiteral("resize")).size();
    const int fits = windows.fits - fitsBefore;
    const int calls = windows.calls - callsBefore;
    qInfo("resize storm: %d resizes; the launcher made %d fits and %d window-system calls over it "
          "(%.1f per resize); from the game's announcement on it used %.1f ms of CPU in %lld ms, "
          "%.2f %% of one core",
          resizes, fits, calls, double(calls) / qMax(1, resizes), cpu / 1000.0, elapsed,
          100.0 * cpu / 1000.0 / qMax<qint64>(1, elapsed));
    QVERIFY2(resizes >= 100, qPrintable(QString::number(resizes)));
    // One fit for each resize of the projector (the window and its large child), not a loop.
    QVERIFY2(fits >= 1 && fits <= 2 * resizes + 20, qPrintable(QStringLiteral("%1 fits").arg(fits)));
    QVERIFY2(calls <= 100 * resizes + 1000, qPrintable(QStringLiteral("%1 calls").arg(calls)));

    // The storm is over and the window fills the game area.
    QTRY_COMPARE_WITH_TIMEOUT(probe.geometry(window), QRect(QPoint(0, 0), area), 10000);
    QCOMPARE(probe.parent(window), runtime->gameWidget()->winId());
    QVERIFY(probe.isViewable(window));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(exited.count(), 0);
    QVERIFY(runtime->isRunning());

    page.stopGame();
    QVERIFY(!runtime->isRunning());
    QVERIFY(!processAlive(pid));
}

// The stand-in destroys its window at once after the capture and lives on for a while: the game
// stays covered (never announced ready), the fitting looks for the window at its own pace, and
// the game ends, with no reason, when the process does.
void TestX11ProjectorFaults::windowGoneBeforeItWasShown()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    standIn.set("DESTROY_WINDOW_AFTER_MS", QStringLiteral("0"));
    standIn.set("EXIT_AFTER_MS", QStringLiteral("3000"));

    GamePage page;
    page.resize(1260, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy ready(&page, &GamePage::gameReady);
    QSignalSpy exited(&page, &GamePage::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    const qint64 cpuBefore = cpuMicroseconds();
    QElapsedTimer wall;
    wall.start();
    page.startGame(info);
    auto *runtime = page.findChild<IGameRuntimeService *>();
    QVERIFY(runtime && runtime->isRunning());

    QVERIFY(exited.wait(20000));
    const qint64 cpu = cpuMicroseconds() - cpuBefore;
    const qint64 elapsed = wall.elapsed();
    QVERIFY(standIn.hasLogged(QStringLiteral("window-gone")));
    QVERIFY(standIn.hasLogged(QStringLiteral("exit")));
    qInfo("window gone before it was shown: %d window-system calls in %lld ms, %.1f ms of CPU, "
          "%.2f %% of one core",
          windows->calls, elapsed, cpu / 1000.0, 100.0 * cpu / 1000.0 / qMax<qint64>(1, elapsed));
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), QString());
    QCOMPARE(ready.count(), 0);
    QVERIFY(windows->fits <= 1); // at most the capture's own, if the window was still there
    QVERIFY(!runtime->isRunning());
    QVERIFY(!processAlive(standIn.processId()));
}

QTEST_MAIN(TestX11ProjectorFaults)
#include "TestX11ProjectorFaults.moc"
