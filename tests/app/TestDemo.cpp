/*
 * Runs the demo script as a user would, interrupts it and checks that nothing survives. The test
 * first waits until the script, the launcher and the portal are all up, because an interrupt
 * before that would prove little. It then signals the process group, waits for the script's end
 * and looks for leftover processes, an open port and stray files. HOME and TMPDIR point into a
 * temporary folder, so anything left there came from this run.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Lists everything below the folder, not the folder itself; a missing folder gives an empty list.
// Hidden and System bring in dot files, sockets and broken links, which would otherwise go
// unnoticed as leftovers.
QStringList entriesUnder(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// Processes that still carry the demo's data folder in their environment.
QStringList processesOf(const QByteArray &marker)
{
    // Each process is matched by its environment and not by its parent, so children whose parent
    // has already gone are found too.
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toInt(&number);
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // The entries are separated by zero bytes and compared whole, so a longer path with the
        // same beginning does not match. Names that are not numbers are skipped, and so are
        // processes that have ended or belong to another user, whose file does not open.
        if (number && environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker)) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            command.open(QIODevice::ReadOnly);
            // The arguments are also separated by zero bytes; spaces make them readable in the
            // failure message.
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(command.readAll().replace('\0', ' '));
        }
    }
    return found;
}

// True if something accepts a connection on the port; no request is sent. A refused connection
// returns before the five seconds are up.
bool portalAnswers(const QUrl &url)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    return socket.waitForConnected(5000);
}

} // namespace

// scripts/run-demo.sh without a display, stopped with Ctrl+C (SIGINT to its process group, as a
// terminal sends it), against the build it belongs to.
class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    // Both rows expect the same result: a second interrupt must not cut the cleaning up short.
    void ctrlCStopsEverythingAndLeavesNothing_data()
    {
        QTest::addColumn<bool>("twice");
        QTest::newRow("Ctrl+C") << false;
        // The second one while the script is stopping, once the launcher has gone.
        QTest::newRow("Ctrl+C twice") << true;
    }
    void ctrlCStopsEverythingAndLeavesNothing()
    {
        QFETCH(bool, twice);
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home"));
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(tmp));
        const QString demo = QStringLiteral(PLIMO_BUILD_DIR "/demo");
        const QString log = demo + QLatin1String("/data/PlimoMerovik/Plimo Launcher/logs/launcher-debug.log");
        QFile::remove(log); // a log of an earlier run would answer the wait below

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without DISPLAY the script takes its virtual screen branch; the folder variables go so
        // that inherited ones cannot lead to the user's real data.
        for (const char *name :
             {"DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
              "XDG_CACHE_HOME", "APPDATA", "LOCALAPPDATA", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("PLIMO_BUILD_DIR"), QStringLiteral(PLIMO_BUILD_DIR));
        env.insert(QStringLiteral("PLIMO_DEMO_NO_BUILD"), QStringLiteral("1"));

        // setsid makes the script the leader of a process group, which Ctrl+C is sent to.
        QProcess script;
        script.setProcessEnvironment(env);
        // The new child does not lead a process group, so setsid turns into bash without forking,
        // and processId() is both the script's pid and its group's id.
        script.start(QStringLiteral("setsid"), {QStringLiteral("bash"), QStringLiteral(PLIMO_RUN_DEMO)});
        QVERIFY(script.waitForStarted());

        QByteArray out;
        QByteArray err;
        // Output arrives in pieces, and each read empties the process's buffer, so the pieces are
        // gathered in out and err.
        const auto readAll = [&]() {
            out += script.readAllStandardOutput();
            err += script.readAllStandardError();
        };
        // The comma expression reads new output before each try; without it the condition would
        // never change.
        QTRY_VERIFY_WITH_TIMEOUT(
            (readAll(), out.contains("launcher -> ") && err.contains("run-demo: no DISPLAY")), 30000);
        QVERIFY2(
            err.contains("run-demo: no DISPLAY, so the launcher runs on a virtual screen (xvfb-run) that "
                         "nothing shows; press Ctrl+C to stop it and the portal"),
            err.constData());
        // "launcher -> " is 12 characters long, and the address runs from there to the next space.
        const int urlAt = out.indexOf("launcher -> ") + 12;
        const QUrl portal(QString::fromUtf8(out.mid(urlAt, out.indexOf(' ', urlAt) - urlAt)));
        QVERIFY2(portal.port() > 0, out.constData());

        // Up: the launcher has written its start-up lines on the virtual screen's display.
        const auto logSays = [&log](const char *text) {
            // A log that does not exist yet counts as not saying the text, so the wait simply goes
            // on.
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
        };
        QTRY_VERIFY_WITH_TIMEOUT(logSays("[Main] Clean Flash Standalone Projector ready at"), 60000);
        QVERIFY(portalAnswers(portal));
        QVERIFY(!entriesUnder(demo + QLatin1String("/tmp")).isEmpty()); // xvfb-run's folder, while it runs
        // The test removed XDG_DATA_HOME from the environment it passes on, so a process with this
        // value got it from the demo.
        const QByteArray marker = "XDG_DATA_HOME=" + QFile::encodeName(demo) + "/data";
        // Shows that the search finds the demo while it runs; the empty result after the stop
        // means something only because of this.
        QVERIFY(!processesOf(marker).isEmpty());

        // A negative pid addresses the whole process group.
        QCOMPARE(::kill(-pid_t(script.processId()), SIGINT), 0);
        if (twice) {
            QTRY_VERIFY_WITH_TIMEOUT(logSays("=== Plimo Launcher Exited ==="), 30000);
            ::kill(-pid_t(script.processId()), SIGINT); // the script may be gone already
        }
        QVERIFY(script.waitForFinished(60000));
        readAll();
        QCOMPARE(script.exitStatus(), QProcess::NormalExit);
        // 128 + 2, the shell's convention for an end by SIGINT. NormalExit above means that the
        // script exited by itself with this code and was not killed by the signal.
        QCOMPARE(script.exitCode(), 130);

        // Looked at once, without retrying: by the time the script has exited, its processes must
        // be gone already.
        QVERIFY2(processesOf(marker).isEmpty(), qPrintable(processesOf(marker).join(QLatin1String("; "))));
        QVERIFY(!portalAnswers(portal));
        QVERIFY(!QFileInfo::exists(demo + QLatin1String("/tmp")));
        // Comparing the lists, and not just their emptiness, makes a failure show what was left
        // behind.
        QCOMPARE(entriesUnder(tmp), QStringList());
        QCOMPARE(entriesUnder(home), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "TestDemo.moc"
