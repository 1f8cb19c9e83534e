// How a game ends under Xvfb: the stand-in's exit, crash or failure to start, each with the
// reason the player is told.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Knobs = QList<QPair<QByteArray, QString>>;
// Needed for the Knobs column below and for QFETCH to read it back.
Q_DECLARE_METATYPE(Knobs)

class TestX11ProjectorEnd : public QObject
{
    Q_OBJECT
private slots:
    void endOfProcessIsReported_data();
    void endOfProcessIsReported();
    void programThatCannotStart();
};

// Only the abort has a text for the player. An exit code of 3 counts as an ordinary end, with the
// same null reason as code 0.
void TestX11ProjectorEnd::endOfProcessIsReported_data()
{
    QTest::addColumn<Knobs>("knobs");
    QTest::addColumn<QString>("reason");
    QTest::newRow("normal exit") << Knobs{{"EXIT_AFTER_MS", "1200"}} << QString();
    QTest::newRow("non-zero exit code") << Knobs{{"EXIT_AFTER_MS", "1200"}, {"EXIT_CODE", "3"}} << QString();
    QTest::newRow("abort") << Knobs{{"ABORT_AFTER_MS", "1200"}}
                           << QString::fromUtf8("Trình chạy Flash đã dừng đột ngột.");
}

// Waits for the game to be announced, then for the process to end by itself. The delays of 1200 ms
// are there so that the two come in that order.
void TestX11ProjectorEnd::endOfProcessIsReported()
{
    QFETCH(Knobs, knobs);
    QFETCH(QString, reason);
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    standIn.set("LARGE_CHILD", QStringLiteral("1")); // shown at the first fitting tick
    for (const auto &knob : knobs)
        standIn.set(knob.first.constData(), knob.second);

    QWidget top;
    top.resize(640, 400);
    FlashProjectorGameService service(&top);
    service.gameWidget()->setGeometry(0, 0, 640, 400);
    top.show();
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(10000));
    QVERIFY(standIn.hasLogged(QStringLiteral("reparent")));

    QVERIFY(exited.wait(15000));
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), reason);
    // QCOMPARE takes a null and an empty string as equal, so the line above cannot tell them
    // apart; this one requires a truly null reason when none is given.
    QCOMPARE(exited.at(0).at(0).toString().isNull(), reason.isNull());
    QVERIFY(!service.isRunning());
    // The end is reported once: nothing more may follow in the next 200 ms.
    QVERIFY(!exited.wait(200));
}

// The failure must be complete when launch() returns: false as the result, the reason already
// emitted, and the service not running.
void TestX11ProjectorEnd::programThatCannotStart()
{
    TestEnvironment environment;
    FlashProjectorGameService::setApplicationDirectory(
        ProjectorStandIn::unstartableApplicationDirectory(environment));
    QWidget top;
    FlashProjectorGameService service(&top);
    top.show();
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    // The pattern is fixed at the start only, so whatever follows the colon may vary.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^\\[FlashProjectorGameService\\] Failed to start projector:")));
    const bool launched = service.launch(info);
    // Reset before the first check, because a failed check leaves the function at once and the
    // directory would stay set for the whole process.
    FlashProjectorGameService::setApplicationDirectory(QString());
    QVERIFY(!launched);
    // Counted without a wait, as the signal comes from inside launch().
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), QString::fromUtf8("Không thể khởi chạy Clean Flash Runtime."));
    QVERIFY(!service.isRunning());
}

QTEST_MAIN(TestX11ProjectorEnd)
#include "TestX11ProjectorEnd.moc"
