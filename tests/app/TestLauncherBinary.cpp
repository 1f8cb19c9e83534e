// The real plimo-launcher binary, driven from outside with X input events the way a player drives
// it, against the development portal and the projector stand-in, on an X server of its own.
// With PLIMO_SCREENSHOT_DIR set it also saves what the screen shows at three steps, the README's
// real-*.png pictures: PLIMO_SCREENSHOT_DIR=docs build/bin/TestLauncherBinary
#include "DevPortal.h"
#include "LauncherChild.h"
#include "ProjectorStandIn.h"
#include "ScreenDriver.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace ScreenDriver;

// Controls in pixels of the 1320 x 660 launcher window.
const QRect accountField(736, 235, 250, 34);
const QRect passwordField(736, 305, 250, 34);
const QRect firstGridServer(588, 337, 192, 42);
const QPoint closeButton(1193 + 20, 34 + 20);
// The colour of the server numbers on the grid buttons, drawn only once the list is there.
const QColor serverNumberColour(0x02, 0x0a, 0x6d);
const QColor fieldTextColour(0x1f, 0x1f, 0x1f);

// An Xvfb of the test's own: the pointer and the keyboard focus are the test's alone, and the
// screen is large enough for the launcher and the game window whole.
class OwnXServer
{
public:
    bool start()
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return false;
        server = fork();
        if (server == 0) {
            close(numberPipe[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                   "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd ready{numberPipe[0], POLLIN, 0};
        char c = 0;
        while (server > 0 && poll(&ready, 1, waitMs) > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(numberPipe[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("XAUTHORITY");
        return true;
    }
    ~OwnXServer()
    {
        if (server <= 0)
            return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

private:
    pid_t server = -1;
};

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestLauncherBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsAGameDrivenFromOutside();

private:
    QRect onScreen(WindowId window, const QRect &inside = QRect());
    QRect onScreenNested(WindowId window);
    void saveScreenshot(const QImage &image, const QString &name);

    X11Probe x11;
};

void TestLauncherBinary::initTestCase()
{
    QVERIFY2(x11.connected(), "needs an X server");
}

QRect TestLauncherBinary::onScreen(WindowId window, const QRect &inside)
{
    // Without a window manager a top-level window's position is its position on the root.
    const QRect frame = x11.geometry(window);
    return inside.isNull() ? frame : inside.translated(frame.topLeft());
}

QRect TestLauncherBinary::onScreenNested(WindowId window)
{
    QRect rect = x11.geometry(window);
    for (WindowId w = x11.parent(window); w && w != x11.root(); w = x11.parent(w))
        rect.translate(x11.geometry(w).topLeft());
    return rect;
}

void TestLauncherBinary::saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("PLIMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(name);
    QVERIFY2(image.save(path), qPrintable(path));
    qInfo("saved %s", qPrintable(path));
}

void TestLauncherBinary::playsAGameDrivenFromOutside()
{
    TestEnvironment environment;
    ProjectorStandIn standIn(environment);
    DevPortal portal;
    QVERIFY(portal.isRunning());
    portal.seedDemo();

    // A launcher folder of the test's own, so its recent-servers file is the test's too.
    const QString appDir = environment.path(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(appDir + QLatin1String("/runtime")));
    const QString launcher = appDir + QLatin1String("/plimo-launcher");
    QVERIFY(QFile::copy(QStringLiteral(PLIMO_LAUNCHER_PATH), launcher));
    QVERIFY(QFile::copy(QStringLiteral(PLIMO_STANDIN_PATH),
                        appDir + QLatin1String("/runtime/flashplayer_sa.exe")));

    const QString configDir = qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/PlimoMerovik");
    QVERIFY(QDir().mkpath(configDir));
    QFile settings(configDir + QLatin1String("/Plimo Launcher.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[launcher]\nbaseUrl=" + portal.baseUrl().toUtf8() + "\n");
    settings.close();
    const QString logPath = qEnvironmentVariable("XDG_DATA_HOME") +
                            QLatin1String("/PlimoMerovik/Plimo Launcher/logs/launcher-debug.log");

    QProcessEnvironment env = launcherChildEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(launcher, QStringList());
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();

    // The login screen.
    WindowId launcherWindow = 0;
    QTRY_VERIFY_WITH_TIMEOUT((launcherWindow = x11.mappedWindowsOfProcess(pid).value(0)) != 0, waitMs);
    QCOMPARE(x11.title(launcherWindow), QStringLiteral("Plimo Launcher"));
    QCOMPARE(x11.geometry(launcherWindow).size(), QSize(1320, 660));
    QTRY_VERIFY_WITH_TIMEOUT(!isOneColour(grabScreen(onScreen(launcherWindow))), waitMs);

    QVERIFY(xdotool({QStringLiteral("windowfocus"), QString::number(launcherWindow)}));
    QTRY_COMPARE_WITH_TIMEOUT(x11.inputFocus(), launcherWindow, waitMs);
    QVERIFY(click(launcherWindow, accountField.center()));
    QVERIFY(type(QStringLiteral("demo")));
    QVERIFY(click(launcherWindow, passwordField.center()));
    QVERIFY(type(QStringLiteral("demo123")));
    // What the player sees before pressing Enter: the name and seven dots (more than a caret).
    QTRY_VERIFY_WITH_TIMEOUT(
        pixelsNear(grabScreen(onScreen(launcherWindow, accountField)), fieldTextColour, 40) > 30 &&
            pixelsNear(grabScreen(onScreen(launcherWindow, passwordField)), fieldTextColour, 40) > 300,
        waitMs);
    saveScreenshot(grabScreen(onScreen(launcherWindow)), QStringLiteral("real-login.png"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    // The server screen, once the list has come and the grid shows its numbers.
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("serverlist.ashx")), 1, waitMs);
    QCOMPARE(portal.lastRequest(QStringLiteral("checkuser.ashx")).param(QStringLiteral("username")),
             QStringLiteral("demo"));
    QTRY_VERIFY_WITH_TIMEOUT(
        pixelsNear(grabScreen(onScreen(launcherWindow, firstGridServer)), serverNumberColour) > 10, waitMs);
    saveScreenshot(grabScreen(onScreen(launcherWindow)), QStringLiteral("real-servers.png"));
    QVERIFY(click(launcherWindow, firstGridServer.center()));

    // The game window with the stand-in's window inside it, the launcher window gone.
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("LoginGame.aspx")), 1, waitMs);
    QCOMPARE(portal.lastRequest(QStringLiteral("LoginGame.aspx")).param(QStringLiteral("id")),
             QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(standIn.hasLogged(QStringLiteral("reparent")), waitMs);
    const WindowId game = standIn.window();
    const qint64 standInPid = standIn.processId();
    QVERIFY(standIn.value(QStringLiteral("arg 1")).startsWith(portal.baseUrl()));
    QVERIFY(standIn.value(QStringLiteral("arg 1")).contains(QLatin1String("Loading.swf")));
    WindowId gameWindow = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!x11.isViewable(launcherWindow) && x11.isViewable(game), waitMs);
    for (WindowId w = game; w && w != x11.root(); w = x11.parent(w))
        gameWindow = w;
    QVERIFY(gameWindow != game);
    QVERIFY(x11.mappedWindowsOfProcess(pid).contains(gameWindow));
    QCOMPARE(x11.title(gameWindow), QStringLiteral("Plimo Launcher"));
    // Fitted to the whole game window and drawing.
    QTRY_COMPARE_WITH_TIMEOUT(x11.geometry(game).size(), x11.geometry(gameWindow).size(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!isOneColour(grabScreen(onScreenNested(game))), waitMs);
    saveScreenshot(grabScreen(onScreen(gameWindow)), QStringLiteral("real-game.png"));

    // Closed as a window manager closes it: back on the server screen, the list asked for again.
    x11.requestClose(gameWindow);
    QTRY_VERIFY_WITH_TIMEOUT(x11.isViewable(launcherWindow), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("serverlist.ashx")), 2, waitMs);
    QVERIFY(!x11.isViewable(gameWindow));
    QTRY_VERIFY_WITH_TIMEOUT(
        pixelsNear(grabScreen(onScreen(launcherWindow, firstGridServer)), serverNumberColour) > 10, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(standInPid), waitMs);
    QSettings recent(appDir + QLatin1String("/launcher_config.ini"), QSettings::IniFormat);
    QCOMPARE(recent.value(QStringLiteral("RecentServers/server_id_demo")).toInt(), 1);

    // The launcher's own close button ends it cleanly.
    QVERIFY(click(launcherWindow, closeButton));
    QVERIFY(process.waitForFinished(waitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines = logLines(logPath);
    QVERIFY(!lines.isEmpty());
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(lines.last().endsWith(QLatin1String("[DEBUG] === Plimo Launcher Exited ===")), qPrintable(all));
    QVERIFY(!all.contains(QLatin1String("demo123")));
}

int main(int argc, char *argv[])
{
    OwnXServer server;
    if (!server.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestLauncherBinary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestLauncherBinary.moc"
