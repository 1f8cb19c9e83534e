#include "PortalTransfer.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QUrl>

namespace PortalTransfer {

namespace {

int current = defaultTimeoutMs;

// Qt's error texts name the whole URL, and portal queries carry secrets: the game entry's token,
// the registration's password. The texts are shown and logged, so they name the address without it.
QString withoutQuery(QString errorText, const QUrl &url)
{
    if (!url.hasQuery())
        return errorText;
    const QString bare = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    errorText.replace(url.toString(), bare);
    errorText.replace(QString::fromLatin1(url.toEncoded()), bare);
    return errorText;
}

} // namespace

int timeoutMs()
{
    return current;
}

void setTimeoutMsForTests(int milliseconds)
{
    current = milliseconds > 0 ? milliseconds : defaultTimeoutMs;
}

FinishedReply takeFinishedReply(QNetworkReply *reply)
{
    FinishedReply finished;
    finished.failed = reply->error() != QNetworkReply::NoError;
    // Nothing else aborts a portal reply: a cancelled one ran out of its transfer time-out, and
    // the player is told so in the words the network layer uses for a time-out.
    finished.errorString =
        reply->error() == QNetworkReply::OperationCanceledError
            ? QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")
            : withoutQuery(withoutQuery(reply->errorString(), reply->url()), reply->request().url());
    // An aborted reply is closed; reading it would only warn.
    if (reply->isOpen())
        finished.body = reply->readAll();
    reply->deleteLater();
    return finished;
}

} // namespace PortalTransfer
