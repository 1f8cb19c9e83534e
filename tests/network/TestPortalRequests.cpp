// What the portal receives from both clients over one whole road, and what reaches the log.
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"
#include "RegisterApiClient.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QByteArray browserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
const QByteArray browserAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const QByteArray acceptLanguage = "vi-VN,vi;q=0.9,en-US;q=0.8,en;q=0.7";

// Two leading spaces, one trailing space, a plus and a non-ASCII letter, so that both the encoding
// and the trimming of the name show in what is posted.
const QString typedName = QStringLiteral("  an+h bình ");
// Holds characters that change meaning in a form if left unencoded: "+" reads as a space, "%41" as
// "A", and "&" ends the value.
const QString password = QStringLiteral("p@ss+wörd %41&x=1");
const QString newPassword = QStringLiteral("N3w+pass %41");

// Computed here without the client's own hashing, so the comparisons don't depend on the code
// under test. toHex() gives lower-case digits of the hash of the UTF-8 bytes.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

// initTestCase() travels the whole road once and stores what the portal received and what was
// logged; the other tests only read those members. QtTest runs it first and skips the rest if it
// fails. A new request inserted on the road can shift the occurrence numbers that the tests pass
// to find().
class TestPortalRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sendsTheHeadersOfEachRequest_data();
    void sendsTheHeadersOfEachRequest();
    void postsTheTypedNameAndTheHash();
    void sendsThePasswordOnlyToRegistration();
    void logsTheRoadWithoutSecrets();

private:
    // Counts occurrences from 0, among requests that match both endpoint and method.
    DevPortal::Request find(const QString &endpoint, const QByteArray &method, int occurrence) const;

    // In order of arrival, on which find() relies. A copy, because the portal is local to
    // initTestCase().
    QList<DevPortal::Request> received;
    QStringList logLines;
    // Must end in a slash, since referers and the expected SWF address are made by appending to
    // it.
    QString base;
    // Full address with its query. The query counts as a secret in the log test.
    QString swfUrl;
};

void TestPortalRequests::initTestCase()
{
    // Has to exist before the first client: the log test expects the "Posting real login" lines of
    // both the refused and the accepted login.
    LogCapture log;
    DevPortal portal;
    QVERIFY(portal.isRunning());
    portal.seedDemo();
    // Must be found under the name as typed at the first sign-in and under the trimmed name at the
    // later one.
    portal.addAccount(typedName, password);
    base = portal.baseUrl();

    {
        // A separate client, so the refused login leaves no state in the one used afterwards. Its
        // requests take occurrence 0, which is why the rows for the accepted login start at 1.
        LauncherApiClient wrong(base);
        LoginProbe failed;
        wrong.login(typedName, QStringLiteral("not it"), failed.callback());
        // Runs the event loop until the callback has fired or the time is up. Each step waits like
        // this before the next begins, which keeps the order of requests fixed.
        QTRY_COMPARE_WITH_TIMEOUT(failed.calls, 1, portalWaitMs);
        QVERIFY(!failed.ok);
    }

    LauncherApiClient client(base);
    LoginProbe login;
    client.login(typedName, password, login.callback());
    QTRY_COMPARE_WITH_TIMEOUT(login.calls, 1, portalWaitMs);
    QVERIFY2(login.ok, qPrintable(login.error));

    ServerListProbe list;
    client.fetchServerList(list.callback());
    QTRY_COMPARE_WITH_TIMEOUT(list.calls, 1, portalWaitMs);
    QVERIFY(list.ok);

    // An expired session on the way makes the client sign in again by itself.
    portal.expireSessions();
    GameEntryProbe entry;
    // Passes the token from before the expiry. The portal should then see LoginGame.aspx, the
    // checkuser.ashx POST of the re-login, LoginGame.aspx again and finally PlayGame.aspx.
    client.resolveGameEntry(login.token, 1, entry.callback());
    QTRY_COMPARE_WITH_TIMEOUT(entry.calls, 1, portalWaitMs);
    QVERIFY2(entry.ok, qPrintable(entry.error));
    swfUrl = entry.swfUrl;

    client.logout();
    // logout() is given no callback, so the portal's own count tells when the request has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(portal.requestCount("logout.aspx"), 1, portalWaitMs);

    RegisterApiClient registration(client.baseUrl());
    CaptchaProbe captcha;
    // Must come before registering, because the code passed on below is the one the portal issued
    // last.
    registration.fetchCaptcha(captcha.callback());
    QTRY_COMPARE_WITH_TIMEOUT(captcha.calls, 1, portalWaitMs);
    QVERIFY2(captcha.ok, qPrintable(captcha.error));
    RegisterProbe registered;
    registration.registerAccount(QStringLiteral("newbie"), newPassword, newPassword, QStringLiteral("n@b.vn"),
                                 portal.lastCaptchaCode(), registered.callback());
    QTRY_COMPARE_WITH_TIMEOUT(registered.calls, 1, portalWaitMs);
    QVERIFY(registered.result.success);
    QCOMPARE(registered.result.message, QStringLiteral("Đăng ký thành công."));

    // Taken last, when every request has been answered; portal and log go away when this function
    // returns.
    received = portal.requests();
    logLines = log.lines();
}

DevPortal::Request TestPortalRequests::find(const QString &endpoint, const QByteArray &method,
                                            int occurrence) const
{
    for (const DevPortal::Request &request : received) {
        // The count drops only on a match, since && stops earlier otherwise. With occurrence 1,
        // the first match compares 1 and lowers it to 0, and the second match is returned.
        if (request.endpoint() == endpoint && request.method == method && occurrence-- == 0)
            return request;
    }
    // The empty method of this default request is how callers notice that nothing matched.
    return DevPortal::Request();
}

void TestPortalRequests::sendsTheHeadersOfEachRequest_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<bool>("browser");
    // Relative to base. Empty means that no Referer is expected.
    QTest::addColumn<QString>("referer");
    QTest::addColumn<bool>("form");
    // The first checkuser.ashx POST is the refused login of another client.
    QTest::newRow("login.html") << "login.html" << QByteArray("GET") << 1 << true << "" << false;
    QTest::newRow("checkuser.ashx, login")
        << "checkuser.ashx" << QByteArray("POST") << 1 << true << "login.html" << true;
    QTest::newRow("checkuser.ashx, re-login")
        << "checkuser.ashx" << QByteArray("POST") << 2 << true << "login.html" << true;
    QTest::newRow("serverlist.ashx") << "serverlist.ashx" << QByteArray("GET") << 0 << true << "" << false;
    QTest::newRow("LoginGame.aspx") << "LoginGame.aspx" << QByteArray("GET") << 0 << true << "login.html"
                                    << false;
    // The repeat after the re-login must carry the same headers as the first attempt.
    QTest::newRow("LoginGame.aspx, again")
        << "LoginGame.aspx" << QByteArray("GET") << 1 << true << "login.html" << false;
    // The referer is the bare page, without the "?id=1" it was requested with.
    QTest::newRow("PlayGame.aspx") << "PlayGame.aspx" << QByteArray("GET") << 0 << true << "LoginGame.aspx"
                                   << false;
    QTest::newRow("logout.aspx") << "logout.aspx" << QByteArray("GET") << 0 << true << "" << false;
    // From here on the rows belong to the registration client, which sends neither the browser's
    // Accept nor a Referer.
    QTest::newRow("ValidateCode.aspx")
        << "ValidateCode.aspx" << QByteArray("GET") << 0 << false << "" << false;
    QTest::newRow("register.ashx") << "register.ashx" << QByteArray("GET") << 0 << false << "" << false;
    QTest::newRow("checkuser.ashx, registration")
        << "checkuser.ashx" << QByteArray("GET") << 0 << false << "" << false;
}

void TestPortalRequests::sendsTheHeadersOfEachRequest()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, method);
    QFETCH(int, occurrence);
    QFETCH(bool, browser);
    QFETCH(QString, referer);
    QFETCH(bool, form);

    const DevPortal::Request request = find(endpoint, method, occurrence);
    QVERIFY2(!request.method.isEmpty(), "request not received");
    // A header sent twice would not be noticed by comparing values alone, so the count is checked
    // as well.
    for (const QByteArray name : {"User-Agent", "Accept", "Accept-Language"})
        QCOMPARE(request.headerCount(name), 1);
    QCOMPARE(request.header("User-Agent"), browser ? browserAgent : browserAgent + " Edge/120.0.0.0");
    QCOMPARE(request.header("Accept"), browser ? browserAccept : QByteArray("*/*"));
    QCOMPARE(request.header("Accept-Language"), acceptLanguage);
    QCOMPARE(request.header("Upgrade-Insecure-Requests"), browser ? QByteArray("1") : QByteArray());
    QCOMPARE(request.header("Referer"), referer.isEmpty() ? QByteArray() : (base + referer).toUtf8());
    QCOMPARE(request.header("Content-Type"),
             form ? QByteArray("application/x-www-form-urlencoded") : QByteArray());
    QCOMPARE(request.header("X-Requested-With"), form ? QByteArray("XMLHttpRequest") : QByteArray());
}

void TestPortalRequests::postsTheTypedNameAndTheHash()
{
    const DevPortal::Request login = find("checkuser.ashx", "POST", 1);
    // Each space becomes %20, the plus %2B and "ì" its two UTF-8 bytes %C3%AC. The spaces around
    // the name are sent too.
    QCOMPARE(login.body, "username=%20%20an%2Bh%20b%C3%ACnh%20&password=" + md5(password).toLatin1());
    QCOMPARE(login.param("username"), typedName);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(login.param("password")).hasMatch());

    // The re-login uses the stored name, which is trimmed, and the same hash.
    const DevPortal::Request relogin = find("checkuser.ashx", "POST", 2);
    QCOMPARE(relogin.param("username"), typedName.trimmed());
    QCOMPARE(relogin.param("password"), md5(password));

    // The only checkuser.ashx GET looked up here is the one for the new account. It carries the
    // hash, while register.ashx gets the password itself.
    const DevPortal::Request confirm = find("checkuser.ashx", "GET", 0);
    QCOMPARE(confirm.param("username"), QStringLiteral("newbie"));
    QCOMPARE(confirm.param("password"), md5(newPassword));
}

void TestPortalRequests::sendsThePasswordOnlyToRegistration()
{
    // Both the raw and the percent-encoded form are searched, as in "N3w%2Bpass%20%2541" for the
    // new password.
    const QList<QByteArray> forms = {password.toUtf8(), QUrl::toPercentEncoding(password),
                                     newPassword.toUtf8(), QUrl::toPercentEncoding(newPassword)};
    for (const DevPortal::Request &request : received) {
        if (request.endpoint() == QLatin1String("register.ashx"))
            continue;
        // The line breaks keep the end of one piece and the start of the next from forming a false
        // match. Header values are included, so a password in a Referer or Cookie would be found.
        QByteArray wire = request.query + '\n' + request.body;
        for (const auto &header : request.headers)
            wire += '\n' + header.second;
        for (const QByteArray &secret : forms)
            QVERIFY2(!wire.contains(secret), qPrintable(request.path));
    }
    // The portal takes the new password itself, and gets it exactly as typed.
    const DevPortal::Request registration = find("register.ashx", "GET", 0);
    QCOMPARE(registration.param("password"), newPassword);
    QCOMPARE(registration.param("repassword"), newPassword);
    QCOMPARE(registration.param("email"), QStringLiteral("n@b.vn"));
}

void TestPortalRequests::logsTheRoadWithoutSecrets()
{
    // Hashes count as secrets too, because the hash is what signs in. The last entry is everything
    // after the first "?" of the SWF address.
    QStringList secrets = {password, md5(password), newPassword, md5(newPassword),
                           swfUrl.section(QLatin1Char('?'), 1)};
    for (const DevPortal::Request &request : received) {
        for (const auto &cookie : request.cookies)
            secrets << QString::fromLatin1(cookie.second);
    }
    // Every string contains the empty one, so an empty query would make the search below fail for
    // the wrong reason.
    QVERIFY(!swfUrl.section(QLatin1Char('?'), 1).isEmpty());
    const QString all = logLines.join(QLatin1Char('\n'));
    for (const QString &secret : secrets)
        QVERIFY2(!all.contains(secret), qPrintable(QStringLiteral("log carries a secret: ") + secret));

    // Whole lines, compared exactly. The name is logged with its spaces, while the redirect and
    // the SWF address appear without their queries.
    const QStringList expected = {
        "[LauncherApiClient] Initializing web session at " + base,
        "[LauncherApiClient] Posting real login for " + typedName,
        "[LauncherApiClient] Login failed: Tên đăng nhập hoặc mật khẩu không đúng!",
        "[LauncherApiClient] Fetching server list from serverlist.ashx",
        "[LauncherApiClient] Resolving LoginGame.aspx?id=1",
        "[LauncherApiClient] LoginGame redirect resolved to /PlayGame.aspx",
        "[LauncherApiClient] Flash boot SWF resolved to " + base + "flash/Loading.swf",
    };
    for (const QString &line : expected)
        QVERIFY2(logLines.contains(line), qPrintable(line));
    // The re-login posts without announcing it.
    QCOMPARE(logLines.filter("Posting real login").size(), 2);
}

QTEST_MAIN(TestPortalRequests)
#include "TestPortalRequests.moc"
