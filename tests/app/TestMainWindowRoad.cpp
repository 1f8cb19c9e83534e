// The whole road of a game through the real main window, under an X server, against the
// development portal and the real projector stand-in.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LauncherRoad.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "ProjectorStandIn.h"
#include "RecentServersStore.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"
#include "X11Probe.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Given to the LauncherRoad in init, and typed by hand in the one test that fills in the form
// itself.
const QString password = QStringLiteral("road-secret");
const QString maintenanceText = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString crashText = QStringLiteral("Trình chạy Flash đã dừng đột ngột.");

} // namespace

// Each test, and each row of a data-driven one, runs on a new LauncherRoad. init only opens the
// launcher and leaves the sign-in to the test, because some tests must script the portal, move the
// application directory or touch the login form before it.
class TestMainWindowRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsAGameAndComesBack();
    void expiredSessionSignsInAgainOnce();
    void serverListFailureGoesBackToLogin();
    void entryFailures_data();
    void entryFailures();
    void projectorCrashIsReported();
    void missingProjectorShowsBothBoxesInOrder();
    void logOutEndsThePortalSession();
    void gameLaunchedThroughTheMetaObject();
    void closedOrDestroyedWhilePlaying_data();
    void closedOrDestroyedWhilePlaying();

private:
    // Not a slot, so QtTest does not run it as a test of its own.
    void waitForGame();

    std::unique_ptr<LauncherRoad> road;
};

void TestMainWindowRoad::initTestCase()
{
    // A failure here makes QtTest skip all the tests, so without an X server they do not fail one
    // by one.
    QVERIFY2(X11Probe().connected(), "needs an X server");
    LauncherRoad::nameApplication();
}

void TestMainWindowRoad::init()
{
    road = std::make_unique<LauncherRoad>(LauncherRoad::accountFor(QStringLiteral("road")), password);
    road->open();
}

void TestMainWindowRoad::cleanup()
{
    // QtTest calls cleanup after a failed test as well, so the next test does not meet this one's
    // launcher.
    road.reset();
}

// In the game window of its fixed size, the server screen saying so behind it.
void TestMainWindowRoad::waitForGame()
{
    // By default a failed check in here returns from this helper only: the calling test is marked
    // as failed but runs on.
    road->waitForGame();
    QCOMPARE(road->window()->gameWindow->size(), QSize(1260, 760));
    QCOMPARE(road->serverStatus()->text(), QStringLiteral("Đang vào game..."));
}

void TestMainWindowRoad::playsAGameAndComesBack()
{
    road->signIn();
    QCOMPARE(road->window()->session.username(), road->account());
    // The sign-in fetches the list once. Each game that ends fetches it again, hence the counts 2
    // and 3 further down.
    QCOMPARE(road->portal()->requestCount("serverlist.ashx"), 1);
    QVERIFY(!road->window()->gameWindow->isVisible());

    // A featured server.
    auto *featured = road->servers()->findChild<QPushButton *>(QStringLiteral("newServerButton"));
    QTest::mouseClick(featured, Qt::LeftButton);
    waitForGame();
    QCOMPARE(road->portal()->lastRequest("LoginGame.aspx").param(QStringLiteral("id")), QStringLiteral("1"));
    const qint64 firstPid = road->lastStandInPid();
    // Lets the window system catch up with what Qt has sent before the close request is made from
    // outside Qt.
    QGuiApplication::sync();

    // Closed as a window manager's close button does: the game ends, the window stays.
    QPointer<QMainWindow> gameWindow(road->window()->gameWindow);
    road->probe().requestClose(gameWindow->winId());
    QTRY_VERIFY_WITH_TIMEOUT(!gameWindow->isVisible(), LauncherRoad::waitMs);
    road->waitForServerScreen();
    QVERIFY(gameWindow);
    // The screen may be back before the process is gone, so its end is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(firstPid), LauncherRoad::waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), 2, LauncherRoad::waitMs);
    QCOMPARE(road->serverStatus()->text(), QString());
    QVERIFY(road->boxes()->shown.isEmpty());

    // A grid server in the same game window, closed through its close event this time.
    QTest::mouseClick(road->serverButton(1), Qt::LeftButton);
    waitForGame();
    QCOMPARE(road->portal()->lastRequest("LoginGame.aspx").param(QStringLiteral("id")), QStringLiteral("2"));
    QCOMPARE(road->window()->gameWindow, gameWindow.data());
    // The window is reused but the process is not: each game starts a projector of its own.
    QVERIFY(road->lastStandInPid() != firstPid);
    gameWindow->close();
    road->waitForServerScreen();
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), 3, LauncherRoad::waitMs);

    // The last choice is remembered beside the executable and offered at the next sign-in.
    const RecentServersStore::Entry recent = RecentServersStore().load(road->account());
    QCOMPARE(recent.id, 2);
    QCOMPARE(recent.name, road->serverButton(1)->property("serverName").toString());
    QTest::mouseClick(road->servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")),
                      Qt::LeftButton);
    road->signIn();
    auto *recentCombo = road->servers()->findChild<QComboBox *>(QStringLiteral("recentCombo"));
    // The entry's data is the server id, its text the saved server name.
    QCOMPARE(recentCombo->currentData().toInt(), 2);
    QCOMPARE(recentCombo->currentText(), recent.name);
    QVERIFY(road->boxes()->shown.isEmpty());
}

void TestMainWindowRoad::expiredSessionSignsInAgainOnce()
{
    road->signIn();
    QCOMPARE(road->portal()->requestCount("checkuser.ashx"), 1);
    // Expired only on the portal's side: the launcher still holds its session and learns of the
    // expiry when it tries to enter the game.
    road->portal()->expireSessions();
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    waitForGame();
    // One check for the sign-in and exactly one more for the renewal. The player sees no box and
    // need not click again.
    QCOMPARE(road->portal()->requestCount("checkuser.ashx"), 2);
    QVERIFY(road->boxes()->shown.isEmpty());
}

void TestMainWindowRoad::serverListFailureGoesBackToLogin()
{
    // Scripted before the sign-in, because the list is requested as part of it. The script covers
    // one answer, so the second sign-in below gets a real list.
    road->portal()->scriptNextAnswer("serverlist.ashx", DevPortal::Answer::text("[]", 500));
    auto *accountEdit = road->window()->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = road->window()->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    QTest::keyClicks(accountEdit, road->account());
    QTest::keyClicks(passwordEdit, password);
    QTest::keyClick(passwordEdit, Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, LauncherRoad::waitMs);
    QCOMPARE(road->boxes()->shown.first().title, QStringLiteral("Lỗi tải máy chủ"));
    // Only the start is compared: Qt's error text goes on with the request's address and the
    // server's reply.
    QVERIFY2(road->boxes()->shown.first().text.startsWith(
                 QStringLiteral("Không thể tải danh sách máy chủ: Error transferring")),
             qPrintable(road->boxes()->shown.first().text));
    QCOMPARE(road->boxes()->shown.first().icon, QMessageBox::Warning);
    // Waited for, since the box can be recorded before the page has changed.
    QTRY_COMPARE(road->stack()->currentWidget(), static_cast<QWidget *>(road->window()->loginPage));
    QVERIFY(road->window()->isVisible());
    // The session stays and the portal is not told: a new sign-in replaces it.
    QCOMPARE(road->window()->session.username(), road->account());
    QCOMPARE(road->portal()->requestCount("logout.aspx"), 0);
    QCOMPARE(road->window()->loginPage->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
             QString());

    road->signIn();
    // The session kept from the failed attempt is not reused: signing in again asks the portal a
    // second time.
    QCOMPARE(road->portal()->requestCount("checkuser.ashx"), 2);
}

void TestMainWindowRoad::entryFailures_data()
{
    // status is the text expected under the server list. box tells whether the same text must also
    // come up in a message box; the maintenance and lock texts stay on the status line alone.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("box");

    QTest::newRow("maintenance") << "maintenance" << maintenanceText << false;
    QTest::newRow("locked account") << "locked" << QStringLiteral("Tài khoản của bạn đã bị khóa !") << false;
    // The scripted answer speaks of a locked account and of maintenance, the latter in capitals.
    // Maintenance must win, whatever the case of the letters.
    QTest::newRow("both words") << "both" << maintenanceText << false;
    QTest::newRow("anything else") << "other" << QStringLiteral("Máy chủ không tồn tại!") << true;
}

void TestMainWindowRoad::entryFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, status);
    QFETCH(bool, box);

    // Signed in before the failure is set up, so that it is the game entry that fails and not the
    // sign-in.
    road->signIn();
    int server = 0;
    // Portal id 1 is the server behind button 0, the one clicked below for every row.
    if (failure == QLatin1String("maintenance"))
        road->portal()->setServerInMaintenance(1);
    else if (failure == QLatin1String("locked"))
        road->portal()->setAccountLocked(road->account());
    else if (failure == QLatin1String("both"))
        road->portal()->scriptNextAnswer(
            "LoginGame.aspx", DevPortal::Answer::text("Tài khoản bị khóa trong lúc máy chủ BẢO TRÌ"));
    else
        road->portal()->scriptNextAnswer("LoginGame.aspx", DevPortal::Answer::text("Máy chủ không tồn tại!"));
    QTest::mouseClick(road->serverButton(server), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(road->serverStatus()->text(), status, LauncherRoad::waitMs);
    // Enabled again, so the player can try another server without signing in anew.
    QVERIFY(road->serverButton(0)->isEnabled());
    QVERIFY(road->window()->isVisible());
    QVERIFY(!road->window()->gameWindow->isVisible());
    // An empty log means no projector was started for a refused entry.
    QCOMPARE(road->standIn()->log(), QStringList());
    if (box) {
        QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, LauncherRoad::waitMs);
        QCOMPARE(road->boxes()->shown.first().title, QStringLiteral("Không thể vào game"));
        QCOMPARE(road->boxes()->shown.first().text, status);
    } else {
        QCOMPARE(road->boxes()->shown.size(), 0);
    }
}

void TestMainWindowRoad::projectorCrashIsReported()
{
    road->signIn();
    // The delay leaves waitForGame time to see the game on screen. A crash before that would fail
    // the test in the helper instead of reaching the report.
    road->standIn()->set("ABORT_AFTER_MS", QStringLiteral("1500"));
    QTest::mouseClick(road->serverButton(1), Qt::LeftButton);
    waitForGame();

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 1, LauncherRoad::waitMs);
    QCOMPARE(road->boxes()->shownTexts(), QStringList{QStringLiteral("Thông báo: ") + crashText});
    QCOMPARE(road->boxes()->shown.first().icon, QMessageBox::Information);
    QCOMPARE(road->serverStatus()->text(), crashText);
    QVERIFY(road->window()->isVisible());
    QVERIFY(!road->window()->gameWindow->isVisible());
    QCOMPARE(road->stack()->currentWidget(), static_cast<QWidget *>(road->servers()));
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), 2, LauncherRoad::waitMs);

    // And the next game starts in the same window.
    road->standIn()->set("ABORT_AFTER_MS", QString());
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    waitForGame();
}

void TestMainWindowRoad::missingProjectorShowsBothBoxesInOrder()
{
    // Set before the server is clicked, so that the start already looks in the directory without a
    // usable projector.
    FlashProjectorGameService::setApplicationDirectory(
        ProjectorStandIn::unstartableApplicationDirectory(*road->environment()));
    road->signIn();
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(road->boxes()->shown.size(), 2, LauncherRoad::waitMs);
    // One failed start is reported twice, the general text first and the cause second. The cause
    // is what remains on the status line, compared below without its box title.
    const QStringList expected{
        QStringLiteral("Thông báo: Không thể khởi chạy Clean Flash Runtime."),
        QStringLiteral("Thông báo: Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong "
                       "thư mục runtime."),
    };
    QCOMPARE(road->boxes()->shownTexts(), expected);
    QCOMPARE(road->serverStatus()->text(), expected.last().mid(QStringLiteral("Thông báo: ").size()));
    QVERIFY(road->window()->isVisible());
    QVERIFY(!road->window()->gameWindow->isVisible());
    // One fetch for the sign-in and two more after the failed start, where a crash during play
    // adds just one.
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("serverlist.ashx"), 3, LauncherRoad::waitMs);
    QVERIFY(road->serverButton(0)->isEnabled());
}

void TestMainWindowRoad::logOutEndsThePortalSession()
{
    auto *passwordEdit = road->window()->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    auto *eye = passwordEdit->findChild<QToolButton *>(QStringLiteral("passwordToggleButton"));
    // Leaves the password readable, so the checks at the end prove that logging out hides it again
    // and does not merely empty the field.
    QTest::mouseClick(eye, Qt::LeftButton); // shown while typing
    road->signIn();
    // Taken while still signed in: after the logout the launcher's token is empty and there would
    // be nothing to compare with.
    const QByteArray sessionCookie =
        road->portal()->lastRequest("serverlist.ashx").cookie(DevPortal::sessionCookieName);
    QVERIFY(!sessionCookie.isEmpty());
    QTest::mouseClick(road->servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")),
                      Qt::LeftButton);

    // Checked without waiting: the page and the local session must have changed by the time the
    // click returns, even though the portal's answer is still to come.
    QCOMPARE(road->stack()->currentWidget(), static_cast<QWidget *>(road->window()->loginPage));
    QVERIFY(!road->window()->session.isSignedIn());
    QCOMPARE(road->window()->session.sessionToken(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(road->portal()->requestCount("logout.aspx"), 1, LauncherRoad::waitMs);
    // The request must carry the old cookie although the launcher has already dropped its session,
    // or the portal could not tell which one to end.
    QCOMPARE(road->portal()->lastRequest("logout.aspx").cookie(DevPortal::sessionCookieName), sessionCookie);
    QVERIFY(road->window()->isVisible());
    QCOMPARE(road->window()->size(), QSize(1320, 660));
    // Whoever sits down next finds the account name, not the password.
    QCOMPARE(road->window()->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"))->text(),
             road->account());
    QCOMPARE(passwordEdit->text(), QString());
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Hiện mật khẩu"));

    road->signIn();
    QCOMPARE(road->window()->session.username(), road->account());
}

// The slot no signal reaches: it puts the game window up and starts the game it is given.
void TestMainWindowRoad::gameLaunchedThroughTheMetaObject()
{
    const QMetaObject *meta = road->window()->metaObject();
    QStringList slotNames;
    // Starting at methodOffset() leaves out the slots inherited from QMainWindow and its bases.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(meta->method(i).methodSignature());
    // The comparison is exact, so adding, renaming or reordering a slot fails here. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(slotNames,
             (QStringList{"onLoginSuccess(UserSession)", "onServerSelected(int,QString)", "onBackRequested()",
                          "onGameLaunched(GameLaunchInfo)", "onGameClosed()", "onGameExited(QString)"}));

    road->signIn();
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    // The slot is looked up by name at run time, and invokeMethod returns false if the name or the
    // argument type does not match.
    QVERIFY(QMetaObject::invokeMethod(road->window(), "onGameLaunched", Q_ARG(GameLaunchInfo, info)));
    QTRY_VERIFY_WITH_TIMEOUT(road->lastStandInWindow() != 0, LauncherRoad::waitMs);
    // section() drops the first word of the logged value and keeps the rest, which must be the
    // movie address unchanged.
    QCOMPARE(road->standIn()->value(QStringLiteral("arg")).section(QLatin1Char(' '), 1),
             ProjectorStandIn::swfUrl());
    QTRY_VERIFY_WITH_TIMEOUT(!road->window()->isVisible(), LauncherRoad::waitMs);
    QVERIFY(road->window()->gameWindow->isVisible());
}

void TestMainWindowRoad::closedOrDestroyedWhilePlaying_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("launcher window closed") << true;
    QTest::newRow("main window destroyed") << false;
}

// However the launcher goes while a game plays, the projector goes with it.
void TestMainWindowRoad::closedOrDestroyedWhilePlaying()
{
    QFETCH(bool, closeFirst);
    road->signIn();
    QTest::mouseClick(road->serverButton(0), Qt::LeftButton);
    waitForGame();
    const qint64 pid = road->lastStandInPid();
    QVERIFY(processAlive(pid));
    if (closeFirst) {
        QVERIFY(road->window()->close());
        // No waiting here: the projector must already be dead when close() returns, not some time
        // later.
        QVERIFY(!processAlive(pid));
    }
    // In the first row this destroys a window that is already closed, so both ways out end in the
    // destructor.
    road->destroyWindow();
    QVERIFY(!processAlive(pid));
    // A projector ended by the launcher itself must not be reported to the player as a crash.
    QVERIFY(road->boxes()->shown.isEmpty());
}

QTEST_MAIN(TestMainWindowRoad)
#include "TestMainWindowRoad.moc"
