// Launch, stop and the cookie hand-over of the projector service, against the recording window
// system and cookie store and a real stand-in process that shows no window.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "RuntimeDoubles.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QNetworkCookie>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Leaves the expiry unset, so the result is a session cookie until a test calls setExpirationDate
// on it. The path is set as given, even when it is a null QString.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &path,
                      bool httpOnly = false)
{
    QNetworkCookie result(name, value);
    result.setPath(path);
    result.setHttpOnly(httpOnly);
    return result;
}

using CookieCalls = QList<QPair<QString, QString>>;

} // namespace

// QTest keeps the cells of a data table by metatype, so the list in the "given" column has to be
// declared. The macro specialises a Qt template and must stay at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<QNetworkCookie>)

class TestProjectorLaunch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rejectsUnplayableSwfUrls_data();
    void rejectsUnplayableSwfUrls();
    void refusesWithoutProjector();
    void handsCookiesToSystemStore_data();
    void handsCookiesToSystemStore();
    void stopAfterLaunchIsSilent();
    void secondLaunchEndsFirstSilently();
    void failedStartIsReportedBeforeLaunchReturns();
    void startsHiddenAndWatchesWindows();

private:
    std::unique_ptr<RuntimeDoubles> doubles;
    RecordingWindowSystem *windows = nullptr;
    RecordingCookieStore *cookies = nullptr;
    ProjectorStandIn *standIn = nullptr;
};

// QTest runs this before each test function and each data row, so recorded calls and counters
// start afresh. The application directory is static state of the service and outlives any one
// instance, hence the reset here and in cleanup().
void TestProjectorLaunch::init()
{
    doubles = std::make_unique<RuntimeDoubles>();
    windows = &*doubles->windows;
    cookies = &*doubles->cookies;
    standIn = &doubles->standIn;
    FlashProjectorGameService::setApplicationDirectory(QString());
}

// Runs after a failed test too, so a directory set by refusesWithoutProjector() or
// failedStartIsReportedBeforeLaunchReturns() does not leak into the next test. The borrowed
// pointers are cleared before their owner goes.
void TestProjectorLaunch::cleanup()
{
    FlashProjectorGameService::setApplicationDirectory(QString());
    standIn = nullptr;
    cookies = nullptr;
    windows = nullptr;
    doubles.reset();
}

// Two rows parse as URLs with a scheme other than http or https, one has a script scheme, one is a
// relative URL without a scheme, one has a space in its host and one is empty.
void TestProjectorLaunch::rejectsUnplayableSwfUrls_data()
{
    QTest::addColumn<QString>("swfUrl");
    QTest::newRow("ftp") << "ftp://portal.test/flash/Loading.swf";
    QTest::newRow("file") << "file:///tmp/Loading.swf";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("no scheme") << "portal.test/flash/Loading.swf";
    QTest::newRow("invalid host") << "http://por tal.test/Loading.swf";
    QTest::newRow("empty") << "";
}

// The launch info carries a usable page and cookie, so the empty call list below shows that the
// SWF URL is checked before any cookie is handed over.
void TestProjectorLaunch::rejectsUnplayableSwfUrls()
{
    QFETCH(QString, swfUrl);
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(swfUrl);
    info.setPageUrl(QStringLiteral("http://portal.test/PlayGame.aspx"));
    info.setCookies({cookie("S", "1", QStringLiteral("/"))});
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);

    // Has to be registered before the launch. QTest also fails the test if the announced message
    // never arrives, so this line checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, "[FlashProjectorGameService] Rejected invalid SWF URL");
    QVERIFY(!service.launch(info));

    QVERIFY(cookies->calls.isEmpty());
    // The service keeps its QProcess as a child object, so an empty list means that none was even
    // created.
    QVERIFY(service.findChildren<QProcess *>().isEmpty());
    QVERIFY(!service.isRunning());
    QCOMPARE(windows->watches, 0);
    // A refusal is told by the return value alone; gameExited is kept for a launch that got as far
    // as starting a process.
    QCOMPARE(exited.count(), 0);
    QVERIFY(!standIn->hasLogged(QStringLiteral("pid")));
}

// The directory exists but holds nothing, so the launch fails on the missing binary and not on a
// missing folder. As with a bad URL, cookies stay untouched and gameExited is not emitted.
void TestProjectorLaunch::refusesWithoutProjector()
{
    const QString empty = doubles->environment.path(QStringLiteral("empty-launcher"));
    QVERIFY(QDir().mkpath(empty));
    FlashProjectorGameService::setApplicationDirectory(empty);
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    info.setPageUrl(QStringLiteral("http://portal.test/PlayGame.aspx"));
    info.setCookies({cookie("S", "1", QStringLiteral("/"))});
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);

    // The message quotes the searched directory, which differs from run to run, so the expected
    // text is built from the path. The match is exact, including the closing quote.
    const QByteArray expected =
        "[FlashProjectorGameService] Clean Flash Standalone Projector binary is missing under \"" +
        empty.toUtf8() + '"';
    QTest::ignoreMessage(QtCriticalMsg, expected.constData());
    QVERIFY(!service.launch(info));
    QVERIFY(cookies->calls.isEmpty());
    QVERIFY(!service.isRunning());
    QCOMPARE(exited.count(), 0);
}

void TestProjectorLaunch::handsCookiesToSystemStore_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QList<QNetworkCookie>>("given");
    QTest::addColumn<CookieCalls>("expected");

    // Only the second cookie is expected: the first is HttpOnly. The target keeps scheme, host and
    // port but drops path and query, and the null path of "user" turns into "path=/".
    QTest::newRow("HttpOnly skipped, empty path becomes /")
        << "http://portal.test:8080/PlayGame.aspx?id=3"
        << QList<QNetworkCookie>{cookie("ASP.NET_SessionId", "abc", QStringLiteral("/"), true),
                                 cookie("user", "42", QString())}
        << CookieCalls{{"http://portal.test:8080", "user=42; path=/"}};
    QTest::newRow("empty name skipped, path kept, user info in target")
        << "https://player@portal.test/game/PlayGame.aspx"
        << QList<QNetworkCookie>{cookie("", "orphan", QStringLiteral("/")),
                                 cookie("S", "x", QStringLiteral("/game"))}
        << CookieCalls{{"https://player@portal.test", "S=x; path=/game"}};
    // The bytes E9 74 E9 are not valid UTF-8. Read as Latin-1 they give "été", which is what the
    // store must receive.
    QTest::newRow("value read as Latin-1")
        << "http://portal.test/" << QList<QNetworkCookie>{cookie("n", "\xe9t\xe9", QStringLiteral("/"))}
        << CookieCalls{{"http://portal.test", QString::fromUtf8("n=été; path=/")}};
    // The only cookie in the table with an expiry of its own; the test compares that date exactly
    // instead of using the four-hour window.
    QNetworkCookie persistent = cookie("keep", "1", QStringLiteral("/"));
    persistent.setExpirationDate(QDateTime(QDate(2031, 5, 17), QTime(8, 30, 5), Qt::UTC));
    QTest::newRow("own expiry kept") << "http://portal.test/" << QList<QNetworkCookie>{persistent}
                                     << CookieCalls{{"http://portal.test", QStringLiteral("keep=1; path=/")}};
    // Without a host there is no target for the store, so no call is expected. The launch itself
    // must still succeed, as it must for the empty page URL below.
    QTest::newRow("page without host")
        << "file:///tmp/PlayGame.html" << QList<QNetworkCookie>{cookie("S", "1", QStringLiteral("/"))}
        << CookieCalls{};
    QTest::newRow("no page") << "" << QList<QNetworkCookie>{cookie("S", "1", QStringLiteral("/"))}
                             << CookieCalls{};
}

void TestProjectorLaunch::handsCookiesToSystemStore()
{
    QFETCH(QString, pageUrl);
    QFETCH(QList<QNetworkCookie>, given);
    QFETCH(CookieCalls, expected);

    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    info.setPageUrl(pageUrl);
    info.setCookies(given);
    // The expiry text holds whole seconds only, so the bounds are widened by one second each way.
    // A hand-over at 10:00:00.700 is written as 14:00:00, which is earlier than 14:00:00.700 but
    // still after the lower bound.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(service.launch(info));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    service.stop();

    // Every cookie carries an expiry, so it reaches the projector's process: its own, or four
    // hours from the hand-over for a session cookie.
    CookieCalls withoutExpiry;
    for (const auto &call : qAsConst(cookies->calls)) {
        // Splits each recorded call at the expiry: the part before it is compared with the table,
        // the date after it is checked separately. The 10 added below is the length of ";
        // expires=".
        const int at = call.second.indexOf(QLatin1String("; expires="));
        QVERIFY2(at > 0, qPrintable(call.second));
        withoutExpiry.append({call.first, call.second.left(at)});
        // The C locale is needed because the day and month names are English whatever the
        // machine's language.
        QDateTime expires = QLocale::c().toDateTime(call.second.mid(at + 10),
                                                    QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        // GMT is a quoted literal in the format, so the parsed value counts as local time. Setting
        // the spec relabels it as UTC without shifting the hour.
        expires.setTimeSpec(Qt::UTC);
        QVERIFY2(expires.isValid(), qPrintable(call.second));
        const QNetworkCookie *source = nullptr;
        // Finds the cookie behind the call by its name and the equals sign. The nameless cookie
        // gives the prefix "=", which does not match "S=x".
        for (const QNetworkCookie &candidate : qAsConst(given))
            if (call.second.startsWith(QString::fromLatin1(candidate.name() + '=')))
                source = &candidate;
        QVERIFY(source);
        if (source->isSessionCookie()) {
            QVERIFY(expires >= before.addSecs(4 * 3600) && expires <= after.addSecs(4 * 3600));
        } else {
            QCOMPARE(expires, source->expirationDate().toUTC());
        }
    }
    // Compares number, order, target and text of the calls, so a skipped cookie that was handed
    // over after all shows up here.
    QCOMPARE(withoutExpiry, expected);
}

void TestProjectorLaunch::stopAfterLaunchIsSilent()
{
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    QVERIFY(service.launch(info));
    QVERIFY(service.isRunning());
    const qint64 pid = windows->watchedProcessId;
    QVERIFY(processAlive(pid));

    service.stop();
    QVERIFY(!service.isRunning());
    // Checked without running the event loop, so stop() may return only once the process has
    // ended.
    QVERIFY(!processAlive(pid));
    QCOMPARE(windows->unwatches, 1);
    // The wait runs the event loop for 300 ms, so that a late process signal would be delivered
    // and counted.
    QVERIFY(!exited.wait(300));

    service.stop(); // harmless a second time
    QCOMPARE(exited.count(), 0);
}

// Launches twice on one service without a stop() between. The second launch has to end the first
// process before it returns and must not report that end as gameExited.
void TestProjectorLaunch::secondLaunchEndsFirstSilently()
{
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);
    QVERIFY(service.launch(info));
    const qint64 first = windows->watchedProcessId;

    QVERIFY(service.launch(info));
    const qint64 second = windows->watchedProcessId;
    QVERIFY(second != first);
    QVERIFY(!processAlive(first));
    QVERIFY(processAlive(second));
    QVERIFY(service.isRunning());
    // The QProcess of the first game must be gone as well, not merely finished.
    QCOMPARE(service.findChildren<QProcess *>().size(), 1);
    QVERIFY(!exited.wait(300));

    service.stop();
    QVERIFY(!processAlive(second));
    QCOMPARE(exited.count(), 0);
}

void TestProjectorLaunch::failedStartIsReportedBeforeLaunchReturns()
{
    FlashProjectorGameService::setApplicationDirectory(
        ProjectorStandIn::unstartableApplicationDirectory(doubles->environment));
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QSignalSpy exited(&service, &IGameRuntimeService::gameExited);

    // A pattern, because the directory and the system's error text differ between machines.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[FlashProjectorGameService\\] Failed to start projector: \".*/runtime/"
                             "flashplayer_sa.exe\" \".+\"$")));
    QVERIFY(!service.launch(info));
    // No event loop has run since the launch, so the signal was emitted inside launch(). The wait
    // at the end shows that the same failure is not reported a second time.
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.at(0).at(0).toString(), QString::fromUtf8("Không thể khởi chạy Clean Flash Runtime."));
    QVERIFY(!service.isRunning());
    QCOMPARE(windows->watches, 0);
    QVERIFY(!exited.wait(200));
}

void TestProjectorLaunch::startsHiddenAndWatchesWindows()
{
    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(service.launch(info));

    // Hidden start asked for before the process starts; the watch and one search right after.
    QCOMPARE(windows->count("prepareHiddenStart"), 1);
    QCOMPARE(windows->watches, 1);
    QVERIFY(windows->watchedProcessId > 0);
    QTRY_COMPARE(standIn->processId(), windows->watchedProcessId);
    QVERIFY(windows->count("findProjectorWindow") >= 1);
    // The watch must come before the first search; otherwise a window created between the two
    // could be missed by both.
    const qint64 watchAt = windows->callsNamed("watchProcessWindows").first().at;
    QVERIFY(windows->callsNamed("findProjectorWindow").first().at >= watchAt);
    service.stop();
}

QTEST_MAIN(TestProjectorLaunch)
#include "TestProjectorLaunch.moc"
