// The deployed Windows folder speaks TLS: a check program of the tests' own, placed beside the
// deployed Qt and OpenSSL DLLs and run under Wine, completes a verified handshake with a native
// Qt server of the test's and trades a line with it, and refuses a server its CA did not sign.
#include "WindowsFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Answers every line with "pong <line>" and remembers what it saw.
class PongServer : public QTcpServer
{
public:
    // The certificate and key given here serve every connection the server takes. They are copied
    // into the members, so the caller's own may go first.
    PongServer(const QSslCertificate &certificate, const QSslKey &key)
        : certificate(certificate), key(key)
    {
    }

    // What clients sent, one entry per complete line, trimmed and without the "pong " of the
    // answer.
    QStringList lines;
    // Socket error texts from all connections. They only go into the report that handshake()
    // prints; no check depends on them.
    QStringList errors;
    // Counts encrypted signals, so a connection that breaks off earlier adds nothing. Only the row
    // with the signing CA checks it.
    int handshakes = 0;

protected:
    // QTcpServer hands over the bare descriptor here. As the override wraps it in a QSslSocket
    // itself, nothing is queued for nextPendingConnection(), and the whole conversation runs in
    // the signal handlers below, on the test's event loop.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            errors << socket->errorString();
            delete socket;
            return;
        }
        // The certificate and key must be set before startServerEncryption(), since the handshake
        // presents them to the client.
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // The client is asked for no certificate: the verification under test is the client's, of
        // this server.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        // A client that hangs up ends its conversation normally, so that error is left out of the
        // list.
        connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                errors << socket->errorString();
        });
        // One readyRead may bring several lines or only part of one. The loop takes the complete
        // ones and leaves the rest buffered for the next signal. "ping\n" is stored as "ping" and
        // answered with "pong ping\n".
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                lines << QString::fromUtf8(line);
                socket->write(QByteArray("pong " + line + '\n'));
            }
        });
        // deleteLater(), because the socket is still emitting its own signal at this point. One
        // that never disconnects goes with the server, its parent.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Comes last, with every handler connected. It only begins the handshake, which goes on as
        // the event loop runs.
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate;
    QSslKey key;
};

} // namespace

// initTestCase() makes the certificates and the runnable copy of the deployed folder once, all
// under work. handshake() then runs once for each row of handshake_data(), with a fresh server and
// a fresh Wine process each time.
class TestWindowsTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void handshake_data();
    void handshake();
    void cleanupTestCase();

private:
    bool openssl(const QStringList &arguments);
    bool makeAuthority(const QString &name, const QString &commonName);

    std::unique_ptr<WindowsFixture> fixture;
    // Holds openssl.cnf, the keys, the certificates and the app folder, and removes them all when
    // the test object goes.
    QTemporaryDir work;
    QString opensslProgram;
    // The native path of the copied check program; handshake() turns it into a Windows path for
    // Wine.
    QString program;
};

// Runs one openssl command inside work, so the arguments can name files without a folder. It
// blocks for up to a minute. On failure it logs the command with its merged output and returns
// false, leaving the caller's QVERIFY to stop the test.
bool TestWindowsTls::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(opensslProgram, arguments);
    const bool done = process.waitForFinished(60000);
    // done is false for a program that did not start as well as for one that ran out of time. The
    // exit code means something only after a normal exit.
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' ')) << "failed:"
                             << QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// Makes a self-signed CA: "ca" gives ca.key and ca.pem in work. The authority section marks it as
// a CA, and -nodes leaves the key without a passphrase, so nothing prompts. openssl.cnf must be
// written before the call.
bool TestWindowsTls::makeAuthority(const QString &name, const QString &commonName)
{
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                    QStringLiteral("openssl.cnf"), QStringLiteral("-extensions"), QStringLiteral("authority"),
                    QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QLatin1String(".key"), QStringLiteral("-out"),
                    name + QLatin1String(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
}

void TestWindowsTls::initTestCase()
{
    // Lets QSignalSpy record the ExitStatus argument of QProcess::finished in handshake().
    qRegisterMetaType<QProcess::ExitStatus>();
    fixture = std::make_unique<WindowsFixture>();
    QVERIFY2(fixture->problem().isEmpty(), qPrintable(fixture->problem()));
    const QString check = fixture->buildDirectory() + QLatin1String("/checks/plimo-tls-check.exe");
    QVERIFY2(QFileInfo(check).isFile(), qPrintable(QStringLiteral("no TLS check program at %1").arg(check)));
    // This asks the Qt that runs the test. The deployed Windows Qt answers for itself in the
    // "supportsSsl 1" line of the check's output.
    QVERIFY2(QSslSocket::supportsSsl(), "the native Qt has no TLS for the test's server");
    opensslProgram = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!opensslProgram.isEmpty(), "no openssl command on PATH (Debian package openssl)");
    QVERIFY(work.isValid());

    // A CA, a server certificate it signs for 127.0.0.1, and a second CA that signs nothing.
    QFile config(work.filePath(QStringLiteral("openssl.cnf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[req]\n"
                 "distinguished_name = name\n"
                 "prompt = no\n"
                 "[name]\n"
                 "[authority]\n"
                 "basicConstraints = critical,CA:TRUE\n"
                 "keyUsage = critical,keyCertSign,cRLSign\n"
                 "subjectKeyIdentifier = hash\n"
                 "[server]\n"
                 "basicConstraints = critical,CA:FALSE\n"
                 "keyUsage = critical,digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage = serverAuth\n"
                 "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                 "subjectKeyIdentifier = hash\n"
                 "authorityKeyIdentifier = keyid\n");
    // Flushes the text to disk before openssl reads it.
    config.close();
    QVERIFY(makeAuthority(QStringLiteral("ca"), QStringLiteral("Plimo Test CA")));
    QVERIFY(makeAuthority(QStringLiteral("other-ca"), QStringLiteral("Plimo Other CA")));
    QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"),
                     QStringLiteral("openssl.cnf"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                     QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=plimo-test-server")}));
    // The request carries no extensions, so the server section is applied here, at signing. The
    // fixed serial spares openssl a serial file.
    QVERIFY(openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                     QStringLiteral("4097"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("openssl.cnf"), QStringLiteral("-extensions"),
                     QStringLiteral("server"), QStringLiteral("-out"), QStringLiteral("server.pem")}));

    // The check must sit beside the deployed DLLs, as the launcher does, for Windows to load them.
    const QDir deploy(fixture->deployDirectory());
    const QDir copy(work.filePath(QStringLiteral("app")));
    QDirIterator it(deploy.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QVERIFY(QDir().mkpath(copy.path()));
    // QFile::copy() makes no folders, so this relies on the iterator giving a subfolder before the
    // files in it.
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = copy.filePath(deploy.relativeFilePath(source));
        if (it.fileInfo().isDir())
            QVERIFY(QDir().mkpath(target));
        else
            QVERIFY2(QFile::copy(source, target), qPrintable(source));
    }
    program = copy.filePath(QStringLiteral("plimo-tls-check.exe"));
    // QFile::copy() does not overwrite, so this also fails if the deployed folder already has a
    // file of that name.
    QVERIFY(QFile::copy(check, program));
}

// The server shows the same certificate in both rows; only the CA file handed to the check
// changes, so the outcome rests on that alone.
void TestWindowsTls::handshake_data()
{
    QTest::addColumn<QString>("authority");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("signing CA") << QStringLiteral("ca.pem") << true;
    QTest::newRow("other CA") << QStringLiteral("other-ca.pem") << false;
}

void TestWindowsTls::handshake()
{
    QFETCH(QString, authority);
    QFETCH(bool, trusted);

    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(work.filePath(QStringLiteral("server.pem")));
    // fromPath() gives an empty list for a missing or unreadable file, which constFirst() below
    // must not meet.
    QCOMPARE(certificates.size(), 1);
    QFile keyFile(work.filePath(QStringLiteral("server.key")));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);
    QVERIFY(!key.isNull());
    PongServer server(certificates.constFirst(), key);
    // With no port given the system picks a free one, which is passed to the check below.
    QVERIFY2(server.listen(QHostAddress::LocalHost), qPrintable(server.errorString()));

    // Started, not run to its end: the server must go on answering while Wine runs the check.
    QProcess check;
    check.setProcessEnvironment(fixture->environment());
    // Set up before the start, so the end of the process cannot be missed.
    QSignalSpy finished(&check, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    check.start(fixture->wine64(), {WindowsFixture::windowsPath(program), QStringLiteral("127.0.0.1"),
                                    QString::number(server.serverPort()),
                                    WindowsFixture::windowsPath(work.filePath(authority))});
    QVERIFY2(check.waitForStarted(), qPrintable(check.errorString()));
    // The waiting macro runs the event loop, which is what lets PongServer answer meanwhile.
    // peek() leaves the output in place for the reads that follow.
    QTRY_VERIFY2_WITH_TIMEOUT(finished.count() == 1,
                              qPrintable(QStringLiteral("the check did not end; its output so far:\n%1")
                                             .arg(QString::fromLocal8Bit(check.peek(8192)))),
                              120000);

    // Windows ends its lines with CR LF.
    const QString output = QString::fromLocal8Bit(check.readAllStandardOutput()).remove(QLatin1Char('\r'));
    const QString errors = QString::fromLocal8Bit(check.readAllStandardError()).remove(QLatin1Char('\r'));
    // Wine ends a program whose DLLs it cannot find with the low byte of STATUS_DLL_NOT_FOUND.
    const QString hint = check.exitCode() == 0x35 ? QStringLiteral(" (a DLL the check needs is not beside it)")
                                                  : QString();
    // The four texts go in with a single arg() call, so a percent sign in the program's output is
    // not taken for a placeholder.
    const QString report = QStringLiteral("exit %1%2\n--- stdout\n%3--- stderr\n%4--- server errors\n%5")
                               .arg(check.exitCode())
                               .arg(hint, output, errors, server.errors.join(QLatin1Char('\n')));
    qInfo().noquote() << report;
    QVERIFY2(check.exitStatus() == QProcess::NormalExit, qPrintable(report));

    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("supportsSsl 1")), qPrintable(report));
    // Qt found the OpenSSL 3 the folder ships.
    QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("^library OpenSSL 3\\."))).isEmpty(),
             qPrintable(report));
    if (trusted) {
        QVERIFY2(check.exitCode() == 0, qPrintable(report));
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("^handshake ok plimo-test-server TLSv1\\.[23]$")))
                      .isEmpty(),
                 qPrintable(report));
        QVERIFY2(lines.contains(QStringLiteral("reply pong ping")), qPrintable(report));
        // Compares the whole list, so a repeated or extra line fails too.
        QCOMPARE(server.lines, QStringList{QStringLiteral("ping")});
        QCOMPARE(server.handshakes, 1);
    } else {
        // Exactly 1, not just any failure: a missing DLL ends with 0x35, which is 53, and must not
        // pass for a refused certificate.
        QVERIFY2(check.exitCode() == 1, qPrintable(report));
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("^handshake failed "))).isEmpty(),
                 qPrintable(report));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^(handshake ok|reply) "))).isEmpty(),
                 qPrintable(report));
        // The check must give up before it sends its line, not merely report a failure afterwards.
        QVERIFY(server.lines.isEmpty());
    }
}

void TestWindowsTls::cleanupTestCase()
{
    fixture.reset();
}

// No GUI is needed, but the sockets and processes do need the application object and event loop
// this main provides.
QTEST_GUILESS_MAIN(TestWindowsTls)
#include "TestWindowsTls.moc"
