// plimo-devportal as a program: prints its URL, serves the demo seed, stops on a signal.
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "PortalProbes.h"

#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <signal.h>

class TestDevPortalProgram : public QObject
{
    Q_OBJECT
private slots:
    void servesTheDemoUntilStopped_data();
    void servesTheDemoUntilStopped();
    void failsOnATakenPort();

private:
    // The program is looked up beside the test binary, so both must be built into the same
    // directory.
    static QString program() { return QCoreApplication::applicationDirPath() + "/plimo-devportal"; }
};

void TestDevPortalProgram::servesTheDemoUntilStopped_data()
{
    QTest::addColumn<int>("stopSignal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestDevPortalProgram::servesTheDemoUntilStopped()
{
    QFETCH(int, stopSignal);
    QProcess process;
    // Port 0 lets the system choose a free port, which is why the address has to be read from the
    // first line of output.
    process.start(program(), {"--port", "0"});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Waits for a complete line, not just for some bytes, while the event loop keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), portalWaitMs);
    const QString base = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+/$").match(base).hasMatch(), qPrintable(base));

    LauncherApiClient client(base);
    LoginProbe login;
    client.login("demo", "demo123", login.callback());
    QTRY_COMPARE_WITH_TIMEOUT(login.calls, 1, portalWaitMs);
    QVERIFY2(login.ok, qPrintable(login.error));
    ServerListProbe list;
    client.fetchServerList(list.callback());
    QTRY_COMPARE_WITH_TIMEOUT(list.calls, 1, portalWaitMs);
    QCOMPARE(list.servers.size(), 45);
    GameEntryProbe entry;
    client.resolveGameEntry("web-session", 3, entry.callback());
    QTRY_COMPARE_WITH_TIMEOUT(entry.calls, 1, portalWaitMs);
    // Server 3 is under maintenance in the demo seed, so this text shows that the entry request
    // reached the seeded portal through the login made above.
    QCOMPARE(entry.error, QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau..."));

    QCOMPARE(::kill(pid_t(process.processId()), stopSignal), 0);
    QVERIFY(process.waitForFinished(portalWaitMs));
    // A process killed by an unhandled signal would report CrashExit. NormalExit with code 0
    // therefore proves that the program caught the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestDevPortalProgram::failsOnATakenPort()
{
    // Holds its port until the end of the test, so the program started on the same port must fail
    // to listen.
    DevPortal taken;
    QProcess process;
    process.start(program(), {"--port", QString::number(taken.port())});
    QVERIFY(process.waitForFinished(portalWaitMs));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("cannot listen"));
}

QTEST_MAIN(TestDevPortalProgram)
#include "TestDevPortalProgram.moc"
