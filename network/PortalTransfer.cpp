#include "PortalTransfer.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace PortalTransfer {

namespace {
int current = defaultTimeoutMs;
}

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
    finished.errorString = reply->error() == QNetworkReply::OperationCanceledError
                               ? QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")
                               : reply->errorString();
    // An aborted reply is closed; reading it would only warn.
    if (reply->isOpen())
        finished.body = reply->readAll();
    reply->deleteLater();
    return finished;
}

} // namespace PortalTransfer
