// Game entry: LoginGame.aspx, PlayGame.aspx, maintenance, the one re-login, and every failure text.
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"

#include <QtTest>

using Answer = DevPortal::Answer;
// Lets an Answer be stored in a QVariant, which the QTest data columns and QFETCH need.
Q_DECLARE_METATYPE(DevPortal::Answer)

namespace {
const QString maintenance = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString expired = QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại.");
// A prefix only: the expected texts append the decoded path of the redirect target to it.
const QString unexpected = QStringLiteral("PlayGame.aspx redirected unexpectedly to ");
const QString noLoginGameUrl = QStringLiteral("Không lấy được URL vào game từ LoginGame.aspx");
} // namespace

class TestGameEntry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void walksTheRoadWithTheSessionCookies();
    void followsRedirectTargetsByHand_data();
    void followsRedirectTargetsByHand();
    void reportsMaintenance_data();
    void reportsMaintenance();
    void signsInAgainOnceWhenTheSessionExpired_data();
    void signsInAgainOnceWhenTheSessionExpired();
    void failsOnASecondExpiry_data();
    void failsOnASecondExpiry();
    void failsWithoutStoredCredentials_data();
    void failsWithoutStoredCredentials();
    void reportsAFailedRelogin_data();
    void reportsAFailedRelogin();
    void readsTheLoginGamePage_data();
    void readsTheLoginGamePage();
    void readsThePlayGamePage_data();
    void readsThePlayGamePage();
    void needsACookieForThePage();
    void requestsWithoutIdForServerZero();
    void rejectsAFinishedSignalWithoutReply();

private:
    void signIn(const QString &name = QStringLiteral("demo"));
    GameEntryProbe enter(int serverId);
    QStringList endpointsSince(int first) const;

    // Declared before the client, so it is destroyed after it, the same order that cleanup() uses.
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<LauncherApiClient> client;
    QString base;
};

// Runs before each test and each data row, so a case starts with a freshly seeded portal and a
// client with no cookies and no stored login. Scripted answers and locked accounts cannot leak
// into the next case.
void TestGameEntry::init()
{
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
    base = portal->baseUrl();
    client = std::make_unique<LauncherApiClient>(base);
}

void TestGameEntry::cleanup()
{
    // The client goes first, so it never outlives the portal it talks to.
    client.reset();
    portal.reset();
}

// Logs in through the real client, which leaves it with the session cookies and the credentials
// for a later re-login. A failed check returns from this helper only; the calling test goes on.
void TestGameEntry::signIn(const QString &name)
{
    LoginProbe login;
    client->login(name, "demo123", login.callback());
    QTRY_COMPARE_WITH_TIMEOUT(login.calls, 1, portalWaitMs);
    QVERIFY2(login.ok, qPrintable(login.error));
    // Forgets the login's own requests, so endpoint lists start with the entry and a count of
    // checkuser.ashx means re-logins.
    portal->clearRequests();
}

GameEntryProbe TestGameEntry::enter(int serverId)
{
    GameEntryProbe probe;
    client->resolveGameEntry(QStringLiteral("web-session"), serverId, probe.callback());
    // On failure the macro executes a bare return, which would not compile in a function that
    // returns a probe. Inside the lambda it leaves just the lambda, and the caller then gets a
    // probe with calls at 0.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
    return probe;
}

// Lists the endpoints in the order the portal received them, so comparing the list checks both the
// sequence and that no extra request was made.
QStringList TestGameEntry::endpointsSince(int first) const
{
    QStringList names;
    const QList<DevPortal::Request> all = portal->requests();
    for (int i = first; i < all.size(); ++i)
        names << all.at(i).endpoint();
    return names;
}

void TestGameEntry::walksTheRoadWithTheSessionCookies()
{
    signIn();
    const GameEntryProbe probe = enter(1);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QCOMPARE(endpointsSince(0), QStringList({"LoginGame.aspx", "PlayGame.aspx"}));

    const DevPortal::Request page = portal->lastRequest("PlayGame.aspx");
    // The query holds a value made for this entry, so the expected URL is built from the request
    // that the portal recorded.
    QCOMPARE(probe.pageUrl, base + "PlayGame.aspx?" + QString::fromLatin1(page.query));
    QVERIFY(page.query.startsWith("id=1&t="));
    // Ends at "key=" because what follows differs between entries; everything before it must match
    // exactly.
    const QString swfPrefix = base + "flash/Loading.swf?v=3&user=demo&server=1&lang=vi&key=";
    QVERIFY2(probe.swfUrl.startsWith(swfPrefix), qPrintable(probe.swfUrl));
    QVERIFY(!probe.swfUrl.contains("desktopType", Qt::CaseInsensitive));

    // The cookies handed over are the session the page was read with.
    QCOMPARE(probe.cookies.size(), 2);
    // Compares each cookie with what the portal received for PlayGame.aspx, so cookies from an
    // earlier session would fail here.
    for (const QNetworkCookie &cookie : probe.cookies)
        QCOMPARE(page.cookie(cookie.name()), cookie.value());
    QVERIFY(page.hasCookie(DevPortal::sessionCookieName));
    QVERIFY(page.hasCookie(DevPortal::authCookieName));
    QCOMPARE(probe.error, QString());
}

void TestGameEntry::followsRedirectTargetsByHand_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("relative") << "PlayGame.aspx?id=1&t=x";
    QTest::newRow("root-relative") << "/PlayGame.aspx?id=1&t=x";
    // Only this row has a "%1", which the test replaces with the base URL because the port is not
    // known until the portal runs.
    QTest::newRow("absolute") << "%1PlayGame.aspx?id=1&t=x";
    QTest::newRow("other letter case") << "playgame.ASPX?id=1&t=x";
}

void TestGameEntry::followsRedirectTargetsByHand()
{
    QFETCH(QString, location);
    signIn();
    portal->scriptNextAnswer("LoginGame.aspx", Answer::redirect(location.arg(base).toUtf8()));
    const GameEntryProbe probe = enter(1);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    // The client must recognise the page in any letter case but request it as it was spelled, so
    // the expected path follows the row.
    const QString path = location.contains("playgame.ASPX") ? "playgame.ASPX" : "PlayGame.aspx";
    QCOMPARE(probe.pageUrl, base + path + "?id=1&t=x");
    QCOMPARE(portal->lastRequest(path).query, QByteArray("id=1&t=x"));
}

void TestGameEntry::reportsMaintenance_data()
{
    QTest::addColumn<int>("serverId");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("endpoints");
    const QStringList both = {"LoginGame.aspx", "PlayGame.aspx"};
    // Nothing is scripted: server 3 is under maintenance in the demo seed, and the portal's own
    // redirect is what gets tested.
    QTest::newRow("LoginGame redirect") << 3 << "" << Answer() << QStringList{"LoginGame.aspx"};
    // The marker in the redirect target is enough, so PlayGame.aspx must not be requested any
    // more.
    QTest::newRow("redirect to PlayGame with maint=1")
        << 1 << "LoginGame.aspx" << Answer::redirect("PlayGame.aspx?id=1&maint=1")
        << QStringList{"LoginGame.aspx"};
    // The marker's name counts in any letter case, and it is honoured on a redirect from the
    // second page too.
    QTest::newRow("PlayGame redirect")
        << 1 << "PlayGame.aspx" << Answer::redirect("/Maint.aspx?MAINT=1") << both;
    // A maintenance notice in the body is found in capitals as well, and the fixed text is
    // reported in place of the portal's wording.
    QTest::newRow("LoginGame body") << 1 << "LoginGame.aspx"
                                    << Answer::text("<p>Máy chủ đang BẢO TRÌ, mời quay lại sau</p>")
                                    << QStringList{"LoginGame.aspx"};
}

void TestGameEntry::reportsMaintenance()
{
    QFETCH(int, serverId);
    QFETCH(QString, endpoint);
    QFETCH(Answer, answer);
    QFETCH(QStringList, endpoints);
    signIn();
    if (!endpoint.isEmpty())
        portal->scriptNextAnswer(endpoint, answer);
    const GameEntryProbe probe = enter(serverId);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, maintenance);
    QCOMPARE(endpointsSince(0), endpoints);
    // A failed entry must hand over no partial result, even when PlayGame.aspx had already been
    // reached.
    QVERIFY(probe.pageUrl.isEmpty() && probe.swfUrl.isEmpty() && probe.cookies.isEmpty());
}

void TestGameEntry::signsInAgainOnceWhenTheSessionExpired_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QStringList>("endpoints");
    // After the re-login the walk starts over at LoginGame.aspx, even when the expiry showed only
    // at PlayGame.aspx: that row expects two requests, two for the login and then both pages
    // again.
    QTest::newRow("at LoginGame") << ""
                                  << QStringList{"LoginGame.aspx", "login.html", "checkuser.ashx",
                                                 "LoginGame.aspx", "PlayGame.aspx"};
    QTest::newRow("at PlayGame") << "PlayGame.aspx"
                                 << QStringList{"LoginGame.aspx", "PlayGame.aspx",  "login.html",
                                                "checkuser.ashx", "LoginGame.aspx", "PlayGame.aspx"};
}

void TestGameEntry::signsInAgainOnceWhenTheSessionExpired()
{
    QFETCH(QString, endpoint);
    QFETCH(QStringList, endpoints);
    // The name is given with blanks around it. The re-login must send the trimmed "demo", which
    // the check on checkuser.ashx confirms.
    signIn(QStringLiteral(" demo "));
    if (endpoint.isEmpty())
        portal->expireSessions();
    else
        portal->scriptNextAnswer(endpoint, Answer::redirect("login.html"));
    const GameEntryProbe probe = enter(2);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QCOMPARE(endpointsSince(0), endpoints);
    QCOMPARE(portal->lastRequest("checkuser.ashx").param("username"), QStringLiteral("demo"));
    QVERIFY(probe.swfUrl.contains("server=2"));
    // Both attempts ask for the same server.
    for (const DevPortal::Request &request : portal->requests("LoginGame.aspx"))
        QCOMPARE(request.query, QByteArray("id=2"));
}

void TestGameEntry::failsOnASecondExpiry_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("error");
    QTest::newRow("at LoginGame") << "LoginGame.aspx" << QByteArray("login.html?ReturnUrl=x") << expired;
    // A redirect to a page the client does not know leads to the re-login as well. When it happens
    // again, the text names the decoded path without its query: "/Some%20Page/Default.aspx?x=1"
    // becomes "/Some Page/Default.aspx".
    QTest::newRow("at PlayGame") << "PlayGame.aspx" << QByteArray("/Some%20Page/Default.aspx?x=1")
                                 << unexpected + "/Some Page/Default.aspx";
}

void TestGameEntry::failsOnASecondExpiry()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, location);
    QFETCH(QString, error);
    signIn();
    // Scripted twice, once for each attempt. With one answer the retry would succeed.
    portal->scriptNextAnswer(endpoint, Answer::redirect(location));
    portal->scriptNextAnswer(endpoint, Answer::redirect(location));
    const GameEntryProbe probe = enter(1);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, error);
    // One login between two visits to the endpoint: the second expiry must end the entry instead
    // of starting another round.
    QCOMPARE(portal->requestCount("checkuser.ashx"), 1);
    QCOMPARE(portal->requestCount(endpoint), 2);

    // A new entry has its own re-login again.
    portal->expireSessions();
    // The sessions are expired again so that this entry can succeed only by logging in. It would
    // fail if the one permitted re-login counted for the client's lifetime.
    QVERIFY(enter(1).ok);
}

void TestGameEntry::failsWithoutStoredCredentials_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("error");
    QTest::newRow("at LoginGame") << "" << QByteArray() << expired;
    // PlayGame.aspx of a signed-out visitor sends it to the login page.
    QTest::newRow("at PlayGame") << "LoginGame.aspx" << QByteArray("PlayGame.aspx?id=1")
                                 << unexpected + "/login.html";
}

// There is no signIn() here, so the client has nothing to log in with. It must report the redirect
// at once, and the two zero counts show that it did not try.
void TestGameEntry::failsWithoutStoredCredentials()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, location);
    QFETCH(QString, error);
    if (!endpoint.isEmpty())
        portal->scriptNextAnswer(endpoint, Answer::redirect(location));
    const GameEntryProbe probe = enter(1);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, error);
    QCOMPARE(portal->requestCount("login.html"), 0);
    QCOMPARE(portal->requestCount("checkuser.ashx"), 0);
}

void TestGameEntry::reportsAFailedRelogin_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("login.html fails") << "login.html" << Answer::text("", 500) << expired;
    // The account is locked after the first login, so the portal refuses the re-login and its own
    // text must reach the user instead of the expiry text.
    QTest::newRow("locked meanwhile") << "" << Answer() << "Tài khoản của bạn đã bị khóa!";
    // The status is an error, yet a short plain body still says more than the general text and is
    // shown.
    QTest::newRow("short text of an error status")
        << "checkuser.ashx" << Answer::text("Lỗi máy chủ", 500) << "Lỗi máy chủ";
    // Markup, overlong text and an empty body are unfit to show, so this row and the two after it
    // fall back to the expiry text.
    QTest::newRow("HTML answer") << "checkuser.ashx" << Answer::html("<html><body>Lỗi</body></html>")
                                 << expired;
    QTest::newRow("201 characters") << "checkuser.ashx" << Answer::text(QByteArray(201, 'x')) << expired;
    QTest::newRow("empty answer") << "checkuser.ashx" << Answer::text("") << expired;
}

void TestGameEntry::reportsAFailedRelogin()
{
    QFETCH(QString, endpoint);
    QFETCH(Answer, answer);
    QFETCH(QString, error);
    signIn();
    portal->expireSessions();
    if (endpoint.isEmpty())
        portal->setAccountLocked("demo");
    else
        portal->scriptNextAnswer(endpoint, answer);
    const GameEntryProbe probe = enter(1);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, error);
    // Only the visit that found the session expired: a failed re-login must not restart the walk.
    QCOMPARE(portal->requestCount("LoginGame.aspx"), 1);
}

void TestGameEntry::readsTheLoginGamePage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("swfPath");
    QTest::addColumn<QString>("error");
    // LoginGame.aspx may hold the game itself. Then PlayGame.aspx is skipped, LoginGame.aspx
    // becomes the page URL, and desktopType is dropped from the movie's query.
    QTest::newRow("embedded game") << QByteArray(R"(<embed src="flash/Loading.swf?v=1&desktopType=2">)")
                                   << "flash/Loading.swf?v=1"
                                   << "";
    // The source is refused for its ftp scheme, but the page does name the movie, so the error
    // speaks of the movie and not of a missing entry URL. The next row shows that the bare name is
    // enough, in any letter case.
    QTest::newRow("unusable embed") << QByteArray(R"(<embed src="ftp://files/Loading.swf">)") << ""
                                    << "Không trích xuất được URL Loading.swf";
    QTest::newRow("named only") << QByteArray("thiếu loading.SWF") << ""
                                << "Không trích xuất được URL Loading.swf";
    // The byte order mark and the line end must be stripped before the text is shown.
    QTest::newRow("locked account") << QByteArray("\xEF\xBB\xBFTài khoản của bạn đã bị khóa!\r\n") << ""
                                    << "Tài khoản của bạn đã bị khóa!";
    // The limit for showing a plain body: 200 characters are still passed on as the error, while
    // 201 in the next row give the general text.
    QTest::newRow("200 characters") << QByteArray(200, 'm') << "" << QString(200, 'm');
    QTest::newRow("201 characters") << QByteArray(201, 'm') << "" << noLoginGameUrl;
    QTest::newRow("HTML") << QByteArray("<html><body>Lỗi</body></html>") << "" << noLoginGameUrl;
    QTest::newRow("empty") << QByteArray() << "" << noLoginGameUrl;
}

void TestGameEntry::readsTheLoginGamePage()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, swfPath);
    QFETCH(QString, error);
    signIn();
    portal->scriptNextAnswer("LoginGame.aspx", Answer::html(body));
    const GameEntryProbe probe = enter(1);
    // A row without an error text is a success; the same rule picks the expected URLs below.
    QCOMPARE(probe.ok, error.isEmpty());
    QCOMPARE(probe.error, error);
    QCOMPARE(probe.swfUrl, swfPath.isEmpty() ? QString() : base + swfPath);
    QCOMPARE(probe.pageUrl, swfPath.isEmpty() ? QString() : base + "LoginGame.aspx?id=1");
    QCOMPARE(portal->requestCount("PlayGame.aspx"), 0);
}

void TestGameEntry::readsThePlayGamePage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("swfPath");
    QTest::addColumn<QString>("error");
    // The value stands before the name here, and the entities need decoding. Of
    // "a=1&desktopType=1&v=2" only a=1 is added: desktopType is dropped, and v=2 yields to the v=7
    // of the source.
    QTest::newRow("param elements")
        << 200
        << QByteArray(R"(<object><param value="game/Loading.swf?v=7" name="movie">)"
                      R"(<param name="FlashVars" value="a=1&amp;desktopType=1&amp;v=2"></object>)")
        << "game/Loading.swf?v=7&a=1"
        << "";
    QTest::newRow("no usable movie") << 200 << QByteArray(R"(<embed src="javascript:Loading.swf">)") << ""
                                     << "PlayGame.aspx không chứa đường dẫn Loading.swf hợp lệ";
    QTest::newRow("plain page") << 200 << QByteArray("<html></html>") << ""
                                << "PlayGame.aspx không chứa đường dẫn Loading.swf hợp lệ";
    // The "%1" stands for the page URL, which depends on the portal's port and is filled in by the
    // test.
    QTest::newRow("HTTP 500") << 500 << QByteArray() << ""
                              << "Error transferring %1 - server replied: Internal Server Error";
}

void TestGameEntry::readsThePlayGamePage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, html);
    QFETCH(QString, swfPath);
    QFETCH(QString, error);
    signIn();
    Answer answer = Answer::html(html);
    // Changes the status of an otherwise ordinary HTML answer, so one data table covers both
    // readable pages and HTTP errors.
    answer.status = status;
    portal->scriptNextAnswer("PlayGame.aspx", answer);
    const GameEntryProbe probe = enter(1);
    // The portal makes up this query when it redirects, so it can only be read back from the
    // recorded request.
    const QString query = QString::fromLatin1(portal->lastRequest("PlayGame.aspx").query);
    const QString pageUrl = base + "PlayGame.aspx?" + query;
    QCOMPARE(probe.ok, error.isEmpty());
    // The page's query carries the entry token; an error text names the page without it.
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(base + "PlayGame.aspx") : error);
    QVERIFY(!probe.error.contains(query));
    QCOMPARE(probe.swfUrl, swfPath.isEmpty() ? QString() : base + swfPath);
    QCOMPARE(probe.pageUrl, swfPath.isEmpty() ? QString() : pageUrl);
}

void TestGameEntry::needsACookieForThePage()
{
    // Never signed in: the page is read, but there is no session to hand over.
    portal->scriptNextAnswer("LoginGame.aspx", Answer::html(R"(<embed src="flash/Loading.swf">)"));
    const GameEntryProbe probe = enter(1);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, QStringLiteral("Không lấy được cookie phiên để mở trò chơi"));
}

void TestGameEntry::requestsWithoutIdForServerZero()
{
    signIn();
    const GameEntryProbe probe = enter(0);
    // Server 0 is sent with no id parameter at all, not as "id=0".
    QCOMPARE(portal->lastRequest("LoginGame.aspx").query, QByteArray());
    QCOMPARE(probe.error, QStringLiteral("Máy chủ không tồn tại!"));
}

void TestGameEntry::rejectsAFinishedSignalWithoutReply()
{
    // Uses its own probe instead of enter(), because the callback runs a second time and must
    // still find the probe it was made from.
    GameEntryProbe probe;
    client->resolveGameEntry(QString(), 5, probe.callback());
    // The first entry has to finish before the slot is invoked, so that the second call can only
    // come from the invocation below.
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    // Invoked by name, the slot runs with no network reply behind it. Client and test share a
    // thread, so it runs directly and the count can be checked without waiting.
    QVERIFY(QMetaObject::invokeMethod(client.get(), "onGameInfoReplyFinished"));
    QCOMPARE(probe.calls, 2);
    QCOMPARE(probe.error, QStringLiteral("Invalid game info reply"));
}

QTEST_MAIN(TestGameEntry)
#include "TestGameEntry.moc"
