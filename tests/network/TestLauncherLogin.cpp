// Login, its failures and the session conventions around it (time-out, redirects, logout).
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"
#include "PortalTransfer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

using Answer = DevPortal::Answer;

// Runs LauncherApiClient against a DevPortal that is started anew for each row. A test scripts an
// answer for an endpoint, starts an operation, lets the event loop turn until the probe has
// counted the callback, and then compares the outcome with the requests the portal recorded.
// Answers have to be scripted before the call that meets them. The client is a local of each test
// and so is gone before cleanup() drops the portal.
class TestLauncherLogin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void classifiesTheCheckUserAnswer_data();
    void classifiesTheCheckUserAnswer();
    void passesNetworkErrorsThrough_data();
    void passesNetworkErrorsThrough();
    void reportsRefusedConnection();
    void answersThePortalsOwnAccounts_data();
    void answersThePortalsOwnAccounts();
    void neverFollowsRedirects();
    void givesUpOnASilentPortal();
    void reportsToTheNewestCallback();
    void runsWithoutCallback();
    void rejectsAFinishedSignalWithoutReply();
    void logoutWithEmptyJarSendsNothing();
    void logoutSendsTheOldCookiesOnce();

private:
    std::unique_ptr<DevPortal> portal;
};

void TestLauncherLogin::init()
{
    // A new portal starts with no recorded requests, which the exact request counts in the tests
    // rely on.
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
}

void TestLauncherLogin::cleanup()
{
    // The override is set through a static call and outlives client and portal. QtTest runs
    // cleanup() after a failed check too, where a reset at the end of the test itself would be
    // skipped.
    PortalTransfer::setTimeoutMsForTests(0);
    portal.reset();
}

void TestLauncherLogin::classifiesTheCheckUserAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("ok") << QByteArray("ok") << true << "";
    QTest::newRow("OK") << QByteArray("OK") << true << "";
    QTest::newRow("Ok") << QByteArray("Ok") << true << "";
    QTest::newRow("mark, OK, line break") << QByteArray("\xEF\xBB\xBFOK\r\n") << true << "";
    QTest::newRow("two marks, spaces") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF  ok \n") << true << "";
    // The whole trimmed text has to be ok, in either case: a test for the beginning alone would
    // let this row and the next one pass. What is no ok becomes the error text, without its outer
    // white space.
    QTest::newRow("begins with ok") << QByteArray("okay") << false << "okay";
    QTest::newRow("ok in a sentence") << QByteArray(" ok, nhưng tài khoản chưa kích hoạt \n") << false
                                      << "ok, nhưng tài khoản chưa kích hoạt";
    QTest::newRow("portal message") << QByteArray("Sai mật khẩu!") << false << "Sai mật khẩu!";
    // Once marks and white space are gone nothing is left to show, so a general text stands in.
    QTest::newRow("empty") << QByteArray() << false << "Đăng nhập thất bại";
    QTest::newRow("only marks and spaces")
        << QByteArray("\xEF\xBB\xBF \r\n") << false << "Đăng nhập thất bại";
}

void TestLauncherLogin::classifiesTheCheckUserAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    // The user name and password below are right, so a failing row shows that the body alone
    // decides.
    portal->scriptNextAnswer("checkuser.ashx", Answer::text(body));
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QCOMPARE(probe.ok, ok);
    // The token is a fixed text on success and empty on failure; the session itself travels in
    // cookies.
    QCOMPARE(probe.token, ok ? QStringLiteral("web-session") : QString());
    QCOMPARE(probe.error, error);
}

void TestLauncherLogin::passesNetworkErrorsThrough_data()
{
    QTest::addColumn<QString>("endpoint");
    // A login is two requests, login.html and then the form. If the first fails the form is not
    // sent, hence 0; if the form itself fails it has been counted, hence 1.
    QTest::addColumn<int>("checkUserRequests");
    QTest::newRow("login.html") << "login.html" << 0;
    QTest::newRow("checkuser.ashx") << "checkuser.ashx" << 1;
}

void TestLauncherLogin::passesNetworkErrorsThrough()
{
    QFETCH(QString, endpoint);
    QFETCH(int, checkUserRequests);
    portal->scriptNextAnswer(endpoint, Answer::text("Lỗi máy chủ", 500));
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY(!probe.ok);
    // The error carries the full address and the HTTP reason, not the body of the 500 answer.
    // baseUrl() ends in a slash, so the two parts join directly.
    QCOMPARE(probe.error, QStringLiteral("Error transferring %1%2 - server replied: Internal Server Error")
                              .arg(portal->baseUrl(), endpoint));
    QCOMPARE(portal->requestCount("checkuser.ashx"), checkUserRequests);
}

void TestLauncherLogin::reportsRefusedConnection()
{
    // A port that was free a moment ago and has nobody listening.
    QTcpServer probeServer;
    // Without a port argument the system picks a free one.
    QVERIFY(probeServer.listen(QHostAddress::LocalHost));
    // Read before close(), since a server that no longer listens reports port 0.
    const quint16 port = probeServer.serverPort();
    probeServer.close();

    LauncherApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(port));
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, QStringLiteral("Connection refused"));
}

void TestLauncherLogin::answersThePortalsOwnAccounts_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("right") << "demo"
                           << "demo123" << true << "";
    // The spaces must not count as part of the name: " demo " signs in as demo.
    QTest::newRow("spaces around the name") << " demo "
                                            << "demo123" << true << "";
    QTest::newRow("wrong password") << "demo"
                                    << "demo124" << false << "Tên đăng nhập hoặc mật khẩu không đúng!";
    QTest::newRow("locked") << "khoa"
                            << "khoa123" << false << "Tài khoản của bạn đã bị khóa!";
}

void TestLauncherLogin::answersThePortalsOwnAccounts()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login(username, password, probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QCOMPARE(probe.ok, ok);
    QCOMPARE(probe.error, error);
    // The session cookie of login.html travels with the form.
    QVERIFY(portal->lastRequest("checkuser.ashx").hasCookie(DevPortal::sessionCookieName));

    // The text ok alone does not prove a session. The same client, with the cookies it now holds,
    // must also get the server list.
    if (ok) {
        ServerListProbe list;
        client.fetchServerList(list.callback());
        QTRY_COMPARE_WITH_TIMEOUT(list.calls, 1, portalWaitMs);
        QVERIFY2(list.ok, "a successful login leaves a signed-in session");
    }
}

void TestLauncherLogin::neverFollowsRedirects()
{
    portal->scriptNextAnswer("login.html", Answer::redirect("elsewhere.html"));
    portal->scriptNextAnswer("checkuser.ashx", Answer::redirect("elsewhere.html"));
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    // The redirect counts as an open session; the redirect of the form is a reply like any other.
    QCOMPARE(portal->requestCount("checkuser.ashx"), 1);
    // The redirect's own body is not ok, so it is shown as the error like any portal message.
    QCOMPARE(probe.error, QStringLiteral("<html><body>Object moved.</body></html>"));
    QCOMPARE(portal->requestCount("elsewhere.html"), 0);
}

void TestLauncherLogin::givesUpOnASilentPortal()
{
    PortalTransfer::setTimeoutMsForTests(300);
    // Far longer than the 300 ms allowed, so the answer cannot win the race.
    portal->scriptNextAnswer("checkuser.ashx", Answer::delayed(120000));
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    QElapsedTimer clock;
    clock.start();
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, QStringLiteral("Socket operation timed out"));
    // The clock starts before login.html is asked for, so only a lower bound holds. It rules out a
    // failure that came before the time-out.
    QVERIFY(clock.elapsed() >= 300);
    // The test ran under the override, so the normal value is checked on its own.
    QCOMPARE(PortalTransfer::defaultTimeoutMs, 30000);
}

void TestLauncherLogin::reportsToTheNewestCallback()
{
    portal->scriptNextAnswer("checkuser.ashx", DevPortal::Answer::delayed(200));
    LauncherApiClient client(portal->baseUrl());
    LoginProbe first;
    LoginProbe second;
    client.login("demo", "demo123", first.callback());
    // The second login may start only when the delayed form has reached the portal; otherwise the
    // delay could fall to the second one.
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("checkuser.ashx"), 1, portalWaitMs);
    client.login("demo", "wrong", second.callback());
    // Both logins report to the second probe, hence two calls there and none on the first.
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 2, portalWaitMs);
    QCOMPARE(first.calls, 0);
}

void TestLauncherLogin::runsWithoutCallback()
{
    LauncherApiClient client(portal->baseUrl());
    client.login("demo", "wrong", LoginCallback());
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("checkuser.ashx"), 1, portalWaitMs);
    // With no callback to count, the end shows in the reply objects: the search covers all
    // descendants of the client and must come up empty.
    QTRY_VERIFY_WITH_TIMEOUT(client.findChildren<QNetworkReply *>().isEmpty(), portalWaitMs);
}

void TestLauncherLogin::rejectsAFinishedSignalWithoutReply()
{
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    // Calls the slot by name with no reply behind it. Client and test share a thread, so the call
    // is direct and the probe can be compared without waiting. It returns false if no such slot
    // exists.
    QVERIFY(QMetaObject::invokeMethod(&client, "onLoginReplyFinished"));
    QCOMPARE(probe.calls, 2);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, QStringLiteral("Invalid login reply"));
}

void TestLauncherLogin::logoutWithEmptyJarSendsNothing()
{
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    auto *manager = client.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    // Without any cookie for the portal the jar is empty, though credentials are stored.
    manager->setCookieJar(new QNetworkCookieJar(manager));
    // Kept for its address alone: a manager deletes a jar it owns when another is set, so this one
    // is not read after logout().
    const QNetworkCookieJar *before = manager->cookieJar();

    client.logout();
    QVERIFY(manager->cookieJar() != before);
    // The event loop has not turned since logout(), so a request started there would still have
    // its reply here.
    QVERIFY(manager->findChildren<QNetworkReply *>().isEmpty());

    // The credentials are gone: an expired session now fails without a re-login.
    GameEntryProbe entry;
    client.resolveGameEntry(QString(), 1, entry.callback());
    QTRY_COMPARE_WITH_TIMEOUT(entry.calls, 1, portalWaitMs);
    QCOMPARE(entry.error, QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."));
    // The one request is the login at the top; a re-login would make it 2.
    QCOMPARE(portal->requestCount("checkuser.ashx"), 1);
    QCOMPARE(portal->requestCount("logout.aspx"), 0);
}

void TestLauncherLogin::logoutSendsTheOldCookiesOnce()
{
    LauncherApiClient client(portal->baseUrl());
    LoginProbe probe;
    client.login("demo", "demo123", probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    auto *manager = client.findChild<QNetworkAccessManager *>();
    QStringList pairs;
    // A copy, taken before logout() replaces the jar.
    const QList<QNetworkCookie> old = manager->cookieJar()->cookiesForUrl(QUrl(portal->baseUrl()));
    QCOMPARE(old.size(), 2);
    for (const QNetworkCookie &cookie : old)
        pairs << QString::fromLatin1(cookie.name() + '=' + cookie.value());

    client.logout();
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("logout.aspx"), 1, portalWaitMs);
    const DevPortal::Request logout = portal->lastRequest("logout.aspx");
    // A Cookie header set by hand next to one added from the jar would give 2.
    QCOMPARE(logout.headerCount("Cookie"), 1);
    QCOMPARE(QString::fromLatin1(logout.header("Cookie")), pairs.join("; "));

    ServerListProbe list;
    client.fetchServerList(list.callback());
    QTRY_COMPARE_WITH_TIMEOUT(list.calls, 1, portalWaitMs);
    const DevPortal::Request later = portal->lastRequest("serverlist.ashx");
    // Only values are compared, because the portal may hand out a new cookie under an old name.
    for (const QNetworkCookie &cookie : old)
        QVERIFY(later.cookie(cookie.name()) != cookie.value());
    QVERIFY2(!list.ok, "the portal ended the session");
}

QTEST_MAIN(TestLauncherLogin)
#include "TestLauncherLogin.moc"
