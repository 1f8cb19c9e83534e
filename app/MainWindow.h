#pragma once

#include "GameLaunchInfo.h"
#include "UserSession.h"

#include <QJsonArray>
#include <QList>
#include <QMainWindow>
#include <QNetworkCookie>

class ConfigService;
class GamePage;
class LauncherApiClient;
class LoginPage;
class QStackedWidget;
class ServerSelectPage;

// The launcher's frameless top-level window with its two screens, and the separate game window.
// It turns the screens' signals and the portal's answers into the road of a game: sign in, pick a
// server, play in the game window, back to the server list.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static void centreOnPrimaryScreen(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onLoginSuccess(const UserSession &session);
    void onServerSelected(int serverId, const QString &serverName);
    void onBackRequested();
    // Connected to nothing: reached only through the meta-object system.
    void onGameLaunched(const GameLaunchInfo &gameInfo);
    void onGameClosed();
    void onGameExited(const QString &reason);

private:
    friend class TestMainWindowFrame;
    friend class TestMainWindowFlow;
    friend class TestMainWindowRoad;
    friend class TestMainWindowWineRoad;

    void buildFrame();
    void buildGameWindow();
    void connectSignals();
    void showLoginScreen();
    void enterPanelMode();
    void presentGameWindow();
    void onGameReady();
    void onServerListLoaded(bool ok, const QJsonArray &servers, const QString &error);
    void onGameEntryResolved(int serverId, bool ok, const QString &pageUrl, const QString &swfUrl,
                             const QList<QNetworkCookie> &cookies, const QString &error);

    ConfigService *config = nullptr;
    LauncherApiClient *apiClient = nullptr;
    QStackedWidget *stack = nullptr;
    LoginPage *loginPage = nullptr;
    ServerSelectPage *serverSelectPage = nullptr;
    QMainWindow *gameWindow = nullptr;
    GamePage *gamePage = nullptr;
    UserSession session;
};

// Hides or shows a window in the desktop compositor; false when that is not possible.
bool setWindowCloaked(QWidget *widget, bool cloaked);
