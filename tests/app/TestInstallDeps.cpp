/*
 * Runs an altered copy of the dependency script in two situations where installing is impossible,
 * and holds it to one exact line on stderr and a positive exit code. Each test builds its own
 * temporary folder, puts the copy there with copyScript, prepares an environment that forces the
 * failure, and passes the command to run. The result is then cut up by lines. The tests share no
 * state, so they can run in either order.
 */
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A package no source has, so that the script always has something to install.
const char absentPackage[] = "plimo-absent-package-for-the-test";

struct Run
{
    // Stays -1 unless the process ended normally, so a check for a code above 0 rejects a failed
    // start, a timeout and a crash as well as success.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Takes the program from the first element and its arguments from the rest, so command must not be
// empty. Blocks for up to two minutes; a process still running then is killed when the QProcess
// goes out of scope.
Run run(const QStringList &command, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    Run result;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A copy of the script whose list also names the absent package.
bool copyScript(const QString &to)
{
    QFile original(QStringLiteral(PLIMO_INSTALL_DEPS));
    if (!original.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = original.readAll();
    // The newline is part of the search, so only a list that opens at the end of a line matches.
    const int list = text.indexOf("packages=(\n");
    if (list < 0)
        return false;
    // "packages=(" is 10 characters long, so the name goes in right after the bracket. The newline
    // that stood there now ends the new entry, and the rest of the list is untouched.
    text.insert(list + 10, QByteArray("\n    ") + absentPackage);
    // The checks run left to right: the file must be open before it is written. The added rights
    // for others let a different user read the script. Leaving the function closes the file, which
    // flushes it before anything runs it.
    QFile copy(to);
    return copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size() &&
           copy.setPermissions(copy.permissions() | QFile::ReadOther | QFile::ExeOther);
}

// Output ends in a newline, which split turns into an empty last element. Dropping the empty ones
// makes "text\n" count as one line.
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> result = text.split('\n');
    result.removeAll(QByteArray());
    return result;
}

} // namespace

// scripts/install-deps.sh where it cannot do its job: it says why in one line and fails.
class TestInstallDeps : public QObject
{
    Q_OBJECT

private slots:
    void ordinaryUserWithoutSudo()
    {
        const Unprivileged player;
        QVERIFY2(player.isUsable(), qPrintable(player.error()));
        QTemporaryDir root;
        // QTemporaryDir makes its folder accessible to its owner alone, while this script has to
        // be reached by another user.
        QVERIFY(Unprivileged::openForTraversal(root.path()));
        const QString script = root.filePath(QStringLiteral("install-deps.sh"));
        QVERIFY(copyScript(script));

        // A PATH with what the script calls, but no sudo.
        const QString bin = root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        for (const char *tool : {"bash", "env", "dpkg-query", "grep", "id", "apt-get", "mktemp", "rm"}) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(tool));
            QVERIFY2(!found.isEmpty(), tool);
            QVERIFY(QFile::link(found, bin + QLatin1Char('/') + QLatin1String(tool)));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces the whole PATH instead of adding to it, so a sudo installed on the system is
        // not found either.
        env.insert(QStringLiteral("PATH"), bin);

        const Run result = run(player.command(bin + QLatin1String("/bash"), {script}), env);
        QVERIFY(result.exitCode > 0);
        QCOMPARE(result.out, QByteArray());
        const QList<QByteArray> said = lines(result.err);
        // Must come before first(), which needs a list that isn't empty; a failed QCOMPARE leaves
        // the test here.
        QCOMPARE(said.size(), 1);
        QVERIFY2(
            said.first().startsWith("install-deps: installing the missing packages needs root and there is "
                                    "no sudo: run this script as root, or have root run: apt-get install "),
            said.first().constData());
        QVERIFY(said.first().endsWith(absentPackage));
    }

    void packageListsCannotBeFetched()
    {
        if (geteuid() != 0)
            QSKIP("apt-get update needs root; CI runs this as root");
        QTemporaryDir root;
        const QString script = root.filePath(QStringLiteral("install-deps.sh"));
        QVERIFY(copyScript(script));

        // apt-get with a configuration of its own: one package source on a port nobody listens on,
        // and lists and caches in the temporary folder, so the system's stay as they are.
        QTcpServer closed;
        // Listening without a port number lets the system pick a free one. Closing the server
        // again leaves a port that refuses connections at once, so apt-get fails quickly and
        // without any network.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        for (const char *folder : {"lists/partial", "cache/archives/partial", "sources.list.d"})
            QVERIFY(QDir().mkpath(root.filePath(QLatin1String(folder))));
        QFile sources(root.filePath(QStringLiteral("sources.list")));
        QVERIFY(sources.open(QIODevice::WriteOnly));
        sources.write(QStringLiteral("deb http://127.0.0.1:%1/debian bookworm main\n").arg(port).toUtf8());
        sources.close();
        QFile config(root.filePath(QStringLiteral("apt.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // One arg call fills all four places, because it replaces every occurrence of the same
        // marker.
        config.write(QStringLiteral("Dir::Etc::SourceList \"%1/sources.list\";\n"
                                    "Dir::Etc::SourceParts \"%1/sources.list.d\";\n"
                                    "Dir::State::Lists \"%1/lists\";\n"
                                    "Dir::Cache \"%1/cache\";\n"
                                    "Acquire::Retries \"0\";\n")
                         .arg(root.path())
                         .toUtf8());
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APT_CONFIG"), config.fileName());
        // mktemp follows TMPDIR, so the log lands in the test's folder and is deleted with it.
        env.insert(QStringLiteral("TMPDIR"), root.path());

        const Run result = run({QStringLiteral("bash"), script}, env);
        QVERIFY(result.exitCode > 0);
        const QList<QByteArray> said = lines(result.err);
        QCOMPARE(said.size(), 1);
        QVERIFY2(
            said.first().startsWith("install-deps: the package lists could not be fetched (no network, or a "
                                    "package source that cannot be reached; details in "),
            said.first().constData());
        QVERIFY(
            said.first().endsWith("): check the connection and the sources in /etc/apt/sources.list*, then "
                                  "run this again"));
        // The log it names holds apt-get's own account.
        const QByteArray logPath =
            said.first().mid(said.first().indexOf("details in ") + 11).split(')').first();
        // The path is what stands between "details in ", 11 characters long, and the next bracket:
        // "details in /tmp/a/log): check" gives "/tmp/a/log".
        QVERIFY(logPath.startsWith(QFile::encodeName(root.path())));
        QFile log(QFile::decodeName(logPath));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The port was picked for this run, so finding it shows that apt-get used the source
        // written above and not one of the system's.
        QVERIFY(log.readAll().contains(QStringLiteral("127.0.0.1:%1").arg(port).toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestInstallDeps)
#include "TestInstallDeps.moc"
