// The Windows build as a player meets it, under Wine: the installer run silently, the installed
// launcher driven with X input events against the development portal with the Win32 projector
// stand-in as its projector (sign in, the server list, a game captured, fitted, focused and
// closed, the cache cleared, sign-out, the launcher closed), then the uninstaller. Wine does not
// draw a child window of another process, so the game is checked by the Win32 window tree, the
// geometry and what the stand-in saw, never by the game area's pixels.
// With PLIMO_SCREENSHOT_DIR set it saves the README's windows-*.png pictures.
#include "DevPortal.h"
#include "PrivateXServer.h"
#include "Processes.h"
#include "ProjectorStandIn.h"
#include "ScreenDriver.h"
#include "TestEnvironment.h"
#include "WindowsFixture.h"
#include "X11Probe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

using namespace ScreenDriver;

namespace {

// Wine starts slowly on a loaded machine.
constexpr int wineWaitMs = 60000;

// Controls in pixels of the 1320 x 660 launcher window.
const QRect accountField(736, 235, 250, 34);
const QRect passwordField(736, 305, 250, 34);
const QRect firstGridServer(588, 337, 192, 42);
const QPoint cacheTab(778, 132);
const QPoint logoutButton(936, 221);
const QPoint closeButton(1193 + 20, 34 + 20);
const QColor serverNumberColour(0x02, 0x0a, 0x6d);

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The Wine processes of the prefix that run the projector, whichever loader started them.
QList<qint64> projectorProcesses(const QString &prefix)
{
    const QByteArray ours = "WINEPREFIX=" + QFile::encodeName(prefix);
    QList<qint64> found;
    for (qint64 pid : processParents().keys())
        if (processCommandLine(pid).join(' ').contains("flashplayer_sa.exe") &&
            processEnvironment(pid).contains(ours))
            found.append(pid);
    return found;
}

} // namespace

class TestWindowsRoad : public QObject
{
    Q_OBJECT

private slots:
    void installsPlaysAndUninstalls();

private:
    WindowId launcherWindow(qint64 pid, const QSize &size);
    WindowId gameWindow(qint64 pid);
    QRect onScreen(WindowId window, const QRect &inside = QRect());
    void saveScreenshot(WindowId window, const QString &name);

    X11Probe x11;
};

WindowId TestWindowsRoad::launcherWindow(qint64 pid, const QSize &size)
{
    for (WindowId window : x11.mappedWindowsOfProcess(pid))
        if (x11.geometry(window).size() == size)
            return window;
    return 0;
}

// The framed game window: Wine draws its title bar and borders around the game area.
WindowId TestWindowsRoad::gameWindow(qint64 pid)
{
    for (WindowId window : x11.mappedWindowsOfProcess(pid)) {
        const QSize size = x11.geometry(window).size();
        if (x11.isViewable(window) && size.width() > 1260 && size.height() > 760)
            return window;
    }
    return 0;
}

QRect TestWindowsRoad::onScreen(WindowId window, const QRect &inside)
{
    QRect frame = x11.geometry(window);
    for (WindowId w = x11.parent(window); w && w != x11.root(); w = x11.parent(w))
        frame.translate(x11.geometry(w).topLeft());
    return inside.isNull() ? frame : inside.translated(frame.topLeft());
}

void TestWindowsRoad::saveScreenshot(WindowId window, const QString &name)
{
    const QString folder = qEnvironmentVariable("PLIMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(name);
    QVERIFY2(grabScreen(onScreen(window)).save(path), qPrintable(path));
    qInfo("saved %s", qPrintable(path));
}

void TestWindowsRoad::installsPlaysAndUninstalls()
{
    QVERIFY2(x11.connected(), "needs an X server");
    TestEnvironment environment;
    WindowsFixture windows;
    QVERIFY2(windows.problem().isEmpty(), qPrintable(windows.problem()));
    const QString installer = windows.installer();
    QVERIFY2(!installer.isEmpty(), "the Windows build made no installer");
    DevPortal portal;
    QVERIFY(portal.isRunning());
    portal.seedDemo();

    // Installed silently, for this user only.
    int exitCode = -1;
    QString output;
    QVERIFY(windows.run(installer, {QStringLiteral("/S")}, &exitCode, &output));
    QVERIFY2(exitCode == 0, qPrintable(output));
    const QString installed = windows.localAppData() + QLatin1String("/Programs/Plimo Launcher");
    for (const char *file : {"plimo-launcher.exe", "Qt5Core.dll", "Qt5Widgets.dll", "Qt5Svg.dll",
                             "libssl-3-x64.dll", "libstdc++-6.dll", "qt.conf", "platforms/qwindows.dll",
                             "imageformats/qjpeg.dll", "imageformats/qsvg.dll", "uninstall.exe"})
        QVERIFY2(QFileInfo(installed + QLatin1Char('/') + QLatin1String(file)).isFile(), file);
    QVERIFY(QFileInfo(installed + QLatin1String("/runtime")).isDir());
    const QString startMenuLink =
        windows.appData() + QLatin1String("/Microsoft/Windows/Start Menu/Programs/Plimo Launcher.lnk");
    const QString desktopLink = windows.userProfile() + QLatin1String("/Desktop/Plimo Launcher.lnk");
    QVERIFY(QFileInfo::exists(startMenuLink));
    QVERIFY(QFileInfo::exists(desktopLink));

    // The player's projector, the portal in the settings, and caches to clear later.
    const QString projector = installed + QLatin1String("/runtime/flashplayer_sa.exe");
    QFile::remove(projector);
    QVERIFY(QFile::copy(qEnvironmentVariable("PLIMO_WIN32_STANDIN"), projector));
    const QString settingsFile = windows.appData() + QLatin1String("/PlimoMerovik/Plimo Launcher.ini");
    QVERIFY(writeFile(settingsFile, "[launcher]\nbaseUrl=" + portal.baseUrl().toUtf8() + "\n"));
    const QString sharedObjects =
        windows.appData() + QLatin1String("/Macromedia/Flash Player/#SharedObjects/PLIMO1234");
    const QString assetCache = windows.localAppData() + QLatin1String("/Adobe/Flash Player/AssetCache/A1B2");
    QVERIFY(writeFile(sharedObjects + QLatin1String("/127.0.0.1/game.sol"), "TCSO"));
    QVERIFY(writeFile(assetCache + QLatin1String("/asset.swz"), "swz"));
    const QString driver = qEnvironmentVariable("PLIMO_WIN32_DRIVER");
    const QString cachedUrl = portal.baseUrl() + QLatin1String("flash/Loading.swf");
    QVERIFY(windows.run(driver, {QStringLiteral("--url-cache-add"), cachedUrl}, &exitCode));
    QCOMPARE(exitCode, 0);
    QVERIFY(windows.run(driver, {QStringLiteral("--url-cache-has"), cachedUrl}, &exitCode));
    QCOMPARE(exitCode, 0);

    // The stand-in reports to a log of the test's, past two windows the search must skip.
    ProjectorStandIn standIn(environment);
    standIn.set("DECOYS", QStringLiteral("owned,class"));
    standIn.set("COOKIE_URL", portal.baseUrl() + QLatin1String("PlayGame.aspx"));

    // Started as the shortcut starts it.
    const QString userName = QFileInfo(windows.userProfile()).fileName();
    const QString exe = QStringLiteral("C:\\users\\%1\\AppData\\Local\\Programs\\Plimo Launcher\\plimo-launcher.exe")
                            .arg(userName);
    QProcessEnvironment launcherEnvironment = windows.environment();
    launcherEnvironment.insert(QStringLiteral("PLIMO_STANDIN_LOG"), standIn.logPath());
    for (const char *knob : {"PLIMO_STANDIN_DECOYS", "PLIMO_STANDIN_COOKIE_URL"})
        launcherEnvironment.insert(QString::fromLatin1(knob), qEnvironmentVariable(knob));
    QProcess launcher;
    launcher.setProcessEnvironment(launcherEnvironment);
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(windows.wine64(), {exe});
    QVERIFY(launcher.waitForStarted());
    const qint64 pid = launcher.processId();

    // The login screen.
    WindowId window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = launcherWindow(pid, QSize(1320, 660))) != 0, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!isOneColour(grabScreen(onScreen(window))), wineWaitMs);
    // Wine draws the fields' text thinner than X11 does: what counts is that the field changed by
    // more than its caret.
    const QImage emptyAccount = grabScreen(onScreen(window, accountField));
    QVERIFY(click(window, accountField.center()));
    QVERIFY(type(QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(pixelsDiffering(emptyAccount, grabScreen(onScreen(window, accountField))) > 80,
                             wineWaitMs);
    const QImage emptyPassword = grabScreen(onScreen(window, passwordField));
    QVERIFY(click(window, passwordField.center()));
    QVERIFY(type(QStringLiteral("demo123")));
    QTRY_VERIFY_WITH_TIMEOUT(pixelsDiffering(emptyPassword, grabScreen(onScreen(window, passwordField))) > 200,
                             wineWaitMs);
    saveScreenshot(window, QStringLiteral("windows-login.png"));
    const QImage typedAccount = grabScreen(onScreen(window, accountField));
    QVERIFY(key(QStringLiteral("Return")));

    // The server screen, once the grid shows its numbers.
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("serverlist.ashx")), 1, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(grabScreen(onScreen(window, firstGridServer)), serverNumberColour) > 10,
                             wineWaitMs);
    saveScreenshot(window, QStringLiteral("windows-servers.png"));
    QVERIFY(click(window, firstGridServer.center()));

    // The stand-in found past its decoys, made a child of the game area, fitted and focused.
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("LoginGame.aspx")), 1, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(standIn.hasLogged(QStringLiteral("parent")), wineWaitMs);
    const QString captured = standIn.value(QStringLiteral("window"));
    QVERIFY(!captured.isEmpty());
    QCOMPARE(standIn.values(QStringLiteral("decoy")).size(), 2);
    for (const QString &decoy : standIn.values(QStringLiteral("decoy")))
        QVERIFY(!decoy.endsWith(captured));
    QVERIFY(standIn.value(QStringLiteral("parent")) != QLatin1String("0x0"));
    QVERIFY(standIn.value(QStringLiteral("arg 1")).startsWith(portal.baseUrl()));
    QTRY_VERIFY_WITH_TIMEOUT(standIn.values(QStringLiteral("size")).contains(QStringLiteral("1260x760")),
                             wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(standIn.hasLogged(QStringLiteral("focus")), wineWaitMs);
    WindowId game = 0;
    QTRY_VERIFY_WITH_TIMEOUT((game = gameWindow(pid)) != 0, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!x11.isViewable(window), wineWaitMs);
    // In the Win32 window tree: a child window, in a window of the launcher's process.
    QVERIFY(standIn.value(QStringLiteral("parent-process")) != standIn.value(QStringLiteral("pid")));
    QVERIFY(standIn.value(QStringLiteral("parent-class")).startsWith(QLatin1String("Qt5")));
    QCOMPARE(standIn.value(QStringLiteral("root-title")), QStringLiteral("Plimo Launcher"));
    QTRY_VERIFY_WITH_TIMEOUT(!standIn.values(QStringLiteral("style")).isEmpty(), wineWaitMs);
    const quint32 style = standIn.values(QStringLiteral("style")).constLast().toUInt(nullptr, 16);
    const quint32 child = 0x40000000, popup = 0x80000000, caption = 0x00C00000;
    QCOMPARE(style & (child | popup | caption), child);
    saveScreenshot(game, QStringLiteral("windows-game.png"));

    // Real key presses reach the game.
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(game),
                     QStringLiteral("600"), QStringLiteral("400")}));
    QVERIFY(key(QStringLiteral("x")));
    QTRY_VERIFY_WITH_TIMEOUT(standIn.values(QStringLiteral("key")).contains(QStringLiteral("88")), wineWaitMs);

    // The portal's readable cookie reached the projector's own store; its HttpOnly session did not.
    const QByteArray auth = portal.lastRequest("LoginGame.aspx").cookie(DevPortal::authCookieName);
    QVERIFY(!auth.isEmpty());
    const QString seen = standIn.value(QStringLiteral("cookies"));
    QVERIFY2(seen.split(QStringLiteral("; "))
                 .contains(QString::fromLatin1(QByteArray(DevPortal::authCookieName) + '=' + auth)),
             qPrintable(seen));
    QVERIFY(!seen.contains(QLatin1String(DevPortal::sessionCookieName)));

    // Closed as a window manager closes it: back on the server screen, the list asked for again.
    x11.requestClose(game);
    QTRY_VERIFY_WITH_TIMEOUT(x11.isViewable(window), wineWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("serverlist.ashx")), 2, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(projectorProcesses(windows.prefix()).isEmpty(), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(grabScreen(onScreen(window, firstGridServer)), serverNumberColour) > 10,
                             wineWaitMs);

    // "Xóa cache": the Flash folders and the WinINet cache entries.
    QVERIFY(click(window, cacheTab));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(sharedObjects) && !QFileInfo::exists(assetCache), wineWaitMs);
    QVERIFY(windows.run(driver, {QStringLiteral("--url-cache-has"), cachedUrl}, &exitCode));
    QCOMPARE(exitCode, 1);

    // Sign-out, then the launcher's own close button.
    QVERIFY(click(window, logoutButton));
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount(QStringLiteral("logout.aspx")), 1, wineWaitMs);
    // The login screen again, once the window has been shown anew with it (a click while it is
    // being shown again is lost): the account field as it was before the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(x11.isViewable(window) &&
                                 pixelsDiffering(typedAccount, grabScreen(onScreen(window, accountField))) == 0,
                             wineWaitMs);
    QElapsedTimer closing;
    closing.start();
    QVERIFY(click(window, closeButton));
    QTRY_VERIFY_WITH_TIMEOUT(!x11.isViewable(window), wineWaitMs);
    const QString logPath =
        windows.appData() + QLatin1String("/PlimoMerovik/Plimo Launcher/logs/launcher-debug.log");
    QVERIFY2(launcher.waitForFinished(wineWaitMs), qPrintable(readText(logPath)));
    qInfo("the launcher ended %lld ms after its close button", closing.elapsed());
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
    const QString log = readText(logPath);
    QVERIFY2(log.trimmed().endsWith(QLatin1String("[DEBUG] === Plimo Launcher Exited ===")), qPrintable(log));
    QVERIFY(!log.contains(QLatin1String("demo123")));
    const QString recentServers = installed + QLatin1String("/launcher_config.ini");
    QCOMPARE(QSettings(recentServers, QSettings::IniFormat).value(QStringLiteral("RecentServers/server_id_demo")).toInt(),
             1);

    // The uninstaller removes what was installed and leaves the player's files.
    QVERIFY(windows.run(installed + QLatin1String("/uninstall.exe"), {QStringLiteral("/S")}, &exitCode));
    // It goes on from a copy of itself in the background: done once its own file is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installed + QLatin1String("/uninstall.exe")), wineWaitMs);
    for (const char *file : {"plimo-launcher.exe", "Qt5Core.dll", "qt.conf", "platforms", "imageformats"})
        QVERIFY2(!QFileInfo::exists(installed + QLatin1Char('/') + QLatin1String(file)), file);
    QVERIFY(!QFileInfo::exists(startMenuLink));
    QVERIFY(!QFileInfo::exists(desktopLink));
    QVERIFY(QFileInfo(recentServers).isFile());
    QVERIFY(QFileInfo(projector).isFile());
    QVERIFY(QFileInfo(settingsFile).isFile());
}

// Large enough for the launcher and the framed game window whole.
PLIMO_TEST_MAIN_ON_PRIVATE_SCREEN(TestWindowsRoad, "1920x1080x24")

#include "TestWindowsRoad.moc"
