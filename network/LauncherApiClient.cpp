/*
 * Signs in to the portal over HTTP, lists its servers and works out the page, boot SWF and cookies
 * needed to start a game. The work is asynchronous: a request's finished signal leads to a handler
 * that sends the next request or calls back. One network manager serves all requests, because its
 * cookie jar is the real session. A game entry normally goes from LoginGame.aspx to PlayGame.aspx,
 * with at most one relogin on the way. The stored callbacks and the pending server belong to the
 * latest call, so login and game entry each run one at a time.
 */
#include "LauncherApiClient.h"

#include "PortalText.h"
#include "PortalTransfer.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

namespace {

// These three are UTF-8 bytes and must be turned into text with QString::fromUtf8; Latin-1 would
// garble the Vietnamese letters.
const char sessionExpiredText[] = "Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại.";
const char maintenanceText[] = "Máy chủ đang được bảo trì ! Vui lòng quay lại sau...";
const char noEntryUrlText[] = "Không lấy được URL vào game từ LoginGame.aspx";

// With manual redirects a redirect answer finishes as an ordinary reply and its Location arrives
// in this attribute, possibly relative. The target is written in both cases and is empty when
// there is no redirect; callers resolve it against the page they asked for.
bool hasRedirect(const QNetworkReply *reply, QString *target)
{
    const QUrl url = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    *target = url.toString();
    return !url.isEmpty();
}

void setManualRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

} // namespace

LauncherApiClient::LauncherApiClient(const QString &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(PortalText::normaliseBaseUrl(baseUrl))
{
}

QNetworkAccessManager *LauncherApiClient::manager()
{
    // Created on first use and then kept: a second manager would start with an empty cookie jar
    // and so without the session.
    if (!networkManager) {
        networkManager = new QNetworkAccessManager(this);
        // The game entry reads each redirect itself; nothing may follow one behind its back.
        networkManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return networkManager;
}

// Runs in two steps: login.html is fetched first, so that any cookies it sets are in the jar, then
// checkuser.ashx gets the name and hash. The trimmed name and the hash also stay in the object,
// where a later game entry finds them for its relogin.
void LauncherApiClient::login(const QString &username, const QString &password, LoginCallback callback)
{
    loginCallback = std::move(callback);
    this->username = username.trimmed();
    passwordHash = hashPassword(password);

    qDebug().noquote() << "[LauncherApiClient] Initializing web session at" << m_baseUrl;
    QNetworkReply *reply = manager()->get(createBrowserRequest(resolveUrl(QStringLiteral("login.html"))));
    // The form carries the name exactly as typed; only the hash of the password is kept.
    const QString typedName = username;
    const QString hash = passwordHash;
    connect(reply, &QNetworkReply::finished, this, [this, reply, typedName, hash]() {
        const PortalTransfer::FinishedReply page = PortalTransfer::takeFinishedReply(reply);
        if (page.failed) {
            failLogin(page.errorString);
            return;
        }
        QNetworkReply *checkReply = postCheckUser(typedName, hash);
        qDebug().noquote() << "[LauncherApiClient] Posting real login for" << typedName;
        connect(checkReply, &QNetworkReply::finished, this, &LauncherApiClient::onLoginReplyFinished);
    });
}

// The portal's verdict is in the body: only "ok", in any letter case and after cleaning, means
// signed in. A failed transfer is handled first, so its body is not taken for a verdict.
void LauncherApiClient::onLoginReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        failLogin(QStringLiteral("Invalid login reply"));
        return;
    }
    const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
    const QString text = cleanReplyText(finished.text());

    if (finished.failed) {
        failLogin(finished.errorString);
    } else if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
        // The token is a fixed marker; the session itself lives in the cookie jar, and
        // resolveGameEntry() ignores the token it is given.
        if (loginCallback)
            loginCallback(true, QStringLiteral("web-session"), QString());
    } else {
        // A text longer than any message is no message: ten megabytes of it would stall the
        // login screen's layout and fill the log.
        const bool message = !text.isEmpty() && text.size() <= PortalText::maxMessageLength;
        failLogin(message ? text : QStringLiteral("Đăng nhập thất bại"));
    }
}

void LauncherApiClient::failLogin(const QString &message)
{
    qWarning().noquote() << "[LauncherApiClient] Login failed:" << message;
    if (loginCallback)
        loginCallback(false, QString(), message);
}

void LauncherApiClient::fetchServerList(ServerListCallback callback)
{
    qDebug().noquote() << "[LauncherApiClient] Fetching server list from serverlist.ashx";
    QNetworkReply *reply =
        manager()->get(createBrowserRequest(resolveUrl(QStringLiteral("serverlist.ashx"))));
    // The callback travels in the lambda, so overlapping fetches each answer their own caller,
    // unlike login() and resolveGameEntry(), which keep theirs in a member.
    connect(reply, &QNetworkReply::finished, this, [reply, callback]() {
        const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
        if (!callback)
            return;
        if (finished.failed) {
            callback(false, QJsonArray(), finished.errorString);
            return;
        }
        QJsonArray servers;
        QString error;
        const bool ok = PortalText::parseServerList(finished.body, &servers, &error);
        callback(ok, servers, error);
    });
}

// Starts the chain that ends in completeGameEntry() or failGameEntry(). The server id is kept
// because a relogin has to ask LoginGame.aspx again for the same server, and clearing the relogin
// flag gives each call one retry of its own.
void LauncherApiClient::resolveGameEntry(const QString &sessionToken, int serverId,
                                         GameEntryCallback callback)
{
    Q_UNUSED(sessionToken)
    gameEntryCallback = std::move(callback);
    pendingServerId = serverId;
    reloginAttempted = false;
    requestLoginGame(serverId);
}

void LauncherApiClient::requestLoginGame(int serverId)
{
    QString path = QStringLiteral("LoginGame.aspx");
    // Id 5 asks for LoginGame.aspx?id=5; zero or less leaves the query out.
    if (serverId > 0)
        path += QStringLiteral("?id=%1").arg(serverId);
    QNetworkRequest request = createBrowserRequest(resolveUrl(path));
    request.setRawHeader("Referer", resolveUrl(QStringLiteral("login.html")).toUtf8());
    setManualRedirects(request);
    QNetworkReply *reply = manager()->get(request);
    qDebug().noquote() << "[LauncherApiClient] Resolving" << path;
    connect(reply, &QNetworkReply::finished, this, &LauncherApiClient::onGameInfoReplyFinished);
}

void LauncherApiClient::onGameInfoReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        failGameEntry(QStringLiteral("Invalid game info reply"));
        return;
    }
    QString redirectTarget;
    const bool redirected = hasRedirect(reply, &redirectTarget);
    const QString replyUrl = reply->url().toString();
    const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
    const QString body = finished.text();

    if (finished.failed) {
        failGameEntry(finished.errorString);
        return;
    }

    if (redirected) {
        const QString target = resolveAgainst(resolveUrl(QStringLiteral("LoginGame.aspx")), redirectTarget);
        // The order of these tests matters: a target such as PlayGame.aspx?maint=1 counts as
        // maintenance, not as the game page. A redirect to neither is taken to mean that the
        // session has ended.
        if (target.contains(QLatin1String("maint=1"), Qt::CaseInsensitive)) {
            failGameEntry(QString::fromUtf8(maintenanceText));
        } else if (target.contains(QLatin1String("PlayGame.aspx"), Qt::CaseInsensitive)) {
            // The network manager would read a file: target from disk, or from a share on another
            // host; only the web is asked for the game page.
            if (!PortalText::isWebUrl(target)) {
                failGameEntry(QString::fromUtf8(noEntryUrlText));
                return;
            }
            qDebug().noquote() << "[LauncherApiClient] LoginGame redirect resolved to"
                               << PortalText::decodedPath(target);
            requestPlayGame(target);
        } else if (!reloginAttempted && !username.isEmpty() && !passwordHash.isEmpty()) {
            // Reached at most once per resolveGameEntry() call; a second such redirect falls to
            // the branch below, which prevents an endless login loop.
            reloginForGameEntry();
        } else {
            failGameEntry(QString::fromUtf8(sessionExpiredText));
        }
        return;
    }

    // Without a redirect the answer may be the game page itself, and then the reply's own address
    // serves as page URL for the SWF and the cookies.
    if (body.contains(QLatin1String("Loading.swf"), Qt::CaseInsensitive)) {
        const QString swfUrl = extractBootSwfUrl(replyUrl, body);
        if (swfUrl.isEmpty())
            failGameEntry(QStringLiteral("Không trích xuất được URL Loading.swf"));
        else
            completeGameEntry(replyUrl, swfUrl);
        return;
    }

    // The body is no game page here, so it is searched for something to tell the player:
    // maintenance first, then a short message as it stands, else the general error, which keeps a
    // whole HTML page out of the message.
    const QString text = cleanReplyText(body);
    if (text.contains(QStringLiteral("bảo trì"), Qt::CaseInsensitive))
        failGameEntry(QString::fromUtf8(maintenanceText));
    else if (PortalText::isShortPortalMessage(text))
        failGameEntry(text);
    else
        failGameEntry(QString::fromUtf8(noEntryUrlText));
}

void LauncherApiClient::requestPlayGame(const QString &pageUrl)
{
    QNetworkRequest request = createBrowserRequest(pageUrl);
    request.setRawHeader("Referer", resolveUrl(QStringLiteral("LoginGame.aspx")).toUtf8());
    setManualRedirects(request);
    QNetworkReply *reply = manager()->get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, pageUrl]() { handlePlayGameReply(reply, pageUrl); });
}

void LauncherApiClient::handlePlayGameReply(QNetworkReply *reply, const QString &pageUrl)
{
    QString redirectTarget;
    const bool redirected = hasRedirect(reply, &redirectTarget);
    const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
    const QString body = finished.text();

    if (finished.failed) {
        failGameEntry(finished.errorString);
        return;
    }
    // A redirect other than maintenance is treated as an ended session, as in
    // onGameInfoReplyFinished(), and shares its flag, so a relogin spent on one page is not
    // available to the other.
    if (redirected) {
        const QString target = resolveAgainst(pageUrl, redirectTarget);
        if (target.contains(QLatin1String("maint=1"), Qt::CaseInsensitive))
            failGameEntry(QString::fromUtf8(maintenanceText));
        else if (!reloginAttempted && !username.isEmpty() && !passwordHash.isEmpty())
            reloginForGameEntry();
        else
            failGameEntry(QStringLiteral("PlayGame.aspx redirected unexpectedly to ") +
                          PortalText::decodedPath(target));
        return;
    }

    const QString swfUrl = extractBootSwfUrl(pageUrl, body);
    if (swfUrl.isEmpty())
        failGameEntry(QStringLiteral("PlayGame.aspx không chứa đường dẫn Loading.swf hợp lệ"));
    else
        completeGameEntry(pageUrl, swfUrl);
}

void LauncherApiClient::completeGameEntry(const QString &pageUrl, const QString &swfUrl)
{
    // The jar returns just the cookies whose domain and path fit the game page. None means the
    // game would open without a session, so that is reported as a failure even though the SWF was
    // found.
    const QList<QNetworkCookie> cookies = manager()->cookieJar()->cookiesForUrl(QUrl(pageUrl));
    if (cookies.isEmpty()) {
        failGameEntry(QStringLiteral("Không lấy được cookie phiên để mở trò chơi"));
        return;
    }
    // The Flash variables carry the player's data; only the file goes to the log.
    qDebug().noquote() << "[LauncherApiClient] Flash boot SWF resolved to"
                       << swfUrl.section(QLatin1Char('?'), 0, 0);
    if (gameEntryCallback)
        gameEntryCallback(true, pageUrl, swfUrl, cookies, QString());
}

void LauncherApiClient::failGameEntry(const QString &message)
{
    qWarning().noquote() << "[LauncherApiClient] Game info failed:" << message;
    if (gameEntryCallback)
        gameEntryCallback(false, QString(), QString(), QList<QNetworkCookie>(), message);
}

void LauncherApiClient::reloginForGameEntry()
{
    // Set before the request goes out, so whatever comes of this attempt, the entry cannot start
    // another.
    reloginAttempted = true;
    QNetworkReply *reply = manager()->get(createBrowserRequest(resolveUrl(QStringLiteral("login.html"))));
    const QString name = username;
    const QString hash = passwordHash;
    connect(reply, &QNetworkReply::finished, this, [this, reply, name, hash]() {
        const bool failed = PortalTransfer::takeFinishedReply(reply).failed;
        if (failed || name.isEmpty() || hash.isEmpty()) {
            failGameEntry(QString::fromUtf8(sessionExpiredText));
            return;
        }
        QNetworkReply *checkReply = postCheckUser(name, hash);
        connect(checkReply, &QNetworkReply::finished, this,
                [this, checkReply]() { handleReloginReply(checkReply); });
    });
}

void LauncherApiClient::handleReloginReply(QNetworkReply *reply)
{
    const PortalTransfer::FinishedReply finished = PortalTransfer::takeFinishedReply(reply);
    const QString text = cleanReplyText(finished.text());
    const bool succeeded = !finished.failed && text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;

    // After "ok" the chain restarts at LoginGame.aspx, even when PlayGame.aspx was the page that
    // redirected, so the game page's address is obtained afresh.
    if (succeeded)
        requestLoginGame(pendingServerId);
    else if (PortalText::isShortPortalMessage(text))
        failGameEntry(text);
    else
        failGameEntry(QString::fromUtf8(sessionExpiredText));
}

// Forgets the account locally and then tells the portal, without waiting for its answer. The
// cookies must be read before the jar is replaced, as they tell the portal which session to end.
void LauncherApiClient::logout()
{
    username.clear();
    passwordHash.clear();
    pendingServerId = 0;
    reloginAttempted = false;

    // The header is built by hand from the old jar, for example "a=1; b=2", because the request is
    // sent after the new, empty jar is in place.
    QStringList pairs;
    const QList<QNetworkCookie> cookies = manager()->cookieJar()->cookiesForUrl(QUrl(m_baseUrl));
    for (const QNetworkCookie &cookie : cookies)
        pairs << QString::fromLatin1(cookie.name() + '=' + cookie.value());
    const QString cookieHeader = pairs.join(QStringLiteral("; "));

    // The manager deletes the old jar, its own child, with every cookie of the session.
    manager()->setCookieJar(new QNetworkCookieJar(manager()));

    if (cookieHeader.isEmpty())
        return;
    QNetworkRequest request = createBrowserRequest(resolveUrl(QStringLiteral("logout.aspx")));
    setManualRedirects(request);
    request.setRawHeader("Cookie", cookieHeader.toLatin1());
    QNetworkReply *reply = manager()->get(request);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QNetworkReply *LauncherApiClient::postCheckUser(const QString &name, const QString &hash)
{
    const QByteArray form =
        PortalText::encodeQuery({{QStringLiteral("username"), name}, {QStringLiteral("password"), hash}})
            .toUtf8();
    QNetworkRequest request = createBrowserRequest(resolveUrl(QStringLiteral("checkuser.ashx")));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    request.setRawHeader("Referer", resolveUrl(QStringLiteral("login.html")).toUtf8());
    return manager()->post(request, form);
}

QString LauncherApiClient::resolveUrl(const QString &path) const
{
    return PortalText::resolveUrl(m_baseUrl, path);
}

QNetworkRequest LauncherApiClient::createBrowserRequest(const QString &url) const
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                       "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36");
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "vi-VN,vi;q=0.9,en-US;q=0.8,en;q=0.7");
    request.setRawHeader("Upgrade-Insecure-Requests", "1");
    // Bounds a stalled transfer: Qt aborts it and the reply finishes with an error, so callers get
    // an answer instead of waiting for good.
    request.setTransferTimeout(PortalTransfer::timeoutMs());
    return request;
}

QString LauncherApiClient::hashPassword(const QString &password)
{
    return PortalText::hashPassword(password);
}

// This and the two helpers below only forward to PortalText, where the fuzz targets run the same
// code without a network.
QString LauncherApiClient::cleanReplyText(const QString &text)
{
    return PortalText::cleanReplyText(text);
}

QString LauncherApiClient::extractBootSwfUrl(const QString &pageUrl, const QString &html)
{
    return PortalText::extractBootSwfUrl(pageUrl, html);
}

QString LauncherApiClient::resolveAgainst(const QString &baseUrl, const QString &target)
{
    return PortalText::resolveAgainst(baseUrl, target);
}
