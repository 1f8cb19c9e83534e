/*
 * Installs the build once into a temporary prefix and then examines the result from several sides:
 * the exact set of files, the link to the executable, a real start through that link, the icons,
 * and the desktop and metainfo files. initTestCase has to succeed first, since it sets the prefix
 * that installed() builds its paths on; Qt Test skips the other tests if it fails. The tests only
 * read the shared prefix, and the started launcher gets a home folder of its own.
 */
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

// Merges stderr into the output, so that a failed check can print all the tool said. With env left
// out, the child inherits the test's environment. The exit code stays -1 if the program can't be
// started, crashes or takes over two minutes.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

// Both markers take the same number: arg(48) gives ".../48x48/apps/...".
const QString iconPath = QStringLiteral("share/icons/hicolor/%1x%1/apps/com.plimomerovik.launcher.png");
// Drives both the list of expected files and the rows of the icon test, so a new size is added
// here once.
const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

} // namespace

// `cmake --install` of the build tree into a fresh prefix, looked at as a desktop would.
class TestInstallLayout : public QObject
{
    Q_OBJECT

private:
    // Owns the installed tree and deletes it when the test object is destroyed.
    QTemporaryDir root;
    QString prefix;

    QString installed(const QString &relative) const { return prefix + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        prefix = root.filePath(QStringLiteral("usr"));
        const Run install = run(QStringLiteral(PLIMO_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(PLIMO_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix});
        QVERIFY2(install.exitCode == 0, install.output.constData());
    }

    void installsOnlyTheLauncher()
    {
        QStringList expected{
            QStringLiteral("bin/plimo-launcher"),
            QStringLiteral("lib/plimo-launcher/plimo-launcher"),
            // Run under Wine beside a Windows projector.
            QStringLiteral("lib/plimo-launcher/runtime/plimo-wine-helper.exe"),
            QStringLiteral("share/applications/com.plimomerovik.launcher.desktop"),
            QStringLiteral("share/metainfo/com.plimomerovik.launcher.metainfo.xml"),
        };
        for (int size : iconSizes)
            expected << iconPath.arg(size);
        // The Flash emulator's three files and its licences, as the build tree has them.
        const QDir emulator(QStringLiteral(PLIMO_BUILD_DIR "/bin/runtime/emulator"));
        // The emulator is optional in a build. Without its folder nothing is added to the list, so
        // an installed emulator file would then count as a surplus one.
        if (emulator.exists()) {
            const QStringList names = emulator.entryList(QDir::Files);
            // The two counts work together: there are five files, and all five match a known
            // pattern. The hexadecimal part may vary, as in "core.ruffle.3fa9.js" or "3fa9.wasm",
            // which is why the names are read from the build tree and not written out here.
            QCOMPARE(names.size(), 5);
            QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^(ruffle\\.js|core\\.ruffle\\.[0-9a-f]+\\.js|"
                                                                    "[0-9a-f]+\\.wasm|LICENSE_MIT|LICENSE_APACHE)$")))
                         .size(),
                     5);
            for (const QString &name : names)
                expected << QStringLiteral("lib/plimo-launcher/runtime/emulator/") + name;
            // Its engine, loaded at the first game it plays.
            expected << QStringLiteral("lib/plimo-launcher/plimo-emulator.so");
        }
        // Directory iteration has no fixed order, so both lists are sorted before they are
        // compared.
        expected.sort();

        QStringList files;
        // Hidden brings in dot files and System brings in broken links, which Files alone would
        // pass over. Either would then show up as a surplus entry.
        QDirIterator entries(prefix, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (entries.hasNext())
            files << QDir(prefix).relativeFilePath(entries.next());
        files.sort();
        // Neither the projector stand-in, the development portal nor any test program.
        QCOMPARE(files, expected);
    }

    void launcherHasItsOwnFolder()
    {
        const QFileInfo executable(installed(QStringLiteral("lib/plimo-launcher/plimo-launcher")));
        // isFile follows links, so a link to a file would pass it too; the second condition
        // insists on the real file.
        QVERIFY(executable.isFile() && !executable.isSymLink());
        QVERIFY(executable.isExecutable());
        const QFileInfo link(installed(QStringLiteral("bin/plimo-launcher")));
        QVERIFY(link.isSymLink());
        // Relative, so it holds in a staging folder and in a package as well.
        QCOMPARE(QFile::symLinkTarget(link.filePath()), executable.canonicalFilePath());
        QCOMPARE(QFileInfo(link.filePath()).dir().relativeFilePath(executable.filePath()),
                 QStringLiteral("../lib/plimo-launcher/plimo-launcher"));
    }

    void startedThroughTheLinkSearchesItsOwnFolder()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // HOME and the XDG folders all point into a fresh folder, so the user's own settings can't
        // influence the start and the log has a known place.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("roaming")));
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.setProcessChannelMode(QProcess::ForwardedChannels);
        launcher.start(installed(QStringLiteral("bin/plimo-launcher")), QStringList());
        QVERIFY(launcher.waitForStarted());

        QFile log(home.filePath(QStringLiteral("data/PlimoMerovik/Plimo Launcher/logs/launcher-debug.log")));
        // Returns an empty string until the line has been logged, so it can be polled. The
        // launcher creates the log some time after its start, hence the repeated attempts to open
        // it; once open, it is read again from the beginning on each call.
        const auto probeLine = [&log]() {
            if (!log.isOpen() && !log.open(QIODevice::ReadOnly | QIODevice::Text))
                return QString();
            log.seek(0);
            const QString text = QString::fromLocal8Bit(log.readAll());
            const int at = text.indexOf(QLatin1String("[Main] Clean Flash"));
            return at < 0 ? QString() : text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!probeLine().isEmpty(), 30000);
        const QString line = probeLine();
        // The launcher is stopped before the line is judged, so a failed comparison below doesn't
        // leave it running.
        launcher.terminate();
        QVERIFY(launcher.waitForFinished(30000));

        // Resolved through any links in the temporary path, because the line is expected to name
        // the real folder.
        const QString appDir = QFileInfo(installed(QStringLiteral("lib/plimo-launcher"))).canonicalFilePath();
        // The first folder searched must be the one beside the real executable,
        // lib/plimo-launcher/runtime, and not bin/runtime beside the link.
        QVERIFY2(
            line.startsWith(QStringLiteral("[Main] Clean Flash Standalone Projector binary not yet found "
                                           "beside \"%1\" - looked for flashplayer_sa.exe in (\"%1/runtime\"")
                                .arg(appDir)),
            qPrintable(line));
        // The last folder searched must be the one in the user's data folder. Folders between the
        // first and the last are not checked.
        QVERIFY2(line.endsWith(QStringLiteral("\"%1/runtime\")")
                                   .arg(home.filePath(QStringLiteral("data/PlimoMerovik/Plimo Launcher")))),
                 qPrintable(line));
    }

    // Qt Test calls this first and then runs iconsHaveTheirSizes once for each row, so a failure
    // names its size, such as "48x48".
    void iconsHaveTheirSizes_data()
    {
        QTest::addColumn<int>("size");
        for (int size : iconSizes)
            QTest::addRow("%dx%d", size, size) << size;
    }
    void iconsHaveTheirSizes()
    {
        QFETCH(int, size);
        QImageReader reader(installed(iconPath.arg(size)));
        QCOMPARE(reader.format(), QByteArray("png"));
        // Compares the picture's real dimensions, which the folder name alone doesn't guarantee.
        QCOMPARE(reader.size(), QSize(size, size));
    }

    void desktopFileIsValid()
    {
        const QString desktop =
            installed(QStringLiteral("share/applications/com.plimomerovik.launcher.desktop"));
        const Run validate = run(QStringLiteral("desktop-file-validate"), {desktop});
        // The validator can print hints and still exit with 0, so its output has to be empty too.
        QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), validate.output.constData());
        // A desktop file has the groups and key=value lines of an INI file, so QSettings can read
        // it with the group name before the slash.
        QSettings entry(desktop, QSettings::IniFormat);
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(),
                 QStringLiteral("plimo-launcher"));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(),
                 QStringLiteral("com.plimomerovik.launcher"));
    }

    void metainfoIsValid()
    {
        const QString metainfo =
            installed(QStringLiteral("share/metainfo/com.plimomerovik.launcher.metainfo.xml"));
        const Run validate =
            run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                 QStringLiteral("--pedantic"), metainfo});
        QVERIFY2(validate.exitCode == 0, validate.output.constData());
        // Warnings and infos, marked "W:" and "I:", don't have to change the exit code, so they
        // are looked for in the text.
        QVERIFY2(!validate.output.contains("W:") && !validate.output.contains("I:"),
                 validate.output.constData());
        QFile file(metainfo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The id has to equal the name of the installed desktop file, or software centres can't
        // connect the two.
        QVERIFY(file.readAll().contains(
            "<launchable type=\"desktop-id\">com.plimomerovik.launcher.desktop</launchable>"));
    }
};

// No display is needed: QImageReader works without a GUI application, and the launcher is a
// separate process.
QTEST_GUILESS_MAIN(TestInstallLayout)
#include "TestInstallLayout.moc"
