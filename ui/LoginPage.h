#pragma once

#include "UserSession.h"

#include <QWidget>

class LauncherApiClient;
class LoginPanelFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in screen: the form laid over the painted login panel.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPage(LauncherApiClient *apiClient, QWidget *parent = nullptr);

    // Called each time the login screen is shown again: buttons on, status cleared.
    void reset();
    // After a sign-out: the password goes, hidden again, so the next person cannot use or read it.
    void forgetPassword();

signals:
    void loginSuccess(const UserSession &session);
    void loginFailed(const QString &error);

private slots:
    void onLoginButtonClicked();
    void onRegisterButtonClicked();
    void onClearCacheButtonClicked();

private:
    friend class TestLoginPage;

    void setupUi();
    void completeLogin(bool ok, const QString &sessionToken, const QString &error);
    void showError(const QString &text);
    void togglePasswordVisibility();

    LauncherApiClient *apiClient = nullptr;
    LoginPanelFrame *panelFrame = nullptr;
    QLabel *accountLabel = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *registerButton = nullptr;
    QLabel *statusLabel = nullptr;
};
