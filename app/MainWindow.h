#pragma once

#include "UserSession.h"

#include <QMainWindow>

class ConfigService;
class LauncherApiClient;
class LoginPage;
class QStackedWidget;

// The launcher's frameless top-level window with its screens, and the separate game window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static void centreOnPrimaryScreen(QWidget *widget);

private slots:
    void onLoginSuccess(const UserSession &session);

private:
    friend class TestMainWindowFrame;
    friend class TestMainWindowFlow;

    void buildFrame();
    void buildGameWindow();
    void connectSignals();
    void showLoginScreen();
    void enterPanelMode();

    ConfigService *config = nullptr;
    LauncherApiClient *apiClient = nullptr;
    QStackedWidget *stack = nullptr;
    LoginPage *loginPage = nullptr;
    QMainWindow *gameWindow = nullptr;
    UserSession session;
};

// Hides or shows a window in the desktop compositor; false when that is not possible.
bool setWindowCloaked(QWidget *widget, bool cloaked);
