// No capturable window within 8000 ms of the start: the projector is killed and the player told.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Knobs = QList<QPair<QByteArray, QString>>;
// The alias is needed here: the comma inside QPair would split the type into two macro arguments.
Q_DECLARE_METATYPE(Knobs)

class TestX11CaptureTimeout : public QObject
{
    Q_OBJECT
private slots:
    void gameEndsWhenNoWindowIsCaptured_data();
    void gameEndsWhenNoWindowIsCaptured();
};

void TestX11CaptureTimeout::gameEndsWhenNoWindowIsCaptured_data()
{
    QTest::addColumn<Knobs>("knobs");
    QTest::newRow("no window") << Knobs{{"NO_WINDOW", "1"}};
    // Here windows do exist, so the time-out has to come from turning each of them down, not from
    // finding none.
    QTest::newRow("owned, other-class and unmapped windows only")
        << Knobs{{"DECOYS", "owned,class,unmapped"}, {"CLASS", "ShockwaveFlashPlayer"}};
}

void TestX11CaptureTimeout::gameEndsWhenNoWindowIsCaptured()
{
    QFETCH(Knobs, knobs);
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    for (const auto &knob : knobs)
        standIn.set(knob.first.constData(), knob.second);

    QWidget top;
    FlashProjectorGameService service(&top);
    top.show();
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    // Started before launch, so the measured time can't be shorter than the service's own wait.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(service.launch(info));
    QTRY_VERIFY(standIn.processId() > 0);
    const qint64 pid = standIn.processId();

    QTest::ignoreMessage(QtWarningMsg,
                         "[FlashProjectorGameService] Timed out waiting for projector window to appear");
    // 20 seconds leave room beyond the 8 and still end a run that hangs.
    QVERIFY(exited.wait(20000));
    QVERIFY(clock.elapsed() >= 8000);
    // Killing the projector ends its process too, which must not be reported as a second end of
    // the game.
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(),
             QString::fromUtf8("Không thể gắn cửa sổ Clean Flash vào Launcher."));
    QCOMPARE(ready.count(), 0);
    QVERIFY(!service.isRunning());
    // Checked without waiting: the process must already be gone when gameExited arrives.
    QVERIFY(!processAlive(pid));
    QVERIFY(!standIn.hasLogged(QStringLiteral("reparent")));
    // Nothing was taken into the host (a window manager may still frame the decoys).
    const QString hostId = QStringLiteral("0x") + QString::number(service.gameWidget()->winId(), 16);
    // Each logged value ends in a space and the new parent's id in hex, so it is compared with the
    // host's id in that form. No entries at all also passes.
    for (const QString &moved : standIn.values(QStringLiteral("decoy-reparent")))
        QVERIFY2(!moved.endsWith(QLatin1Char(' ') + hostId), qPrintable(moved));
}

QTEST_MAIN(TestX11CaptureTimeout)
#include "TestX11CaptureTimeout.moc"
