/*
 * Checks that clearing the cache copes with folders it may not write to, by running the probe
 * program as a user other than root. Each data row names the files to create, one folder to lock,
 * and what should remain. The test builds the files in a temporary tree, hands the tree to that
 * user, locks the folder and then starts the probe with an environment pointing into the tree. The
 * probe's key=value lines and the files left on disk are compared with the row.
 */
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The cache clear where permissions decide, run as an ordinary player (as root, which CI is,
// permission bits would not stop anything): what the player may not delete stays, and a folder
// that kept something does not count as cleared.
class TestCacheAsPlayer : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyFolders_data();
    void readOnlyFolders();
};

namespace {

// Creates missing parent folders first, since opening a file for writing does not. True only if
// all three bytes were accepted.
bool writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("old") == 3;
}

// The "=" is part of the match, so one key cannot match another that merely begins with it. An
// absent key gives a null string, which QCOMPARE treats as equal to an empty value.
QString valueOf(const QByteArray &output, const QString &key)
{
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    return QString();
}

// Mode 0555: the folder can be listed and entered, but deleting a file needs write permission on
// the folder holding it, so its entries stay.
const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::ExeOther;

} // namespace

void TestCacheAsPlayer::readOnlyFolders_data()
{
    QTest::addColumn<QString>("locked");    // made read-only, relative to the Flash Player folder
    QTest::addColumn<QStringList>("files"); // relative to the Flash Player folder
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("cleared");

    const QString sys = QStringLiteral("macromedia.com/support/flashplayer/sys");
    // Only the inner folder is locked, yet sys/settings.sol is expected to stay too, and the count
    // is 0.
    QTest::newRow("site folder in sys kept by its permissions")
        << sys + "/#localhost/locked"
        << QStringList{sys + "/settings.sol", sys + "/#localhost/locked/settings.sol"}
        << QStringList{sys + "/settings.sol", sys + "/#localhost/locked/settings.sol"} << 0;
    // The locked folder keeps its file and is not counted, while AssetCache goes: a count of 1
    // shows that one refusal does not end the clearing.
    QTest::newRow("read-only site folder, one other folder cleared")
        << QStringLiteral("#SharedObjects/ABCD")
        << QStringList{"#SharedObjects/ABCD/game.sol", "AssetCache/x/asset.bin"}
        << QStringList{"#SharedObjects/ABCD/game.sol"} << 1;
}

void TestCacheAsPlayer::readOnlyFolders()
{
    QFETCH(QString, locked);
    QFETCH(QStringList, files);
    QFETCH(QStringList, kept);
    QFETCH(int, cleared);

    const Unprivileged player;
    QVERIFY2(player.isUsable(), qPrintable(player.error()));
    QTemporaryDir root;
    // A temporary folder is private to its creator, so the other user could not reach the probe or
    // its home inside it.
    QVERIFY(Unprivileged::openForTraversal(root.path()));
    const QString app = root.filePath(QStringLiteral("app"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString flash = home + QLatin1String("/roaming/Macromedia/Flash Player");
    QVERIFY(QDir().mkpath(app));
    const QString probe = app + QLatin1String("/plimo-ownfiles-probe");
    // The probe clears relative to the folder it runs from, so it is copied into the tree;
    // QFile::copy keeps the execute permission.
    QVERIFY(QFile::copy(QStringLiteral(PLIMO_PROBE_PATH), probe));
    for (const QString &file : files)
        QVERIFY(writeFile(flash + QLatin1Char('/') + file));
    QVERIFY(player.handOver(home));
    QVERIFY(player.handOver(app));
    // Locked last: with the folder read-only beforehand, an ordinary user could not have written
    // the files into it.
    QVERIFY(QFile::setPermissions(flash + QLatin1Char('/') + locked, readOnly));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables keep the probe inside the tree, and APPDATA must match the start of the
    // flash path above.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QLatin1String("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QLatin1String("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QLatin1String("/.cache"));
    env.insert(QStringLiteral("APPDATA"), home + QLatin1String("/roaming"));
    // An inherited value would name a folder outside the temporary tree.
    env.remove(QStringLiteral("LOCALAPPDATA"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QStringList command = player.command(probe);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command.first(), command.mid(1));
    // Also false when the probe could not be started.
    QVERIFY(process.waitForFinished(30000));
    QFile::setPermissions(flash + QLatin1Char('/') + locked,
                          readOnly | QFile::WriteOwner); // so the temporary folder can go
    // The result checks come after the permissions are restored because a failing one returns from
    // the function at once.
    QCOMPARE(process.exitCode(), 0);

    const QByteArray output = process.readAllStandardOutput();
    // Root ignores permission bits, so a run as root would prove nothing about the locked folder.
    QVERIFY(valueOf(output, QStringLiteral("uid")) != QLatin1String("0"));
    QCOMPARE(valueOf(output, QStringLiteral("error")), QString());
    QCOMPARE(valueOf(output, QStringLiteral("clear")).toInt(), cleared);
    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(flash + QLatin1Char('/') + file), qPrintable(file));
    // Files not listed as kept must be gone; otherwise a clear that did nothing could pass on the
    // kept files alone.
    for (const QString &file : files)
        if (!kept.contains(file))
            QVERIFY2(!QFileInfo::exists(flash + QLatin1Char('/') + file), qPrintable(file));
}

QTEST_GUILESS_MAIN(TestCacheAsPlayer)
#include "TestCacheAsPlayer.moc"
