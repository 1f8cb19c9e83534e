// plimo-tls-check HOST PORT CAFILE
//
// Run from the launcher's deployed folder, it proves that Qt finds the OpenSSL shipped there and
// completes a verified handshake: only the certificates in CAFILE are trusted and the peer must
// be HOST. Exit codes: 0 handshake and one line each way, 1 handshake failed, 2 no TLS support,
// 3 no reply after the handshake, 4 bad arguments or CA file.
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>

#include <cstdio>

namespace {

const int timeoutMs = 30000;

void say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // The test reads the lines as they come; a pipe would otherwise hold them back.
    std::fflush(stdout);
}

QString protocolName(QSsl::SslProtocol protocol)
{
    switch (protocol) {
    case QSsl::TlsV1_0:
        return QStringLiteral("TLSv1.0");
    case QSsl::TlsV1_1:
        return QStringLiteral("TLSv1.1");
    case QSsl::TlsV1_2:
        return QStringLiteral("TLSv1.2");
    case QSsl::TlsV1_3:
        return QStringLiteral("TLSv1.3");
    default:
        return QStringLiteral("protocol-%1").arg(int(protocol));
    }
}

QString failure(const QSslSocket &socket)
{
    QStringList errors;
    for (const QSslError &error : socket.sslHandshakeErrors())
        errors << error.errorString();
    if (errors.isEmpty() || socket.error() != QAbstractSocket::SslHandshakeFailedError)
        errors << socket.errorString();
    return errors.join(QStringLiteral("; "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        say(QStringLiteral("usage: plimo-tls-check HOST PORT CAFILE"));
        return 4;
    }
    const QString host = args.at(1);
    bool portOk = false;
    const quint16 port = args.at(2).toUShort(&portOk);
    QFile caFile(args.at(3));
    if (!portOk || !caFile.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("bad arguments: port \"%1\", CA file \"%2\": %3")
                .arg(args.at(2), args.at(3), caFile.errorString()));
        return 4;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
    if (authorities.isEmpty()) {
        say(QStringLiteral("no certificate in \"%1\"").arg(args.at(3)));
        return 4;
    }

    say(QStringLiteral("supportsSsl %1").arg(QSslSocket::supportsSsl() ? 1 : 0));
    say(QStringLiteral("library %1").arg(QSslSocket::sslLibraryVersionString()));
    if (!QSslSocket::supportsSsl())
        return 2;

    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the system's roots, so a certificate from any other issuer must fail.
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(host, port, host);
    if (!socket.waitForEncrypted(timeoutMs)) {
        say(QStringLiteral("handshake failed %1").arg(failure(socket)));
        return 1;
    }
    say(QStringLiteral("handshake ok %1 %2")
            .arg(socket.peerCertificate().subjectInfo(QSslCertificate::CommonName).join(QLatin1Char(',')),
                 protocolName(socket.sessionProtocol())));

    socket.write("ping\n");
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            say(QStringLiteral("reply failed %1").arg(socket.errorString()));
            return 3;
        }
    }
    say(QStringLiteral("reply %1").arg(QString::fromUtf8(socket.readLine()).trimmed()));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return 0;
}
