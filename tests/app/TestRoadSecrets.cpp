// What the launcher keeps to itself on a whole road — registration, sign-in, server list, game,
// sign-out — as the real main window walks it under an X server against the development portal
// and the projector stand-in: the debug log, the trust file and the recent-servers file hold no
// password, hash, cookie or game query, and a game page naming a source outside the web starts
// no projector.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LauncherRoad.h"
#include "Logging.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "ProjectorStandIn.h"
#include "RecentServersStore.h"
#include "RegisterDialog.h"
#include "RegistrationDriver.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using Answer = DevPortal::Answer;

namespace {

// Holds characters outside ASCII, so the search and the hash both depend on the UTF-8 form of the
// text.
const QString registeredPassword = QStringLiteral("Bí mật#7 ✓");
const QString wrongPassword = QStringLiteral("sai-mat-khau-9");
// The text expected in the message box and the status line when the scripted PlayGame.aspx page
// names an unacceptable source.
const QString noPlayGameSwf = QStringLiteral("PlayGame.aspx không chứa đường dẫn Loading.swf hợp lệ");
// Its counterpart for the rows that script LoginGame.aspx.
const QString noLoginGameSwf = QStringLiteral("Không trích xuất được URL Loading.swf");

// Hashes the UTF-8 bytes and returns lower-case hex digits; the caller adds the upper-case form
// itself.
QByteArray md5Hex(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

// An unreadable file gives an empty array, in which no secret would be found. The log and the
// trust file are therefore first checked for text they must contain.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRoadSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aWholeRoadKeepsItsSecretsOutOfTheFiles();
    void gameSourcesOutsideTheWebStartNoProjector_data();
    void gameSourcesOutsideTheWebStartNoProjector();

private:
    // Built in init() and destroyed in cleanup(), which QtTest runs around each test function and
    // each data row. The request counts compared below rely on starting from a fresh portal.
    std::unique_ptr<LauncherRoad> road;
};

void TestRoadSecrets::initTestCase()
{
    LauncherRoad::nameApplication();
}

// The account is registered on the road itself.
void TestRoadSecrets::init()
{
    road = std::make_unique<LauncherRoad>(LauncherRoad::accountFor(QStringLiteral("secrets")), QString());
    road->open();
}

// Also runs after a failed test, so the next one does not meet the windows and the portal of this
// one.
void TestRoadSecrets::cleanup()
{
    road.reset();
}

// Walks the road once while logging, then closes the log and gathers the secrets that were really
// used. It first proves that the three files hold what they should, and at the end searches each
// of them for each secret.
void TestRoadSecrets::aWholeRoadKeepsItsSecretsOutOfTheFiles()
{
    // The launcher's own log handler, into a file of this test's.
    const QString logPath = road->environment()->path(QStringLiteral("launcher-debug.log"));
    // The current handler can be learned only by installing another one, so it is replaced for a
    // moment and put straight back.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
    QVERIFY(Logging::open(logPath));
    // QVERIFY and the QTRY macros return from the function on failure; the guard then closes the
    // log and restores the handler.
    auto restoreHandler = qScopeGuard([testHandler]() {
        Logging::close();
        qInstallMessageHandler(testHandler);
    });

    // A wrong password first, then a new account through the registration dialog, which signs in.
    road->typeCredentials(road->account(), wrongPassword);
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("checkuser.ashx"), 1, LauncherRoad::waitMs);
    // The request counted above may still await its answer. The button being enabled again shows
    // that the failed sign-in is over and the page takes input.
    QTRY_VERIFY_WITH_TIMEOUT(
        road->loginPage()->findChild<QPushButton *>(QStringLiteral("loginButton"))->isEnabled(),
        LauncherRoad::waitMs);
    // Must exist before the click. The result is checked right after mouseClick without waiting,
    // so the driver has to do its work while the click is still being handled.
    RegistrationDriver registration(*road->portal(), *road->boxes(), road->account(), registeredPassword,
                                    road->account() + QStringLiteral("@plimo.vn"));
    QTest::mouseClick(road->loginPage()->findChild<QPushButton *>(QStringLiteral("registerButton")),
                      Qt::LeftButton);
    QVERIFY(registration.submitted);
    QVERIFY(road->portal()->hasAccount(road->account()));
    // No credentials are typed here: the registration must have signed the new account in.
    road->waitForServerScreen();

    // A game, played and closed.
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(road->standIn()->hasLogged(QStringLiteral("window")), LauncherRoad::waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(road->gameWindow()->isVisible(), LauncherRoad::waitMs);
    // Drops what stands before the first space and keeps the rest, which is the SWF address.
    const QString swfUrl = road->standIn()->value(QStringLiteral("arg")).section(QLatin1Char(' '), 1);
    // Without a query there would be nothing to search for later.
    QVERIFY2(swfUrl.contains(QLatin1Char('?')), qPrintable(swfUrl));
    road->gameWindow()->close();
    road->waitForServerScreen();
    // The server screen can be back before the process has gone, so its end is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(road->standIn()->processId()), LauncherRoad::waitMs);

    // Signed out, and in again with the new account.
    QTest::mouseClick(road->servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("logout.aspx"), 1, LauncherRoad::waitMs);
    road->typeCredentials(road->account(), registeredPassword);
    road->waitForServerScreen();
    QVERIFY(road->boxes()->shown.isEmpty());
    // The same steps follow by hand, because the log must be closed before it is read. Dismissing
    // the guard keeps them from running a second time at the end.
    restoreHandler.dismiss();
    Logging::close();
    qInstallMessageHandler(testHandler);

    // What must stay out: the passwords typed, their hashes, the session's cookie values, the
    // game's query and the game page's token.
    QList<QPair<QString, QByteArray>> secrets;
    // Each password is searched for in three forms: its UTF-8 bytes and its MD5 digest in lower
    // and in upper case.
    for (const QString &secret : {registeredPassword, wrongPassword}) {
        secrets.append({QStringLiteral("password"), secret.toUtf8()});
        secrets.append({QStringLiteral("password hash"), md5Hex(secret)});
        secrets.append({QStringLiteral("password hash"), md5Hex(secret).toUpper()});
    }
    // Takes the cookies from the requests the portal received, so the list holds the values the
    // launcher actually sent, from both sessions. Repeated values do no harm.
    for (const DevPortal::Request &request : road->portal()->requests()) {
        for (const auto &cookie : request.cookies)
            secrets.append({QStringLiteral("cookie ") + QString::fromLatin1(cookie.first), cookie.second});
    }
    // Everything after the first question mark: Loading.swf?a=1&b=2 gives a=1&b=2.
    const QString swfQuery = swfUrl.section(QLatin1Char('?'), 1);
    secrets.append({QStringLiteral("SWF query"), swfQuery.toUtf8()});
    secrets.append({QStringLiteral("SWF with its query"), ("Loading.swf?" + swfQuery).toUtf8()});
    // The variables are also searched for one by one, in case a value is written without the rest
    // of the query. Values under eight characters are passed over, since something like 1 would
    // turn up by chance.
    const QList<QPair<QString, QString>> variables = QUrlQuery(swfQuery).queryItems();
    for (const auto &variable : variables) {
        // The account name is in the log by design; the other variables are the game's.
        if (variable.second.size() >= 8 && variable.second != road->account())
            secrets.append({QStringLiteral("Flash variable ") + variable.first, variable.second.toUtf8()});
    }
    const QByteArray pageToken = road->portal()->lastRequest("PlayGame.aspx").query;
    // Proves that the page was requested with its token; otherwise the search below would prove
    // nothing.
    QVERIFY(pageToken.contains("t="));
    secrets.append({QStringLiteral("game page query"), pageToken});
    // The two passwords give six entries, and the two SWF entries and the page query bring that to
    // nine. More than ten therefore requires at least two cookies or Flash variables as well.
    QVERIFY(secrets.size() > 10);

    const QByteArray log = readAll(logPath);
    // This and the next checks show that the log did record the sign-in, the game start and the
    // failed attempt, so the absence of secrets means something.
    QVERIFY2(log.contains("[LauncherApiClient] Posting real login for " + road->account().toUtf8()),
             log.constData());
    // The line break directly after Loading.swf shows that the address was logged without its
    // query.
    QVERIFY(log.contains("[LauncherApiClient] Flash boot SWF resolved to " +
                         road->portal()->baseUrl().toUtf8() + "flash/Loading.swf\n"));
    QVERIFY(log.contains("[LauncherApiClient] Login failed:"));
    QVERIFY(log.contains("=== Plimo Launcher Exited ==="));

    // The trust file: the launcher's folder and its runtime folder, nothing else.
    const QString trustFolderPath = qEnvironmentVariable("APPDATA") +
                                    QStringLiteral("/Macromedia/Flash Player/#Security/FlashPlayerTrust");
    const QByteArray trust = readAll(trustFolderPath + QStringLiteral("/plimo_launcher.cfg"));
    const QString applicationDirectory = QDir::cleanPath(QCoreApplication::applicationDirPath());
    // Compared as a whole, so an additional trusted folder would fail here.
    QCOMPARE(trust,
             (QDir::toNativeSeparators(applicationDirectory) + QLatin1Char('\n') +
              QDir::toNativeSeparators(applicationDirectory + QLatin1String("/runtime")) + QLatin1Char('\n'))
                 .toUtf8());
    // Hidden entries are listed too, so a leftover temporary file would show up.
    QCOMPARE(QDir(trustFolderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("plimo_launcher.cfg")});

    // The recent-servers file: this account's server, by id and name, and nothing of its session.
    const QString recentPath = RecentServersStore().filePath();
    const QByteArray recent = readAll(recentPath);
    QSettings recentSettings(recentPath, QSettings::IniFormat);
    QCOMPARE(recentSettings.childGroups(), QStringList{QStringLiteral("RecentServers")});
    QStringList ours;
    for (const QString &key : recentSettings.allKeys()) {
        // Any key of another kind fails the test, including one added to the store later.
        QVERIFY2(key.startsWith(QLatin1String("RecentServers/server_id_")) ||
                     key.startsWith(QLatin1String("RecentServers/server_name_")),
                 qPrintable(key));
        if (key.endsWith(QLatin1Char('_') + road->account()))
            ours << key;
    }
    // Sorted so that the comparison does not depend on the order of allKeys().
    ours.sort();
    QCOMPARE(ours, (QStringList{QStringLiteral("RecentServers/server_id_") + road->account(),
                                QStringLiteral("RecentServers/server_name_") + road->account()}));
    // The first server button was clicked, and the portal's first server has id 1 and the name
    // checked next.
    QCOMPARE(recentSettings.value(QStringLiteral("RecentServers/server_id_") + road->account()).toInt(), 1);
    QCOMPARE(recentSettings.value(QStringLiteral("RecentServers/server_name_") + road->account()).toString(),
             QStringLiteral("S1 - Thần Long"));

    for (const auto &secret : qAsConst(secrets)) {
        // An empty array is contained in any data, so an empty value is caught here and not
        // reported as a leak.
        QVERIFY2(!secret.second.isEmpty(), qPrintable(secret.first));
        QVERIFY2(!log.contains(secret.second), qPrintable(secret.first + QStringLiteral(" in the log")));
        QVERIFY2(!trust.contains(secret.second),
                 qPrintable(secret.first + QStringLiteral(" in the trust file")));
        QVERIFY2(!recent.contains(secret.second),
                 qPrintable(secret.first + QStringLiteral(" in the recent-servers file")));
    }
}

void TestRoadSecrets::gameSourcesOutsideTheWebStartNoProjector_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("error");

    // Each of these contains Loading.swf, so looking for the file name alone would accept them.
    // Every source yields three rows, two for PlayGame.aspx (embed and param) and one for
    // LoginGame.aspx, fifteen in total.
    const QList<QPair<const char *, QByteArray>> sources{
        {"javascript:", "javascript:document.write('Loading.swf')"},
        {"file:", "file:///C:/Games/flash/Loading.swf?v=3"},
        {"file: on a share", "file://fileserver/share/flash/Loading.swf"},
        {"share with backslashes", "\\\\fileserver\\share\\flash\\Loading.swf"},
        {"share with slashes", "//fileserver/share/flash/Loading.swf"},
    };
    for (const auto &source : sources) {
        QTest::addRow("PlayGame embed, %s", source.first)
            << "PlayGame.aspx"
            << "<embed src=\"" + source.second + "\" flashvars=\"a=1\">" << noPlayGameSwf;
        QTest::addRow("PlayGame param, %s", source.first)
            << "PlayGame.aspx"
            << "<param name=\"movie\" value=\"" + source.second + "\">" << noPlayGameSwf;
        QTest::addRow("LoginGame embed, %s", source.first)
            << "LoginGame.aspx"
            << "<embed src=\"" + source.second + "\">" << noLoginGameSwf;
    }
}

// Refused in the portal client: the entry fails with its text, and no projector process starts.
void TestRoadSecrets::gameSourcesOutsideTheWebStartNoProjector()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, html);
    QFETCH(QString, error);
    road->typeCredentials(QStringLiteral("demo"), QStringLiteral("demo123"));
    road->waitForServerScreen();
    // Scripted after the server screen is up and before the click, so that the game entry is what
    // receives this page.
    road->portal()->scriptNextAnswer(endpoint, Answer::html(html));
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, LauncherRoad::waitMs);
    QCOMPARE(road->boxes()->shown.first().title, QStringLiteral("Không thể vào game"));
    QCOMPARE(road->boxes()->shown.first().text, error);
    QCOMPARE(road->serverStatus()->text(), error);
    // LoginGame.aspx comes earlier in the entry. When it is refused, PlayGame.aspx must not be
    // requested at all, hence the count of 0.
    QCOMPARE(road->portal()->requestCount("PlayGame.aspx"),
             endpoint == QLatin1String("PlayGame.aspx") ? 1 : 0);
    QVERIFY(!road->gameWindow()->isVisible());
    QVERIFY(road->window()->isVisible());
    QVERIFY(!QFile::exists(road->standIn()->logPath()));
    QCOMPARE(road->standIn()->log(), QStringList());
}

QTEST_MAIN(TestRoadSecrets)
#include "TestRoadSecrets.moc"
