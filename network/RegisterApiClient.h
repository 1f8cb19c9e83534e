#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

// New portal accounts for the registration dialog: captcha, registration, a confirming login.
// It keeps a cookie jar of its own, so the launcher's session is never touched.
class RegisterApiClient : public QObject
{
    Q_OBJECT
public:
    struct RegisterResult
    {
        bool success = false;
        QString message;
    };
    using CaptchaCallback = std::function<void(bool ok, const QPixmap &image, const QString &error)>;
    using RegisterCallback = std::function<void(const RegisterResult &result)>;

    explicit RegisterApiClient(const QString &baseUrl, QObject *parent = nullptr);

    void fetchCaptcha(CaptchaCallback callback);
    void registerAccount(const QString &username, const QString &password, const QString &repassword,
                         const QString &email, const QString &code, RegisterCallback callback);

    static bool isValidEmail(const QString &email);

private:
    QString resolveUrl(const QString &path) const;
    QNetworkRequest createRegisterRequest(const QString &url) const;
    void confirmRegisteredLogin(const QString &username, const QString &password, RegisterCallback callback);

    QString baseUrl;
    QNetworkAccessManager *networkManager = nullptr;
};

using CaptchaCallback = RegisterApiClient::CaptchaCallback;
using RegisterCallback = RegisterApiClient::RegisterCallback;
