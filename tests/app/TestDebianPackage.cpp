/*
 * Builds the Debian package once, then checks its name, contents and control fields. initTestCase
 * parses the package listing into a map from path to mode that the content tests share, while
 * controlFields asks dpkg-deb anew for each row. The expected emulator files are read from the
 * build tree, so the same tests fit a build with or without them. Another installed file needs
 * both a row in holdsTheInstalledLauncher_data and a higher count in holdsNothingElse.
 */
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    // Stays -1 when the program could not be started, crashed or ran out of time, so a check for 0
    // covers those cases too.
    int exitCode = -1;
    QByteArray output;
};

// Waits up to four minutes, as packing can be slow. An empty working directory means the test's
// own.
Run run(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Warnings on standard error must not mix with the output, which callers parse line by line.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(240000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    // Added only after a failure, where the output serves as the message of the failed check.
    if (result.exitCode != 0)
        result.output += process.readAllStandardError();
    return result;
}

} // namespace

// The package `cpack -G DEB` makes from the build tree, read back with dpkg-deb.
class TestDebianPackage : public QObject
{
    Q_OBJECT

private:
    // Holds the package for as long as the test object lives and is deleted with it, so the build
    // tree gets no .deb from this test.
    QTemporaryDir work;
    QString package;
    // "path" for files, "path -> target" for links, each with its mode string, from dpkg-deb -c.
    QMap<QString, QString> entries;

private slots:
    // QtTest runs this before the other tests and skips them if it fails, so they can rely on
    // package and entries being set.
    void initTestCase()
    {
        QVERIFY(work.isValid());
        const Run cpack =
            run(QStringLiteral(PLIMO_CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.path()},
                QStringLiteral(PLIMO_BUILD_DIR));
        QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
        const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one, since the next step takes the first entry; a build split into several
        // packages would stop here.
        QCOMPARE(debs.size(), 1);
        package = work.filePath(debs.first());

        const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package});
        QVERIFY2(list.exitCode == 0, list.output.constData());
        // drwxr-xr-x root/root 0 2024-01-01 00:00 ./usr/bin/
        static const QRegularExpression line(
            QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\./(.*)$"));
        for (const QString &text :
             QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = line.match(text);
            // A line in an unknown format fails the test instead of being dropped, which would
            // hide an entry from holdsNothingElse.
            QVERIFY2(match.hasMatch(), qPrintable(text));
            // The first character of the mode tells the type: "d" folders are left out, while "-"
            // files and "l" links are kept. The second capture runs to the end of the line, so a
            // link keeps its " -> target".
            if (!match.captured(1).startsWith(QLatin1Char('d')))
                entries.insert(match.captured(2), match.captured(1));
        }
    }

    // The name is made of package, version and architecture; on amd64 it ends in "_amd64.deb". The
    // architecture is asked of dpkg so that the test fits the machine it runs on.
    void fileName()
    {
        const Run architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(QFileInfo(package).fileName(),
                 QStringLiteral("plimo-launcher_%1_%2.deb")
                     .arg(QStringLiteral(PLIMO_VERSION), QString::fromUtf8(architecture.output.trimmed())));
    }

    // One row for each entry the package should hold. QtTest calls this before the test of the
    // same name, after initTestCase.
    void holdsTheInstalledLauncher_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("mode");
        QTest::newRow("executable") << "usr/lib/plimo-launcher/plimo-launcher"
                                    << "-rwxr-xr-x";
        QTest::newRow("Wine helper") << "usr/lib/plimo-launcher/runtime/plimo-wine-helper.exe"
                                     << "-rwxr-xr-x";
        // The target is relative, so the link still resolves when the package is unpacked under
        // another root. Links show all permission bits, whatever their target has.
        QTest::newRow("link on the path") << "usr/bin/plimo-launcher -> ../lib/plimo-launcher/plimo-launcher"
                                          << "lrwxrwxrwx";
        QTest::newRow("desktop file") << "usr/share/applications/com.plimomerovik.launcher.desktop"
                                      << "-rw-r--r--";
        QTest::newRow("metainfo") << "usr/share/metainfo/com.plimomerovik.launcher.metainfo.xml"
                                  << "-rw-r--r--";
        // The Flash emulator's three files and its licences, read-only data beside the executable.
        const QDir emulator(QStringLiteral(PLIMO_BUILD_DIR "/bin/runtime/emulator"));
        // A missing folder gives an empty list, and so no rows.
        for (const QString &name : emulator.entryList(QDir::Files))
            QTest::addRow("emulator %s", qPrintable(name))
                << QStringLiteral("usr/lib/plimo-launcher/runtime/emulator/") + name << "-rw-r--r--";
        // The engine library is expected exactly when the build has an emulator folder.
        if (emulator.exists())
            QTest::newRow("emulator engine") << "usr/lib/plimo-launcher/plimo-emulator.so"
                                             << "-rw-r--r--";
        // Both %1 are replaced by one arg call, so 48 gives "48x48".
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %d", size)
                << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/com.plimomerovik.launcher.png")
                       .arg(size)
                << "-rw-r--r--";
    }
    void holdsTheInstalledLauncher()
    {
        QFETCH(QString, entry);
        QFETCH(QString, mode);
        // Checked before the mode, because value() on a missing key would give only an empty
        // string; the message lists what the package does hold.
        QVERIFY2(entries.contains(entry), qPrintable(QStringList(entries.keys()).join(QLatin1Char('\n'))));
        QCOMPARE(entries.value(entry), mode);
    }

    // Together with the rows above, an equal count means that there are no unexpected entries.
    void holdsNothingElse()
    {
        // Neither the projector stand-in, the development portal nor any test program.
        const int emulatorFiles =
            QDir(QStringLiteral(PLIMO_BUILD_DIR "/bin/runtime/emulator")).entryList(QDir::Files).size();
        // The 12 are the executable, the Wine helper, the link, the desktop file, the metainfo and
        // seven icons. Emulator files add themselves and the engine library: with 5 of them the
        // count is 12 + 5 + 1 = 18.
        QCOMPARE(entries.size(), 12 + (emulatorFiles > 0 ? emulatorFiles + 1 : 0));
        for (const QString &entry : entries.keys())
            QVERIFY2(!entry.contains(QLatin1String("flashplayer_sa")) &&
                         !entry.contains(QLatin1String("devportal")),
                     qPrintable(entry));
    }

    // Each row pairs a control field with a regular expression. Fields with a fixed value are
    // anchored at both ends; the Depends rows look for one package within a longer list.
    void controlFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("Package") << "Package"
                                 << "^plimo-launcher$";
        QTest::newRow("Version") << "Version" << QStringLiteral("^%1$").arg(QStringLiteral(PLIMO_VERSION));
        QTest::newRow("Maintainer") << "Maintainer"
                                    << "^Plimo maintainers <maintainers@plimo\\.example>$";
        QTest::newRow("Section") << "Section"
                                 << "^games$";
        QTest::newRow("Recommends") << "Recommends"
                                    << "^fonts-liberation2$";
        QTest::newRow("Suggests") << "Suggests"
                                  << "^wine, wine64$";
        // The first line is the short description; the long one follows after a newline and a
        // space.
        QTest::newRow("Description") << "Description"
                                     << "^launcher for the Flash game Plimo\\n .*flashplayer_sa\\.exe\\.$";
        // Computed from the binary, with versions: the Qt libraries, the C and C++ runtimes, xcb.
        for (const char *library : {"libqt5widgets5", "libqt5gui5", "libqt5core5a", "libqt5network5", "libc6",
                                    "libstdc\\+\\+6", "libxcb1"})
            QTest::addRow("Depends on %s", library)
                << "Depends" << QStringLiteral("(^|, )%1 \\(>= [0-9.]+\\)").arg(QLatin1String(library));
#ifdef PLIMO_WITH_EMULATOR
        // The Flash emulator's web view; the engine's helper process and data come with these.
        for (const char *library : {"libqt5webenginewidgets5", "libqt5webenginecore5"})
            QTest::addRow("Depends on %s", library)
                << "Depends" << QStringLiteral("(^|, )%1 \\(>= [0-9.]+\\)").arg(QLatin1String(library));
#endif
        // A plug-in of the screens' icons, which the binary does not link.
        QTest::newRow("Depends on the SVG plug-ins") << "Depends"
                                                     << "(^|, )libqt5svg5(,|$)";
    }
    // Asked for a single field, dpkg-deb prints its value without the field name, so the patterns
    // can start with ^.
    void controlFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, pattern);
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package, field});
        QCOMPARE(fields.exitCode, 0);
        const QString value = QString::fromUtf8(fields.output).trimmed();
        // The long description spans several lines, and .* crosses them only with this option. In
        // the Depends patterns "(^|, )" makes the name start at a list item, so it cannot match
        // the tail of another package's name.
        QVERIFY2(QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
                     .match(value)
                     .hasMatch(),
                 qPrintable(value));
    }
};

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "TestDebianPackage.moc"
