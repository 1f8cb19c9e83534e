// The stand-in playing inside the game page under Xvfb, the way the game window shows it.
#include "FlashProjectorGameService.h"
#include "GameFrameWidget.h"
#include "GameLaunchInfo.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestX11GamePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(probe.connected(), "needs an X server"); }
    // Qt Test calls this after every data row, even one that failed, so an unstartable directory
    // cannot leak into the next row.
    void cleanup() { FlashProjectorGameService::setApplicationDirectory(QString()); }
    void playsInsideTheGameArea();
    void projectorEndIsPassedOnAndNextGameStarts();
    void exitHandlerStartsOrStopsAGame_data();
    void exitHandlerStartsOrStopsAGame();

private:
    X11Probe probe;
};

// The expected areas agree with a 1260:760 shape that is shrunk but not enlarged. At 800 x 480 the
// width is 480 * 1260 / 760 = 795.8, cut to 795, and the left edge (800 - 795) / 2 = 2.5, cut to
// 2. At 1918 x 1018 that shape could grow to 1687 x 1018, yet 1260 x 760 is expected.
void TestX11GamePage::playsInsideTheGameArea()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    GamePage page;
    page.resize(800, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QSignalSpy ready(&page, &GamePage::gameReady);
    QSignalSpy exited(&page, &GamePage::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    page.startGame(info);
    QVERIFY(ready.wait(10000));

    auto *runtime = page.findChild<IGameRuntimeService *>();
    QVERIFY(runtime && runtime->isRunning());
    QWidget *game = runtime->gameWidget();
    const WindowId window = standIn.window();
    QCOMPARE(probe.parent(window), game->winId());
    // 800 x 480 frame: a 795 x 480 game area at (2, 0).
    QCOMPARE(gameAreaRect(page.findChild<GameFrameWidget *>()), QRect(2, 0, 795, 480));
    // The position is relative to the game widget, hence (0, 0) and not the area's own (2, 0).
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 795, 480));
    QVERIFY(probe.isViewable(window));
    // The cover is gone: the game widget is the only visible thing in the game area.
    for (QWidget *sibling :
         game->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QCOMPARE(sibling->isVisible(), sibling == game);

    page.resize(1918, 1018);
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 1260, 760));

    const qint64 pid = standIn.processId();
    page.stopGame();
    QVERIFY(!processAlive(pid));
    // wait() returns true only for a signal that arrives during these 300 ms, so this catches a
    // late report of the stopped game.
    QVERIFY(!exited.wait(300));
    QCOMPARE(ready.count(), 1);
}

void TestX11GamePage::projectorEndIsPassedOnAndNextGameStarts()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    // With a large child the game is announced early, which leaves time for gameReady before the
    // exit at 1000 ms.
    standIn.set("LARGE_CHILD", QStringLiteral("1"));
    standIn.set("EXIT_AFTER_MS", QStringLiteral("1000"));
    GamePage page;
    page.resize(800, 480);
    page.show();
    QSignalSpy ready(&page, &GamePage::gameReady);
    QSignalSpy exited(&page, &GamePage::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    page.startGame(info);
    QVERIFY(ready.wait(10000));
    QVERIFY(exited.wait(10000));
    QCOMPARE(exited.at(0).at(0).toString(), QString());

    // Without this the second game would end by itself after a second as well.
    standIn.set("EXIT_AFTER_MS", QString());
    page.startGame(info);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.count(), 2);
    QCOMPARE(exited.count(), 1);
    // Two games must not leave two runtimes in the page.
    QCOMPARE(page.findChildren<IGameRuntimeService *>().size(), 1);
    page.stopGame();
}

void TestX11GamePage::exitHandlerStartsOrStopsAGame_data()
{
    QTest::addColumn<bool>("crashes");    // the first game crashes, or cannot start
    QTest::addColumn<QString>("handler"); // restart, stop, or restart with an address refused
    QTest::addColumn<QStringList>("reasons");
    const QString crashed = QString::fromUtf8("Trình chạy Flash đã dừng đột ngột.");
    const QString failedToStart = QString::fromUtf8("Không thể khởi chạy Clean Flash Runtime.");
    const QString notFound = QString::fromUtf8(
        "Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong thư mục runtime.");
    QTest::newRow("crash, restart") << true << QStringLiteral("restart") << QStringList{crashed};
    QTest::newRow("crash, stop") << true << QStringLiteral("stop") << QStringList{crashed};
    QTest::newRow("crash, restart refused")
        << true << QStringLiteral("refused") << QStringList{crashed, notFound};
    // A failed start is told twice, first with failedToStart and then with notFound, so these rows
    // expect one reason more than the crash rows. The second one still belongs to the first game,
    // even where the handler has started the next.
    QTest::newRow("start failure, restart")
        << false << QStringLiteral("restart") << QStringList{failedToStart, notFound};
    QTest::newRow("start failure, restart refused")
        << false << QStringLiteral("refused") << QStringList{failedToStart, notFound, notFound};
    QTest::newRow("start failure, stop")
        << false << QStringLiteral("stop") << QStringList{failedToStart, notFound};
}

// A main window reacts to the page's gameExited by starting or stopping a game at once, from
// inside the runtime's own signal.
void TestX11GamePage::exitHandlerStartsOrStopsAGame()
{
    QFETCH(bool, crashes);
    QFETCH(QString, handler);
    QFETCH(QStringList, reasons);
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    standIn.set("LARGE_CHILD", QStringLiteral("1"));
    if (crashes) {
        standIn.set("ABORT_AFTER_MS", QStringLiteral("1000"));
    } else {
        FlashProjectorGameService::setApplicationDirectory(
            ProjectorStandIn::unstartableApplicationDirectory(environment));
        // Also a check: Qt Test fails the row if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to start projector:")));
    }
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());

    GamePage page;
    page.resize(800, 480);
    page.show();
    QSignalSpy ready(&page, &GamePage::gameReady);
    // Slots run in the order they were connected, so both spies have recorded a signal before the
    // handler below sees it.
    QSignalSpy exited(&page, &GamePage::gameExited);
    int handled = 0;
    int readyBeforeExit = 0;
    connect(&page, &GamePage::gameExited, &page, [&](const QString &) {
        // Only the first end is acted on. The count goes up before startGame() is called, so a
        // refusal reported from inside that call returns here and does not start yet another game.
        if (handled++)
            return;
        // 0 if the first game never started, 1 if it was announced before it crashed. The restart
        // check waits for exactly one more.
        readyBeforeExit = ready.count();
        // Both causes are cleared, whichever was set, so that the next game can start and stay.
        standIn.set("ABORT_AFTER_MS", QString());
        FlashProjectorGameService::setApplicationDirectory(QString());
        if (handler == QLatin1String("stop")) {
            page.stopGame();
            return;
        }
        GameLaunchInfo next = info;
        if (handler == QLatin1String("refused")) {
            next.setSwfUrl(QStringLiteral("file:///game/Loading.swf"));
            QTest::ignoreMessage(QtWarningMsg, "[FlashProjectorGameService] Rejected invalid SWF URL");
        }
        page.startGame(next);
    });

    page.startGame(info);
    // The handler may already have run inside startGame(), which a spy's wait() would miss; the
    // counter does not.
    QTRY_VERIFY_WITH_TIMEOUT(handled >= 1, 10000);

    if (handler == QLatin1String("restart")) {
        // The second game plays in the page's one runtime.
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), readyBeforeExit + 1, 10000);
        QTRY_COMPARE(page.findChildren<IGameRuntimeService *>().size(), 1);
        IGameRuntimeService *runtime = page.findChild<IGameRuntimeService *>();
        QVERIFY(runtime->isRunning());
        const QStringList pids = standIn.values(QStringLiteral("pid"));
        // A crashed game logged its process id too, so there are two. A program that could not
        // start logged none.
        QCOMPARE(pids.size(), crashes ? 2 : 1);
        QVERIFY(processAlive(pids.last().toLongLong()));
        const WindowId window = standIn.values(QStringLiteral("window")).last().toULongLong(nullptr, 16);
        QCOMPARE(probe.parent(window), runtime->gameWidget()->winId());
    }
    QTRY_COMPARE(exited.size(), reasons.size());
    QStringList seen;
    for (const QList<QVariant> &signal : exited)
        seen << signal.at(0).toString();
    QCOMPARE(seen, reasons);
    // After a stop or a refusal a remaining runtime must be idle; having none at all is accepted
    // too.
    for (IGameRuntimeService *runtime : page.findChildren<IGameRuntimeService *>())
        QCOMPARE(runtime->isRunning(), handler == QLatin1String("restart"));
    page.stopGame();
}

QTEST_MAIN(TestX11GamePage)
#include "TestX11GamePage.moc"
