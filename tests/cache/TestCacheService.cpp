/*
 * Fills a temporary home with files, runs a clear through ClearCacheUseCase or CacheService, and
 * compares the count, the error text and the files that remain. The count is the number of listed
 * folders that lost something, however many entries each held, and -1 reports a launcher cache
 * folder that could not be put back. Rows name paths with CacheFixture placeholders, because
 * QtTest calls the _data functions before init has made the fixture. Files that no clear may reach
 * are created and checked along with the rows of clearsListedFolders.
 */
#include "CacheFixture.h"
#include "CacheService.h"
#include "ClearCacheUseCase.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

class TestCacheService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingAnywhere();
    void clearsListedFolders_data();
    void clearsListedFolders();
    void variablesUnset_data();
    void variablesUnset();
    void sameFolderThroughBoth_data();
    void sameFolderThroughBoth();
    void launcherFolderNotCreatable_data();
    void launcherFolderNotCreatable();
    void applicationDirectoryNotAFolder();
    void errorWithoutErrorPointer();
    void partlyRemovedFolderDoesNotCount();

private:
    // Patterns rather than paths, so the list needs no fixture and each row expands it against its
    // own home.
    static QStringList bystanders();
    std::unique_ptr<CacheFixture> fixture;
};

// The names become part of {C} and {U}. The bystander in .cache/PlimoMerovik also relies on the
// organization name to lie directly above the launcher's cache.
void TestCacheService::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

// A fresh home for each row keeps leftovers of one row from raising the count of the next.
void TestCacheService::init()
{
    fixture = std::make_unique<CacheFixture>();
}

void TestCacheService::cleanup()
{
    // Ends the old fixture before init builds another, so two sets of environment changes never
    // overlap.
    fixture.reset();
}

// Files next to and above the listed folders: a clear must never reach them.
QStringList TestCacheService::bystanders()
{
    // Each entry would be lost if a clear started one or more levels too high: notes.txt lies
    // beside #SharedObjects, other.sol beside sys, and launcher_config.ini beside the cache in the
    // application directory.
    return {
        QStringLiteral("{R}/Macromedia/Flash Player/notes.txt"),
        QStringLiteral("{R}/Macromedia/Flash Player/macromedia.com/support/flashplayer/other.sol"),
        QStringLiteral("{R}/Adobe/Flash Player/Other/keep.bin"),
        QStringLiteral("{L}/Adobe/keep.bin"),
        QStringLiteral("{HOME}/.cache/PlimoMerovik/keep.ini"),
        QStringLiteral("{HOME}/.cache/keep.ini"),
        QStringLiteral("{APP}/launcher_config.ini"),
        QStringLiteral("{OUT}/documents/letter.txt"),
    };
}

void TestCacheService::nothingAnywhere()
{
    // The fixture makes the application directory but not the cache in it, so the isDir check
    // further down proves that the clear created that folder.
    QVERIFY(!QFileInfo::exists(fixture->appCache()));
    ClearCacheUseCase useCase;
    QString error;
    // Creating the missing launcher folders is not counted as clearing.
    QCOMPARE(useCase.run(fixture->appDir(), &error), 0);
    QVERIFY(error.isEmpty());
    QVERIFY(QFileInfo(fixture->appCache()).isDir());
    QVERIFY(QFileInfo(CacheFixture::launcherCache()).isDir());
    // An empty web cache fails at the open, so there is no walk to advance or close.
    QCOMPARE(fixture->webCache->calls, QStringList{QStringLiteral("open")});
}

void TestCacheService::clearsListedFolders_data()
{
    QTest::addColumn<QStringList>("entries");
    // Listed folders that lose at least one entry, not the number of entries removed.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("gone");

    // Two subfolders vanish from one listed folder, so the result is 1. Empty subfolders are
    // enough to count, and {SO} itself stays.
    QTest::newRow("only empty subfolders count")
        << QStringList{"{SO}/ABCD1234/localhost/", "{SO}/EFGH/"} << 1 << QStringList{"{SO}/"}
        << QStringList{"{SO}/ABCD1234", "{SO}/EFGH"};
    // The only entry is spared, so nothing was removed and the folder adds 0.
    QTest::newRow("settings.sol alone in sys")
        << QStringList{"{SYS}/settings.sol"} << 0 << QStringList{"{SYS}/settings.sol"} << QStringList{};
    // The spared name is matched without regard to letter case.
    QTest::newRow("SETTINGS.SOL alone in sys")
        << QStringList{"{SYS}/SETTINGS.SOL"} << 0 << QStringList{"{SYS}/SETTINGS.SOL"} << QStringList{};
    // Only the file directly in sys is spared. The same name one level down goes with its site
    // folder, and both site folders together count as 1.
    QTest::newRow("per-site subfolders of sys")
        << QStringList{"{SYS}/Settings.Sol", "{SYS}/#localhost/settings.sol",
                       "{SYS}/example.com/settings.sol"}
        << 1 << QStringList{"{SYS}/Settings.Sol"} << QStringList{"{SYS}/#localhost", "{SYS}/example.com"};
    // The whole name has to match, so settings.sol.bak is removed and brings the result to 1.
    QTest::newRow("other files in sys")
        << QStringList{"{SYS}/settings.sol", "{SYS}/settings.sol.bak"} << 1
        << QStringList{"{SYS}/settings.sol"} << QStringList{"{SYS}/settings.sol.bak"};
    // Three different listed folders lose one file each, hence 3, since the name is special in sys
    // alone.
    QTest::newRow("settings.sol elsewhere")
        << QStringList{"{SO}/settings.sol", "{L}/Adobe/Flash Player/AssetCache/settings.sol",
                       "{C}/settings.sol"}
        << 3 << QStringList{}
        << QStringList{"{SO}/settings.sol", "{L}/Adobe/Flash Player/AssetCache/settings.sol",
                       "{C}/settings.sol"};
    // Names that start with a dot are hidden on Unix, and a directory listing leaves them out
    // unless asked for them. Missing them would leave both entries in place and give 0 instead of
    // 2.
    QTest::newRow("hidden entries") << QStringList{"{L}/Adobe/Flash Player/NativeCache/.hidden", "{A}/.dir/x"}
                                    << 2 << QStringList{"{A}/"}
                                    << QStringList{"{L}/Adobe/Flash Player/NativeCache/.hidden", "{A}/.dir"};
    // One entry for each listed folder, some of them nested, so a folder missing from the service
    // shows up both as a lower count and as a file still there.
    const QStringList everyFolder{
        "{SO}/a.sol",
        "{SYS}/#site/settings.sol",
        "{R}/Macromedia/Flash Player/openssl/cache/b",
        "{R}/Macromedia/Flash Player/AssetCache/c/d",
        "{R}/Adobe/Flash Player/AssetCache/e",
        "{R}/Adobe/Flash Player/NativeCache/f",
        "{R}/Adobe/Flash Player/RuntimeCache/g",
        "{L}/Macromedia/Flash Player/AssetCache/h",
        "{L}/Adobe/Flash Player/AssetCache/i",
        "{L}/Adobe/Flash Player/NativeCache/j",
        "{L}/Adobe/Flash Player/RuntimeCache/k/l/m",
        "{C}/qtwebcache/n",
        "{A}/o",
    };
    // The 13 must equal the number of entries above: 7 folders under {R}, 4 under {L}, and the
    // launcher's {C} and {A}. A folder added to the service needs an entry and a higher count
    // here.
    QTest::newRow("every listed folder") << everyFolder << 13 << QStringList{} << everyFolder;
}

void TestCacheService::clearsListedFolders()
{
    QFETCH(QStringList, entries);
    QFETCH(int, result);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);

    ClearCacheUseCase useCase;
    // The bystanders are created in every row, so a clear that reaches too far fails whatever
    // folder the row is about.
    for (const QString &entry : entries + bystanders())
        QVERIFY2(fixture->create(entry), qPrintable(entry));

    QString error;
    QCOMPARE(useCase.run(fixture->appDir(), &error), result);
    QVERIFY(error.isEmpty());
    // Some kept patterns end in a slash and stand for the listed folder itself, which has to
    // outlive its contents.
    for (const QString &entry : kept + bystanders())
        QVERIFY2(fixture->present(entry), qPrintable(entry + " was removed"));
    for (const QString &entry : gone)
        QVERIFY2(!fixture->present(entry), qPrintable(entry + " is still there"));
}

void TestCacheService::variablesUnset_data()
{
    QTest::addColumn<QString>("value");
    // QString() is null while QString("") is empty but not null, so the two rows can stand for a
    // missing variable and for one set to nothing.
    QTest::newRow("unset") << QString();
    QTest::newRow("empty") << QString("");
}

void TestCacheService::variablesUnset()
{
    QFETCH(QString, value);
    const QStringList flashFiles{"{SO}/a.sol", "{L}/Adobe/Flash Player/AssetCache/b"};
    // Creation comes before the variables change. The fixture remembers the original values, so
    // {SO} and {L} still expand to the old folders in the checks below.
    for (const QString &entry : flashFiles + QStringList{"{C}/c", "{A}/d"})
        QVERIFY(fixture->create(entry));
    fixture->env.set("APPDATA", value);
    fixture->env.set("LOCALAPPDATA", value);

    CacheService service;
    // Without the two variables no Flash folder can be named, which leaves just the launcher's
    // two, in this order.
    QCOMPARE(service.cachePaths(fixture->appCache()),
             (QStringList{QDir::cleanPath(CacheFixture::launcherCache()), fixture->appCache()}));
    // {C} and {A} each lose one file, while the Flash files stay because their folders are not on
    // the list.
    QCOMPARE(service.clearAll(fixture->appCache(), nullptr), 2);
    QVERIFY(!fixture->present("{C}/c"));
    QVERIFY(!fixture->present("{A}/d"));
    for (const QString &entry : flashFiles)
        QVERIFY2(fixture->present(entry), qPrintable(entry));
    // The web cache does not depend on the two variables and is still cleared.
    QVERIFY(fixture->webCache->calls.contains("open"));
    // Nothing relative to the working directory was made up from the missing variables.
    QVERIFY(!QFileInfo::exists(QStringLiteral("Macromedia")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("Adobe")));
}

void TestCacheService::sameFolderThroughBoth_data()
{
    QTest::addColumn<QString>("localSuffix");
    QTest::newRow("same text") << QString();
    // The suffix turns a path such as X/Roaming into X/Roaming//./, which is the same folder once
    // the path is cleaned.
    QTest::newRow("redundant separators") << QString("//./");
    // X/Roaming/../Roaming cleans to X/Roaming.
    QTest::newRow("through ..") << QString("/../Roaming");
    // Cleaning leaves X/ROAMING here, so dropping the repeat also takes a comparison that ignores
    // letter case.
    QTest::newRow("other letter case") << QString("/../ROAMING");
}

void TestCacheService::sameFolderThroughBoth()
{
    QFETCH(QString, localSuffix);
    // Changes the environment only. The fixture's {L} still means the original folder, so the rest
    // of the test uses {R} alone.
    fixture->env.set("LOCALAPPDATA", fixture->expand("{R}") + localSuffix);

    CacheService service;
    const QString roaming = fixture->expand("{R}");
    // Of the 13 usual folders the 4 under LOCALAPPDATA repeat ones under APPDATA, which leaves 9.
    // The first spelling wins, so every Flash path starts with the APPDATA text.
    const QStringList expected{
        roaming + "/Macromedia/Flash Player/#SharedObjects",
        roaming + "/Macromedia/Flash Player/macromedia.com/support/flashplayer/sys",
        roaming + "/Macromedia/Flash Player/openssl/cache",
        roaming + "/Macromedia/Flash Player/AssetCache",
        roaming + "/Adobe/Flash Player/AssetCache",
        roaming + "/Adobe/Flash Player/NativeCache",
        roaming + "/Adobe/Flash Player/RuntimeCache",
        QDir::cleanPath(CacheFixture::launcherCache()),
        fixture->appCache(),
    };
    QCOMPARE(service.cachePaths(fixture->appCache()), expected);

    for (const char *entry :
         {"{R}/Macromedia/Flash Player/AssetCache/a", "{R}/Adobe/Flash Player/AssetCache/b",
          "{R}/Adobe/Flash Player/NativeCache/c", "{R}/Adobe/Flash Player/RuntimeCache/d"})
        QVERIFY(fixture->create(entry));
    // The comparison of the whole list above is what rules out repeats, since a second visit would
    // find the folder already empty and add nothing to this count.
    QCOMPARE(service.clearAll(fixture->appCache(), nullptr), 4);
}

void TestCacheService::launcherFolderNotCreatable_data()
{
    QTest::addColumn<QStringList>("files");
    // The folder that the error message has to name, which in two rows is not the only path, or
    // not the path, that is blocked.
    QTest::addColumn<QString>("folder");
    // A regular file where a folder has to be stops even root from creating the folder.
    QTest::newRow("a file where the cache beside goes") << QStringList{"{A}"} << QString("{A}");
    // The test body cleans {C}/.. to the parent of the launcher's cache and puts a file there, so
    // {C} cannot be made below it.
    QTest::newRow("launcher cache parent is a file") << QStringList{"{C}/.."} << QString("{C}");
    // An application directory that cannot hold a file sends the cache to the per-user folder.
    QTest::newRow("application directory is a file, per-user cache blocked")
        << QStringList{"{APP}", "{U}/cache"} << QString("{U}/cache");
}

void TestCacheService::launcherFolderNotCreatable()
{
    QFETCH(QStringList, files);
    QFETCH(QString, folder);
    QVERIFY(fixture->create("{SO}/a.sol"));
    // An entry that must survive, showing that a failed clear never gets as far as the web cache.
    fixture->webCache->entries = QStringList{"http://portal.example/a.swf"};

    ClearCacheUseCase useCase; // makes the launcher's cache folder; the blocking comes after
    for (const QString &file : files) {
        // Resolves the .. as text, because a path that still goes through {C} would stop working
        // once that folder is deleted.
        const QString path = QDir::cleanPath(fixture->expand(file));
        // Returns true for a folder that does not exist, as for {A} in the first row.
        QVERIFY(QDir(path).removeRecursively());
        // The path holds no placeholders any more, so create() leaves it as it is, and without a
        // trailing slash it makes a file.
        QVERIFY2(fixture->create(path), qPrintable(path));
    }

    QString error;
    // The failure overrides the count, although {SO} was emptied and would have given 1.
    QCOMPARE(useCase.run(fixture->appDir(), &error), -1);
    QCOMPARE(
        error,
        QStringLiteral("Không thể tạo lại thư mục cache %1").arg(QDir::cleanPath(fixture->expand(folder))));
    QVERIFY(fixture->webCache->calls.isEmpty());
    QCOMPARE(fixture->webCache->entries.size(), 1);
    QVERIFY(!fixture->present("{SO}/a.sol")); // folders before the failing one were cleared
}

void TestCacheService::applicationDirectoryNotAFolder()
{
    // The fixture made this folder, and it has to go before a file can take its name.
    QVERIFY(QDir(fixture->appDir()).removeRecursively());
    QVERIFY(fixture->create("{APP}"));
    QVERIFY(fixture->create("{U}/cache/old.bin"));
    ClearCacheUseCase useCase;
    QString error;
    // The file in the per-user cache is the one thing removed, which shows that the clear moved
    // there from the application directory.
    QCOMPARE(useCase.run(fixture->appDir(), &error), 1);
    QVERIFY(error.isEmpty());
    QVERIFY(!fixture->present("{U}/cache/old.bin"));
    QVERIFY(QFileInfo(fixture->expand("{U}/cache")).isDir());
}

// The failing case is the one with a message to store, so it shows that the null pointer is
// checked first.
void TestCacheService::errorWithoutErrorPointer()
{
    QVERIFY(fixture->create("{A}")); // a file where the cache folder goes
    ClearCacheUseCase useCase;
    QCOMPARE(useCase.run(fixture->appDir(), nullptr), -1);
}

void TestCacheService::partlyRemovedFolderDoesNotCount()
{
    ClearCacheUseCase useCase;
    QVERIFY(fixture->create("{SYS}/settings.sol"));
    // The file sits in a nested folder that gets locked, so its removal fails deep inside an entry
    // of sys.
    QVERIFY(fixture->create("{SYS}/#localhost/locked/settings.sol"));
    const QString locked = fixture->expand("{SYS}/#localhost/locked");
    // Deleting a file takes write permission on the folder that holds it. Root is not bound by
    // this, so the test would prove nothing there.
    if (!CacheFixture::makeReadOnly(locked))
        QSKIP("permission bits are not enforced for this user (root)");

    // The result is compared only after the folder is writable again, because a failing QCOMPARE
    // returns at once and would leave a locked folder in the temporary home.
    const int result = useCase.run(fixture->appDir(), nullptr);
    CacheFixture::makeWritable(locked);
    // A Flash folder that cannot be emptied adds nothing to the count, but unlike a launcher
    // folder that cannot be created it does not turn the result into -1.
    QCOMPARE(result, 0);
    QVERIFY(fixture->present("{SYS}/#localhost/locked/settings.sol"));
}

QTEST_GUILESS_MAIN(TestCacheService)
#include "TestCacheService.moc"
