/*
 * Runs a small probe program as an unprivileged user and checks which folder it keeps its files
 * in: the one beside the executable if that can be written, otherwise the user's own data folder.
 * Each data row builds a temporary tree, plants an old cache file in both candidate folders and
 * sets the rights before the probe starts. The probe prints name=value lines, which are parsed and
 * compared with what is on disk. The folder not in use must keep its old file and gain no settings
 * file.
 */
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

bool writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("old") == 3;
}

QMap<QString, QString> parseLines(const QByteArray &output)
{
    QMap<QString, QString> values;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so recent=/a/b=c gives the key recent and the value
        // /a/b=c. Lines without a name before the sign are dropped, and a repeated name keeps its
        // last value.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

} // namespace

// The recent-servers file and the launcher's cache folder, as an ordinary player meets them: the
// probe is copied into an application folder that the player can or cannot write, and run as that
// player.
class TestOwnFiles : public QObject
{
    Q_OBJECT

private slots:
    void followTheApplicationFolder_data()
    {
        QTest::addColumn<bool>("applicationFolderWritable");
        QTest::newRow("writable application folder: beside the executable") << true;
        QTest::newRow("read-only application folder: per-user folder") << false;
    }
    void followTheApplicationFolder()
    {
        QFETCH(bool, applicationFolderWritable);
        const Unprivileged player;
        QVERIFY2(player.isUsable(), qPrintable(player.error()));

        QTemporaryDir root;
        // QTemporaryDir makes its folder for the owner alone; another user could not reach app and
        // home below it otherwise.
        QVERIFY(Unprivileged::openForTraversal(root.path()));
        const QString app = root.filePath(QStringLiteral("app"));
        const QString home = root.filePath(QStringLiteral("home"));
        const QString userData = home + QLatin1String("/.local/share/PlimoMerovik/Plimo Launcher");
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QDir().mkpath(home));
        const QString probe = app + QLatin1String("/plimo-ownfiles-probe");
        QVERIFY(QFile::copy(QStringLiteral(PLIMO_PROBE_PATH), probe));

        // Something old in both cache folders: only the one in use is cleared.
        QVERIFY(writeFile(app + QLatin1String("/cache/old.bin")));
        QVERIFY(writeFile(userData + QLatin1String("/cache/old.bin")));
        QVERIFY(player.handOver(home));
        // When the folder should be read-only and the player is a different user, neither branch
        // applies: it simply stays with the user who made it.
        if (applicationFolderWritable) {
            QVERIFY(player.handOver(app));
        } else if (player.userId() == geteuid()) {
            // Not root: the owner's own write bit is what stops it.
            QVERIFY(QFile::setPermissions(app, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        }
        const QString used = applicationFolderWritable ? app : userData;
        const QString unused = applicationFolderWritable ? userData : app;

        // Points the per-user folders into the temporary home, so the probe does not work on those
        // of whoever runs the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QLatin1String("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QLatin1String("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QLatin1String("/.cache"));
        env.remove(QStringLiteral("APPDATA"));
        env.remove(QStringLiteral("LOCALAPPDATA"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QStringList command = player.command(probe);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(command.first(), command.mid(1));
        QVERIFY(process.waitForFinished(30000));
        // The write bit comes back before the comparisons below, which leave the function on
        // failure; without it QTemporaryDir could not remove what lies in app.
        if (!applicationFolderWritable)
            QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QMap<QString, QString> result = parseLines(process.readAllStandardOutput());
        // Root ignores permission bits, so the read-only row would prove nothing under uid 0.
        QVERIFY(result.value(QStringLiteral("uid")) != QLatin1String("0"));
        QCOMPARE(result.value(QStringLiteral("recent")), used + QLatin1String("/launcher_config.ini"));
        QCOMPARE(result.value(QStringLiteral("loaded")), QStringLiteral("12"));
        QVERIFY(QFileInfo(used + QLatin1String("/launcher_config.ini")).isFile());
        QVERIFY(!QFileInfo::exists(unused + QLatin1String("/launcher_config.ini")));

        QCOMPARE(result.value(QStringLiteral("error")), QString());
        // toInt() gives 0 for a missing or unreadable value, so the probe has to have printed a
        // real number here.
        QVERIFY(result.value(QStringLiteral("clear")).toInt() >= 1);
        QVERIFY(!QFileInfo::exists(used + QLatin1String("/cache/old.bin")));
        QVERIFY(QFileInfo(used + QLatin1String("/cache")).isDir());
        QVERIFY(QFileInfo::exists(unused + QLatin1String("/cache/old.bin")));
    }
};

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "TestOwnFiles.moc"
