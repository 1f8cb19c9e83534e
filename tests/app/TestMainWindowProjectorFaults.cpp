// A projector that misbehaves, through the real main window under an X server, against the
// development portal and the real projector stand-in: whatever it does, the player is back on the
// server screen with the right text, and no process of it is left.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LauncherRoad.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "Processes.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

using Knobs = QList<QPair<QByteArray, QString>>;
Q_DECLARE_METATYPE(Knobs)

namespace {

const QString password = QStringLiteral("faults-secret");
const QString crashText = QStringLiteral("Trình chạy Flash đã dừng đột ngột.");
const QString launchFailedText = QStringLiteral(
    "Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong thư mục runtime.");

QStringList loggedMessages;
QtMessageHandler testMessageHandler = nullptr;
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    loggedMessages << message;
    testMessageHandler(type, context, message);
}

} // namespace

class TestMainWindowProjectorFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gameEnds_data();
    void gameEnds();
    void launcherGoesWhileTheProjectorIgnoresTheClose_data();
    void launcherGoesWhileTheProjectorIgnoresTheClose();
    void startThatNeitherSucceedsNorFails();

private:
    std::unique_ptr<LauncherRoad> road;
};

void TestMainWindowProjectorFaults::initTestCase()
{
    QVERIFY2(X11Probe().connected(), "needs an X server");
    LauncherRoad::nameApplication();
}

void TestMainWindowProjectorFaults::init()
{
    QVERIFY(childProcesses().isEmpty());
    road = std::make_unique<LauncherRoad>(LauncherRoad::accountFor(QStringLiteral("faults")), password);
    road->open();
    if (!QTest::currentTestFailed())
        road->signIn();
}

void TestMainWindowProjectorFaults::cleanup()
{
    road.reset();
}

void TestMainWindowProjectorFaults::gameEnds_data()
{
    QTest::addColumn<Knobs>("knobs");
    // What the test waits for in the stand-in's log before the player closes the game window;
    // empty: the game ends by itself.
    QTest::addColumn<QString>("thenClose");
    QTest::addColumn<QString>("status");

    QTest::newRow("window destroyed while the process lives, then the game closed")
        << Knobs{{"LARGE_CHILD", "1"}, {"DESTROY_WINDOW_AFTER_MS", "300"}} << "window-gone" << QString();
    QTest::newRow("window destroyed while the process lives, then the process ends")
        << Knobs{{"LARGE_CHILD", "1"}, {"DESTROY_WINDOW_AFTER_MS", "300"}, {"EXIT_AFTER_MS", "3000"}}
        << QString() << QString();
    QTest::newRow("exits as its window maps") << Knobs{{"EXIT_ON", "map"}} << QString() << QString();
    QTest::newRow("exits during the capture") << Knobs{{"EXIT_ON", "reparent"}} << QString() << QString();
    QTest::newRow("crashes during the capture") << Knobs{{"ABORT_ON", "reparent"}} << QString() << crashText;
    QTest::newRow("exits the moment it starts") << Knobs{{"EXIT_AFTER_MS", "0"}} << QString() << QString();
    QTest::newRow("exits with code 1 the moment it starts")
        << Knobs{{"EXIT_AFTER_MS", "0"}, {"EXIT_CODE", "1"}} << QString() << QString();
    QTest::newRow("crashes the moment it starts") << Knobs{{"ABORT_AFTER_MS", "0"}} << QString() << crashText;
    QTest::newRow("ignores the close, the game closed") << Knobs{{"IGNORE_CLOSE", "1"}} << "map" << QString();
}

void TestMainWindowProjectorFaults::gameEnds()
{
    QFETCH(Knobs, knobs);
    QFETCH(QString, thenClose);
    QFETCH(QString, status);

    for (const auto &knob : knobs)
        road->standIn()->set(knob.first.constData(), knob.second);
    const int listsBefore = road->portal()->requestCount("serverlist.ashx");
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);

    if (!thenClose.isEmpty()) {
        road->waitForGame();
        QTRY_VERIFY_WITH_TIMEOUT(road->standIn()->hasLogged(thenClose), LauncherRoad::waitMs);
        if (thenClose == QLatin1String("window-gone")) {
            // The game goes on without its window until its process ends or the player closes it.
            QTRY_VERIFY_WITH_TIMEOUT(road->probe().geometry(road->lastStandInWindow()).isNull(),
                                     LauncherRoad::waitMs);
            QVERIFY(road->runtime()->isRunning());
            QVERIFY(road->gameWindow()->isVisible());
        }
        QVERIFY(road->boxes()->shown.isEmpty());
        QGuiApplication::sync();
        road->probe().requestClose(road->gameWindow()->winId());
    }

    road->waitForServerScreen();
    const QStringList expectedBoxes =
        status.isEmpty() ? QStringList() : QStringList{QStringLiteral("Thông báo: ") + status};
    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shownTexts(), expectedBoxes, LauncherRoad::waitMs);
    QCOMPARE(road->serverStatus()->text(), status);
    // The list is fetched again and the text stays.
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), listsBefore + 1,
                              LauncherRoad::waitMs);
    QCOMPARE(road->serverStatus()->text(), status);

    const QList<qint64> pids = road->standInPids();
    QCOMPARE(pids.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pids.first()), LauncherRoad::waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QList<qint64>(), LauncherRoad::waitMs);
    QVERIFY(!road->standIn()->hasLogged(QStringLiteral("signal-ignored")));

    // The next game plays as usual.
    for (const auto &knob : knobs)
        road->standIn()->set(knob.first.constData(), QString());
    road->standIn()->set("LARGE_CHILD", QStringLiteral("1")); // shown at the first fitting tick
    QTest::mouseClick(road->serverButton(1), Qt::LeftButton);
    road->waitForGame();
    QCOMPARE(road->boxes()->shownTexts(), expectedBoxes);
}

void TestMainWindowProjectorFaults::launcherGoesWhileTheProjectorIgnoresTheClose_data()
{
    QTest::addColumn<bool>("windowFirst"); // wait for the game's window, or go while it is searched
    QTest::addColumn<bool>("closeFirst");  // close the launcher window before destroying it
    QTest::newRow("playing, launcher window closed") << true << true;
    QTest::newRow("playing, main window destroyed") << true << false;
    QTest::newRow("window not there yet, launcher window closed") << false << true;
    QTest::newRow("window not there yet, main window destroyed") << false << false;
}

// Only the launcher's kill ends this stand-in: it ignores close requests and polite signals, and
// lives on when its window goes with the launcher's.
void TestMainWindowProjectorFaults::launcherGoesWhileTheProjectorIgnoresTheClose()
{
    QFETCH(bool, windowFirst);
    QFETCH(bool, closeFirst);
    road->standIn()->set("IGNORE_CLOSE", QStringLiteral("1"));
    if (!windowFirst)
        road->standIn()->set("WINDOW_DELAY_MS", QStringLiteral("5000"));
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    if (windowFirst)
        road->waitForGame();
    else
        QTRY_VERIFY_WITH_TIMEOUT(road->runtime() && road->runtime()->isRunning(), LauncherRoad::waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(road->standInPids().size(), 1, LauncherRoad::waitMs);
    const qint64 pid = road->standInPids().first();
    QVERIFY(processAlive(pid));

    if (closeFirst) {
        QVERIFY(road->window()->close());
        QVERIFY(!processAlive(pid));
    }
    road->destroyWindow();
    QVERIFY(!processAlive(pid));
    QCOMPARE(childProcesses(), QList<qint64>());
    QVERIFY(road->boxes()->shown.isEmpty());
}

// The projector's program cannot even be opened while the test holds a write lease on it: the
// kernel holds the exec of the start until the lease is given up, so the start neither succeeds nor
// fails within the launcher's wait.
void TestMainWindowProjectorFaults::startThatNeitherSucceedsNorFails()
{
    const QString directory = road->environment()->path(QStringLiteral("launcher"));
    QVERIFY(QDir().mkpath(directory + QLatin1String("/runtime")));
    const QString program = directory + QLatin1String("/runtime/flashplayer_sa.exe");
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QLatin1String("/runtime/flashplayer_sa.exe"),
                        program));
    FlashProjectorGameService::setApplicationDirectory(directory);

    // The lease holder is told of the break by SIGIO, whose default would end this test.
    struct sigaction ignore
    {
    };
    struct sigaction previous
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &previous);
    const int lease = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(lease >= 0);
    struct Release
    {
        int fd;
        struct sigaction action;
        ~Release()
        {
            ::close(fd);
            sigaction(SIGIO, &action, nullptr);
        }
    } release{lease, previous};
    QVERIFY2(fcntl(lease, F_SETLEASE, F_WRLCK) == 0, strerror(errno));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^\\[FlashProjectorGameService\\] Failed to start projector:")));
    loggedMessages.clear();
    testMessageHandler = qInstallMessageHandler(recordMessage);
    struct Uninstall
    {
        ~Uninstall() { qInstallMessageHandler(testMessageHandler); }
    } uninstall;
    const int listsBefore = road->portal()->requestCount("serverlist.ashx");
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shownTexts(),
                              QStringList{QStringLiteral("Thông báo: ") + launchFailedText},
                              LauncherRoad::waitMs);
    road->waitForServerScreen();
    QCOMPARE(road->serverStatus()->text(), launchFailedText);
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), listsBefore + 1,
                              LauncherRoad::waitMs);
    QCOMPARE(road->serverStatus()->text(), launchFailedText);
    // The held start was ended by the launcher, not left waiting in the kernel nor to the process
    // object's destructor.
    QCOMPARE(childProcesses(), QList<qint64>());
    QCOMPARE(loggedMessages.filter(QStringLiteral("QProcess: Destroyed while process")), QStringList());
    QCOMPARE(road->standIn()->log(), QStringList());
}

QTEST_MAIN(TestMainWindowProjectorFaults)
#include "TestMainWindowProjectorFaults.moc"
