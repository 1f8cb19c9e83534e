/*
 * Checks where FlashProjectorGameService looks for the projector executable and what it writes
 * into the Flash trust file. The search tests lay out real files and folders in a temporary tree
 * and compare the path found, while the trust tests call ensureFlashTrust and read back the file
 * below APPDATA. Tests that depend on per-user paths create a TestEnvironment first, because both
 * APPDATA and the standard data location are read from the environment afterwards. Failure cases
 * put the wrong kind of entry in the way and expect a warning and a false result.
 */
#include "FlashProjectorGameService.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Leaves an empty file at the path. The parent folders come first because QFile does not create
// them, and WriteOnly truncates whatever was there.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A file that cannot be opened reads as empty, so a missing file fails the comparison with the
// expected text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relative to the application-data folder, with no leading slash; the callers add the separator.
const char trustPath[] = "Macromedia/Flash Player/#Security/FlashPlayerTrust/plimo_launcher.cfg";

} // namespace

class TestProjectorLocation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both names become folders at the end of AppDataLocation, so they must be set before a
        // test asks for that path. The test without APPDATA climbs over exactly these two.
        QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
        QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    }

    // Paths are relative to a temporary root in which T/build/release plays the application
    // folder, and {U} is replaced by the per-user data folder. An empty expectation means that
    // nothing may be found.
    void findsFirstRegularCandidate_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime wins")
            << QStringList{"T/build/release/runtime/flashplayer_sa.exe", "T/build/release/flashplayer_sa.exe"}
            << QStringList() << "T/build/release/runtime/flashplayer_sa.exe";
        // A folder bearing the executable's name sits at the first candidate, so a mere existence
        // check would return it.
        QTest::newRow("directory skipped") << QStringList{"T/build/release/flashplayer_sa.exe"}
                                           << QStringList{"T/build/release/runtime/flashplayer_sa.exe"}
                                           << "T/build/release/flashplayer_sa.exe";
        // Three levels above T/build/release is the root itself, hence no T in this path.
        QTest::newRow("three levels up")
            << QStringList{"third_party/cleanflash/windows/flashplayer_sa.exe"} << QStringList()
            << "third_party/cleanflash/windows/flashplayer_sa.exe";
        QTest::newRow("two levels up")
            << QStringList{"T/third_party/cleanflash/windows/flashplayer_sa.exe"} << QStringList()
            << "T/third_party/cleanflash/windows/flashplayer_sa.exe";
        // The search goes from the farthest ancestor to the nearest. The folder at three levels up
        // is met first, passed over, and the file one level up is taken.
        QTest::newRow("one level up, after a directory")
            << QStringList{"T/build/third_party/cleanflash/windows/flashplayer_sa.exe"}
            << QStringList{"third_party/cleanflash/windows/flashplayer_sa.exe"}
            << "T/build/third_party/cleanflash/windows/flashplayer_sa.exe";
        QTest::newRow("per-user folder last")
            << QStringList{"{U}/runtime/flashplayer_sa.exe"}
            << QStringList{"T/build/release/runtime/flashplayer_sa.exe"} << "{U}/runtime/flashplayer_sa.exe";
        QTest::newRow("beside wins over per-user")
            << QStringList{"{U}/runtime/flashplayer_sa.exe", "T/build/release/flashplayer_sa.exe"}
            << QStringList() << "T/build/release/flashplayer_sa.exe";
        QTest::newRow("per-user directory skipped")
            << QStringList() << QStringList{"{U}/runtime/flashplayer_sa.exe"} << "";
        QTest::newRow("none") << QStringList() << QStringList{"T/build/release/flashplayer_sa.exe"} << "";
    }
    void findsFirstRegularCandidate()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, directories);
        QFETCH(QString, expected);

        // The per-user folder lies inside the test's own home.
        TestEnvironment environment;
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Stops before anything is created if the per-user folder were to lie outside the test's
        // home.
        QVERIFY(userData.startsWith(environment.root()));
        QTemporaryDir root;
        // Takes its argument by value because QString::replace changes the string in place.
        const auto place = [&](QString path) {
            return path.startsWith(QLatin1String("{U}")) ? path.replace(QLatin1String("{U}"), userData)
                                                         : root.filePath(path);
        };
        for (const QString &file : files)
            touch(place(file));
        for (const QString &directory : directories)
            QVERIFY(QDir().mkpath(place(directory)));
        // Rows such as "three levels up" put nothing into the application folder, so it is made
        // here; mkpath also succeeds when it exists already.
        QDir().mkpath(root.filePath(QStringLiteral("T/build/release")));

        const QString found = FlashProjectorGameService::findProjectorExecutable(
            root.filePath(QStringLiteral("T/build/release")));
        QCOMPARE(found, expected.isEmpty() ? QString() : QFileInfo(place(expected)).absoluteFilePath());
    }

    void candidatesEndInThePerUserFolder()
    {
        TestEnvironment environment;
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // From /opt/plimo/lib, three levels up is /, two is /opt and one is /opt/plimo. The
        // input's trailing slash must leave no doubled slash in the results.
        const QStringList expected{
            "/opt/plimo/lib/runtime/flashplayer_sa.exe",
            "/opt/plimo/lib/flashplayer_sa.exe",
            "/third_party/cleanflash/windows/flashplayer_sa.exe",
            "/opt/third_party/cleanflash/windows/flashplayer_sa.exe",
            "/opt/plimo/third_party/cleanflash/windows/flashplayer_sa.exe",
            userData + "/runtime/flashplayer_sa.exe",
        };
        QCOMPARE(FlashProjectorGameService::projectorCandidates(QStringLiteral("/opt/plimo/lib/")), expected);
    }

    void writesTrustFile()
    {
        TestEnvironment environment;
        // The dot, the double slash and the trailing slash must all vanish: the path is written as
        // /opt/games/plimo/launcher.
        QVERIFY(FlashProjectorGameService::ensureFlashTrust(QStringLiteral("/opt/games/./plimo//launcher/")));
        const QString file = qEnvironmentVariable("APPDATA") + QLatin1Char('/') + QLatin1String(trustPath);
        const QByteArray expected =
            QDir::toNativeSeparators(QStringLiteral("/opt/games/plimo/launcher\n"
                                                    "/opt/games/plimo/launcher/runtime\n"))
                .toUtf8();
        QCOMPARE(readAll(file), expected);
    }

    void unchangedTrustFileIsNotRewritten()
    {
        TestEnvironment environment;
        const QString directory = QStringLiteral("/opt/launcher");
        QVERIFY(FlashProjectorGameService::ensureFlashTrust(directory));
        const QString path = qEnvironmentVariable("APPDATA") + QLatin1Char('/') + QLatin1String(trustPath);
        // Three days back is far enough from now for a rewrite to show in the modification time.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(path);
            // ReadWrite keeps the content. WriteOnly would empty the file, and the second call
            // would then have a reason to write it again.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QVERIFY(FlashProjectorGameService::ensureFlashTrust(directory));
        // Compared in whole seconds, since a file system may store times more coarsely than
        // QDateTime does.
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }

    // Content that differs in any of these ways, even just in its line ends, must be replaced as a
    // whole.
    void differingTrustFileIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("present");
        QTest::newRow("CR LF") << QByteArray("/opt/launcher\r\n/opt/launcher/runtime\r\n");
        QTest::newRow("extra line") << QByteArray("/opt/launcher\n/opt/launcher/runtime\n/tmp\n");
        QTest::newRow("empty") << QByteArray();
    }
    void differingTrustFileIsRewritten()
    {
        QFETCH(QByteArray, present);
        TestEnvironment environment;
        const QString path = qEnvironmentVariable("APPDATA") + QLatin1Char('/') + QLatin1String(trustPath);
        touch(path);
        {
            // The inner block closes the file, so the bytes are on disk before the service reads
            // them.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(present);
        }
        QVERIFY(FlashProjectorGameService::ensureFlashTrust(QStringLiteral("/opt/launcher")));
        QCOMPARE(readAll(path), QByteArray("/opt/launcher\n/opt/launcher/runtime\n"));
    }

    void withoutAppDataGoesTwoLevelsAboveOwnData()
    {
        TestEnvironment environment;
        environment.set("APPDATA", QString());
        const QString ownData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(ownData.startsWith(environment.root()));
        QVERIFY(FlashProjectorGameService::ensureFlashTrust(QStringLiteral("/opt/launcher")));
        // For a data folder ending in PlimoMerovik/Plimo Launcher, the two steps up reach the
        // folder that holds PlimoMerovik, and the trust path starts there.
        const QString expected =
            QDir::cleanPath(ownData + QLatin1String("/../../") + QLatin1String(trustPath));
        QVERIFY2(QFile::exists(expected), qPrintable(expected));
    }

    void uncreatableDirectoryWarns()
    {
        TestEnvironment environment;
        // A regular file where a folder must go: mkpath fails even for root.
        touch(environment.path(QStringLiteral("blocked")));
        environment.set("APPDATA", environment.path(QStringLiteral("blocked")));
        // Also an assertion: QtTest fails the test if the announced message does not arrive. The
        // text must match exactly, quotes included.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[FlashProjectorGameService] Could not create "
                                                       "FlashPlayerTrust directory: \"%1/%2\"")
                                            .arg(environment.path(QStringLiteral("blocked")),
                                                 QLatin1String("Macromedia/Flash Player/#Security/"
                                                               "FlashPlayerTrust"))));
        QVERIFY(!FlashProjectorGameService::ensureFlashTrust(QStringLiteral("/opt/launcher")));
    }

    void unwritableFileWarns()
    {
        TestEnvironment environment;
        const QString path = qEnvironmentVariable("APPDATA") + QLatin1Char('/') + QLatin1String(trustPath);
        // Makes a folder at the path of the trust file itself. Its parent therefore exists, and
        // the failure comes from opening the file, not from creating the directory.
        QVERIFY(QDir().mkpath(path));
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QStringLiteral("[FlashProjectorGameService] Could not write FlashPlayerTrust file: \"%1\"")
                    .arg(path)));
        QVERIFY(!FlashProjectorGameService::ensureFlashTrust(QStringLiteral("/opt/launcher")));
    }
};

QTEST_GUILESS_MAIN(TestProjectorLocation)
#include "TestProjectorLocation.moc"
