/*
 * Runs a portal sign-up as asynchronous GET requests: fetch a captcha image, submit the form with
 * the code, and, once the reply counts as registered, check the new login. The requests share one
 * network manager, and so one cookie jar. Each finished reply goes through
 * PortalTransfer::takeFinishedReply, which also schedules its deletion. Results reach the caller
 * through the callbacks, later, from the event loop.
 */
#include "RegisterApiClient.h"

#include "PortalText.h"
#include "PortalTransfer.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

RegisterApiClient::RegisterApiClient(const QString &baseUrl, QObject *parent)
    : QObject(parent)
    , baseUrl(PortalText::normaliseBaseUrl(baseUrl))
    , networkManager(new QNetworkAccessManager(this))
{
    // Cookies the portal sets with the captcha go back with the form, so both calls must be made
    // on the same client object.
    networkManager->setCookieJar(new QNetworkCookieJar(networkManager));
    // A redirect is not followed: the 3xx reply finishes by itself, without a network error, and
    // its own body is what gets judged.
    networkManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void RegisterApiClient::fetchCaptcha(CaptchaCallback callback)
{
    // A fresh value on every call keeps caches from handing back an old image.
    const QString rnd = PortalText::hashPassword(QString::number(QDateTime::currentMSecsSinceEpoch()));
    const QString url = resolveUrl(QStringLiteral("ValidateCode.aspx")) + QStringLiteral("?") +
                        PortalText::encodeQuery({{QStringLiteral("rnd"), rnd}});
    QNetworkReply *reply = networkManager->get(createRegisterRequest(url));
    // With this as the context object the connection ends when the client is destroyed, so the
    // callback cannot run after that.
    connect(reply, &QNetworkReply::finished, this, [reply, callback]() {
        // Taken before the callback is checked, so the reply is released even when nobody listens.
        const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
        if (!callback)
            return;
        if (finished.failed) {
            callback(false, QPixmap(), finished.errorString);
            return;
        }
        QPixmap image;
        // An error page sent with a successful status ends up here: its bytes do not decode as an
        // image, so the caller gets a failure.
        if (image.loadFromData(finished.body))
            callback(true, image, QString());
        else
            callback(false, QPixmap(), QStringLiteral("Dữ liệu mã xác nhận không hợp lệ."));
    });
}

// Nothing is checked here: an empty name or two different passwords are sent as they are, and the
// portal's reply decides.
void RegisterApiClient::registerAccount(const QString &username, const QString &password,
                                        const QString &repassword, const QString &email, const QString &code,
                                        RegisterCallback callback)
{
    // The portal takes the form as a query; the values must arrive exactly as typed.
    const QString url = resolveUrl(QStringLiteral("register.ashx")) + QStringLiteral("?") +
                        PortalText::encodeQuery({{QStringLiteral("username"), username},
                                                 {QStringLiteral("password"), password},
                                                 {QStringLiteral("repassword"), repassword},
                                                 {QStringLiteral("email"), email},
                                                 {QStringLiteral("code"), code}});
    QNetworkReply *reply = networkManager->get(createRegisterRequest(url));
    // The name and password are copied into the lambda because the confirming login needs them
    // after the caller's references may be gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply, username, password, callback]() {
        const QUrl url = reply->url();
        const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
        const QString body = finished.text().trimmed();

        const PortalText::RegistrationVerdict verdict =
            PortalText::classifyRegistrationReply(finished.failed, finished.errorString, body);
        // On success the callback is handed on rather than called, so the caller hears once, after
        // the confirming login has finished.
        if (verdict.registered)
            confirmRegisteredLogin(username, password, callback);
        else if (callback)
            callback(RegisterResult{false, verdict.message});
    });
}

// Reports success whatever comes back. A body of " OK\r\n" is trimmed, matches "ok" in any letter
// case and gives the plain message; a time-out or any other text gives the one asking the user to
// log in.
void RegisterApiClient::confirmRegisteredLogin(const QString &username, const QString &password,
                                               RegisterCallback callback)
{
    // This page gets the hashed password, while registration sends it as typed.
    const QString url =
        resolveUrl(QStringLiteral("checkuser.ashx")) + QStringLiteral("?") +
        PortalText::encodeQuery({{QStringLiteral("username"), username},
                                 {QStringLiteral("password"), PortalText::hashPassword(password)}});
    QNetworkReply *reply = networkManager->get(createRegisterRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, callback]() {
        const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
        const QString body = finished.text().trimmed();
        const bool failed = finished.failed;
        // The account exists either way; the message only says whether it is usable yet.
        const bool confirmed = !failed && body.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
        if (callback)
            callback(RegisterResult{
                true, confirmed ? QStringLiteral("Đăng ký thành công.")
                                : QStringLiteral("Đăng ký thành công. Hãy đăng nhập để vào game.")});
    });
}

bool RegisterApiClient::isValidEmail(const QString &email)
{
    return PortalText::isValidEmail(email);
}

QString RegisterApiClient::resolveUrl(const QString &path) const
{
    return PortalText::resolveUrl(baseUrl, path);
}

QNetworkRequest RegisterApiClient::createRegisterRequest(const QString &url) const
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                       "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edge/120.0.0.0");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "vi-VN,vi;q=0.9,en-US;q=0.8,en;q=0.7");
    // Read anew for each request, so a changed time-out applies to later requests and not to those
    // under way.
    request.setTransferTimeout(PortalTransfer::timeoutMs());
    return request;
}
