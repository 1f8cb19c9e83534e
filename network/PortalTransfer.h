#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Every portal request gives up after this long without any bytes moving, so a portal that
// accepts the connection and never answers still ends the operation with an error.
namespace PortalTransfer {

inline constexpr int defaultTimeoutMs = 30000;

int timeoutMs();
// Lets tests use a short time-out instead of waiting half a minute; 0 or less restores the default.
void setTimeoutMsForTests(int milliseconds);

// What a finished reply carried, read out before anything interprets it.
struct FinishedReply
{
    bool failed = false;
    QString errorString;
    QByteArray body;

    // The whole body as UTF-8. QString::fromUtf8 of a byte array stops at its first NUL byte,
    // which would make "ok", a NUL and anything after it read as "ok".
    QString text() const { return QString::fromUtf8(body.constData(), body.size()); }
};

// Reads the reply's outcome and body and schedules the reply for deletion.
FinishedReply takeFinishedReply(QNetworkReply *reply);

} // namespace PortalTransfer
