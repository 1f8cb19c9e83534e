// The stand-in's window captured into a real host widget under Xvfb, with no window manager.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Knobs = QList<QPair<QByteArray, QString>>;
// Each pair is a knob's name and its value, both handed to standIn.set(). The declaration lets Qt
// Test keep a Knobs value in a data column, and the alias keeps the comma inside QPair out of the
// macro's argument.
Q_DECLARE_METATYPE(Knobs)

class TestX11Embedding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void embedsStandInWindow_data();
    void embedsStandInWindow();
    void projectorGetsOnlyTheUrlAndNoInputMethod();
    void windowTakenBackIsPutBack_data();
    void windowTakenBackIsPutBack();

private:
    // One probe serves every row.
    X11Probe probe;
};

// Qt Test runs none of the test functions when a check in here fails, so a run with no display
// ends with this one message.
void TestX11Embedding::initTestCase()
{
    QVERIFY2(probe.connected(), "needs an X server");
}

void TestX11Embedding::embedsStandInWindow_data()
{
    QTest::addColumn<Knobs>("knobs");
    QTest::newRow("plain") << Knobs{};
    QTest::newRow("large child") << Knobs{{"LARGE_CHILD", "1"}};
    QTest::newRow("resizes itself after capture")
        << Knobs{{"RESIZE_AFTER_MS", "100"}, {"RESIZE_TO", "560x420"}};
    QTest::newRow("late window") << Knobs{{"WINDOW_DELAY_MS", "300"}};
    QTest::newRow("decoys first, class in other letter case")
        << Knobs{{"DECOYS", "owned,class,unmapped"}, {"CLASS", "shockwaveFLASH"}};
}

// Follows one game from launch to stop. The blocks in the middle apply only to the rows whose
// knobs, or whose log, call for them.
void TestX11Embedding::embedsStandInWindow()
{
    QFETCH(Knobs, knobs);
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    for (const auto &knob : knobs)
        standIn.set(knob.first.constData(), knob.second);

    QWidget top;
    top.resize(800, 500);
    FlashProjectorGameService service(&top);
    QWidget *host = service.gameWidget();
    host->setGeometry(0, 0, 800, 500);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));

    // Both spies exist before launch(), because the service can emit gameExited from inside that
    // call.
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(10000));

    const WindowId window = standIn.window();
    QVERIFY(window);
    QCOMPARE(probe.parent(window), host->winId());
    // The parent must be right as soon as the game is announced, while the size may settle a
    // little later and is polled for.
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 800, 500));
    QVERIFY(probe.isViewable(window));

    if (const WindowId large = standIn.windowFrom(QStringLiteral("child"), QStringLiteral("large"))) {
        QTRY_COMPARE(probe.geometry(large), QRect(0, 0, 800, 500));
        QCOMPARE(probe.geometry(standIn.windowFrom(QStringLiteral("child"), QStringLiteral("small"))),
                 QRect(0, 0, 120, 24));
    }
    if (standIn.hasLogged(QStringLiteral("decoy"))) {
        // Left where they are (on the desktop, or in a window manager's frame), never in the host.
        const QString hostId = QStringLiteral("0x") + QString::number(host->winId(), 16);
        for (const QString &kind :
             {QStringLiteral("owned"), QStringLiteral("class"), QStringLiteral("unmapped")}) {
            const WindowId decoy = standIn.windowFrom(QStringLiteral("decoy"), kind);
            QVERIFY(decoy);
            QVERIFY(probe.parent(decoy) != host->winId());
        }
        // The loop above sees only where each decoy is now. The logged moves also show one that
        // was put into the host and taken out again; such an entry ends in a space and the new
        // parent's id in hex.
        for (const QString &moved : standIn.values(QStringLiteral("decoy-reparent")))
            QVERIFY2(!moved.endsWith(QLatin1Char(' ') + hostId), qPrintable(moved));
    }
    for (const auto &knob : knobs) {
        if (knob.first == "RESIZE_AFTER_MS") {
            // The projector's own resize is seen and undone.
            QTRY_VERIFY_WITH_TIMEOUT(
                standIn.values(QStringLiteral("configure")).contains(QStringLiteral("560x420")), 10000);
            // This makes sense only after 560x420 has been seen: before that, the last entry could
            // still be the 800x500 of the first fit, and the check would pass with nothing undone.
            QTRY_COMPARE(standIn.values(QStringLiteral("configure")).last(), QStringLiteral("800x500"));
            QCOMPARE(probe.geometry(window), QRect(0, 0, 800, 500));
        }
    }

    // Resizing the host refits the game.
    host->setGeometry(0, 0, 700, 420);
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 700, 420));

    // Neither the projector's own resize nor the host's may announce the game a second time.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(exited.count(), 0);
    const qint64 pid = standIn.processId();
    // The process must be gone by the time stop() returns, so there is no wait before the next
    // check. A stop that was asked for is not reported as gameExited.
    service.stop();
    QVERIFY(!processAlive(pid));
    QCOMPARE(exited.count(), 0);
}

void TestX11Embedding::projectorGetsOnlyTheUrlAndNoInputMethod()
{
    TestEnvironment environment;
    // Set before the launch, so that there is an input method for the service to replace.
    environment.set("XMODIFIERS", QStringLiteral("@im=ibus"));
    ProjectorStandIn standIn(environment);
    QWidget top;
    FlashProjectorGameService service(&top);
    top.show();
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(10000));

    // The count leaves out the program's name: one argument, logged as "1 " and the address. A
    // second argument would add an entry to the list and fail the comparison.
    QCOMPARE(standIn.values(QStringLiteral("argc")), QStringList{QStringLiteral("1")});
    QCOMPARE(standIn.values(QStringLiteral("arg")),
             QStringList{QStringLiteral("1 ") + ProjectorStandIn::swfUrl()});
    const QStringList environmentSeen = standIn.values(QStringLiteral("env"));
    QVERIFY(environmentSeen.contains(QStringLiteral("XMODIFIERS=@im=none")));
    // An environment holding both entries would pass the check above, so the old value is ruled
    // out as well.
    QVERIFY(!environmentSeen.contains(QStringLiteral("XMODIFIERS=@im=ibus")));
    // The rest of the launcher's environment is passed on.
    QVERIFY(environmentSeen.contains(QStringLiteral("PLIMO_STANDIN_LOG=") + standIn.logPath()));
    service.stop();
}

void TestX11Embedding::windowTakenBackIsPutBack_data()
{
    QTest::addColumn<QString>("takenTo"); // desktop, frame or none
    QTest::addColumn<bool>("unmapped");
    QTest::newRow("to the desktop") << "desktop" << false;
    QTest::newRow("into a frame") << "frame" << false;
    QTest::newRow("into a frame, unmapped") << "frame" << true;
    QTest::newRow("unmapped in place") << "none" << true;
}

// Takes the captured window away from the host in one of four ways and expects the service to
// bring it back, shown and fitted, with no second announcement.
void TestX11Embedding::windowTakenBackIsPutBack()
{
    QFETCH(QString, takenTo);
    QFETCH(bool, unmapped);
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    QWidget top;
    top.resize(800, 500);
    FlashProjectorGameService service(&top);
    QWidget *host = service.gameWidget();
    host->setGeometry(0, 0, 800, 500);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(10000));
    const WindowId window = standIn.window();
    QVERIFY(window);
    // The first fit has to be over before the window is disturbed, or the checks at the end could
    // be met by that fit.
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 800, 500));

    // This test's own connection does what a window manager may do after the reparent.
    if (unmapped)
        probe.unmap(window);
    // Stays 0 in the rows without a frame. The unmapping comes before any move because X maps a
    // reparented window again only if it was mapped before; this way it arrives in the frame
    // unmapped.
    WindowId frame = 0;
    if (takenTo == QLatin1String("desktop")) {
        probe.reparent(window, probe.root(), QPoint(300, 200));
    } else if (takenTo == QLatin1String("frame")) {
        frame = probe.createFrame(QRect(300, 200, 660, 510));
        probe.reparent(window, frame, QPoint(5, 25));
    }

    // Parent, mapping and geometry are polled one by one, as they need not be restored in the same
    // instant.
    QTRY_COMPARE(probe.parent(window), host->winId());
    QTRY_VERIFY(probe.isViewable(window));
    QTRY_COMPARE(probe.geometry(window), QRect(0, 0, 800, 500));
    QCOMPARE(ready.count(), 1);
    service.stop();
    // Destroying an X window destroys its subwindows too, so the frame goes last, when the game is
    // no longer in it.
    if (frame)
        probe.destroyFrame(frame);
}

QTEST_MAIN(TestX11Embedding)
#include "TestX11Embedding.moc"
