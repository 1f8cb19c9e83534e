// The game page: its geometry, its cover, the deferred stop and the texts it reports, with a
// recording runtime, and once with the real projector service on a projector that cannot start.
#include "FlashProjectorGameService.h"
#include "GameFrameWidget.h"
#include "GamePage.h"
#include "ProjectorStandIn.h"
#include "RecordingCookieStore.h"
#include "RecordingWindowSystem.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A runtime that records what the page asks of it.
class RecordingRuntime : public IGameRuntimeService
{
public:
    // The page makes its runtime itself through the factory, so a test cannot pass it arguments.
    // These statics set how the next one behaves, and init() restores them before each row.
    static inline bool withWidget = true;
    static inline bool launchResult = true;
    static inline int created = 0;
    // The runtime made last. It turns null by itself when that runtime is destroyed, which is how
    // tests see that the page dropped it.
    static inline QPointer<RecordingRuntime> last;

    // Without a widget gameWidget() returns null, which the page reports as a runtime that could
    // not be made.
    explicit RecordingRuntime(QWidget *parentWidget)
        : IGameRuntimeService(parentWidget)
    {
        ++created;
        last = this;
        if (withWidget && parentWidget)
            widget = new QWidget(parentWidget);
    }
    // The widget is a child of the page's area and not of the runtime, so it is deleted here. If
    // the area went first and took the widget along, the QPointer is null and the delete does
    // nothing.
    ~RecordingRuntime() override { delete widget.data(); }

    // A refused launch is counted too, and leaves the runtime not running.
    bool launch(const GameLaunchInfo &) override
    {
        ++launches;
        running = launchResult;
        return launchResult;
    }
    // Announces no exit, so any gameExited a test sees comes from announceExit() or from the page
    // itself.
    void stop() override
    {
        ++stops;
        running = false;
    }
    void focusGame() override { ++focuses; }
    bool isRunning() const override { return running; }
    QWidget *gameWidget() const override { return widget.data(); }
    bool isEmbedded() const override { return true; }

    // Sends the signal whatever the running flag says, so a test can deliver a ready signal from a
    // game that has already ended.
    void announceReady() { emit runtimeReady(); }
    void announceExit(const QString &reason) { emit gameExited(reason); }

    QPointer<QWidget> widget;
    // Public so that a test can end the game behind the page's back, as a crash would.
    bool running = false;
    int launches = 0;
    int stops = 0;
    int focuses = 0;
};

// Matches GamePage::RuntimeFactory. The new runtime is handed its parent widget and is not deleted
// by the tests.
IGameRuntimeService *makeRecordingRuntime(QWidget *parentWidget)
{
    return new RecordingRuntime(parentWidget);
}

// Counts the real services, which RecordingRuntime::created does not see. The test that reads it
// sets it to zero first.
int realRuntimesMade = 0;
IGameRuntimeService *makeCountedProjectorRuntime(QWidget *parentWidget)
{
    ++realRuntimesMade;
    return new FlashProjectorGameService(parentWidget);
}

// Finds the cover as the first direct child of the game area that is not the runtime's widget. It
// needs a runtime that has a widget, and an area holding just these two; a third child could be
// returned by mistake.
QWidget *coverOf(const RecordingRuntime &runtime)
{
    QWidget *content = runtime.widget->parentWidget();
    for (QWidget *child : content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != runtime.widget)
            return child;
    return nullptr;
}

GameLaunchInfo someGame()
{
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    info.setServerId(7);
    return info;
}

// The page's messages, compared character by character. They are UTF-8 bytes, so tests convert
// them with QString::fromUtf8().
const char notMadeText[] = "Không thể khởi tạo Clean Flash Runtime.";
const char notFoundText[] =
    "Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong thư mục runtime.";
const char failedToStartText[] = "Không thể khởi chạy Clean Flash Runtime.";

} // namespace

class TestGamePage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gameArea_data();
    void gameArea();
    void framePaintsThePictureAroundTheArea();
    void pageLaysOutTheGameArea();
    void twoDeferredStopsStopOnce();
    void readyOnlyWhileRunning_data();
    void readyOnlyWhileRunning();
    void runtimeFailuresAreReported_data();
    void runtimeFailuresAreReported();
    void runtimeExitIsPassedOnAndRuntimeKept();
    void failedProjectorStartRebuildsRuntime();
    void failedLaunchesLeaveNoHostWidgetBehind_data();
    void restartFromExitHandlerKeepsTheRuntime_data();
    void restartFromExitHandlerKeepsTheRuntime();
    void failedLaunchesLeaveNoHostWidgetBehind();

private:
    // The factory in place before init(), put back by cleanup() so that no row leaves its own
    // behind.
    GamePage::RuntimeFactory previousFactory = nullptr;
};

// Runs before a test makes its page, so that the page already finds the recording factory.
// RecordingRuntime::last needs no reset, as it clears itself with its runtime.
void TestGamePage::init()
{
    RecordingRuntime::withWidget = true;
    RecordingRuntime::launchResult = true;
    RecordingRuntime::created = 0;
    previousFactory = GamePage::setRuntimeFactory(&makeRecordingRuntime);
}

// Tests that use the real projector service replace both the factory and the folder. Both are
// undone here even when a test stops early.
void TestGamePage::cleanup()
{
    GamePage::setRuntimeFactory(previousFactory);
    FlashProjectorGameService::setApplicationDirectory(QString());
}

void TestGamePage::gameArea_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("picture");
    // The area keeps the proportion 1260 to 760. Here the height limits it: 340 x 1260 / 760 gives
    // 563, and half of the remaining 77 is the left edge at 38. The picture is 1.918 times as wide
    // as the area, 1080 for 563, so its border reaches outside the frame.
    QTest::newRow("minimum frame") << QSize(640, 340) << QRect(38, 0, 563, 340)
                                   << QRect(-220, -118, 1080, 577);
    // The area does not grow beyond 1260 by 760. It is centred instead: (1918 - 1260) / 2 = 329
    // and (1018 - 760) / 2 = 129.
    QTest::newRow("picture-sized frame")
        << QSize(1918, 1018) << QRect(329, 129, 1260, 760) << QRect(-249, -136, 2417, 1289);
    // The height limits again: 500 x 1260 / 760 gives 828, centred at (2000 - 828) / 2 = 586. The
    // picture, 1588 wide from 206, ends at 1794 and does not reach the sides of the frame.
    QTest::newRow("wide and low frame")
        << QSize(2000, 500) << QRect(586, 0, 828, 500) << QRect(206, -174, 1588, 848);
    // Now the width limits: 700 x 760 / 1260 gives 422, centred at (1000 - 422) / 2 = 289. The
    // picture covers 142 to 858, so bands above and below stay free.
    QTest::newRow("narrow and tall frame")
        << QSize(700, 1000) << QRect(0, 289, 700, 422) << QRect(-321, 142, 1343, 716);
    // A frame without size must give an empty area and a null picture rectangle.
    QTest::newRow("empty frame") << QSize(0, 0) << QRect(0, 0, 0, 0) << QRect();
}

void TestGamePage::gameArea()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, picture);
    QWidget frameWidget;
    frameWidget.resize(frame);
    QCOMPARE(gameAreaRect(&frameWidget), area);
    QCOMPARE(framePictureRect(gameAreaRect(&frameWidget)), picture);
}

void TestGamePage::framePaintsThePictureAroundTheArea()
{
    const QPixmap picture(QStringLiteral(":/assets/images/khungPlay.jpg"));
    // The expected picture rectangles depend on this size; another image would need new numbers in
    // gameArea_data().
    QCOMPARE(picture.size(), QSize(1918, 1018));
    GameFrameWidget frame;
    // One size limited by its height, one where the area has its largest size, and one limited by
    // its width, which leaves bands without picture.
    for (const QSize size : {QSize(640, 340), QSize(1918, 1018), QSize(700, 1000)}) {
        frame.resize(size);
        QImage expected(size, QImage::Format_RGB32);
        // Where the picture does not reach, as in the 700 by 1000 frame, the widget must paint
        // black.
        expected.fill(Qt::black);
        QPainter painter(&expected);
        // The comparison is exact, so the scaling has to be the same smooth one the widget uses.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(framePictureRect(gameAreaRect(&frame)), picture);
        // Finishes the drawing before the image is compared.
        painter.end();
        // Both sides are brought to one format, so that a difference means a different pixel and
        // not another way of storing it.
        QCOMPARE(frame.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }
}

void TestGamePage::pageLaysOutTheGameArea()
{
    GamePage page;
    QVERIFY(page.runtimeIsEmbedded()); // no runtime yet
    page.resize(640, 340);
    page.prepareRuntime();
    RecordingRuntime *runtime = RecordingRuntime::last;
    QVERIFY(runtime);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The layout may follow the show through the event loop, so the area is polled. The widget
    // inside it has coordinates relative to the area, hence the origin 0, 0 below.
    QTRY_COMPARE(runtime->widget->parentWidget()->geometry(), QRect(38, 0, 563, 340));
    QCOMPARE(runtime->widget->geometry(), QRect(0, 0, 563, 340));
    QVERIFY(!runtime->widget->isHidden());
    QWidget *cover = coverOf(*runtime);
    QVERIFY(cover);
    QCOMPARE(cover->geometry(), QRect(0, 0, 563, 340));
    // No game has announced itself ready, so the cover is up, as large as the game widget.
    QVERIFY(!cover->isHidden());

    page.resize(1918, 1018);
    QTRY_COMPARE(runtime->widget->parentWidget()->geometry(), QRect(329, 129, 1260, 760));
    QCOMPARE(runtime->widget->geometry(), QRect(0, 0, 1260, 760));
}

void TestGamePage::twoDeferredStopsStopOnce()
{
    GamePage page;
    page.startGame(someGame());
    RecordingRuntime *runtime = RecordingRuntime::last;
    QVERIFY(runtime);
    QCOMPARE(runtime->launches, 1);
    // Starting may itself stop a previous game, so the test counts from here and not from zero.
    const int stopsBefore = runtime->stops;

    // The request hides the game at once but leaves the stop itself to the event loop. A second
    // request before that must not schedule another stop.
    page.stopGameLater();
    QVERIFY(runtime->widget->isHidden()); // hidden at once
    QCOMPARE(runtime->stops, stopsBefore);
    page.stopGameLater();
    QTRY_COMPARE(runtime->stops, stopsBefore + 1);
    QTest::qWait(100); // long past a second 15 ms stop, had one been scheduled
    QCOMPARE(runtime->stops, stopsBefore + 1);
    QVERIFY(!coverOf(*runtime)->isHidden());
}

void TestGamePage::readyOnlyWhileRunning_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("running") << true;
    QTest::newRow("no longer running") << false;
}

// A ready signal can arrive after its game has ended. It must then change nothing: no gameReady,
// the cover stays up and the focus stays where it is.
void TestGamePage::readyOnlyWhileRunning()
{
    QFETCH(bool, running);
    GamePage page;
    QSignalSpy ready(&page, &GamePage::gameReady);
    page.startGame(someGame());
    RecordingRuntime *runtime = RecordingRuntime::last;
    QVERIFY(runtime);
    QVERIFY(!coverOf(*runtime)->isHidden());

    // Changed after the launch has succeeded, so the page must ask the runtime when the signal
    // arrives and not rely on the launch result.
    runtime->running = running;
    runtime->announceReady();
    QCOMPARE(ready.count(), running ? 1 : 0);
    QCOMPARE(coverOf(*runtime)->isHidden(), running);
    QCOMPARE(runtime->focuses, running ? 1 : 0);
}

void TestGamePage::runtimeFailuresAreReported_data()
{
    QTest::addColumn<bool>("withWidget");
    QTest::addColumn<QString>("reason");
    // launchResult is false in this row too, but the missing widget is found first and decides the
    // reason.
    QTest::newRow("runtime without game widget") << false << QString::fromUtf8(notMadeText);
    QTest::newRow("launch refused") << true << QString::fromUtf8(notFoundText);
}

void TestGamePage::runtimeFailuresAreReported()
{
    QFETCH(bool, withWidget);
    QFETCH(QString, reason);
    RecordingRuntime::withWidget = withWidget;
    RecordingRuntime::launchResult = false;
    GamePage page;
    QSignalSpy exited(&page, &GamePage::gameExited);

    page.startGame(someGame());
    // Checked without a wait: the page reports these failures before startGame() returns.
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), reason);
    QVERIFY(!RecordingRuntime::last); // destroyed with its failure

    // The next start makes a new runtime.
    page.startGame(someGame());
    QCOMPARE(RecordingRuntime::created, 2);
    QCOMPARE(exited.count(), 2);
}

// An exit after a successful launch differs from a refused launch: the reason is passed on
// unchanged and the same runtime serves the next game.
void TestGamePage::runtimeExitIsPassedOnAndRuntimeKept()
{
    GamePage page;
    QSignalSpy exited(&page, &GamePage::gameExited);
    page.startGame(someGame());
    RecordingRuntime *runtime = RecordingRuntime::last;
    QVERIFY(runtime);
    runtime->announceExit(QString::fromUtf8("Trình chạy Flash đã dừng đột ngột."));
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), QString::fromUtf8("Trình chạy Flash đã dừng đột ngột."));

    page.startGame(someGame());
    // Still one runtime made, now with its second launch.
    QCOMPARE(RecordingRuntime::created, 1);
    QCOMPARE(runtime->launches, 2);
}

void TestGamePage::failedProjectorStartRebuildsRuntime()
{
    TestEnvironment environment;
    ScopedWindowSystemDouble windows;
    ScopedCookieStoreDouble cookies;
    FlashProjectorGameService::setApplicationDirectory(
        ProjectorStandIn::unstartableApplicationDirectory(environment));
    // Replaces the recording factory from init(), so the page drives the real service. The window
    // system and the cookie store stay doubles.
    GamePage::setRuntimeFactory(&makeCountedProjectorRuntime);
    realRuntimesMade = 0;

    GamePage page;
    QSignalSpy exited(&page, &GamePage::gameExited);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Expects the warning once per attempt. Qt Test fails the test if the message does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to start projector:")));
        page.startGame(someGame());
        // One new service per attempt shows that the failed one was not reused, and the empty
        // child list shows that it is already gone.
        QCOMPARE(realRuntimesMade, attempt);
        QVERIFY(page.findChildren<IGameRuntimeService *>().isEmpty());
    }
    FlashProjectorGameService::setApplicationDirectory(QString());

    // Each failed start is reported twice: first by the service, that the projector did not start,
    // and then by the page for the refused launch. Two attempts give four reasons in this order.
    const QStringList expected = {QString::fromUtf8(failedToStartText), QString::fromUtf8(notFoundText),
                                  QString::fromUtf8(failedToStartText), QString::fromUtf8(notFoundText)};
    QStringList reasons;
    for (const QList<QVariant> &signal : exited)
        reasons << signal.at(0).toString();
    QCOMPARE(reasons, expected);
}

void TestGamePage::failedLaunchesLeaveNoHostWidgetBehind_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("logged");
    // The three rows fail at different points: when the process starts, when the projector is
    // looked up, and when the address is checked. None of them may leave a widget in the game
    // area.
    QTest::newRow("projector cannot start") << "unstartable"
                                            << "Failed to start projector:";
    QTest::newRow("no projector in the folder") << "missing"
                                                << "binary is missing under";
    QTest::newRow("address refused") << "address"
                                     << "Rejected invalid SWF URL";
}

void TestGamePage::failedLaunchesLeaveNoHostWidgetBehind()
{
    QFETCH(QString, failure);
    QFETCH(QString, logged);
    TestEnvironment environment;
    ScopedWindowSystemDouble windows;
    ScopedCookieStoreDouble cookies;
    GameLaunchInfo game = someGame();
    if (failure == QLatin1String("unstartable")) {
        FlashProjectorGameService::setApplicationDirectory(
            ProjectorStandIn::unstartableApplicationDirectory(environment));
    } else if (failure == QLatin1String("missing")) {
        QDir().mkpath(environment.path(QStringLiteral("empty")));
        FlashProjectorGameService::setApplicationDirectory(environment.path(QStringLiteral("empty")));
    } else {
        // The address uses the file scheme, which the service must reject.
        game.setSwfUrl(QStringLiteral("file:///game/Loading.swf"));
    }
    GamePage::setRuntimeFactory(&makeCountedProjectorRuntime);

    GamePage page;
    page.show();
    // The game area is the direct child of the frame widget. It exists before any runtime does, so
    // its children can be listed now and compared after every failure.
    QWidget *area =
        page.findChild<GameFrameWidget *>()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(area);
    // Reads the children anew on each call, so that the polled comparison below sees widgets go.
    const auto areaChildren = [area] {
        return area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    };
    const QList<QWidget *> bare = areaChildren(); // the cover
    QCOMPARE(bare.size(), 1);

    // Three attempts, so that a leftover of even one failure would add up and show.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The missing projector is logged as critical and the other two failures as warnings. The
        // type must match, or the message counts as not received.
        QTest::ignoreMessage(failure == QLatin1String("missing") ? QtCriticalMsg : QtWarningMsg,
                             QRegularExpression(logged));
        page.startGame(game);
        // Polled, because a host widget may be deleted only once the event loop runs.
        QTRY_COMPARE(areaChildren(), bare);
    }

    // The next runtime brings one host widget, its own.
    page.prepareRuntime();
    const QList<IGameRuntimeService *> runtimes = page.findChildren<IGameRuntimeService *>();
    QCOMPARE(runtimes.size(), 1);
    const QList<QWidget *> now = areaChildren();
    // The cover and one host widget, so nothing from the failed attempts has come back.
    QCOMPARE(now.size(), 2);
    QVERIFY(now.contains(bare.first()));
    QVERIFY(now.contains(runtimes.first()->gameWidget()));
}

void TestGamePage::restartFromExitHandlerKeepsTheRuntime_data()
{
    QTest::addColumn<bool>("launchResult");
    QTest::addColumn<QStringList>("reasons");
    const QString crashed = QString::fromUtf8("Trình chạy Flash đã dừng đột ngột.");
    QTest::newRow("restart plays") << true << QStringList{crashed};
    // The refused restart adds a second report of its own after the crash.
    QTest::newRow("restart refused") << false << QStringList{crashed, QString::fromUtf8(notFoundText)};
}

// A handler of gameExited restarts at once and then runs a nested event loop, as a message box
// would, while the runtime's signal is still being delivered.
void TestGamePage::restartFromExitHandlerKeepsTheRuntime()
{
    QFETCH(bool, launchResult);
    QFETCH(QStringList, reasons);
    GamePage page;
    page.startGame(someGame());
    // Watches this particular runtime, so the test can tell when it is destroyed even if another
    // one is made.
    QPointer<RecordingRuntime> first = RecordingRuntime::last.data();
    QVERIFY(first);
    // Set after the first launch has succeeded, so it affects the restart alone.
    RecordingRuntime::launchResult = launchResult;

    // Connected before the handler below, and slots run in the order of their connection. The
    // crash is therefore recorded before the handler's restart can report a refusal; the other way
    // round the two reasons would change places.
    QSignalSpy exited(&page, &GamePage::gameExited);
    int handled = 0;
    int launchesWhenAsked = 0;
    bool aliveInItsSignal = false;
    // A refused restart emits gameExited again and so calls this handler a second time. The
    // counter lets only the first call restart, or the refusals would go on without end.
    connect(&page, &GamePage::gameExited, &page, [&](const QString &) {
        if (handled++)
            return;
        page.startGame(someGame());
        // Read directly after the request and before any event runs, so it shows whether the
        // launch was made inside the signal.
        launchesWhenAsked = first->launches;
        // Gives the waiting start its chance while the runtime's signal is still on the stack. A
        // refusal here must not destroy the runtime yet, because control returns into its code
        // afterwards.
        QCoreApplication::processEvents();
        aliveInItsSignal = !first.isNull();
    });
    // A crashed game no longer runs by the time it reports its exit.
    first->running = false;
    first->announceExit(reasons.first());

    QVERIFY(aliveInItsSignal);
    QCOMPARE(launchesWhenAsked, 1); // the new game waited for the event loop
    if (launchResult) {
        // Checked without a wait, so the restart must have been launched by the time
        // announceExit() has returned, and on the same runtime.
        QCOMPARE(first->launches, 2);
        QVERIFY(first->running);
        QCOMPARE(RecordingRuntime::created, 1);
    } else {
        // The refused runtime does go, but only after its signal has been delivered, so its end is
        // polled.
        QTRY_VERIFY(!first);
    }
    QStringList seen;
    for (const QList<QVariant> &signal : exited)
        seen << signal.at(0).toString();
    QCOMPARE(seen, reasons);
}

QTEST_MAIN(TestGamePage)
#include "TestGamePage.moc"
