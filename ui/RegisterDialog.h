/*
 * Declares a registration form whose captcha and submit requests go through one RegisterApiClient,
 * with setBusy locking the form between request and answer, and whose accessors give empty strings
 * until a registration succeeds.
 */
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class RegisterApiClient;

// Modal dialog that creates a portal account with a captcha; keeps the new credentials.
class RegisterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RegisterDialog(const QString &baseUrl, QWidget *parent = nullptr);

    // Meaningful once exec() returned Accepted.
    QString registeredUsername() const { return createdUsername; }
    QString registeredPassword() const { return createdPassword; }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void loadCaptcha();
    void submit();

private:
    void setBusy(bool busy, const QString &status);
    QLabel *addFieldLabel(const QString &text, int x, int y);

    RegisterApiClient *registrationClient = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLineEdit *confirmPasswordEdit = nullptr;
    QLineEdit *emailEdit = nullptr;
    QLineEdit *captchaEdit = nullptr;
    QLabel *captchaLabel = nullptr;
    QPushButton *refreshCaptchaButton = nullptr;
    QPushButton *registerButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *statusLabel = nullptr;
    // Both are set together by a successful submit and stay empty until then.
    QString createdUsername;
    QString createdPassword;
    // Keeps repeated show events from loading the captcha again.
    bool captchaRequested = false;
};
