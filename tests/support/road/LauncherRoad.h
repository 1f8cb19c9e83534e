#pragma once

#include "NativeWindow.h"
#include "X11Probe.h"

#include <QList>
#include <QString>

#include <memory>

class DevPortal;
class GamePage;
class IGameRuntimeService;
class LoginPage;
class MainWindow;
class MessageBoxCloser;
class ProjectorStandIn;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class ServerSelectPage;
class TestEnvironment;

// The real main window on its way through the screens, against a development portal of its own
// and the projector stand-in, under an X server: what the tests that drive the whole launcher
// share. Widgets are found as a player's tools would find them, not through private members.
// The helpers that wait record a test failure as QTRY_* does; callers that go on check
// QTest::currentTestFailed().
class LauncherRoad
{
public:
    static constexpr int waitMs = 15000;

    // Names the application as the launcher does, so that settings and per-user files land where
    // the launcher's own would.
    static void nameApplication();
    // An account name of this test process's own: the recent-servers file beside the executable
    // is shared with every other test.
    static QString accountFor(const QString &prefix);

    // With an empty password no account is added to the portal (a test that registers one).
    LauncherRoad(const QString &account, const QString &password);
    // The window first, then the per-test folder, the portal and the account's recent entries;
    // a stand-in a fault left running is killed.
    ~LauncherRoad();

    // Portal seeded and pointed at, message boxes closed as they come, the window shown.
    void open();
    // Destroys the main window as the application's end does, with whatever it runs.
    void destroyWindow();

    TestEnvironment *environment() const { return environmentPtr.get(); }
    DevPortal *portal() const { return portalPtr.get(); }
    ProjectorStandIn *standIn() const { return standInPtr.get(); }
    MessageBoxCloser *boxes() const { return boxesPtr.get(); }
    MainWindow *window() const { return windowPtr.get(); }
    X11Probe &probe() { return x11; }
    const QString &account() const { return accountName; }
    const QString &password() const { return accountPassword; }

    QStackedWidget *stack() const;
    LoginPage *loginPage() const;
    ServerSelectPage *servers() const;
    GamePage *gamePage() const;
    // The game window: a top-level window of its own.
    QWidget *gameWindow() const;
    IGameRuntimeService *runtime() const;
    QLabel *loginStatus() const;
    QLabel *serverStatus() const;
    QPushButton *serverButton(int index) const;

    // Both fields filled, then Enter in the password field. Typed key by key where the test
    // keyboard has the letters (Latin-1); inserted otherwise.
    void typeCredentials(const QString &name, const QString &secret);
    // This road's account, then the server screen with its list.
    void signIn();
    void waitForServerScreen();
    // The stand-in plays inside the game page's host; the launcher window is out of the way.
    void waitForGame();

    WindowId lastStandInWindow() const;
    QList<qint64> standInPids() const;
    qint64 lastStandInPid() const;

private:
    QString accountName;
    QString accountPassword;
    X11Probe x11;
    std::unique_ptr<TestEnvironment> environmentPtr;
    std::unique_ptr<DevPortal> portalPtr;
    std::unique_ptr<ProjectorStandIn> standInPtr;
    std::unique_ptr<MessageBoxCloser> boxesPtr;
    std::unique_ptr<MainWindow> windowPtr;
};
