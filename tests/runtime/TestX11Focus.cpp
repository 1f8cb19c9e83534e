// Keyboard focus of the embedded game, on an X server of this test's own (the focus of a shared
// display belongs to whichever test moved it last).
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "PrivateXServer.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class TestX11Focus : public QObject
{
    Q_OBJECT
private slots:
    void keysReachTheGame();
};

void TestX11Focus::keysReachTheGame()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    X11Probe probe;
    QVERIFY(probe.connected());

    QWidget top;
    top.resize(800, 500);
    FlashProjectorGameService service(&top);
    service.gameWidget()->setGeometry(0, 0, 800, 500);
    top.show();
    top.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&top));

    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(10000));
    const WindowId window = standIn.window();
    QTRY_COMPARE(probe.inputFocus(), window);

    // A real key press (XTEST) goes where the focus is.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}), 0);
    QTRY_VERIFY(standIn.hasLogged(QStringLiteral("key")));

    // The launcher's window takes the focus back (a click on its frame): the game gets it again.
    probe.setInputFocus(top.winId());
    QTRY_COMPARE(probe.inputFocus(), window);
    const int keys = standIn.values(QStringLiteral("key")).size();
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("b")}), 0);
    QTRY_COMPARE(standIn.values(QStringLiteral("key")).size(), keys + 1);

    // Focus elsewhere (another program) is left there.
    probe.setInputFocus(probe.root());
    QTest::qWait(300);
    QCOMPARE(probe.inputFocus(), probe.root());
    service.stop();
}

PLIMO_TEST_MAIN_ON_PRIVATE_X_SERVER(TestX11Focus)
#include "TestX11Focus.moc"
