#include "PortalTransfer.h"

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
    finished.errorString = reply->errorString();
    finished.body = reply->readAll();
    reply->deleteLater();
    return finished;
}

} // namespace PortalTransfer
