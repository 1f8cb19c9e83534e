// The portal client against a portal that misbehaves: connections reset or cut, redirects to
// other schemes and hosts, huge, malformed and dripping bodies, odd cookies, overlapping entries.
// Each row names the exact outcome; every wait has a deadline.
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"
#include "PortalTransfer.h"
#include "RegisterApiClient.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using Answer = DevPortal::Answer;
using Ending = DevPortal::Answer::Ending;
// Lets an Answer travel in a QVariant, as addColumn<Answer>() and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DevPortal::Answer)

namespace {

const QString maintenance = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString expired = QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại.");
const QString noEntryUrl = QStringLiteral("Không lấy được URL vào game từ LoginGame.aspx");
const QString noSwf = QStringLiteral("Không trích xuất được URL Loading.swf");
const QString noPlayGameSwf = QStringLiteral("PlayGame.aspx không chứa đường dẫn Loading.swf hợp lệ");
const QString noCookie = QStringLiteral("Không lấy được cookie phiên để mở trò chơi");
// Rows with a reset and rows with an early close expect this same text.
const QString closed = QStringLiteral("Connection closed");
const QString timedOut = QStringLiteral("Socket operation timed out");
// The %1 is filled twice. A row puts in "%1login.html", which leaves a %1 in front of the
// endpoint, and the test puts in the portal's address. The data functions run before init() has
// made the row's portal, so they cannot know that address.
const QString serverError = QStringLiteral("Error transferring %1 - server replied: Internal Server Error");

// The transfer time-out the dripping rows run under, and a pause well inside and well beyond it.
constexpr int shortTimeoutMs = 1000;
// A tenth of the time-out, while beyondMs is three times as long, so that an uneven scheduler does
// not turn one outcome into the other.
constexpr int insideMs = 100;
constexpr int beyondMs = 3000;

// The ampersand is escaped as in real HTML. The client has to decode it, append flashvars to the
// address in src and resolve the result against the page.
const QByteArray gamePage = R"(<embed src="flash/Loading.swf?v=3" flashvars="user=abc&amp;lang=vi">)";
const QByteArray byteOrderMark = "\xEF\xBB\xBF";

QByteArray boms(int count)
{
    return byteOrderMark.repeated(count);
}

// Invalid UTF-8 (a lone continuation byte, a cut sequence, an overlong slash) and NUL bytes.
const QByteArray garbled = QByteArray("L\x80i \xC3 m\xC0\xAFy", 10) + QByteArray("\0ch\0", 4);
// What the client makes of it: each bad sequence becomes U+FFFD, the NULs and what follows them stay.
QString garbledText()
{
    // The first ten bytes give ten characters; the overlong slash counts as two bad bytes and so
    // gives two U+FFFD. The NULs are appended one at a time because fromUtf16() without a length
    // stops at the first one.
    return QString::fromUtf16(u"L\uFFFDi \uFFFD m\uFFFD\uFFFDy") + QChar(0) + QStringLiteral("ch") + QChar(0);
}

Answer every(Answer answer)
{
    // Zero keeps the answer in force for repeated requests. Qt may send a request again after a
    // broken connection, and a fault used up by the first try would let the second one succeed.
    answer.repeat = 0;
    return answer;
}

// What /proc/self/status says of this process, in kilobytes ("VmRSS", "VmHWM").
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    // The result is -1 if the file cannot be read or has no such field. The memory test requires
    // figures above zero, so it fails rather than compare nonsense.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name count, not just its beginning.
    const QByteArray prefix = QByteArray(field) + ':';
    // A line such as "VmRSS:   12345 kB" loses its prefix and outer spaces, is split at the space
    // and yields 12345.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The resident size once the allocator has given back what nobody holds. The portal's worker
// threads each keep an allocation arena that grows to the largest answer it served, which
// would otherwise read as growth of the client.
qint64 liveKb()
{
#if defined(__GLIBC__)
    // Zero asks the allocator to keep no spare room at the top of the heap. With other C libraries
    // the plain resident size is returned.
    malloc_trim(0);
#endif
    return statusKb("VmRSS");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang is asked through __has_feature. That question is nested,
// because a compiler without __has_feature could not parse the call in the same condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// For a count of 2 this gives [{"id":1,"name":"S1"},{"id":2,"name":"S2"}], and for 0 an empty
// list. Ids run from 1, so the last id equals the count, which serverList() checks. A given name
// is used for each server and goes in unescaped, so it must hold no quote or backslash.
QByteArray serverListJson(int count, const QString &name = QString())
{
    QByteArray json = "[";
    for (int id = 1; id <= count; ++id) {
        if (id > 1)
            json += ',';
        json += "{\"id\":" + QByteArray::number(id) + ",\"name\":\"" +
                (name.isEmpty() ? "S" + QByteArray::number(id) : name.toUtf8()) + "\"}";
    }
    return json + "]";
}

} // namespace

// Puts a scripted fault in the way of login, server list, game entry or registration and compares
// the outcome with the row's exact text. The usual path is a new portal and client from init(),
// signIn() where the operation needs a session, then the time-out and the scripted answer, then
// the operation and its probe. signIn() normally comes before the fault, or the preparation would
// meet it; the cookie test turns this round because there the login's answer is the subject.
// Requests recorded by the portal show how far the client got.
class TestPortalFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void serverList_data();
    void serverList();
    void gameEntry_data();
    void gameEntry();
    void chunkedBodiesThatEndEarly_data();
    void chunkedBodiesThatEndEarly();
    void registration_data();
    void registration();
    void redirectToAnotherHostSendsNoPortalCookie();
    void overlappingEntriesReportToTheNewestCallback();
    void oddCookieAttributes_data();
    void oddCookieAttributes();
    void largeAnswersKeepMemoryBounded_data();
    void largeAnswersKeepMemoryBounded();

private:
    void signIn();
    LoginProbe login(LauncherApiClient &client);
    GameEntryProbe enter(int serverId);
    QStringList endpoints() const;

    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<LauncherApiClient> client;
    // Taken again from each new portal. It ends in a slash, so expected addresses are made by
    // appending an endpoint.
    QString base;
};

// Runs before the first init(), and so before a portal has started threads: the limit does not
// remove arenas that already exist.
void TestPortalFaults::initTestCase()
{
#if defined(__GLIBC__)
    // One allocation arena for every thread, so that a trim gives back all the memory nobody holds.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void TestPortalFaults::init()
{
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
    base = portal->baseUrl();
    client = std::make_unique<LauncherApiClient>(base);
}

void TestPortalFaults::cleanup()
{
    PortalTransfer::setTimeoutMsForTests(0);
    // The client goes before the portal. Connections that break when the portal ends can then no
    // longer reach a callback whose probe, a local of the finished test, is gone.
    client.reset();
    portal.reset();
}

LoginProbe TestPortalFaults::login(LauncherApiClient &onClient)
{
    LoginProbe probe;
    onClient.login(QStringLiteral("demo"), QStringLiteral("demo123"), probe.callback());
    // The QTRY macros leave the enclosing function with a plain return, which does not compile in
    // a function with a result. The lambda gives them one without. After a time-out the probe is
    // still returned, with its count at 0 and the test marked as failed.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
    return probe;
}

void TestPortalFaults::signIn()
{
    const LoginProbe probe = login(*client);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    // Forgets login.html and checkuser.ashx, so that request counts and endpoints() begin with the
    // operation under test.
    portal->clearRequests();
}

// Needs signIn() first. Waits for the outcome, good or bad, and leaves its judgement to the
// caller.
GameEntryProbe TestPortalFaults::enter(int serverId)
{
    GameEntryProbe probe;
    client->resolveGameEntry(QStringLiteral("web-session"), serverId, probe.callback());
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
    return probe;
}

// Names come in the order the portal recorded them, repeats included.
QStringList TestPortalFaults::endpoints() const
{
    QStringList names;
    for (const DevPortal::Request &request : portal->requests())
        names << request.endpoint();
    return names;
}

// A timeoutMs of 0 means no override, the same value cleanup() sets. Errors that contain %1 still
// lack the portal's address.
void TestPortalFaults::login_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("login.html reset before headers")
        << "login.html" << every(Answer::resetBeforeHeaders()) << 0 << false << closed;
    QTest::newRow("checkuser reset before headers")
        << "checkuser.ashx" << every(Answer::resetBeforeHeaders()) << 0 << false << closed;
    // The two bytes that arrive are "ok", which as a whole body would be a success. A broken
    // transfer must therefore fail before its text is looked at.
    QTest::newRow("checkuser reset in the body")
        << "checkuser.ashx" << every(Answer::cutInBody("ok and more", 2, Ending::ResetInBody)) << 0 << false
        << closed;
    QTest::newRow("checkuser closed in the body")
        << "checkuser.ashx" << every(Answer::cutInBody("ok and more", 2, Ending::CloseInBody)) << 0 << false
        << closed;
    // Chunked bodies that end early have a test of their own.
    Answer wholeChunks = Answer::dripped("ok", 1, 0);
    // The pieces are one byte long, so "o" and "k" have to be joined before they are compared.
    wholeChunks.chunked = true;
    QTest::newRow("checkuser chunked, whole") << "checkuser.ashx" << wholeChunks << 0 << true << "";
    QTest::newRow("302 without Location at login.html")
        << "login.html" << Answer::html("<html>moved</html>") << 0 << true << "";
    // A redirect status without a target is treated like any other answer: its body is not ok and
    // becomes the error.
    Answer noLocation = Answer::text("Object moved", 302);
    QTest::newRow("302 without Location at checkuser")
        << "checkuser.ashx" << noLocation << 0 << false << "Object moved";
    QTest::newRow("invalid UTF-8 and NUL bytes")
        << "checkuser.ashx" << Answer::text(garbled) << 0 << false << garbledText();
    QTest::newRow("only byte-order marks")
        << "checkuser.ashx" << Answer::text(boms(64)) << 0 << false << QStringLiteral("Đăng nhập thất bại");
    QTest::newRow("byte-order marks, then ok")
        << "checkuser.ashx" << Answer::text(boms(3) + "ok\r\n") << 0 << true << "";
    // Trimming does not remove a NUL, so the text is not equal to ok. The explicit length of 3
    // keeps the NUL, at which a plain literal would end.
    QTest::newRow("ok with a NUL after it") << "checkuser.ashx" << Answer::text(QByteArray("ok\0", 3)) << 0
                                            << false << QStringLiteral("ok") + QChar(0);
    // The longest portal text that is still shown. The next row is one character longer and gets
    // the general text instead, so a whole page does not land in the error line.
    QTest::newRow("200 characters") << "checkuser.ashx" << Answer::text(QByteArray(200, 'w')) << 0 << false
                                    << QString(200, 'w');
    QTest::newRow("201 characters") << "checkuser.ashx" << Answer::text(QByteArray(201, 'w')) << 0 << false
                                    << QStringLiteral("Đăng nhập thất bại");
    QTest::newRow("dripped inside the time-out")
        << "checkuser.ashx" << Answer::dripped("ok", 1, insideMs) << shortTimeoutMs << true << "";
    // The pause between the two bytes is 3000 ms against a time-out of 1000 ms. The first byte has
    // arrived by then, but it does not save the transfer.
    QTest::newRow("dripped, slower than the time-out between bytes")
        << "checkuser.ashx" << Answer::dripped("ok", 1, beyondMs) << shortTimeoutMs << false << timedOut;
    // arg() turns the pattern into "Error transferring %1login.html - server replied: Internal
    // Server Error", and login() fills in the rest.
    QTest::newRow("HTTP 500 at login.html") << "login.html" << Answer::text("x", 500) << 0 << false
                                            << serverError.arg(QStringLiteral("%1login.html"));
}

void TestPortalFaults::login()
{
    QFETCH(QString, endpoint);
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    portal->scriptNextAnswer(endpoint, answer);

    const LoginProbe probe = login(*client);
    // Compared before ok, so that an unexpected outcome prints its text. arg() is called only
    // where there is a %1, since it warns about a text without a place marker.
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(base) : error);
    QCOMPARE(probe.ok, ok);
    QCOMPARE(probe.token, ok ? QStringLiteral("web-session") : QString());
    // A dead login.html never gets as far as the form.
    if (endpoint == QLatin1String("login.html") && !ok)
        QCOMPARE(portal->requestCount("checkuser.ashx"), 0);
}

void TestPortalFaults::serverList_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");

    const QByteArray three = serverListJson(3);
    QTest::newRow("reset before headers") << every(Answer::resetBeforeHeaders()) << 0 << false << 0 << closed;
    QTest::newRow("reset in the body")
        << every(Answer::cutInBody(three, 20, Ending::ResetInBody)) << 0 << false << 0 << closed;
    QTest::newRow("closed in the body")
        << every(Answer::cutInBody(three, 20, Ending::CloseInBody)) << 0 << false << 0 << closed;
    // The body is parsed although the status is 302, and "Object moved" does not begin like any
    // JSON value.
    QTest::newRow("302 without Location")
        << Answer::text("Object moved", 302) << 0 << false << 0 << "Lỗi parse JSON: illegal value";
    // The file must not be opened: what is parsed is the redirect's own body, which is no JSON
    // either.
    QTest::newRow("redirect to file:")
        << Answer::redirect("file:///etc/passwd") << 0 << false << 0 << "Lỗi parse JSON: illegal value";
    QTest::newRow("invalid UTF-8 in a name") << Answer::text("[{\"id\":1,\"name\":\"S\x80\xC3\"}]") << 0
                                             << false << 0 << "Lỗi parse JSON: invalid UTF8 string";
    // The length of 22 covers the whole body with its NUL. After the comma the parser wants the
    // next name and meets the NUL, hence the unterminated object.
    QTest::newRow("NUL bytes") << Answer::text(QByteArray("[{\"id\":1,\0\"name\":\"x\"}]", 22)) << 0 << false
                               << 0 << "Lỗi parse JSON: unterminated object";
    QTest::newRow("only byte-order marks")
        << Answer::text(boms(64)) << 0 << false << 0 << "Lỗi parse JSON: illegal value";
    QTest::newRow("one byte-order mark, then the list")
        << Answer::text(byteOrderMark + three) << 0 << true << 3 << "";
    // The list has 64 bytes and goes out in 8 pieces. At 100 ms a piece that is about 0.8 s,
    // inside the time-out even as a whole.
    QTest::newRow("dripped inside the time-out")
        << Answer::dripped(three, 8, insideMs) << shortTimeoutMs << true << 3 << "";
    QTest::newRow("dripped beyond the time-out")
        << Answer::dripped(three, 8, beyondMs) << shortTimeoutMs << false << 0 << timedOut;
    // The body is a valid list, yet the status decides and no server is reported.
    QTest::newRow("HTTP 500") << Answer::text(three, 500) << 0 << false << 0
                              << serverError.arg(QStringLiteral("%1serverlist.ashx"));
}

void TestPortalFaults::serverList()
{
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(bool, ok);
    QFETCH(int, count);
    QFETCH(QString, error);
    // Signs in before the short time-out and the fault are set, so that both apply to the list
    // request alone.
    signIn();
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    portal->scriptNextAnswer("serverlist.ashx", answer);

    ServerListProbe probe;
    client->fetchServerList(probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(base) : error);
    QCOMPARE(probe.ok, ok);
    QCOMPARE(probe.servers.size(), count);
    // The last id equals the count only if the list arrived complete and in order.
    if (count > 0)
        QCOMPARE(probe.servers.last().toObject().value("id").toInt(), count);
}

void TestPortalFaults::gameEntry_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("swfPath");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("asked");

    // The three lists say how far an entry gets: ended by the first page, on to the second page,
    // or through both twice with a new login in between.
    const QStringList loginGame{"LoginGame.aspx"};
    const QStringList road{"LoginGame.aspx", "PlayGame.aspx"};
    const QStringList relogin{"LoginGame.aspx", "PlayGame.aspx",  "login.html",
                              "checkuser.ashx", "LoginGame.aspx", "PlayGame.aspx"};
    // The address in src already has a query, so flashvars are joined with an ampersand and not
    // with a question mark.
    const QString swf = QStringLiteral("flash/Loading.swf?v=3&user=abc&lang=vi");

    QTest::newRow("LoginGame reset before headers")
        << "LoginGame.aspx" << every(Answer::resetBeforeHeaders()) << 0 << "" << closed << loginGame;
    QTest::newRow("LoginGame HTTP 500") << "LoginGame.aspx" << Answer::text("Lỗi", 500) << 0 << ""
                                        << serverError.arg("%1LoginGame.aspx") << loginGame;
    QTest::newRow("LoginGame HTTP 503")
        << "LoginGame.aspx" << Answer::text("busy", 503) << 0 << ""
        << QStringLiteral("Error transferring %1LoginGame.aspx - server replied: Service Unavailable")
        << loginGame;
    QTest::newRow("LoginGame 302 without Location")
        << "LoginGame.aspx" << Answer::html("<html>Object moved</html>") << 0 << "" << noEntryUrl
        << loginGame;
    // The target names PlayGame.aspx but is nothing that can be fetched over HTTP. The entry ends
    // there, with neither a request for the page nor a new login. The two rows after it do the
    // same with file addresses.
    QTest::newRow("LoginGame redirect to javascript: PlayGame.aspx")
        << "LoginGame.aspx" << Answer::redirect("javascript:location='PlayGame.aspx'") << 0 << ""
        << noEntryUrl << loginGame;
    QTest::newRow("LoginGame redirect to a file: PlayGame.aspx")
        << "LoginGame.aspx" << Answer::redirect("file:///tmp/PlayGame.aspx") << 0 << "" << noEntryUrl
        << loginGame;
    QTest::newRow("LoginGame redirect to a share's PlayGame.aspx")
        << "LoginGame.aspx" << Answer::redirect("file://fileserver/share/PlayGame.aspx") << 0 << ""
        << noEntryUrl << loginGame;
    // This target does not name PlayGame.aspx, so it is taken for an expired session. The client
    // logs in again and asks once more; every() gives the same redirect again, and the second time
    // the expiry is reported.
    QTest::newRow("LoginGame redirect to javascript: elsewhere")
        << "LoginGame.aspx" << every(Answer::redirect("javascript:alert(1)")) << 0 << "" << expired
        << QStringList{"LoginGame.aspx", "login.html", "checkuser.ashx", "LoginGame.aspx"};
    // A redirect away from PlayGame.aspx also leads to one new login and a second round. The
    // message shows the target without its scheme, here alert(1).
    QTest::newRow("PlayGame redirect to javascript:")
        << "PlayGame.aspx" << every(Answer::redirect("javascript:alert(1)")) << 0 << ""
        << QStringLiteral("PlayGame.aspx redirected unexpectedly to alert(1)") << relogin;
    QTest::newRow("PlayGame redirect to file:")
        << "PlayGame.aspx" << every(Answer::redirect("file:///etc/passwd")) << 0 << ""
        << QStringLiteral("PlayGame.aspx redirected unexpectedly to /etc/passwd") << relogin;
    // The 30 bytes end just after "Loading.swf?", inside the src attribute. A broken transfer is
    // reported as it is and does not cause a new login.
    QTest::newRow("PlayGame reset in the body")
        << "PlayGame.aspx" << every(Answer::cutInBody(gamePage, 30, Ending::ResetInBody)) << 0 << "" << closed
        << road;
    // A short text without a game in it is taken for a portal message and shown.
    QTest::newRow("LoginGame invalid UTF-8 and NUL bytes")
        << "LoginGame.aspx" << Answer::text(garbled) << 0 << "" << garbledText() << loginGame;
    QTest::newRow("LoginGame only byte-order marks")
        << "LoginGame.aspx" << Answer::text(boms(64)) << 0 << "" << noEntryUrl << loginGame;
    QTest::newRow("PlayGame only byte-order marks")
        << "PlayGame.aspx" << Answer::html(boms(64)) << 0 << "" << noPlayGameSwf << road;
    // A usable game address outweighs the maintenance words on the same page. The game is already
    // on LoginGame.aspx, so PlayGame.aspx is not asked for.
    QTest::newRow("LoginGame page with the game and bảo trì")
        << "LoginGame.aspx" << Answer::html("<p>Máy chủ sẽ bảo trì lúc 3 giờ</p>" + gamePage) << 0 << swf
        << "" << loginGame;
    // Naming the file is not enough: without an address to extract, the outcome is the missing
    // address and not the maintenance notice.
    QTest::newRow("LoginGame page naming Loading.swf and bảo trì")
        << "LoginGame.aspx" << Answer::html("Loading.swf đang bảo trì") << 0 << "" << noSwf << loginGame;
    // The page has 68 bytes and goes out in 9 pieces, which takes about 0.9 s at 100 ms each.
    QTest::newRow("PlayGame dripped inside the time-out")
        << "PlayGame.aspx" << Answer::dripped(gamePage, 8, insideMs) << shortTimeoutMs << swf << "" << road;
    QTest::newRow("PlayGame dripped beyond the time-out")
        << "PlayGame.aspx" << Answer::dripped(gamePage, 8, beyondMs) << shortTimeoutMs << "" << timedOut
        << road;
}

void TestPortalFaults::gameEntry()
{
    QFETCH(QString, endpoint);
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, swfPath);
    QFETCH(QString, error);
    QFETCH(QStringList, asked);
    signIn();
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    portal->scriptNextAnswer(endpoint, answer);

    const GameEntryProbe probe = enter(1);
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(base) : error);
    QCOMPARE(probe.ok, error.isEmpty());
    QCOMPARE(probe.swfUrl, swfPath.isEmpty() ? QString() : base + swfPath);
    // Cookies are handed over on success and withheld on failure.
    QCOMPARE(probe.cookies.isEmpty(), !probe.ok);
    // The network layer may send a request again after the connection failed under it.
    QStringList distinct = endpoints();
    // Runs from the end so that a removal does not shift entries still to be looked at. Only
    // neighbours are merged: LoginGame, LoginGame, PlayGame becomes LoginGame, PlayGame, while the
    // second LoginGame after a new login stays.
    for (int i = distinct.size() - 1; i > 0; --i) {
        if (distinct.at(i) == distinct.at(i - 1))
            distinct.removeAt(i);
    }
    QCOMPARE(distinct, asked);
}

void TestPortalFaults::chunkedBodiesThatEndEarly_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<QString>("partOutcome");

    // Cut after one byte, because two would leave "ok", and a body taken for whole would then be a
    // success.
    QTest::newRow("checkuser.ashx") << "checkuser.ashx" << QByteArray("ok, and more") << 1 << "o";
    // The 20 bytes are [{"id":1,"name":"S1" and end right behind the quote. With nothing after it,
    // the parser still calls the string unterminated.
    QTest::newRow("serverlist.ashx") << "serverlist.ashx" << serverListJson(3) << 20
                                     << "Lỗi parse JSON: unterminated string";
    // The 40 bytes hold a complete src, but the element is not closed, so no game may be read from
    // it.
    QTest::newRow("PlayGame.aspx") << "PlayGame.aspx" << gamePage << 40 << noPlayGameSwf;
    // The first two letters take two bytes each, so 8 bytes end exactly after the k.
    QTest::newRow("register.ashx") << "register.ashx"
                                   << QByteArray("Đăng ký thành công, đang chuyển hướng vào game...") << 8
                                   << QStringLiteral("Đăng k");
}

// The last chunk never comes; the connection closes in the middle of one. Qt reports the cut
// connection, or, depending on how the close and the data reach it, takes the bytes it has for
// the whole body: either way the operation fails, with one of the two texts.
void TestPortalFaults::chunkedBodiesThatEndEarly()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(int, cutAfter);
    QFETCH(QString, partOutcome);
    Answer answer = every(Answer::cutInBody(body, cutAfter, Ending::CloseInBody));
    // A chunked answer has no Content-Length, so the client cannot tell from a byte count that
    // something is missing.
    answer.chunked = true;
    answer.dripBytes = 7;
    // Login and registration start without a session. For the other two the sign-in has to come
    // before the fault is scripted.
    if (endpoint != QLatin1String("checkuser.ashx") && endpoint != QLatin1String("register.ashx"))
        signIn();
    portal->scriptNextAnswer(endpoint, answer);

    // Starts as true, so a branch that left it alone would fail the check at the end.
    bool ok = true;
    QString error;
    if (endpoint == QLatin1String("checkuser.ashx")) {
        const LoginProbe probe = login(*client);
        ok = probe.ok;
        error = probe.error;
    } else if (endpoint == QLatin1String("serverlist.ashx")) {
        ServerListProbe probe;
        client->fetchServerList(probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
        ok = probe.ok;
        error = probe.error;
    } else if (endpoint == QLatin1String("register.ashx")) {
        RegisterApiClient registration(base);
        RegisterProbe probe;
        registration.registerAccount("moi", "x", "x", "moi@plimo.vn", "1", probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
        ok = probe.result.success;
        error = probe.result.message;
        // A registration that failed must not go on to log in.
        QCOMPARE(portal->requestCount("checkuser.ashx"), 0);
    } else {
        const GameEntryProbe probe = enter(1);
        ok = probe.ok;
        error = probe.error;
    }
    QVERIFY(!ok);
    QVERIFY2(error == closed || error == partOutcome, qPrintable(error));
}

void TestPortalFaults::registration_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("message");

    QTest::newRow("reset before headers") << every(Answer::resetBeforeHeaders()) << 0 << closed;
    // Nine bytes end in the middle of the two-byte letter after the k. The reset is reported all
    // the same, not the damaged text.
    QTest::newRow("reset in the body")
        << every(
               Answer::cutInBody("Đăng ký thành công, đang chuyển hướng vào game...", 9, Ending::ResetInBody))
        << 0 << closed;
    // The decoder drops the first mark; the client only trims.
    QTest::newRow("only byte-order marks, shown as they are")
        << Answer::text(boms(3)) << 0 << QString(2, QChar(0xFEFF));
    QTest::newRow("invalid UTF-8 and NUL bytes") << Answer::text(garbled) << 0 << garbledText();
    // Registration has the same limit as login: 200 characters are shown, 201 give way to a
    // general text.
    QTest::newRow("201 characters") << Answer::text(QByteArray(201, 'e')) << 0
                                    << QStringLiteral("Đăng ký thất bại.");
    QTest::newRow("200 characters") << Answer::text(QByteArray(200, 'e')) << 0 << QString(200, 'e');
    QTest::newRow("dripped beyond the time-out")
        << Answer::dripped("exit", 1, beyondMs) << shortTimeoutMs << timedOut;
}

void TestPortalFaults::registration()
{
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, message);
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    portal->scriptNextAnswer("register.ashx", answer);

    RegisterApiClient registration(base);
    RegisterProbe probe;
    // The password has a space and a hyphen, and it is given twice, as in the form.
    registration.registerAccount(QStringLiteral("moi"), QStringLiteral("Mat-khau 1"),
                                 QStringLiteral("Mat-khau 1"), QStringLiteral("moi@plimo.vn"),
                                 QStringLiteral("1234"), probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QCOMPARE(probe.result.message, message);
    QVERIFY(!probe.result.success);
    QCOMPARE(portal->requestCount("checkuser.ashx"), 0);
}

// A PlayGame.aspx on another host is read there, but the portal's session stays with the portal.
void TestPortalFaults::redirectToAnotherHostSendsNoPortalCookie()
{
    // Cookies are kept by host and not by port, so a second portal needs an address of its own to
    // count as another host.
    DevPortal other(QStringLiteral("127.0.0.2"));
    QVERIFY(other.isRunning());
    const QString page = other.baseUrl() + QStringLiteral("PlayGame.aspx?id=1");
    // Without a session there would be no cookie that could leak, and the checks below would prove
    // nothing.
    signIn();

    other.scriptNextAnswer("PlayGame.aspx", Answer::html(gamePage));
    portal->scriptNextAnswer("LoginGame.aspx", Answer::redirect(page.toUtf8()));
    GameEntryProbe probe = enter(1);
    // The page was read and names a game, but the jar holds no cookie for that host, so the entry
    // fails at its last step.
    QCOMPARE(probe.error, noCookie);
    QCOMPARE(other.requestCount("PlayGame.aspx"), 1);
    QVERIFY(other.lastRequest("PlayGame.aspx").cookies.isEmpty());
    QCOMPARE(other.lastRequest("PlayGame.aspx").header("Referer"), (base + "LoginGame.aspx").toUtf8());

    // With a cookie of its own, that host's game is handed its own cookie and nothing else.
    Answer withCookie = Answer::html(gamePage);
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("OtherHost=1; path=/")));
    other.scriptNextAnswer("PlayGame.aspx", withCookie);
    portal->scriptNextAnswer("LoginGame.aspx", Answer::redirect(page.toUtf8()));
    probe = enter(1);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QCOMPARE(probe.pageUrl, page);
    // The relative address is resolved against the page it was found on, not against the portal.
    QCOMPARE(probe.swfUrl, other.baseUrl() + "flash/Loading.swf?v=3&user=abc&lang=vi");
    QCOMPARE(probe.cookies.size(), 1);
    QCOMPARE(probe.cookies.first().name(), QByteArray("OtherHost"));
    // The request left before the answer set the cookie, so it still carries none.
    QVERIFY(other.lastRequest("PlayGame.aspx").cookies.isEmpty());
}

namespace {
// One report of an entry. A list of these keeps each outcome and the order they came in.
struct EntryRecord
{
    bool ok;
    QString swfUrl;
    QString error;
};
} // namespace

// The client keeps one callback: a second entry replaces it, and both entries report to it, in
// the order they finish. The server screen allows one entry at a time for that reason.
void TestPortalFaults::overlappingEntriesReportToTheNewestCallback()
{
    signIn();
    Answer slowFailure = Answer::text("Máy chủ không tồn tại!");
    // Long enough for the second entry to finish while the first is still waiting.
    slowFailure.delayMs = 600;
    portal->scriptNextAnswer("LoginGame.aspx", slowFailure);

    QList<EntryRecord> first;
    QList<EntryRecord> second;
    // Makes a callback that appends to the given list. It keeps the bare pointer, so the list has
    // to outlive the reports.
    auto recorder = [](QList<EntryRecord> *into) {
        return [into](bool ok, const QString &, const QString &swf, const QList<QNetworkCookie> &,
                      const QString &error) {
            into->append({ok, swf, error});
        };
    };
    // The token is empty here, yet the second entry succeeds: the session comes from the cookies
    // of signIn().
    client->resolveGameEntry(QString(), 1, recorder(&first));
    // Makes sure the slow answer has gone to the first entry before the second one asks for the
    // same page.
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("LoginGame.aspx"), 1, portalWaitMs);
    client->resolveGameEntry(QString(), 2, recorder(&second));
    QTRY_COMPARE_WITH_TIMEOUT(second.size(), 2, portalWaitMs);

    QVERIFY(first.isEmpty());
    // The second entry overtakes the first, so its success for server 2 comes first and the
    // delayed failure for server 1 follows in the same list.
    QVERIFY(second.at(0).ok);
    QVERIFY2(second.at(0).swfUrl.contains("server=2"), qPrintable(second.at(0).swfUrl));
    QVERIFY(!second.at(1).ok);
    QCOMPARE(second.at(1).error, QStringLiteral("Máy chủ không tồn tại!"));
    // Nothing more arrives later.
    portal.reset();
    QCOMPARE(second.size(), 2);
}

// handedOver says whether the cookie is sent back to the portal and given to the game, and value
// is what then arrives. Rows that are not handed over expect an empty value.
void TestPortalFaults::oddCookieAttributes_data()
{
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("another host's domain")
        << QByteArray("Odd=1; Domain=other.example; Path=/") << false << QByteArray() << "";
    QTest::newRow("a path elsewhere") << QByteArray("Odd=1; Path=/elsewhere") << false << QByteArray() << "";
    QTest::newRow("already expired") << QByteArray("Odd=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/")
                                     << false << QByteArray() << "";
    QTest::newRow("Max-Age 0") << QByteArray("Odd=1; Max-Age=0; Path=/") << false << QByteArray() << "";
    // The portal is reached over plain HTTP, where a Secure cookie must not be sent.
    QTest::newRow("Secure over http") << QByteArray("Odd=1; Secure; Path=/") << false << QByteArray() << "";
    QTest::newRow("HttpOnly") << QByteArray("Odd=1; HttpOnly; Path=/") << true << QByteArray("1") << "";
    // Attributes the client does not know must not cost the cookie. Without a Path the default
    // comes from the address of the request, and it has to cover the game pages too.
    QTest::newRow("unknown attributes") << QByteArray("Odd=1; SameSite=None; Priority=High; Partitioned; Foo")
                                        << true << QByteArray("1") << "";
    // The value ends at the semicolon, quotes or not.
    QTest::newRow("quoted value with a semicolon")
        << QByteArray("Odd=\"a;b\"; Path=/") << true << QByteArray("\"a") << "";
    QTest::newRow("no name") << QByteArray("=lonely; Path=/") << false << QByteArray() << "";
    // A long value has to come through uncut.
    QTest::newRow("4 000-byte value")
        << QByteArray("Odd=") + QByteArray(4000, 'v') + "; Path=/" << true << QByteArray(4000, 'v') << "";
    // Kept and sent back, but more than the portal takes in one header line.
    QTest::newRow("10 000-byte value")
        << QByteArray("Odd=") + QByteArray(10000, 'v') + "; Path=/" << true << QByteArray()
        << "Error transferring %1LoginGame.aspx - server replied: Bad Request";
    // The value is compared byte by byte, so no step may convert it to another encoding.
    QTest::newRow("UTF-8 value") << QByteArray("Odd=gi\xC3\xA1 tr\xE1\xBB\x8B; Path=/") << true
                                 << QByteArray("gi\xC3\xA1 tr\xE1\xBB\x8B") << "";
    // Attribute names count in either case, and the last day of the year 9999 must not be taken
    // for an expired date.
    QTest::newRow("far future, upper-case attributes")
        << QByteArray("Odd=1; EXPIRES=Fri, 31 Dec 9999 23:59:59 GMT; PATH=/") << true << QByteArray("1")
        << "";
}

// Cookies the login sets with odd attributes: the jar keeps what a browser would, and the game
// entry hands over exactly the cookies the game page was read with.
void TestPortalFaults::oddCookieAttributes()
{
    QFETCH(QByteArray, setCookie);
    QFETCH(bool, handedOver);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    // Scripted before signIn(), since the login's answer has to bring the cookie. portalWith()
    // adds the header to what the portal itself answers, so the login still succeeds.
    portal->scriptNextAnswer("checkuser.ashx", Answer::portalWith({{"Set-Cookie", setCookie}}));
    signIn();

    const GameEntryProbe probe = enter(1);
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(base) : error);
    // This row ends here: an entry that failed has no cookies to compare.
    if (!error.isEmpty()) {
        // Refused before the portal reads it.
        QCOMPARE(portal->requestCount("LoginGame.aspx"), 0);
        return;
    }
    QCOMPARE(portal->lastRequest("LoginGame.aspx").hasCookie("Odd"), handedOver);
    QList<QByteArray> names;
    QByteArray odd;
    for (const QNetworkCookie &cookie : probe.cookies) {
        names << cookie.name();
        if (cookie.name() == "Odd")
            odd = cookie.value();
    }
    QVERIFY(names.contains(DevPortal::sessionCookieName));
    QVERIFY(names.contains(DevPortal::authCookieName));
    QCOMPARE(names.contains("Odd"), handedOver);
    QCOMPARE(odd, value);
    // The session cookie and the sign-in cookie make 2, and Odd makes 3. The exact number also
    // rules out duplicates and strays.
    QCOMPARE(names.size(), handedOver ? 3 : 2);
    // What the page was read with is what is handed over.
    QCOMPARE(portal->lastRequest("PlayGame.aspx").cookie("Odd"), value);
}

void TestPortalFaults::largeAnswersKeepMemoryBounded_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");

    // One repeated letter: neither ok, nor JSON, nor a page with a game, and too long to be shown
    // as a message.
    const QByteArray tenMb(10 * 1024 * 1024, 'm');
    QTest::newRow("checkuser.ashx, 10 MB text")
        << "checkuser.ashx" << tenMb << QStringLiteral("Đăng nhập thất bại");
    QTest::newRow("serverlist.ashx, 100 000 servers")
        << "serverlist.ashx" << serverListJson(100000) << "100000";
    // The white space around the list has to be skipped, so a large body can still be a small
    // result.
    QTest::newRow("serverlist.ashx, 10 MB of spaces around 3 servers")
        << "serverlist.ashx"
        << QByteArray(5 * 1024 * 1024, ' ') + serverListJson(3) + QByteArray(5 * 1024 * 1024, ' ') << "3";
    QTest::newRow("serverlist.ashx, 10 MB that is no JSON")
        << "serverlist.ashx" << tenMb << "Lỗi parse JSON: illegal value";
    QTest::newRow("LoginGame.aspx, 10 MB text") << "LoginGame.aspx" << tenMb << noEntryUrl;
    // The piece has 32 bytes, so 320 000 of them make about 10 MB that must be searched before the
    // game is found.
    QTest::newRow("PlayGame.aspx, 10 MB page, the game at its end")
        << "PlayGame.aspx" << QByteArray("<div class=\"row\"><b>x</b></div>\n").repeated(320000) + gamePage
        << "flash/Loading.swf?v=3&user=abc&lang=vi";
    // Each piece opens an element and a quote, and no closing bracket follows anywhere. A search
    // that went through the rest again from each of the 450 000 openings would take time that
    // grows with the square of the size, and the wait has a deadline.
    QTest::newRow("PlayGame.aspx, 10 MB of unclosed embed elements")
        << "PlayGame.aspx" << QByteArray("<embed src=\"Loading.swf").repeated(450000) << noPlayGameSwf;
    QTest::newRow("register.ashx, 10 MB text") << "register.ashx" << tenMb << "Đăng ký thất bại.";
}

// Each large answer is taken twice to settle the allocator, then four times more: a body kept
// by anything on every run would show as growth of four times its size.
void TestPortalFaults::largeAnswersKeepMemoryBounded()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    const bool signedIn =
        endpoint != QLatin1String("checkuser.ashx") && endpoint != QLatin1String("register.ashx");
    if (signedIn)
        signIn();

    // Runs the operation once from script to outcome and brings each result into one text, so that
    // the loops below can compare it with the row: an error message, a number of servers or an
    // address.
    auto once = [&]() {
        const Answer answer =
            endpoint == QLatin1String("PlayGame.aspx") ? Answer::html(body) : Answer::text(body);
        portal->scriptNextAnswer(endpoint, answer);
        QString got;
        if (endpoint == QLatin1String("checkuser.ashx")) {
            got = login(*client).error;
        } else if (endpoint == QLatin1String("serverlist.ashx")) {
            ServerListProbe probe;
            client->fetchServerList(probe.callback());
            [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
            got = probe.ok ? QString::number(probe.servers.size()) : probe.error;
        } else if (endpoint == QLatin1String("register.ashx")) {
            RegisterApiClient registration(base);
            RegisterProbe probe;
            registration.registerAccount("moi", "x", "x", "moi@plimo.vn", "1", probe.callback());
            [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
            got = probe.result.message;
        } else {
            const GameEntryProbe probe = enter(1);
            // The base is cut off, because the row was written without knowing the portal's
            // address.
            got = probe.ok ? probe.swfUrl.mid(base.size()) : probe.error;
        }
        return got;
    };

    // A failed login logs the portal's answer; ten megabytes of it six times is no test output.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A failed comparison leaves the function early. Without the guard the silent handler would
    // stay and swallow the messages of later tests.
    auto restore = qScopeGuard([previous]() { qInstallMessageHandler(previous); });

    // The plain figure is read first, because liveKb() trims the heap and would change it.
    const qint64 start = statusKb("VmRSS");
    const qint64 liveStart = liveKb();
    QString got;
    // Under the sanitizer the figures mean nothing and each run is slow: the outcome once is enough.
    const int settlingRuns = sanitized ? 1 : 2;
    const int measuredRuns = sanitized ? 0 : 4;
    for (int i = 0; i < settlingRuns; ++i) {
        got = once();
        QCOMPARE(got, outcome);
    }
    const qint64 settled = statusKb("VmRSS");
    const qint64 liveSettled = liveKb();
    // With a body of 10 MiB, four kept copies would add 40 960 KiB. The limit below is twice the
    // body, 20 480 KiB, which leaves room for noise and still catches them.
    for (int i = 0; i < measuredRuns; ++i) {
        got = once();
        QCOMPARE(got, outcome);
    }
    // The last outcome is released before measuring. The row's body is alive at both measurements
    // and so cancels out.
    got.clear();
    const qint64 after = statusKb("VmRSS");
    const qint64 liveAfter = liveKb();
    // The handler is put back by hand here so that the figures below are printed; the guard is
    // dismissed first and does not do it again.
    restore.dismiss();
    qInstallMessageHandler(previous);
    qInfo().noquote() << QStringLiteral("RSS %1 | body %2 KiB | VmRSS %3 -> %4 (2 runs) -> %5 KiB (6 runs) | "
                                        "after trim %6 -> %7 -> %8 KiB | VmHWM %9 KiB")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(body.size() / 1024)
                             .arg(start)
                             .arg(settled)
                             .arg(after)
                             .arg(liveStart)
                             .arg(liveSettled)
                             .arg(liveAfter)
                             .arg(statusKb("VmHWM"));
    QVERIFY(start > 0 && liveSettled > 0 && liveAfter > 0);
    // The sanitizer keeps freed memory in quarantine, so its figures say nothing about growth.
    if (!sanitized)
        QVERIFY2(liveAfter - liveSettled < 2 * body.size() / 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB over four runs").arg(liveAfter - liveSettled)));
}

QTEST_MAIN(TestPortalFaults)
#include "TestPortalFaults.moc"
