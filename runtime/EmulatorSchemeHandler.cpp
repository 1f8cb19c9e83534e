/*
 * Answers requests on the game's private scheme from three sources: page files in the Qt
 * resources, emulator files in a folder on disk, and the portal over the network. requestStarted
 * picks the source by host and path. Local files are answered at once, while portal replies arrive
 * later and may find their job already gone. The static helpers build and compare origins for the
 * other emulator classes too.
 */
#include "EmulatorSchemeHandler.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebEngineUrlRequestJob>

namespace {

const char ownPrefix[] = "/__plimo__/";
const char emulatorPrefix[] = "/__plimo__/emulator/";
// The engine hands the scheme no request body; the page's fetch sends it in this header.
const char bodyHeader[] = "X-Plimo-Body";

// Only the .swf ending is matched in any letter case. The wasm type matters because browsers
// refuse to compile a streamed module that is served under another type.
QByteArray typeForName(const QString &name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive))
        return "application/x-shockwave-flash";
    return "application/octet-stream";
}

// What the log may show of an address: never its query, which carries the game's session.
QString withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

QUrl EmulatorSchemeHandler::gameOrigin()
{
    QUrl url;
    url.setScheme(QLatin1String(schemeName));
    url.setHost(QLatin1String(gameHost));
    return url;
}

QUrl EmulatorSchemeHandler::pageUrl()
{
    QUrl url = gameOrigin();
    url.setPath(QLatin1String(ownPrefix) + QLatin1String("play.html"));
    return url;
}

// A URL without an explicit port gives -1 here, and setting that leaves the origin without a port
// as well.
QUrl EmulatorSchemeHandler::originOf(const QUrl &url)
{
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    origin.setPort(url.port());
    return origin;
}

QUrl EmulatorSchemeHandler::intoGameOrigin(const QUrl &url, const QUrl &portalOrigin)
{
    if (!url.isValid() || portalOrigin.isEmpty() || url.host().isEmpty())
        return QUrl();
    // Ports are compared with the scheme's default filled in, so an https address with :443
    // matches an https portal that names no port.
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    const int portalDefault =
        portalOrigin.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    // An address with a user name or password in it is turned away even when scheme, host and port
    // all match.
    if (url.scheme().compare(portalOrigin.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(portalOrigin.host(), Qt::CaseInsensitive) != 0 ||
        url.port(defaultPort) != portalOrigin.port(portalDefault) || !url.userInfo().isEmpty())
        return QUrl();
    QUrl mapped = gameOrigin();
    // The path is copied in encoded form and set in tolerant mode, so an escape such as %2F
    // survives. The default mode of setPath would turn it into %252F.
    mapped.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    mapped.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return mapped;
}

// The network manager is borrowed and not deleted here, so it has to outlive the handler.
EmulatorSchemeHandler::EmulatorSchemeHandler(QNetworkAccessManager *network, const QUrl &portalOrigin,
                                             const QString &filesDirectory, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , network(network)
    , portalOrigin(portalOrigin)
    , filesDirectory(filesDirectory)
{
}

void EmulatorSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(gameHost) || url.port() != -1) {
        qWarning() << "[EmulatorGameService] Refused" << withoutQuery(url) << "- not the game's origin";
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // path() decodes escapes, so the prefix test and the name checks in serveOwnFile see the
    // characters themselves.
    const QString path = url.path();
    if (path.startsWith(QLatin1String(ownPrefix))) {
        serveOwnFile(job, path);
        return;
    }
    servePortalResource(job);
}

void EmulatorSchemeHandler::serveOwnFile(QWebEngineUrlRequestJob *job, const QString &path)
{
    QString fileName;
    // The longer prefix is tested first because it also begins with ownPrefix. For example,
    // "/__plimo__/emulator/a.wasm" gives the name "a.wasm" in filesDirectory.
    if (path.startsWith(QLatin1String(emulatorPrefix))) {
        const QString name = path.mid(int(qstrlen(emulatorPrefix)));
        // Only plain names of the folder itself.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
            !name.startsWith(QLatin1Char('.')))
            fileName = QDir(filesDirectory).filePath(name);
    } else {
        const QString name = path.mid(int(qstrlen(ownPrefix)));
        // Page files come from a fixed list, so another name under the prefix leaves fileName
        // empty and ends as not found.
        static const QStringList pageFiles{QStringLiteral("play.html"), QStringLiteral("play.css"),
                                           QStringLiteral("play.js")};
        if (pageFiles.contains(name))
            fileName = QStringLiteral(":/emulator/") + name;
    }
    // The job owns the file, because the engine goes on reading from the device after this method
    // has returned.
    auto *file = new QFile(fileName, job);
    if (fileName.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        qWarning() << "[EmulatorGameService] No such file of the game page:" << path;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(typeForName(fileName), file);
}

// Repeats the page's request against the portal and answers the job when the reply has finished.
// The body is read whole into memory before it is passed on.
void EmulatorSchemeHandler::servePortalResource(QWebEngineUrlRequestJob *job)
{
    const QByteArray method = job->requestMethod();
    if (method != "GET" && method != "POST" && method != "HEAD") {
        qWarning() << "[EmulatorGameService] Refused a" << method << "request to the portal";
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl source = job->requestUrl();
    // Scheme, host and port are taken from portalOrigin; the job supplies just the path and the
    // query.
    QUrl target = portalOrigin;
    target.setPath(source.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    target.setQuery(source.query(QUrl::FullyEncoded), QUrl::TolerantMode);

    QNetworkRequest request(target);
    // The portal's redirects stay on its own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QByteArray name = it.key().toLower();
        // Headers outside this list are dropped, among them the one that carries the encoded body.
        if (name == "accept" || name == "accept-language" || name == "content-type" || name == "x-requested-with")
            request.setRawHeader(it.key(), it.value());
    }
    QNetworkReply *reply = nullptr;
    if (method == "POST") {
        const QByteArray body = QByteArray::fromBase64(headers.value(bodyHeader));
        // A POST without a content type is labelled as form data, the usual encoding of a web
        // form.
        if (!request.header(QNetworkRequest::ContentTypeHeader).isValid())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        reply = network->post(request, body);
    } else if (method == "HEAD") {
        reply = network->head(request);
    } else {
        reply = network->get(request);
    }
    QPointer<QWebEngineUrlRequestJob> pending(job);
    // A page that goes away cancels its requests: the job is deleted then.
    connect(job, &QObject::destroyed, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [pending, reply, target]() {
        reply->deleteLater();
        if (!pending)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is 0 when no HTTP answer came, so the network error has to be tested as well.
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            // Qt's error text names the whole address, query and all: the code only.
            qWarning() << "[EmulatorGameService] The portal did not serve" << withoutQuery(target) << "- status"
                       << status << "error" << reply->error();
            pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // A portal that names no type gets one guessed from the ending of the path.
        if (type.isEmpty())
            type = typeForName(target.path());
        // The buffer belongs to the job for the same reason as the file in serveOwnFile: it is
        // read after this handler ends.
        auto *body = new QBuffer(pending);
        body->setData(reply->readAll());
        body->open(QIODevice::ReadOnly);
        pending->reply(type, body);
    });
}
