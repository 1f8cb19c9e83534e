// The whole road once through the real main window with a Windows projector (the Win32 stand-in)
// run through Wine: sign-in against the development portal, a server, the game embedded with the
// portal's cookie in the projector's own WinINet store, the game window closed, the server screen
// back and nothing of ours left running. On an X server of the test's own.
#include "DevPortal.h"
#include "FlashProjectorGameService.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "PrivateXServer.h"
#include "ProjectorStandIn.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"
#include "WineFixture.h"
#include "X11Probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

namespace {
constexpr int wineWaitMs = 30000;
} // namespace

class TestMainWindowWineRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsThroughWineAndComesBack();
};

void TestMainWindowWineRoad::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

void TestMainWindowWineRoad::playsThroughWineAndComesBack()
{
    TestEnvironment environment;
    WineFixture wine(environment);
    QVERIFY2(wine.problem().isEmpty(), qPrintable(wine.problem()));
    FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());
    X11Probe probe;
    QVERIFY(probe.connected());

    DevPortal portal;
    QVERIFY(portal.isRunning());
    portal.seedDemo();
    const QString account = QStringLiteral("wineroad%1").arg(QCoreApplication::applicationPid());
    portal.addAccount(account, QStringLiteral("wine-secret"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.setValue(QStringLiteral("launcher/baseUrl"), portal.baseUrl());
    settings.sync();
    ProjectorStandIn standIn(environment);
    standIn.set("COOKIE_URL", portal.baseUrl() + QLatin1String("PlayGame.aspx"));

    MessageBoxCloser boxes;
    boxes.closeEvery();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *accountEdit = window.loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = window.loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    QTest::keyClicks(accountEdit, account);
    QTest::keyClicks(passwordEdit, QStringLiteral("wine-secret"));
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window.stack->currentWidget(), static_cast<QWidget *>(window.serverSelectPage),
                              wineWaitMs);
    auto *server = window.serverSelectPage->findChild<QPushButton *>(QStringLiteral("serverButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(server->isVisible() && server->isEnabled(), wineWaitMs);

    QTest::mouseClick(server, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.gamePage->findChild<IGameRuntimeService *>(), wineWaitMs);
    auto *runtime = window.gamePage->findChild<IGameRuntimeService *>();
    QTRY_VERIFY_WITH_TIMEOUT(standIn.windowFrom(QStringLiteral("x11-window")) != 0, wineWaitMs);
    const WindowId projector = standIn.windowFrom(QStringLiteral("x11-window"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.parent(projector), WindowId(runtime->gameWidget()->winId()), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isViewable(projector), wineWaitMs);
    QVERIFY(window.gameWindow->isVisible());
    QVERIFY(!window.isVisible());
    const QSize area = runtime->gameWidget()->size();
    QTRY_COMPARE_WITH_TIMEOUT(probe.geometry(projector), QRect(QPoint(0, 0), area), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(standIn.values(QStringLiteral("size"))
                                 .contains(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())),
                             wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(standIn.hasLogged(QStringLiteral("focus")), wineWaitMs);

    // The portal's readable cookie reached the projector's own store; its HttpOnly session did not.
    const QByteArray auth = portal.lastRequest("LoginGame.aspx").cookie(DevPortal::authCookieName);
    QVERIFY(!auth.isEmpty());
    const QStringList cookies = standIn.value(QStringLiteral("cookies")).split(QStringLiteral("; "));
    QVERIFY(cookies.contains(QString::fromLatin1(QByteArray(DevPortal::authCookieName) + '=' + auth)));
    QVERIFY(!standIn.value(QStringLiteral("cookies")).contains(QLatin1String(DevPortal::sessionCookieName)));

    window.gameWindow->close();
    QTRY_COMPARE_WITH_TIMEOUT(window.stack->currentWidget(), static_cast<QWidget *>(window.serverSelectPage),
                              wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(wine.processesOfOurs().isEmpty(), wineWaitMs);
    QVERIFY(boxes.shown.isEmpty());
    FlashProjectorGameService::setApplicationDirectory(QString());
}

PLIMO_TEST_MAIN_ON_PRIVATE_X_SERVER(TestMainWindowWineRoad)
#include "TestMainWindowWineRoad.moc"
