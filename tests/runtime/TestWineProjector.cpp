// A Windows projector (the Win32 stand-in) run through Wine by the real service on Linux and
// embedded into a real host widget, on an X server of this test's own: Wine's focus handling and
// its services stay on a display nothing else uses.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "PrivateXServer.h"
#include "ProjectorStandIn.h"
#include "TestEnvironment.h"
#include "WineFixture.h"
#include "X11Probe.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

constexpr int wineWaitMs = 30000;
const QString pageUrl = QStringLiteral("http://portal.test:8080/game/PlayGame.aspx?id=3");

bool hasCookie(const QString &cookies, const QString &pair)
{
    return cookies.split(QStringLiteral("; ")).contains(pair);
}

// Values of the test's own (tag) in this run: the prefix keeps handed-over cookies until they expire.
QByteArray sessionValue(const char *tag)
{
    static const QByteArray run = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    return QByteArray(tag) + "s" + run;
}

QByteArray userValue(const char *tag)
{
    return QByteArray(tag) + "u" + QByteArray::number(QCoreApplication::applicationPid());
}

QString pair(const char *name, const QByteArray &value)
{
    return QString::fromLatin1(QByteArray(name) + '=' + value);
}

QList<QNetworkCookie> portalCookies(const char *tag)
{
    QNetworkCookie session("plimo_session", sessionValue(tag));
    session.setPath(QStringLiteral("/"));
    QNetworkCookie lasting("plimo_user", userValue(tag));
    lasting.setPath(QStringLiteral("/"));
    lasting.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(2));
    QNetworkCookie httpOnly("ASP.NET_SessionId", "secret");
    httpOnly.setHttpOnly(true);
    return {session, lasting, httpOnly};
}

// A game of the test's own (tag) on the portal's page, with its cookies.
GameLaunchInfo launchInfo(const char *tag)
{
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    info.setPageUrl(pageUrl);
    info.setCookies(portalCookies(tag));
    return info;
}

// The real service with its host widget filling a shown top-level window of the given size.
struct HostedService
{
    explicit HostedService(const QSize &size)
    {
        top.resize(size);
        service.gameWidget()->setGeometry(QRect(QPoint(0, 0), size));
        top.show();
    }
    QWidget top;
    FlashProjectorGameService service{&top};
    QSignalSpy ready{&service, &IGameRuntimeService::runtimeReady};
    QSignalSpy exited{&service, &IGameRuntimeService::gameExited};
};

// The X window a stand-in that logs to path draws in, once it has one.
WindowId loggedX11Window(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("x11-window "))
            return WindowId(line.mid(11).toULongLong(nullptr, 16));
    return 0;
}

} // namespace

class TestWineProjector : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void playsEmbeddedWithCookiesAndFocus();
    void failedHandoverStillStartsTheGame();
    void stoppedDuringTheHandover();
    void nothingStartsWithoutWineOrPrefix_data();
    void nothingStartsWithoutWineOrPrefix();

private:
    X11Probe probe;
};

void TestWineProjector::cleanup()
{
    FlashProjectorGameService::setApplicationDirectory(QString());
}

void TestWineProjector::playsEmbeddedWithCookiesAndFocus()
{
    TestEnvironment environment;
    WineFixture wine(environment);
    QVERIFY2(wine.problem().isEmpty(), qPrintable(wine.problem()));
    QVERIFY(probe.connected());
    FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());

    // Another process's window of the same name, started first: never the one captured.
    const QString decoyFolder = environment.path(QStringLiteral("other"));
    QDir().mkpath(decoyFolder);
    QVERIFY(QFile::copy(wine.projectorPath(), decoyFolder + QLatin1String("/flashplayer_sa.exe")));
    const QString decoyLog = environment.path(QStringLiteral("decoy.log"));
    QProcessEnvironment decoyEnvironment = QProcessEnvironment::systemEnvironment();
    decoyEnvironment.insert(QStringLiteral("PLIMO_STANDIN_LOG"), decoyLog);
    decoyEnvironment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    QProcess decoyProcess;
    const auto endDecoy = qScopeGuard([&decoyProcess] {
        decoyProcess.kill();
        decoyProcess.waitForFinished();
    });
    decoyProcess.setProcessEnvironment(decoyEnvironment);
    decoyProcess.start(WineFixture::wine64(),
                       {decoyFolder + QLatin1String("/flashplayer_sa.exe"), ProjectorStandIn::swfUrl()});
    QVERIFY(decoyProcess.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(loggedX11Window(decoyLog) != 0, wineWaitMs);
    const WindowId decoyWindow = loggedX11Window(decoyLog);
    QVERIFY(probe.isViewable(decoyWindow));

    // The launched one has an owned window too, and reads its own cookies.
    ProjectorStandIn standIn(environment);
    standIn.set("DECOYS", QStringLiteral("owned"));
    standIn.set("COOKIE_URL", pageUrl);

    HostedService hosted(QSize(800, 500));
    QWidget &top = hosted.top;
    FlashProjectorGameService &service = hosted.service;
    QWidget *host = service.gameWidget();
    top.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&top));

    QSignalSpy &ready = hosted.ready;
    QSignalSpy &exited = hosted.exited;
    const GameLaunchInfo info = launchInfo("p");
    QVERIFY(service.launch(info));
    QVERIFY(service.isRunning());
    QVERIFY(ready.wait(wineWaitMs));
    QCOMPARE(exited.count(), 0);

    // One argument, the SWF address, as a native projector gets it.
    QCOMPARE(standIn.values(QStringLiteral("argc")), QStringList{QStringLiteral("1")});
    QCOMPARE(standIn.values(QStringLiteral("arg")),
             QStringList{QStringLiteral("1 ") + ProjectorStandIn::swfUrl()});

    // Its own main window, by name and process, past the IME window, the owned one and the decoy.
    const WindowId window = standIn.windowFrom(QStringLiteral("x11-window"));
    QVERIFY(window);
    QCOMPARE(probe.parent(window), host->winId());
    QVERIFY(probe.isViewable(window));
    QCOMPARE(probe.parent(decoyWindow), probe.root());
    QVERIFY(standIn.hasLogged(QStringLiteral("decoy")));

    // Fitted: the X window and the size Windows tells the program.
    QTRY_COMPARE_WITH_TIMEOUT(probe.geometry(window), QRect(0, 0, 800, 500), wineWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(standIn.values(QStringLiteral("size")).contains(QStringLiteral("800x500")),
                              qPrintable(standIn.log().join(QLatin1Char('|'))), wineWaitMs);
    host->setGeometry(0, 0, 700, 420);
    QTRY_COMPARE_WITH_TIMEOUT(probe.geometry(window), QRect(0, 0, 700, 420), wineWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.values(QStringLiteral("size")).last(), QStringLiteral("700x420"),
                              wineWaitMs);

    // The keyboard reaches the game: Windows focus inside the program, and a real key press.
    QTRY_COMPARE_WITH_TIMEOUT(probe.inputFocus(), window, wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(standIn.hasLogged(QStringLiteral("focus")), wineWaitMs);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(standIn.values(QStringLiteral("key")).contains(QStringLiteral("65")),
                              qPrintable(standIn.log().join(QLatin1Char('|'))), wineWaitMs);
    // Taken back by the launcher's window (a click on its frame): the game gets it again.
    probe.setInputFocus(top.winId());
    QTRY_COMPARE_WITH_TIMEOUT(probe.inputFocus(), window, wineWaitMs);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("b")}), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(standIn.values(QStringLiteral("key")).contains(QStringLiteral("66")),
                              qPrintable(standIn.log().join(QLatin1Char('|'))), wineWaitMs);

    // The cookies as the program's own WinINet gives them to it, HttpOnly left out.
    const QString cookies = standIn.value(QStringLiteral("cookies"));
    QVERIFY2(hasCookie(cookies, pair("plimo_session", sessionValue("p"))), qPrintable(cookies));
    QVERIFY2(hasCookie(cookies, pair("plimo_user", userValue("p"))), qPrintable(cookies));
    QVERIFY2(!cookies.contains(QStringLiteral("secret")), qPrintable(cookies));

    // Stopped: nothing of ours keeps running, and nothing is reported as an end of the game.
    QVERIFY(!wine.processesOfOurs().isEmpty());
    service.stop();
    QVERIFY(!service.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(wine.processesOfOurs().isEmpty(), wineWaitMs);
    QCOMPARE(exited.count(), 0);
    QCOMPARE(ready.count(), 1);
}

void TestWineProjector::failedHandoverStillStartsTheGame()
{
    TestEnvironment environment;
    WineFixture wine(environment);
    QVERIFY2(wine.problem().isEmpty(), qPrintable(wine.problem()));
    FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());
    // Not a program Wine can run.
    QFile broken(wine.helperPath());
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("MZ broken");
    broken.close();
    ProjectorStandIn standIn(environment);
    standIn.set("COOKIE_URL", pageUrl);

    HostedService hosted(QSize(640, 400));
    FlashProjectorGameService &service = hosted.service;
    QSignalSpy &ready = hosted.ready;
    QSignalSpy &exited = hosted.exited;
    const GameLaunchInfo info = launchInfo("f");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Cookie hand-over to Wine failed .* starting the "
                                                           "projector without it")));
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(wineWaitMs));
    QCOMPARE(exited.count(), 0);
    QCOMPARE(probe.parent(standIn.windowFrom(QStringLiteral("x11-window"))), service.gameWidget()->winId());
    const QString cookies = standIn.value(QStringLiteral("cookies"));
    QVERIFY2(!hasCookie(cookies, pair("plimo_session", sessionValue("f"))), qPrintable(cookies));
    service.stop();
    QTRY_VERIFY_WITH_TIMEOUT(wine.processesOfOurs().isEmpty(), wineWaitMs);
}

void TestWineProjector::stoppedDuringTheHandover()
{
    TestEnvironment environment;
    WineFixture wine(environment);
    QVERIFY2(wine.problem().isEmpty(), qPrintable(wine.problem()));
    FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());
    ProjectorStandIn standIn(environment);
    HostedService hosted(QSize(640, 400));
    FlashProjectorGameService &service = hosted.service;
    QSignalSpy &ready = hosted.ready;
    QSignalSpy &exited = hosted.exited;
    const GameLaunchInfo info = launchInfo("s");

    // Closed while the cookies are still being handed over: the helper ends, no projector starts.
    QVERIFY(service.launch(info));
    QVERIFY(service.isRunning());
    service.stop();
    QVERIFY(!service.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(wine.processesOfOurs().isEmpty(), wineWaitMs);

    // The next game is the only projector that ever ran.
    QVERIFY(service.launch(info));
    QVERIFY(ready.wait(wineWaitMs));
    QCOMPARE(standIn.values(QStringLiteral("pid")).size(), 1);
    QCOMPARE(exited.count(), 0);
    service.stop();
    QTRY_VERIFY_WITH_TIMEOUT(wine.processesOfOurs().isEmpty(), wineWaitMs);
}

void TestWineProjector::nothingStartsWithoutWineOrPrefix_data()
{
    QTest::addColumn<QString>("path");    // PATH; "-" keeps this machine's
    QTest::addColumn<QString>("prefix");  // WINEPREFIX relative to the test folder; empty: the prepared one
    QTest::addColumn<QString>("setting"); // runtime/wineLoader
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no Wine on PATH")
        << "empty-bin"
        << ""
        << ""
        << QString::fromUtf8("Không tìm thấy Wine để chạy Flash Projector bản Windows (64-bit). "
                             "Hãy cài gói wine và wine64, rồi vào game lại.")
        << "no Wine loader for a 64-bit program on PATH";
    QTest::newRow("configured loader missing")
        << "-"
        << ""
        << "/opt/none/bin/wine"
        << QString::fromUtf8("Không tìm thấy Wine ở \"/opt/none/bin/wine\" (runtime/wineLoader trong tệp "
                             "cài đặt của Launcher). Hãy sửa đường dẫn hoặc cài Wine, rồi vào game lại.")
        << "the configured Wine loader /opt/none/bin/wine is not an executable file";
    QTest::newRow("no prefix")
        << "-"
        << "home/.wine-none"
        << ""
        << QString::fromUtf8("Chưa có thư mục Wine \"%1\". Hãy chạy winecfg một lần để Wine tạo thư mục "
                             "này, rồi vào game lại.")
        << "no Wine prefix at %1, and the launcher does not make one";
}

void TestWineProjector::nothingStartsWithoutWineOrPrefix()
{
    QFETCH(QString, path);
    QFETCH(QString, prefix);
    QFETCH(QString, setting);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    TestEnvironment environment;
    WineFixture wine(environment);
    QVERIFY2(wine.problem().isEmpty(), qPrintable(wine.problem()));
    FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());
    ProjectorStandIn standIn(environment);
    if (path != QLatin1String("-")) {
        QDir().mkpath(environment.path(path));
        environment.set("PATH", environment.path(path));
    }
    if (!prefix.isEmpty()) {
        environment.set("WINEPREFIX", environment.path(prefix));
        message = message.arg(environment.path(prefix));
        logged = logged.arg(environment.path(prefix));
    }
    // Qt keeps the settings folder it found first: the value of an earlier row is still there.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    if (setting.isEmpty())
        settings.remove(QStringLiteral("runtime/wineLoader"));
    else
        settings.setValue(QStringLiteral("runtime/wineLoader"), setting);
    settings.sync();

    QWidget top;
    FlashProjectorGameService service(&top);
    QSignalSpy ready(&service, &IGameRuntimeService::runtimeReady);
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    const GameLaunchInfo info = launchInfo("n");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[FlashProjectorGameService] Cannot start the "
                                                   "Windows projector through Wine: \"") +
                                    logged + QLatin1Char('"')));
    QVERIFY(service.launch(info));
    QVERIFY(!service.isRunning());
    QVERIFY(exited.wait());
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.first().first().toString(), message);
    QCOMPARE(ready.count(), 0);
    QVERIFY(wine.processesOfOurs().isEmpty());
    QVERIFY(standIn.log().isEmpty());
    if (!prefix.isEmpty())
        QVERIFY(!QFileInfo::exists(environment.path(prefix)));
}

PLIMO_TEST_MAIN_ON_PRIVATE_X_SERVER(TestWineProjector)
#include "TestWineProjector.moc"
