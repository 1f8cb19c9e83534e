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

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {
// Upper bound for the polling waits. They return as soon as their condition holds, so the 30
// seconds are spent only when something fails.
constexpr int wineWaitMs = 30000;
} // namespace

class TestMainWindowWineRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsThroughWineAndComesBack();
    void missingWineIsToldAndNothingStarts();

private:
    struct Road;
};

// A signed-in main window against the development portal, with the Wine stand-in in runtime/.
struct TestMainWindowWineRoad::Road
{
    explicit Road(TestEnvironment &environment)
        : wine(environment)
        , standIn(environment)
    {
        portal.seedDemo();
        portal.addAccount(account, QStringLiteral("wine-secret"));
        // Uses the names set in initTestCase(), which decide where the ini file lies. sync()
        // writes the portal's address out before the window is made, so that another QSettings
        // object finds it.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QStringLiteral("launcher/baseUrl"), portal.baseUrl());
        settings.sync();
        // The override is static and would outlive this object. The destructor clears it, or the
        // next test would start with the folder of a Road that is gone.
        FlashProjectorGameService::setApplicationDirectory(wine.applicationDirectory());
        boxes.closeEvery();
        // Made once the settings name the portal.
        window = std::make_unique<MainWindow>();
    }
    ~Road() { FlashProjectorGameService::setApplicationDirectory(QString()); }

    // Returns a bool because QVERIFY can only leave a function that returns nothing; the tests
    // wrap the call in QVERIFY themselves. True means more than an accepted password: the server
    // screen is current and its first button can be clicked.
    bool signIn()
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        auto *accountEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
        auto *passwordEdit = window->loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        QTest::keyClicks(accountEdit, account);
        QTest::keyClicks(passwordEdit, QStringLiteral("wine-secret"));
        QTest::keyClick(passwordEdit, Qt::Key_Return);
        return QTest::qWaitFor(
            [this] {
                QPushButton *first = server();
                return window->stack->currentWidget() == window->serverSelectPage && first &&
                       first->isVisible() && first->isEnabled();
            },
            wineWaitMs);
    }
    QPushButton *server() const
    {
        return window->serverSelectPage->findChild<QPushButton *>(QStringLiteral("serverButton0"));
    }

    // The process id keeps test processes running at the same time apart: process 4242 signs in as
    // wineroad4242.
    const QString account = QStringLiteral("wineroad%1").arg(QCoreApplication::applicationPid());
    WineFixture wine;
    ProjectorStandIn standIn;
    DevPortal portal;
    MessageBoxCloser boxes;
    // Declared last, so it is destroyed first, while the portal, the box closer and the Wine
    // fixtures still exist.
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowWineRoad::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

void TestMainWindowWineRoad::playsThroughWineAndComesBack()
{
    TestEnvironment environment;
    Road road(environment);
    QVERIFY2(road.wine.problem().isEmpty(), qPrintable(road.wine.problem()));
    X11Probe probe;
    QVERIFY(probe.connected());
    // Set before the game is started, so that the value is there when the projector comes up.
    // baseUrl() is joined without a separator, so it has to end in a slash.
    road.standIn.set("COOKIE_URL", road.portal.baseUrl() + QLatin1String("PlayGame.aspx"));
    MainWindow &window = *road.window;
    QVERIFY(road.signIn());

    QTest::mouseClick(road.server(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.gamePage->findChild<IGameRuntimeService *>(), wineWaitMs);
    auto *runtime = window.gamePage->findChild<IGameRuntimeService *>();
    QTRY_VERIFY_WITH_TIMEOUT(road.standIn.windowFrom(QStringLiteral("x11-window")) != 0, wineWaitMs);
    const WindowId projector = road.standIn.windowFrom(QStringLiteral("x11-window"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.parent(projector), WindowId(runtime->gameWidget()->winId()), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isViewable(projector), wineWaitMs);
    QVERIFY(window.gameWindow->isVisible());
    QVERIFY(!window.isVisible());
    const QSize area = runtime->gameWidget()->size();
    QTRY_COMPARE_WITH_TIMEOUT(probe.geometry(projector), QRect(QPoint(0, 0), area), wineWaitMs);
    // The logged sizes are searched rather than the latest one compared, because several may be
    // logged while the window settles. A widget of 800 by 600 needs the entry 800x600.
    QTRY_VERIFY_WITH_TIMEOUT(road.standIn.values(QStringLiteral("size"))
                                 .contains(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())),
                             wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(road.standIn.hasLogged(QStringLiteral("focus")), wineWaitMs);

    // The portal's readable cookie reached the projector's own store; its HttpOnly session did not.
    const QByteArray auth = road.portal.lastRequest("LoginGame.aspx").cookie(DevPortal::authCookieName);
    // Checked first, since an empty value would reduce the search below to the bare cookie name
    // and an equals sign.
    QVERIFY(!auth.isEmpty());
    const QString seen = road.standIn.value(QStringLiteral("cookies"));
    // Splitting gives whole name=value entries, so a longer value that merely begins with the
    // right one does not pass.
    QVERIFY(seen.split(QStringLiteral("; "))
                .contains(QString::fromLatin1(QByteArray(DevPortal::authCookieName) + '=' + auth)));
    QVERIFY(!seen.contains(QLatin1String(DevPortal::sessionCookieName)));

    // Closing the window sets off several things that need not finish together, so the page, the
    // main window and the processes are each waited for.
    window.gameWindow->close();
    QTRY_COMPARE_WITH_TIMEOUT(window.stack->currentWidget(), static_cast<QWidget *>(window.serverSelectPage),
                              wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), wineWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(road.wine.processesOfOurs().isEmpty(), wineWaitMs);
    QVERIFY(road.boxes.shown.isEmpty());
}

void TestMainWindowWineRoad::missingWineIsToldAndNothingStarts()
{
    TestEnvironment environment;
    // PATH is narrowed to a folder into which this test puts no program. This happens before the
    // Road is built, so the window comes up with no Wine to be found there.
    QDir().mkpath(environment.path(QStringLiteral("bin")));
    environment.set("PATH", environment.path(QStringLiteral("bin")));
    Road road(environment);
    QVERIFY2(road.wine.problem().isEmpty(), qPrintable(road.wine.problem()));
    QVERIFY(road.signIn());

    const QString text =
        QString::fromUtf8("Không tìm thấy Wine để chạy Flash Projector bản Windows (64-bit). "
                          "Hãy cài gói wine và wine64, rồi vào game lại.");
    QTest::mouseClick(road.server(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(road.boxes.shown.size(), 1, wineWaitMs);
    QCOMPARE(road.boxes.shown.first().title, QStringLiteral("Thông báo"));
    QCOMPARE(road.boxes.shown.first().text, text);
    QTRY_VERIFY_WITH_TIMEOUT(road.window->isVisible(), wineWaitMs);
    QCOMPARE(road.window->stack->currentWidget(), static_cast<QWidget *>(road.window->serverSelectPage));
    // The same sentence has to be in the box and on the status line, so it stays readable after
    // the box is closed.
    QCOMPARE(road.window->serverSelectPage->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), text);
    QVERIFY(!road.window->gameWindow->isVisible());
    QVERIFY(road.wine.processesOfOurs().isEmpty());
    QVERIFY(road.standIn.log().isEmpty());
}

PLIMO_TEST_MAIN_ON_PRIVATE_X_SERVER(TestMainWindowWineRoad)
#include "TestMainWindowWineRoad.moc"
