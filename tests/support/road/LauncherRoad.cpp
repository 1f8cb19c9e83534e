#include "LauncherRoad.h"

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

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>

#include <signal.h>

void LauncherRoad::nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

QString LauncherRoad::accountFor(const QString &prefix)
{
    // Prefix "road" in process 4242 gives "road4242", so test processes running at the same time
    // do not share entries.
    return prefix + QString::number(QCoreApplication::applicationPid());
}

LauncherRoad::LauncherRoad(const QString &account, const QString &password)
    : accountName(account)
    , accountPassword(password)
{
}

LauncherRoad::~LauncherRoad()
{
    windowPtr.reset();
    boxesPtr.reset();
    FlashProjectorGameService::setApplicationDirectory(QString());
    // A fault that left a stand-in behind must not leak into the next row.
    if (standInPtr) {
        for (qint64 pid : standInPids())
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
    }
    QSettings recent(RecentServersStore().filePath(), QSettings::IniFormat);
    recent.remove(QStringLiteral("RecentServers/server_id_") + accountName);
    recent.remove(QStringLiteral("RecentServers/server_name_") + accountName);
    portalPtr.reset();
    standInPtr.reset();
    environmentPtr.reset();
}

void LauncherRoad::destroyWindow()
{
    windowPtr.reset();
}

void LauncherRoad::open()
{
    environmentPtr = std::make_unique<TestEnvironment>();
    standInPtr = std::make_unique<ProjectorStandIn>(*environmentPtr);
    portalPtr = std::make_unique<DevPortal>();
    // On failure this returns from open() with no window created, so the caller must check for a
    // failed test before using any finder.
    QVERIFY(portalPtr->isRunning());
    portalPtr->seedDemo();
    if (!accountPassword.isEmpty())
        portalPtr->addAccount(accountName, accountPassword);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    // Written and synced before the main window is constructed, so the address is already stored
    // when the launcher starts up.
    settings.setValue(QStringLiteral("launcher/baseUrl"), portalPtr->baseUrl());
    settings.sync();

    // Started before the window, so that a box shown during its construction is covered too.
    boxesPtr = std::make_unique<MessageBoxCloser>();
    boxesPtr->closeEvery();
    windowPtr = std::make_unique<MainWindow>();
    windowPtr->show();
    QVERIFY(QTest::qWaitForWindowExposed(windowPtr.get()));
}

QStackedWidget *LauncherRoad::stack() const
{
    return windowPtr->findChild<QStackedWidget *>(QStringLiteral("mainStackedWidget"));
}

LoginPage *LauncherRoad::loginPage() const
{
    return windowPtr->findChild<LoginPage *>();
}

ServerSelectPage *LauncherRoad::servers() const
{
    return windowPtr->findChild<ServerSelectPage *>();
}

GamePage *LauncherRoad::gamePage() const
{
    // The game page lives in a separate top-level window, so searching below the main window would
    // not do. Null until such a page exists.
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *topLevel : topLevels)
        if (auto *page = topLevel->findChild<GamePage *>())
            return page;
    return nullptr;
}

QWidget *LauncherRoad::gameWindow() const
{
    GamePage *page = gamePage();
    return page ? page->window() : nullptr;
}

IGameRuntimeService *LauncherRoad::runtime() const
{
    GamePage *page = gamePage();
    // The service is looked up as a child object of the page, and is null as long as there is no
    // page.
    return page ? page->findChild<IGameRuntimeService *>() : nullptr;
}

QLabel *LauncherRoad::loginStatus() const
{
    // Both pages have a label called statusLabel, so the search starts at the page, not at the
    // window.
    return loginPage()->findChild<QLabel *>(QStringLiteral("statusLabel"));
}

QLabel *LauncherRoad::serverStatus() const
{
    return servers()->findChild<QLabel *>(QStringLiteral("statusLabel"));
}

QPushButton *LauncherRoad::serverButton(int index) const
{
    return servers()->findChild<QPushButton *>(QStringLiteral("serverButton%1").arg(index));
}

void LauncherRoad::typeCredentials(const QString &name, const QString &secret)
{
    auto *accountEdit = loginPage()->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *passwordEdit = loginPage()->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    const auto type = [](QLineEdit *edit, const QString &text) {
        edit->clear();
        // An empty text passes this test too; the field is then just left cleared.
        const bool latin1 =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
        if (latin1) {
            QTest::keyClicks(edit, text);
        } else {
            // insert() does not move the focus as a user's typing would, so it is set by hand.
            edit->setFocus();
            edit->insert(text);
        }
    };
    type(accountEdit, name);
    type(passwordEdit, secret);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
}

void LauncherRoad::signIn()
{
    // Signing in is only possible from the login page; on any other page the test fails here and
    // nothing is typed.
    QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(loginPage()));
    typeCredentials(accountName, accountPassword);
    waitForServerScreen();
}

void LauncherRoad::waitForServerScreen()
{
    // The page switch comes first, then the window, then the first server's button, which must be
    // visible and enabled. A step that times out returns from this helper only, not from the test.
    QTRY_COMPARE_WITH_TIMEOUT(stack()->currentWidget(), static_cast<QWidget *>(servers()), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(windowPtr->isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(serverButton(0)->isVisible() && serverButton(0)->isEnabled(), waitMs);
    // A game window may be absent or merely hidden; both are fine.
    QVERIFY(!gameWindow() || !gameWindow()->isVisible());
}

void LauncherRoad::waitForGame()
{
    // The later steps dereference runtime(), so it has to be waited for first.
    QTRY_VERIFY_WITH_TIMEOUT(runtime(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(lastStandInWindow() != 0, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(x11.parent(lastStandInWindow()), WindowId(runtime()->gameWidget()->winId()),
                              waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(x11.isViewable(lastStandInWindow()), waitMs);
    QVERIFY(!windowPtr->isVisible());
    QVERIFY(gameWindow()->isVisible());
}

WindowId LauncherRoad::lastStandInWindow() const
{
    const QStringList windows = standInPtr->values(QStringLiteral("window"));
    // The id is the first space-separated word, read as hexadecimal: "1a 5" gives 26. 0 means that
    // no window has been recorded yet.
    return windows.isEmpty()
               ? 0
               : WindowId(windows.last().section(QLatin1Char(' '), 0, 0).toULongLong(nullptr, 16));
}

QList<qint64> LauncherRoad::standInPids() const
{
    QList<qint64> pids;
    // Ids stay in the order recorded, which is why the last one counts as the latest. Processes
    // that have ended are still listed.
    for (const QString &pid : standInPtr->values(QStringLiteral("pid")))
        pids << pid.toLongLong();
    return pids;
}

qint64 LauncherRoad::lastStandInPid() const
{
    const QList<qint64> pids = standInPids();
    return pids.isEmpty() ? 0 : pids.last();
}
