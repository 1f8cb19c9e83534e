// The whole road of a game through the real main window, under an X server, against the
// development portal and the real projector stand-in.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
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
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int roadWaitMs = 15000;
const QString password = QStringLiteral("road-secret");
const QString maintenanceText = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString crashText = QStringLiteral("Trình chạy Flash đã dừng đột ngột.");

} // namespace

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
    QStackedWidget *stack() const { return window->stack; }
    ServerSelectPage *servers() const { return window->serverSelectPage; }
    QLabel *serverStatus() const { return servers()->findChild<QLabel *>(QStringLiteral("statusLabel")); }
    QPushButton *serverButton(int i) const
    {
        return servers()->findChild<QPushButton *>(QStringLiteral("serverButton%1").arg(i));
    }
    void signIn();
    void waitForGame();
    void waitForServerScreen();
    WindowId lastStandInWindow() const;
    qint64 lastStandInPid() const;

    X11Probe probe;
    QString account;
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<ProjectorStandIn> standIn;
    std::unique_ptr<MessageBoxCloser> boxes;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowRoad::initTestCase()
{
    QVERIFY2(probe.connected(), "needs an X server");
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    // The recent-servers file beside the executable is shared with other tests: an account of
    // this run's own keeps their entries apart.
    account = QStringLiteral("road%1").arg(QCoreApplication::applicationPid());
}

void TestMainWindowRoad::init()
{
    environment = std::make_unique<TestEnvironment>();
    standIn = std::make_unique<ProjectorStandIn>(*environment);
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->seedDemo();
    portal->addAccount(account, password);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.setValue(QStringLiteral("launcher/baseUrl"), portal->baseUrl());
    settings.sync();

    boxes = std::make_unique<MessageBoxCloser>();
    boxes->closeEvery();
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowRoad::cleanup()
{
    window.reset();
    boxes.reset();
    FlashProjectorGameService::setApplicationDirectory(QString());
    QSettings recent(RecentServersStore().filePath(), QSettings::IniFormat);
    recent.remove(QStringLiteral("RecentServers/server_id_") + account);
    recent.remove(QStringLiteral("RecentServers/server_name_") + account);
    portal.reset();
    standIn.reset();
    environment.reset();
}

// As a player does it: both fields typed, Enter in the password field.
void TestMainWindowRoad::signIn()
{
    QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(window->loginPage));
    auto *accountEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    accountEdit->clear();
    passwordEdit->clear();
    QTest::keyClicks(accountEdit, account);
    QTest::keyClicks(passwordEdit, password);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    waitForServerScreen();
}

void TestMainWindowRoad::waitForServerScreen()
{
    QTRY_COMPARE_WITH_TIMEOUT(stack()->currentWidget(), static_cast<QWidget *>(servers()), roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverButton(0)->isVisible() && serverButton(0)->isEnabled(), roadWaitMs);
    QVERIFY(window->isVisible());
}

WindowId TestMainWindowRoad::lastStandInWindow() const
{
    const QStringList windows = standIn->values(QStringLiteral("window"));
    return windows.isEmpty()
               ? 0
               : WindowId(windows.last().section(QLatin1Char(' '), 0, 0).toULongLong(nullptr, 16));
}

qint64 TestMainWindowRoad::lastStandInPid() const
{
    const QStringList pids = standIn->values(QStringLiteral("pid"));
    return pids.isEmpty() ? 0 : pids.last().toLongLong();
}

// The stand-in plays inside the game page's host; the launcher window is out of the way.
void TestMainWindowRoad::waitForGame()
{
    QTRY_VERIFY_WITH_TIMEOUT(window->gamePage->findChild<IGameRuntimeService *>(), roadWaitMs);
    auto *runtime = window->gamePage->findChild<IGameRuntimeService *>();
    QTRY_VERIFY_WITH_TIMEOUT(lastStandInWindow() != 0, roadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(probe.parent(lastStandInWindow()), WindowId(runtime->gameWidget()->winId()),
                              roadWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isViewable(lastStandInWindow()), roadWaitMs);
    QVERIFY(!window->isVisible());
    QVERIFY(window->gameWindow->isVisible());
    QCOMPARE(window->gameWindow->size(), QSize(1260, 760));
    QCOMPARE(serverStatus()->text(), QStringLiteral("Đang vào game..."));
}

void TestMainWindowRoad::playsAGameAndComesBack()
{
    signIn();
    QCOMPARE(window->session.username(), account);
    QCOMPARE(portal->requestCount("serverlist.ashx"), 1);
    QVERIFY(!window->gameWindow->isVisible());

    // A featured server.
    auto *featured = servers()->findChild<QPushButton *>(QStringLiteral("newServerButton"));
    QTest::mouseClick(featured, Qt::LeftButton);
    waitForGame();
    QCOMPARE(portal->lastRequest("LoginGame.aspx").param(QStringLiteral("id")), QStringLiteral("1"));
    const qint64 firstPid = lastStandInPid();
    QGuiApplication::sync();

    // Closed as a window manager's close button does: the game ends, the window stays.
    QPointer<QMainWindow> gameWindow(window->gameWindow);
    probe.requestClose(gameWindow->winId());
    QTRY_VERIFY_WITH_TIMEOUT(!gameWindow->isVisible(), roadWaitMs);
    waitForServerScreen();
    QVERIFY(gameWindow);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(firstPid), roadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), 2, roadWaitMs);
    QCOMPARE(serverStatus()->text(), QString());
    QVERIFY(boxes->shown.isEmpty());

    // A grid server in the same game window, closed through its close event this time.
    QTest::mouseClick(serverButton(1), Qt::LeftButton);
    waitForGame();
    QCOMPARE(portal->lastRequest("LoginGame.aspx").param(QStringLiteral("id")), QStringLiteral("2"));
    QCOMPARE(window->gameWindow, gameWindow.data());
    QVERIFY(lastStandInPid() != firstPid);
    gameWindow->close();
    waitForServerScreen();
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), 3, roadWaitMs);

    // The last choice is remembered beside the executable and offered at the next sign-in.
    const RecentServersStore::Entry recent = RecentServersStore().load(account);
    QCOMPARE(recent.id, 2);
    QCOMPARE(recent.name, serverButton(1)->property("serverName").toString());
    QTest::mouseClick(servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")), Qt::LeftButton);
    signIn();
    auto *recentCombo = servers()->findChild<QComboBox *>(QStringLiteral("recentCombo"));
    QCOMPARE(recentCombo->currentData().toInt(), 2);
    QCOMPARE(recentCombo->currentText(), recent.name);
    QVERIFY(boxes->shown.isEmpty());
}

void TestMainWindowRoad::expiredSessionSignsInAgainOnce()
{
    signIn();
    QCOMPARE(portal->requestCount("checkuser.ashx"), 1);
    portal->expireSessions();
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    waitForGame();
    QCOMPARE(portal->requestCount("checkuser.ashx"), 2);
    QVERIFY(boxes->shown.isEmpty());
}

void TestMainWindowRoad::serverListFailureGoesBackToLogin()
{
    portal->scriptNextAnswer("serverlist.ashx", DevPortal::Answer::text("[]", 500));
    auto *accountEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    QTest::keyClicks(accountEdit, account);
    QTest::keyClicks(passwordEdit, password);
    QTest::keyClick(passwordEdit, Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, roadWaitMs);
    QCOMPARE(boxes->shown.first().title, QStringLiteral("Lỗi tải máy chủ"));
    QVERIFY2(boxes->shown.first().text.startsWith(
                 QStringLiteral("Không thể tải danh sách máy chủ: Error transferring")),
             qPrintable(boxes->shown.first().text));
    QCOMPARE(boxes->shown.first().icon, QMessageBox::Warning);
    QTRY_COMPARE(stack()->currentWidget(), static_cast<QWidget *>(window->loginPage));
    QVERIFY(window->isVisible());
    // The session stays and the portal is not told: a new sign-in replaces it.
    QCOMPARE(window->session.username(), account);
    QCOMPARE(portal->requestCount("logout.aspx"), 0);
    QCOMPARE(window->loginPage->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QString());

    signIn();
    QCOMPARE(portal->requestCount("checkuser.ashx"), 2);
}

void TestMainWindowRoad::entryFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("box");

    QTest::newRow("maintenance") << "maintenance" << maintenanceText << false;
    QTest::newRow("locked account") << "locked" << QStringLiteral("Tài khoản của bạn đã bị khóa !") << false;
    QTest::newRow("both words") << "both" << maintenanceText << false;
    QTest::newRow("anything else") << "other" << QStringLiteral("Máy chủ không tồn tại!") << true;
}

void TestMainWindowRoad::entryFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, status);
    QFETCH(bool, box);

    signIn();
    int server = 0;
    if (failure == QLatin1String("maintenance"))
        portal->setServerInMaintenance(1);
    else if (failure == QLatin1String("locked"))
        portal->setAccountLocked(account);
    else if (failure == QLatin1String("both"))
        portal->scriptNextAnswer("LoginGame.aspx",
                                 DevPortal::Answer::text("Tài khoản bị khóa trong lúc máy chủ BẢO TRÌ"));
    else
        portal->scriptNextAnswer("LoginGame.aspx", DevPortal::Answer::text("Máy chủ không tồn tại!"));
    QTest::mouseClick(serverButton(server), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(serverStatus()->text(), status, roadWaitMs);
    QVERIFY(serverButton(0)->isEnabled());
    QVERIFY(window->isVisible());
    QVERIFY(!window->gameWindow->isVisible());
    QCOMPARE(standIn->log(), QStringList());
    if (box) {
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, roadWaitMs);
        QCOMPARE(boxes->shown.first().title, QStringLiteral("Không thể vào game"));
        QCOMPARE(boxes->shown.first().text, status);
    } else {
        QCOMPARE(boxes->shown.size(), 0);
    }
}

void TestMainWindowRoad::projectorCrashIsReported()
{
    signIn();
    standIn->set("ABORT_AFTER_MS", QStringLiteral("1500"));
    QTest::mouseClick(serverButton(1), Qt::LeftButton);
    waitForGame();

    QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, roadWaitMs);
    QCOMPARE(boxes->shownTexts(), QStringList{QStringLiteral("Thông báo: ") + crashText});
    QCOMPARE(boxes->shown.first().icon, QMessageBox::Information);
    QCOMPARE(serverStatus()->text(), crashText);
    QVERIFY(window->isVisible());
    QVERIFY(!window->gameWindow->isVisible());
    QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(servers()));
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), 2, roadWaitMs);

    // And the next game starts in the same window.
    standIn->set("ABORT_AFTER_MS", QString());
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    waitForGame();
}

void TestMainWindowRoad::missingProjectorShowsBothBoxesInOrder()
{
    FlashProjectorGameService::setApplicationDirectory(
        ProjectorStandIn::unstartableApplicationDirectory(*environment));
    signIn();
    QTest::mouseClick(serverButton(0), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 2, roadWaitMs);
    const QStringList expected{
        QStringLiteral("Thông báo: Không thể khởi chạy Clean Flash Runtime."),
        QStringLiteral("Thông báo: Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong "
                       "thư mục runtime."),
    };
    QCOMPARE(boxes->shownTexts(), expected);
    QCOMPARE(serverStatus()->text(), expected.last().mid(QStringLiteral("Thông báo: ").size()));
    QVERIFY(window->isVisible());
    QVERIFY(!window->gameWindow->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("serverlist.ashx"), 3, roadWaitMs);
    QVERIFY(serverButton(0)->isEnabled());
}

void TestMainWindowRoad::logOutEndsThePortalSession()
{
    auto *passwordEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    auto *eye = passwordEdit->findChild<QToolButton *>(QStringLiteral("passwordToggleButton"));
    QTest::mouseClick(eye, Qt::LeftButton); // shown while typing
    signIn();
    const QByteArray sessionCookie =
        portal->lastRequest("serverlist.ashx").cookie(DevPortal::sessionCookieName);
    QVERIFY(!sessionCookie.isEmpty());
    QTest::mouseClick(servers()->findChild<QPushButton *>(QStringLiteral("logoutButton")), Qt::LeftButton);

    QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(window->loginPage));
    QVERIFY(!window->session.isSignedIn());
    QCOMPARE(window->session.sessionToken(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(portal->requestCount("logout.aspx"), 1, roadWaitMs);
    QCOMPARE(portal->lastRequest("logout.aspx").cookie(DevPortal::sessionCookieName), sessionCookie);
    QVERIFY(window->isVisible());
    QCOMPARE(window->size(), QSize(1320, 660));
    // Whoever sits down next finds the account name, not the password.
    QCOMPARE(window->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"))->text(), account);
    QCOMPARE(passwordEdit->text(), QString());
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Hiện mật khẩu"));

    signIn();
    QCOMPARE(window->session.username(), account);
}

// The slot no signal reaches: it puts the game window up and starts the game it is given.
void TestMainWindowRoad::gameLaunchedThroughTheMetaObject()
{
    const QMetaObject *meta = window->metaObject();
    QStringList slotNames;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(slotNames,
             (QStringList{"onLoginSuccess(UserSession)", "onServerSelected(int,QString)", "onBackRequested()",
                          "onGameLaunched(GameLaunchInfo)", "onGameClosed()", "onGameExited(QString)"}));

    signIn();
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onGameLaunched", Q_ARG(GameLaunchInfo, info)));
    QTRY_VERIFY_WITH_TIMEOUT(lastStandInWindow() != 0, roadWaitMs);
    QCOMPARE(standIn->value(QStringLiteral("arg")).section(QLatin1Char(' '), 1), ProjectorStandIn::swfUrl());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), roadWaitMs);
    QVERIFY(window->gameWindow->isVisible());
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
    signIn();
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    waitForGame();
    const qint64 pid = lastStandInPid();
    QVERIFY(processAlive(pid));
    if (closeFirst) {
        QVERIFY(window->close());
        QVERIFY(!processAlive(pid));
    }
    window.reset();
    QVERIFY(!processAlive(pid));
    QVERIFY(boxes->shown.isEmpty());
}

QTEST_MAIN(TestMainWindowRoad)
#include "TestMainWindowRoad.moc"
