/*
 * Turns the asynchronous callbacks of the portal clients into plain fields that a test can poll. A
 * test passes a probe's callback() to a client call, waits until calls reaches the number it
 * expects, and then reads the stored arguments. LogCapture does the same for log output by
 * standing in front of the current Qt message handler.
 */
#pragma once

#include "LauncherApiClient.h"
#include "RegisterApiClient.h"

#include <QMutex>
#include <QNetworkCookie>
#include <QStringList>

// Records what each portal callback received, so a test can wait for it and assert on it.
constexpr int portalWaitMs = 15000;

struct LoginProbe
{
    int calls = 0;
    bool ok = false;
    QString token;
    QString error;
    // The lambda captures this, so the probe must outlive any call still pending. A copy of the
    // probe keeps the values it had when copied and receives no later ones.
    LoginCallback callback()
    {
        return [this](bool isOk, const QString &sessionToken, const QString &message) {
            // A further call overwrites the stored arguments, so only this count reveals that the
            // callback ran twice.
            ++calls;
            ok = isOk;
            token = sessionToken;
            error = message;
        };
    }
};

struct ServerListProbe
{
    int calls = 0;
    bool ok = false;
    QJsonArray servers;
    QString error;
    ServerListCallback callback()
    {
        return [this](bool isOk, const QJsonArray &list, const QString &message) {
            ++calls;
            ok = isOk;
            servers = list;
            error = message;
        };
    }
};

struct GameEntryProbe
{
    int calls = 0;
    bool ok = false;
    QString pageUrl;
    QString swfUrl;
    QList<QNetworkCookie> cookies;
    QString error;
    GameEntryCallback callback()
    {
        return [this](bool isOk, const QString &page, const QString &swf, const QList<QNetworkCookie> &jar,
                      const QString &message) {
            ++calls;
            ok = isOk;
            pageUrl = page;
            swfUrl = swf;
            cookies = jar;
            error = message;
        };
    }
};

struct CaptchaProbe
{
    int calls = 0;
    bool ok = false;
    QPixmap image;
    QString error;
    CaptchaCallback callback()
    {
        return [this](bool isOk, const QPixmap &picture, const QString &message) {
            ++calls;
            ok = isOk;
            image = picture;
            error = message;
        };
    }
};

struct RegisterProbe
{
    int calls = 0;
    RegisterApiClient::RegisterResult result;
    RegisterCallback callback()
    {
        return [this](const RegisterApiClient::RegisterResult &outcome) {
            ++calls;
            result = outcome;
        };
    }
};

// Every log message while it lives, passed on to the previous handler as well.
class LogCapture
{
public:
    LogCapture()
    {
        // handle() is static and reaches the object only through active, so this is set before the
        // handler is installed. There is one such pointer, so only one capture may live at a time.
        active = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The old handler goes back first, so new messages no longer come to handle() once active
        // is cleared.
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker locker(&mutex);
        return captured;
    }
    bool contains(const QString &text) const { return lines().filter(text).size() > 0; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (active) {
            // Messages can come from any thread. The lock covers just the append and is released
            // before the previous handler runs.
            QMutexLocker locker(&active->mutex);
            active->captured << message;
        }
        if (active && active->previous)
            active->previous(type, context, message);
    }

    inline static LogCapture *active = nullptr;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList captured;
};
