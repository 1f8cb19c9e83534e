// The server list: the portal's JSON array, its failures, and overlapping fetches.
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"

#include <QJsonObject>
#include <QtTest>

using Answer = DevPortal::Answer;

// The portal is renewed for every test and data row, while each test creates its own
// LauncherApiClient. The session belongs to the client, so a test starts signed out unless it logs
// in first.
class TestServerList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { portal.reset(); }
    void listsTheServersOfASignedInSession();
    void failsForASignedOutSession();
    void readsTheBody_data();
    void readsTheBody();
    void givesEachFetchItsOwnReply();

private:
    // Takes the caller's client by reference, so a session opened by an earlier login is used for
    // the fetch.
    ServerListProbe fetch(LauncherApiClient &client);
    std::unique_ptr<DevPortal> portal;
};

void TestServerList::init()
{
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
}

ServerListProbe TestServerList::fetch(LauncherApiClient &client)
{
    ServerListProbe probe;
    client.fetchServerList(probe.callback());
    // The macro's bare return needs a void function around it. After a timeout the probe is still
    // returned, with the failure already recorded.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
    return probe;
}

void TestServerList::listsTheServersOfASignedInSession()
{
    LauncherApiClient client(portal->baseUrl());
    LoginProbe login;
    client.login("demo", "demo123", login.callback());
    // The login has to finish before the fetch, since its session cookie is what the list request
    // must carry, as checked at the end.
    QTRY_COMPARE_WITH_TIMEOUT(login.calls, 1, portalWaitMs);

    const ServerListProbe probe = fetch(client);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QCOMPARE(probe.error, QString());
    QCOMPARE(probe.servers.size(), 45);
    QCOMPARE(probe.servers.first().toObject().value("id").toInt(), 1);
    QCOMPARE(probe.servers.first().toObject().value("name").toString(), QStringLiteral("S1 - Thần Long"));
    QCOMPARE(probe.servers.last().toObject().value("id").toInt(), 45);
    QVERIFY(portal->lastRequest("serverlist.ashx").hasCookie(DevPortal::sessionCookieName));
}

void TestServerList::failsForASignedOutSession()
{
    // What an expired session gets: the portal's login page instead of JSON.
    LauncherApiClient client(portal->baseUrl());
    const ServerListProbe probe = fetch(client);
    QVERIFY(!probe.ok);
    QVERIFY(probe.servers.isEmpty());
    // The login page begins with "<", which can't start a JSON value, so the parser's "illegal
    // value" follows the client's prefix.
    QCOMPARE(probe.error, QStringLiteral("Lỗi parse JSON: illegal value"));
}

void TestServerList::readsTheBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");
    // An empty list is a success. Failures also give a count of 0, so only the ok column tells the
    // two apart.
    QTest::newRow("empty array") << 200 << QByteArray("[]") << true << 0 << "";
    QTest::newRow("spaced array") << 200 << QByteArray(" [ ]\r\n") << true << 0 << "";
    // Elements are not validated: an id given as a string and a bare 3 both pass, giving a count
    // of 2.
    QTest::newRow("elements passed as they are")
        << 200 << QByteArray(R"([{"id":"7","name":5},3])") << true << 2 << "";
    // Valid JSON that is not an array gets its own message, with no parser text.
    QTest::newRow("object") << 200 << QByteArray(R"({"error":"not signed in"})") << false << 0
                            << "Định dạng dữ liệu không hợp lệ";
    QTest::newRow("HTML page") << 200 << QByteArray("<html><body>Đăng nhập</body></html>") << false << 0
                               << "Lỗi parse JSON: illegal value";
    // The first element is complete, but the closing bracket is missing. No partial list is handed
    // out, so the count is 0.
    QTest::newRow("cut short") << 200 << QByteArray(R"([{"id":1})") << false << 0
                               << "Lỗi parse JSON: unterminated array";
    // The body would be a valid empty list, so the failure comes from the status alone. %1 waits
    // for the address because portal is still null when the rows are built.
    QTest::newRow("HTTP 500")
        << 500 << QByteArray("[]") << false << 0
        << "Error transferring %1serverlist.ashx - server replied: Internal Server Error";
}

void TestServerList::readsTheBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(int, count);
    QFETCH(QString, error);
    Answer answer = Answer::text(body, status);
    answer.headers = {{"Content-Type", "application/json"}};
    portal->scriptNextAnswer("serverlist.ashx", answer);
    LauncherApiClient client(portal->baseUrl());
    const ServerListProbe probe = fetch(client);
    QCOMPARE(probe.ok, ok);
    QCOMPARE(probe.servers.size(), count);
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(portal->baseUrl()) : error);
    // Only the row with mixed elements has two. toString() gives an empty string for a JSON
    // number, so this fails if the id "7" was converted on the way.
    if (count == 2)
        QCOMPARE(probe.servers.first().toObject().value("id").toString(), QStringLiteral("7"));
}

void TestServerList::givesEachFetchItsOwnReply()
{
    // The first reply is held back until the second has been answered.
    Answer slow = Answer::text(R"([{"id":1,"name":"slow"}])");
    slow.delayMs = 300;
    portal->scriptNextAnswer("serverlist.ashx", slow);
    // Scripted answers are used in order of arrival: the first request gets the slow list, the
    // second this object, which is not an array and must fail.
    portal->scriptNextAnswer("serverlist.ashx", Answer::text("{}"));

    LauncherApiClient client(portal->baseUrl());
    ServerListProbe first;
    ServerListProbe second;
    client.fetchServerList(first.callback());
    // Waits until the first request has reached the portal. Otherwise the second could arrive
    // before it and take the slow answer.
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), 1, portalWaitMs);
    client.fetchServerList(second.callback());
    // Waits for both together, as the second reply is expected before the first.
    QTRY_VERIFY_WITH_TIMEOUT(first.calls == 1 && second.calls == 1, portalWaitMs);

    QVERIFY(first.ok);
    QCOMPARE(first.servers.first().toObject().value("name").toString(), QStringLiteral("slow"));
    QVERIFY(!second.ok);
    QCOMPARE(second.error, QStringLiteral("Định dạng dữ liệu không hợp lệ"));
}

QTEST_MAIN(TestServerList)
#include "TestServerList.moc"
