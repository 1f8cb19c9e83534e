// The stand-in playing inside the game page under Xvfb, the way the game window shows it.
#include "GameFrameWidget.h"
#include "GameLaunchInfo.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QSignalSpy>
#include <QTest>

class TestX11GamePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(probe.connected(), "needs an X server"); }
    void playsInsideTheGameArea();
    void projectorEndIsPassedOnAndNextGameStarts();

private:
    X11Probe probe;
};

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
    QVERIFY(!exited.wait(300));
    QCOMPARE(ready.count(), 1);
}

void TestX11GamePage::projectorEndIsPassedOnAndNextGameStarts()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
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

    standIn.set("EXIT_AFTER_MS", QString());
    page.startGame(info);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.count(), 2);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(page.findChildren<IGameRuntimeService *>().size(), 1);
    page.stopGame();
}

QTEST_MAIN(TestX11GamePage)
#include "TestX11GamePage.moc"
