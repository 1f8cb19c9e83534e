#pragma once

#include <QJsonArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

using LoginCallback = std::function<void(bool ok, const QString &sessionToken, const QString &error)>;
using ServerListCallback = std::function<void(bool ok, const QJsonArray &servers, const QString &error)>;
using GameEntryCallback = std::function<void(bool ok, const QString &pageUrl, const QString &swfUrl,
                                             const QList<QNetworkCookie> &cookies, const QString &error)>;

// The player's web session with the portal: login, server list, game entry and logout.
// Every operation returns at once and reports once through its callback on the GUI thread.
class LauncherApiClient : public QObject
{
    Q_OBJECT
public:
    using LoginCallback = ::LoginCallback;
    using ServerListCallback = ::ServerListCallback;
    using GameEntryCallback = ::GameEntryCallback;

    explicit LauncherApiClient(const QString &baseUrl, QObject *parent = nullptr);

    QString baseUrl() const { return m_baseUrl; }

    void login(const QString &username, const QString &password, LoginCallback callback);
    void fetchServerList(ServerListCallback callback);
    // The token is accepted for the caller's convenience; the session is the cookie jar.
    void resolveGameEntry(const QString &sessionToken, int serverId, GameEntryCallback callback);
    void logout();

private slots:
    void onLoginReplyFinished();
    void onGameInfoReplyFinished();

private:
    // Made on the first request: its making loads the bearer plug-ins and starts their threads,
    // which the start of the launcher does not wait for.
    QNetworkAccessManager *manager();
    QString resolveUrl(const QString &path) const;
    QNetworkRequest createBrowserRequest(const QString &url) const;
    QNetworkReply *postCheckUser(const QString &name, const QString &hash);
    static QString hashPassword(const QString &password);
    static QString cleanReplyText(const QString &text);

    void failLogin(const QString &message);

    void requestLoginGame(int serverId);
    void requestPlayGame(const QString &pageUrl);
    void handlePlayGameReply(QNetworkReply *reply, const QString &pageUrl);
    void completeGameEntry(const QString &pageUrl, const QString &swfUrl);
    void failGameEntry(const QString &message);
    void reloginForGameEntry();
    void handleReloginReply(QNetworkReply *reply);

    static QString extractBootSwfUrl(const QString &pageUrl, const QString &html);
    static QString resolveAgainst(const QString &baseUrl, const QString &target);

    QString m_baseUrl;
    QNetworkAccessManager *networkManager = nullptr;
    QString username;
    QString passwordHash;
    int pendingServerId = 0;
    bool reloginAttempted = false;
    LoginCallback loginCallback;
    GameEntryCallback gameEntryCallback;
};
