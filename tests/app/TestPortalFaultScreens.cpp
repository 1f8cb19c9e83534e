// What the player sees when the portal misbehaves: the real main window under an X server,
// against the development portal's scripted faults and, where a game starts, the projector stand-in.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LauncherRoad.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "PortalTransfer.h"
#include "ProjectorStandIn.h"
#include "RecentServersStore.h"
#include "RegisterDialog.h"
#include "RegistrationDriver.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

using Answer = DevPortal::Answer;
using Ending = DevPortal::Answer::Ending;
// Lets Answer travel through QVariant, which QTest::addColumn and QFETCH need for the answer
// columns. It has to stand outside a namespace.
Q_DECLARE_METATYPE(DevPortal::Answer)

namespace {

constexpr int screenWaitMs = 15000;
constexpr int shortTimeoutMs = 1000;
const QString password = QStringLiteral("faults-secret");
const QString failedSignIn = QStringLiteral("Đăng nhập thất bại: ");
const QString listFailed = QStringLiteral("Không thể tải danh sách máy chủ: ");
const QString closed = QStringLiteral("Connection closed");
const QString timedOut = QStringLiteral("Socket operation timed out");
// The flashvars are HTML-escaped, so reading user=abc and lang=vi out of them takes an unescaping
// step first. The embed's address already has a query, v=3, to which they are later joined.
const QByteArray gamePage = R"(<embed src="flash/Loading.swf?v=3" flashvars="user=abc&amp;lang=vi">)";

Answer every(Answer answer)
{
    answer.repeat = 0;
    return answer;
}

// Builds the list in the portal's shape: one pair of 1 and S1 becomes [{"id":1,"name":"S1"}]. The
// compact form keeps byte positions predictable for the row that cuts the answer short.
QByteArray serverList(const QList<QPair<int, QString>> &servers)
{
    QJsonArray list;
    for (const auto &server : servers)
        list.append(
            QJsonObject{{QStringLiteral("id"), server.first}, {QStringLiteral("name"), server.second}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Takes the number from the VmRSS line of Linux's process status: what follows the six characters
// of the label is trimmed and split at the blank, so 5120 kB gives 5120. Without that file or line
// the result is -1, which only reaches a log message, as no check rests on it.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestPortalFaultScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInFailures_data();
    void signInFailures();
    void serverListFailures_data();
    void serverListFailures();
    void aHundredThousandServers();
    void oddServerNamesShowAsText();
    void portalMarkupShowsAsText();
    void entryFailures_data();
    void entryFailures();
    void aGamePageThatAlsoSaysMaintenanceStartsTheGame();
    void registrationFailures_data();
    void registrationFailures();

private:
    // Belongs to one data row or test function: init() makes it and cleanup() destroys it, so
    // counts such as the number of boxes shown start anew.
    std::unique_ptr<LauncherRoad> road;
};

void TestPortalFaultScreens::initTestCase()
{
    LauncherRoad::nameApplication();
}

void TestPortalFaultScreens::init()
{
    road = std::make_unique<LauncherRoad>(LauncherRoad::accountFor(QStringLiteral("faults")), password);
    road->open();
}

// Runs after a failed check as well, which leaves the test function early. The time-out is static
// and would otherwise carry over into the next row.
void TestPortalFaultScreens::cleanup()
{
    road.reset();
    PortalTransfer::setTimeoutMsForTests(0);
}

void TestPortalFaultScreens::signInFailures_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("status");

    QTest::newRow("reset before headers")
        << every(Answer::resetBeforeHeaders()) << 0 << failedSignIn + closed;
    // Only ok arrives before the cut. The row expects the connection error, not a reading of those
    // two bytes.
    QTest::newRow("reset in the body")
        << every(Answer::cutInBody("ok, and more", 2, Ending::ResetInBody)) << 0 << failedSignIn + closed;
    QTest::newRow("dripped beyond the time-out")
        << Answer::dripped("ok", 1, 3000) << shortTimeoutMs << failedSignIn + timedOut;
    // Twenty marks of three bytes are 60 bytes without text, so the general sentence stands in for
    // the answer. As it repeats the prefix, the words appear twice on the status line.
    QTest::newRow("only byte-order marks") << Answer::text(QByteArray("\xEF\xBB\xBF").repeated(20)) << 0
                                           << failedSignIn + QStringLiteral("Đăng nhập thất bại");
    // The length 8 is given because the array would otherwise end at the NUL and hold just ok. The
    // whole text has to show up in the refusal, the NUL included.
    QTest::newRow("ok, a NUL byte and more") << Answer::text(QByteArray("ok\0 more", 8)) << 0
                                             << failedSignIn + QStringLiteral("ok") + QChar(0) + " more";
    QTest::newRow("10 MB answer") << Answer::text(QByteArray(10 * 1024 * 1024, 'x')) << 0
                                  << failedSignIn + QStringLiteral("Đăng nhập thất bại");
}

// The login screen stays, says what went wrong, and takes the next attempt.
void TestPortalFaultScreens::signInFailures()
{
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, status);
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    road->portal()->scriptNextAnswer("checkuser.ashx", answer);
    road->typeCredentials(road->account(), road->password());

    auto *loginButton = road->loginPage()->findChild<QPushButton *>(QStringLiteral("loginButton"));
    // Waits for the end of the attempt, not for the expected text, so a wrong text fails in the
    // comparison below with both strings printed.
    QTRY_VERIFY_WITH_TIMEOUT(loginButton->isEnabled() && road->loginStatus()->text() != "Đang đăng nhập...",
                             screenWaitMs);
    QCOMPARE(road->loginStatus()->text(), status);
    QCOMPARE(road->stack()->currentWidget(), static_cast<QWidget *>(road->loginPage()));
    QVERIFY(road->boxes()->shown.isEmpty());
    QVERIFY(road->window()->isVisible());

    // The same window must take a good sign-in after the failure. The script goes first, since a
    // repeating answer could meet this attempt too.
    road->portal()->clearScripts();
    PortalTransfer::setTimeoutMsForTests(0);
    road->signIn();
}

void TestPortalFaultScreens::serverListFailures_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("error");
    // Qt takes a chunked body cut inside a chunk for the whole body now and then.
    QTest::addColumn<QString>("orError");

    QTest::newRow("reset before headers") << every(Answer::resetBeforeHeaders()) << 0 << closed << "";
    // The compact list is cut after 12 bytes, at [{"id":1,"na, in the middle of a key. That is why
    // the second accepted text is the parser's complaint about an unterminated string: it is what
    // those 12 bytes give when taken for the whole body.
    Answer chunked = every(Answer::cutInBody(serverList({{1, "S1"}, {2, "S2"}}), 12, Ending::CloseInBody));
    chunked.chunked = true;
    chunked.dripBytes = 5;
    QTest::newRow("chunked, ends early") << chunked << 0 << closed << "Lỗi parse JSON: unterminated string";
    QTest::newRow("dripped beyond the time-out")
        << Answer::dripped(serverList({{1, "S1"}}), 4, 3000) << shortTimeoutMs << timedOut << "";
    QTest::newRow("10 MB that is no JSON")
        << Answer::text(QByteArray(10 * 1024 * 1024, 'x')) << 0 << "Lỗi parse JSON: illegal value"
        << "";
    QTest::newRow("only byte-order marks")
        << Answer::text(QByteArray("\xEF\xBB\xBF").repeated(20)) << 0 << "Lỗi parse JSON: illegal value"
        << "";
    // With nowhere to go, the answer's own body is read as the list, and Object moved is no JSON.
    QTest::newRow("302 without Location")
        << Answer::text("Object moved", 302) << 0 << "Lỗi parse JSON: illegal value"
        << "";
}

// After a sign-in a failed list is one warning box, then the login screen again.
void TestPortalFaultScreens::serverListFailures()
{
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, error);
    QFETCH(QString, orError);
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    road->portal()->scriptNextAnswer("serverlist.ashx", answer);
    road->typeCredentials(road->account(), road->password());

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, screenWaitMs);
    QCOMPARE(road->boxes()->shown.first().title, QStringLiteral("Lỗi tải máy chủ"));
    // The second text is accepted only on an exact match and in rows that name one. Moving it into
    // error keeps a single comparison, which prints the first expected text when neither fits.
    if (!orError.isEmpty() && road->boxes()->shown.first().text == listFailed + orError)
        error = orError;
    QCOMPARE(road->boxes()->shown.first().text, listFailed + error);
    QCOMPARE(road->boxes()->shown.first().icon, QMessageBox::Warning);
    QTRY_COMPARE_WITH_TIMEOUT(road->stack()->currentWidget(), static_cast<QWidget *>(road->loginPage()),
                              screenWaitMs);
    QCOMPARE(road->loginStatus()->text(), QString());

    road->portal()->clearScripts();
    PortalTransfer::setTimeoutMsForTests(0);
    road->signIn();
    // Still the one box from the failure: the good sign-in added none.
    QCOMPARE(road->boxes()->shown.size(), 1);
}

void TestPortalFaultScreens::aHundredThousandServers()
{
    // Written out by hand, in few allocations: the sanitizer build records a stack for each.
    QByteArray list = "[";
    list.reserve(100000 * 40);
    // The longest entry, for id 100000, takes 45 bytes, counting the comma, the id twice and three
    // bytes for the one accented letter. With the final NUL it fits the 64.
    char entry[64];
    for (int id = 1; id <= 100000; ++id)
        list.append(entry,
                    std::snprintf(entry, sizeof entry, "%s{\"id\":%d,\"name\":\"S%d - Th\u1ea7n Long\"}",
                                  id > 1 ? "," : "", id, id));
    list += ']';
    road->portal()->scriptNextAnswer("serverlist.ashx", Answer::text(list));
    const qint64 before = residentKb();
    road->signIn();
    const qint64 shown = residentKb();

    QCOMPARE(road->servers()->findChild<QPushButton *>(QStringLiteral("newServerButton"))->text(),
             QStringLiteral("S1 - THẦN LONG"));
    QCOMPARE(road->servers()->findChild<QPushButton *>(QStringLiteral("hotServerButton"))->text(),
             QStringLiteral("S2 - THẦN LONG"));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(road->serverButton(i)->text(), QStringLiteral("S%1 - Thần Long").arg(i + 1));
    // Five pages of eight; the rest are reached by the search.
    QTest::mouseClick(road->servers()->findChild<QPushButton *>(QStringLiteral("pageButton5")),
                      Qt::LeftButton);
    // The fifth page holds entries 33 to 40, so its eighth button, index 7, is 4 * 8 + 8 = S40.
    QCOMPARE(road->serverButton(7)->text(), QStringLiteral("S40 - Thần Long"));
    auto *search = road->servers()->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    // Pasted: one filtering of the whole list.
    search->setFocus();
    // Given in lower case with a trailing blank, it still has to find S99999: case and the outer
    // blank do not count. Only one of the ids up to 100000 matches, so the second button is
    // hidden.
    search->insert(QStringLiteral("s99999 "));
    QVERIFY(road->serverButton(0)->isVisible());
    QCOMPARE(road->serverButton(0)->text(), QStringLiteral("S99999 - Thần Long"));
    QVERIFY(!road->serverButton(1)->isVisible());
    qInfo().noquote() << QStringLiteral(
                             "RSS with 100 000 servers: %1 KiB on the login screen, %2 KiB with the list "
                             "shown, %3 KiB after a search")
                             .arg(before)
                             .arg(shown)
                             .arg(residentKb());

    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("LoginGame.aspx"), 1, screenWaitMs);
    // The query carries the server's own id, not the button's position, which is 0 after the
    // search.
    QCOMPARE(road->portal()->lastRequest("LoginGame.aspx").query, QByteArray("id=99999"));
    QTRY_COMPARE_WITH_TIMEOUT(road->serverStatus()->text(), QStringLiteral("Máy chủ không tồn tại!"),
                              screenWaitMs);
    // shownTexts() joins title and text with a colon, so the title here is the part before it.
    QCOMPARE(road->boxes()->shownTexts(),
             QStringList{QStringLiteral("Không thể vào game: Máy chủ không tồn tại!")});
}

// Names are the portal's text: shown as they are, never read as markup or as a format.
void TestPortalFaultScreens::oddServerNamesShowAsText()
{
    const QString longName = QStringLiteral("Máy chủ ") + QString(10000 - 8, QChar(u'ố'));
    const QString markup =
        QStringLiteral("<b>Hỏa</b> <img src=\"file:///etc/passwd\"> & <a href=\"x\">Kỳ</a>");
    const QString format = QStringLiteral("%1 %2 Băng %n %% Tâm");
    road->portal()->scriptNextAnswer("serverlist.ashx",
                                     Answer::text(serverList({{7, longName}, {8, markup}, {9, format}})));
    road->signIn();

    QCOMPARE(road->servers()->findChild<QPushButton *>(QStringLiteral("newServerButton"))->text(),
             longName.toUpper());
    QCOMPARE(road->serverButton(0)->text(), longName);
    // A button takes a single ampersand as the mark of a shortcut letter, so it is doubled in the
    // caption. The serverName property keeps the name as the portal sent it.
    QCOMPARE(road->serverButton(1)->text(), QString(markup).replace("&", "&&"));
    QCOMPARE(road->serverButton(2)->text(), format);
    QCOMPARE(road->serverButton(1)->property("serverName").toString(), markup);

    // Chosen, each is remembered and offered back exactly as the portal named it.
    for (int i = 0; i < 3; ++i) {
        // The portal refuses each entry, which keeps the server screen in place for the next
        // click. The server is remembered all the same, because the entry is already stored when
        // the box has appeared.
        road->portal()->scriptNextAnswer("LoginGame.aspx", Answer::text("Máy chủ không tồn tại!"));
        QTest::mouseClick(road->serverButton(i), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), i + 1, screenWaitMs);
        const RecentServersStore::Entry entry = RecentServersStore().load(road->account());
        QCOMPARE(entry.id, 7 + i);
        QCOMPARE(entry.name, (QStringList{longName, markup, format}).at(i));
    }
    QTest::mouseClick(road->servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")),
                      Qt::LeftButton);
    road->signIn();
    auto *recent = road->servers()->findChild<QComboBox *>(QStringLiteral("recentCombo"));
    QCOMPARE(recent->currentText(), format);
    QCOMPARE(recent->currentData().toInt(), 9);
}

// What the portal says is shown as written on the status lines and in the boxes: markup in its
// answers is text, no picture or link of its own is loaded.
void TestPortalFaultScreens::portalMarkupShowsAsText()
{
    // Ends in an escaped ampersand, which would shrink to one character if the text were read as
    // markup somewhere on the way.
    const QString markup =
        QStringLiteral("Máy chủ <b>S1</b> <img src=\"file:///etc/passwd\"> <a href=\"x\">đóng</a> &amp;");
    road->portal()->scriptNextAnswer("checkuser.ashx", Answer::text(markup.toUtf8()));
    road->typeCredentials(road->account(), road->password());
    QTRY_COMPARE_WITH_TIMEOUT(road->loginStatus()->text(), failedSignIn + markup, screenWaitMs);
    // text() returns the same string however the label draws it, so the format has to be checked
    // on its own.
    QCOMPARE(road->loginStatus()->textFormat(), Qt::PlainText);
    road->portal()->clearScripts();
    road->signIn();

    road->portal()->scriptNextAnswer("LoginGame.aspx", Answer::text(markup.toUtf8()));
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, screenWaitMs);
    QCOMPARE(road->boxes()->shown.first().text, markup);
    QCOMPARE(road->boxes()->shown.first().format, Qt::PlainText);
    QCOMPARE(road->serverStatus()->text(), markup);
    QCOMPARE(road->serverStatus()->textFormat(), Qt::PlainText);
}

void TestPortalFaultScreens::entryFailures_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("status");

    QTest::newRow("LoginGame reset before headers")
        << "LoginGame.aspx" << every(Answer::resetBeforeHeaders()) << 0 << closed;
    // %1 is left for the test to fill: the table is built before init() has made this row's
    // portal, so its address is not known here.
    QTest::newRow("LoginGame HTTP 500")
        << "LoginGame.aspx" << Answer::text("Lỗi", 500) << 0
        << "Error transferring %1LoginGame.aspx - server replied: Internal Server Error";
    // The game entry's address carries its token: the text names the page without it.
    QTest::newRow("PlayGame HTTP 500")
        << "PlayGame.aspx" << Answer::text("Lỗi", 500) << 0
        << "Error transferring %1PlayGame.aspx - server replied: Internal Server Error";
    // The file is named in plain words, with no embed to take an address from. The row expects the
    // message about the missing address, though the page also speaks of maintenance.
    QTest::newRow("LoginGame page naming Loading.swf and bảo trì")
        << "LoginGame.aspx" << Answer::html("Loading.swf đang bảo trì") << 0
        << QStringLiteral("Không trích xuất được URL Loading.swf");
    // The file name matches but the scheme is file, and such a redirect must not count as the
    // address of the game.
    QTest::newRow("LoginGame redirect to a share's PlayGame.aspx")
        << "LoginGame.aspx" << Answer::redirect("file://fileserver/share/PlayGame.aspx") << 0
        << QStringLiteral("Không lấy được URL vào game từ LoginGame.aspx");
    // 20 bytes end inside the file name, after flash/Lo, so there is no whole address in what
    // arrived.
    QTest::newRow("PlayGame reset in the body")
        << "PlayGame.aspx" << every(Answer::cutInBody(gamePage, 20, Ending::ResetInBody)) << 0 << closed;
    QTest::newRow("PlayGame dripped beyond the time-out")
        << "PlayGame.aspx" << Answer::dripped(gamePage, 8, 3000) << shortTimeoutMs << timedOut;
}

// A failed entry: the server screen again with the reason, a warning box, no game.
void TestPortalFaultScreens::entryFailures()
{
    QFETCH(QString, endpoint);
    QFETCH(Answer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, status);
    const QString text = status.contains("%1") ? status.arg(road->portal()->baseUrl()) : status;
    // Signing in comes before the short time-out is set, so that only the entry runs under it.
    road->signIn();
    PortalTransfer::setTimeoutMsForTests(timeoutMs);
    road->portal()->scriptNextAnswer(endpoint, answer);
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, screenWaitMs);
    QCOMPARE(road->boxes()->shown.first().title, QStringLiteral("Không thể vào game"));
    QCOMPARE(road->boxes()->shown.first().text, text);
    QCOMPARE(road->serverStatus()->text(), text);
    QVERIFY(road->serverButton(0)->isEnabled());
    QVERIFY(road->window()->isVisible());
    QVERIFY(!road->gameWindow()->isVisible());
    QCOMPARE(road->standIn()->log(), QStringList());
}

// The game page comes first: a page with the game on it starts the game, whatever else it says.
void TestPortalFaultScreens::aGamePageThatAlsoSaysMaintenanceStartsTheGame()
{
    road->signIn();
    // The page is given as the answer to LoginGame.aspx itself, so the game's address has to be
    // taken from that answer.
    road->portal()->scriptNextAnswer("LoginGame.aspx",
                                     Answer::html("<p>Máy chủ sẽ bảo trì lúc 3 giờ</p>" + gamePage));
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(road->standIn()->hasLogged(QStringLiteral("window")), screenWaitMs);
    // Drops the first blank-separated field and compares the rest. The embed's relative address is
    // resolved against the portal, and since it already has a query, the unescaped flashvars
    // follow with an ampersand: ?v=3, then &user=abc&lang=vi.
    QCOMPARE(road->standIn()->value(QStringLiteral("arg")).section(QLatin1Char(' '), 1),
             road->portal()->baseUrl() + QStringLiteral("flash/Loading.swf?v=3&user=abc&lang=vi"));
    QTRY_VERIFY_WITH_TIMEOUT(road->gameWindow()->isVisible(), screenWaitMs);
    QVERIFY(!road->window()->isVisible());
    QCOMPARE(road->serverStatus()->text(), QStringLiteral("Đang vào game..."));
    QVERIFY(road->boxes()->shown.isEmpty());

    road->gameWindow()->close();
    QTRY_VERIFY_WITH_TIMEOUT(road->window()->isVisible(), screenWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(road->standIn()->processId()), screenWaitMs);
}

void TestPortalFaultScreens::registrationFailures_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("reset before headers") << every(Answer::resetBeforeHeaders()) << closed;
    // Ten megabytes are replaced by the general sentence, while the short refusal in the next row
    // is passed on word for word.
    QTest::newRow("10 MB answer") << Answer::text(QByteArray(10 * 1024 * 1024, 'x'))
                                  << QStringLiteral("Đăng ký thất bại.");
    QTest::newRow("short answer") << Answer::text("Tên tài khoản không hợp lệ!")
                                  << QStringLiteral("Tên tài khoản không hợp lệ!");
}

// The registration dialog reports the failure in one box and stays for another try.
void TestPortalFaultScreens::registrationFailures()
{
    QFETCH(Answer, answer);
    QFETCH(QString, message);
    road->portal()->scriptNextAnswer("register.ashx", answer);
    // Set up before the click, since the checks after it follow without a wait: the form has been
    // sent and answered by the time mouseClick() returns.
    RegistrationDriver driver(*road->portal(), *road->boxes(), QStringLiteral("nguoimoi"),
                              QStringLiteral("mat-khau"), QStringLiteral("moi@plimo.vn"));
    QTest::mouseClick(road->loginPage()->findChild<QPushButton *>(QStringLiteral("registerButton")),
                      Qt::LeftButton);

    QVERIFY(driver.submitted);
    QCOMPARE(road->boxes()->shownTexts(), QStringList{QStringLiteral("Lỗi: ") + message});
    QCOMPARE(road->boxes()->shown.first().icon, QMessageBox::Warning);
    QVERIFY(!road->portal()->hasAccount(QStringLiteral("nguoimoi")));
    QCOMPARE(road->stack()->currentWidget(), static_cast<QWidget *>(road->loginPage()));
}

QTEST_MAIN(TestPortalFaultScreens)
#include "TestPortalFaultScreens.moc"
