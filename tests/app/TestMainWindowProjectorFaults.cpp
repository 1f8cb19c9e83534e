// A projector that misbehaves, through the real main window under an X server, against the
// development portal and the real projector stand-in: whatever it does, the player is back on the
// server screen with the right text, and no process of it is left.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "ProjectorStandIn.h"
#include "RecentServersStore.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

using Knobs = QList<QPair<QByteArray, QString>>;
Q_DECLARE_METATYPE(Knobs)

namespace {

constexpr int roadWaitMs = 15000;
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

// Processes whose parent is this one, zombies included: a child not reaped is still left behind.
QList<qint64> childProcesses()
{
    QList<qint64> children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const QStringList rest = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (rest.value(1) == self)
            children << pid;
    }
    return children;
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
    // Found as a player's tools would find them, without the window's private members.
    QStackedWidget *stack() const { return window->findChild<QStackedWidget *>(); }
    ServerSelectPage *servers() const { return window->findChild<ServerSelectPage *>(); }
    LoginPage *login() const { return window->findChild<LoginPage *>(); }
    GamePage *gamePage() const;
    QWidget *gameWindow() const { return gamePage()->window(); }
    QLabel *serverStatus() const { return servers()->findChild<QLabel *>(QStringLiteral("statusLabel")); }
    QPushButton *serverButton(int i) const
    {
        return servers()->findChild<QPushButton *>(QStringLiteral("serverButton%1").arg(i));
    }
    IGameRuntimeService *runtime() const { return gamePage()->findChild<IGameRuntimeService *>(); }
    void signIn();
    void waitForGame();
    void waitForServerScreen();
    WindowId lastStandInWindow() const;
    QList<qint64> standInPids() const;

    X11Probe probe;
    QString account;
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<ProjectorStandIn> standIn;
    std::unique_ptr<MessageBoxCloser> boxes;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowProjectorFaults::initTestCase()
{
    QVERIFY2(probe.connected(), "needs an X server");
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    account = QStringLiteral("faults%1").arg(QCoreApplication::applicationPid());
}

void TestMainWindowProjectorFaults::init()
{
    QVERIFY(childProcesses().isEmpty());
    environment = std::make_unique<TestEnvironment>();
    standIn = std::make_unique<ProjectorStandIn>(*environment);
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
    portal->addAccount(account, password);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.setValue(QStringLiteral("launcher/baseUrl"), portal->baseUrl());
    settings.sync();

    boxes = std::make_unique<MessageBoxCloser>();
    boxes->closeEvery();
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    signIn();
}

void TestMainWindowProjectorFaults::cleanup()
{
    window.reset();
    boxes.reset();
    FlashProjectorGameService::setApplicationDirectory(QString());
    // A fault that left a stand-in behind must not leak into the next row.
    if (standIn) {
        for (qint64 pid : standInPids())
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
    }
    QSettings recent(RecentServersStore().filePath(), QSettings::IniFormat);
    recent.remove(QStringLiteral("RecentServers/server_id_") + account);
    recent.remove(QStringLiteral("RecentServers/server_name_") + account);
    portal.reset();
    standIn.reset();
    environment.reset();
}

GamePage *TestMainWindowProjectorFaults::gamePage() const
{
    // The game window is a top-level window of its own.
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *topLevel : topLevels)
        if (auto *page = topLevel->findChild<GamePage *>())
            return page;
    return nullptr;
}

void TestMainWindowProjectorFaults::signIn()
{
    auto *accountEdit = login()->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = login()->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    QTest::keyClicks(accountEdit, account);
    QTest::keyClicks(passwordEdit, password);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    waitForServerScreen();
}

void TestMainWindowProjectorFaults::waitForServerScreen()
{
    QTRY_COMPARE_WITH_TIMEOUT(stack()->currentWidget(), static_cast<QWidget *>(servers()), roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverButton(0)->isVisible() && serverButton(0)->isEnabled(), roadWaitMs);
    QVERIFY(!gameWindow()->isVisible());
}

WindowId TestMainWindowProjectorFaults::lastStandInWindow() const
{
    const QStringList windows = standIn->values(QStringLiteral("window"));
    return windows.isEmpty()
               ? 0
               : WindowId(windows.last().section(QLatin1Char(' '), 0, 0).toULongLong(nullptr, 16));
}

QList<qint64> TestMainWindowProjectorFaults::standInPids() const
{
    QList<qint64> pids;
    for (const QString &pid : standIn->values(QStringLiteral("pid")))
        pids << pid.toLongLong();
    return pids;
}

void TestMainWindowProjectorFaults::waitForGame()
{
    QTRY_VERIFY_WITH_TIMEOUT(runtime(), roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(lastStandInWindow() != 0, roadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(probe.parent(lastStandInWindow()), WindowId(runtime()->gameWidget()->winId()),
                              roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isViewable(lastStandInWindow()), roadWaitMs);
    QVERIFY(!window->isVisible());
    QVERIFY(gameWindow()->isVisible());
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
        standIn->set(knob.first.constData(), knob.second);
    const int listsBefore = portal->requestCount("serverlist.ashx");
    QTest::mouseClick(serverButton(0), Qt::LeftButton);

    if (!thenClose.isEmpty()) {
        waitForGame();
        QTRY_VERIFY_WITH_TIMEOUT(standIn->hasLogged(thenClose), roadWaitMs);
        if (thenClose == QLatin1String("window-gone")) {
            // The game goes on without its window until its process ends or the player closes it.
            QTRY_VERIFY_WITH_TIMEOUT(probe.geometry(lastStandInWindow()).isNull(), roadWaitMs);
            QVERIFY(runtime()->isRunning());
            QVERIFY(gameWindow()->isVisible());
        }
        QVERIFY(boxes->shown.isEmpty());
        QGuiApplication::sync();
        probe.requestClose(gameWindow()->winId());
    }

    waitForServerScreen();
    const QStringList expectedBoxes =
        status.isEmpty() ? QStringList() : QStringList{QStringLiteral("Thông báo: ") + status};
    QTRY_COMPARE_WITH_TIMEOUT(boxes->shownTexts(), expectedBoxes, roadWaitMs);
    QCOMPARE(serverStatus()->text(), status);
    // The list is fetched again and the text stays.
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), listsBefore + 1, roadWaitMs);
    QCOMPARE(serverStatus()->text(), status);

    const QList<qint64> pids = standInPids();
    QCOMPARE(pids.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pids.first()), roadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QList<qint64>(), roadWaitMs);
    QVERIFY(!standIn->hasLogged(QStringLiteral("signal-ignored")));

    // The next game plays as usual.
    for (const auto &knob : knobs)
        standIn->set(knob.first.constData(), QString());
    standIn->set("LARGE_CHILD", QStringLiteral("1")); // shown at the first fitting tick
    QTest::mouseClick(serverButton(1), Qt::LeftButton);
    waitForGame();
    QCOMPARE(boxes->shownTexts(), expectedBoxes);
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
    standIn->set("IGNORE_CLOSE", QStringLiteral("1"));
    if (!windowFirst)
        standIn->set("WINDOW_DELAY_MS", QStringLiteral("5000"));
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    if (windowFirst)
        waitForGame();
    else
        QTRY_VERIFY_WITH_TIMEOUT(runtime() && runtime()->isRunning(), roadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(standInPids().size(), 1, roadWaitMs);
    const qint64 pid = standInPids().first();
    QVERIFY(processAlive(pid));

    if (closeFirst) {
        QVERIFY(window->close());
        QVERIFY(!processAlive(pid));
    }
    window.reset();
    QVERIFY(!processAlive(pid));
    QCOMPARE(childProcesses(), QList<qint64>());
    QVERIFY(boxes->shown.isEmpty());
}

// The projector's program cannot even be opened while the test holds a write lease on it: the
// kernel holds the exec of the start until the lease is given up, so the start neither succeeds nor
// fails within the launcher's wait.
void TestMainWindowProjectorFaults::startThatNeitherSucceedsNorFails()
{
    const QString directory = environment->path(QStringLiteral("launcher"));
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
    const int listsBefore = portal->requestCount("serverlist.ashx");
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes->shownTexts(),
                              QStringList{QStringLiteral("Thông báo: ") + launchFailedText}, roadWaitMs);
    waitForServerScreen();
    QCOMPARE(serverStatus()->text(), launchFailedText);
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), listsBefore + 1, roadWaitMs);
    QCOMPARE(serverStatus()->text(), launchFailedText);
    // The held start was ended by the launcher, not left waiting in the kernel nor to the process
    // object's destructor.
    QCOMPARE(childProcesses(), QList<qint64>());
    QCOMPARE(loggedMessages.filter(QStringLiteral("QProcess: Destroyed while process")), QStringList());
    QCOMPARE(standIn->log(), QStringList());
}

QTEST_MAIN(TestMainWindowProjectorFaults)
#include "TestMainWindowProjectorFaults.moc"
