/*
 * Plants symbolic links inside the folders that a clear empties, or in place of those folders,
 * then runs ClearCacheUseCase::run and checks the returned count, the error text and what is left
 * on disk. QtTest calls a _data function before init, while fixture is null, so the rows hold
 * placeholder patterns and the test bodies expand them. Every row then gets its own CacheFixture
 * with the same outside files, which the tests look for again after the clear.
 */
#include "CacheFixture.h"
#include "ClearCacheUseCase.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

// Links inside the cleared folders must go as links: what they point at is not ours. A listed
// folder that is itself a link is where the user keeps that folder: its contents are cleared.
class TestCacheLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linksAreRemovedNotFollowed_data();
    void linksAreRemovedNotFollowed();
    void listedFolderThatIsALink_data();
    void listedFolderThatIsALink();
    void listedFolderThatIsADanglingLink_data();
    void listedFolderThatIsADanglingLink();

private:
    // Set only between init and cleanup, so the _data functions must not touch it.
    std::unique_ptr<CacheFixture> fixture;
};

namespace {
// Each link that could lead a clear astray points at documents or file.txt, so following one would
// delete an entry of this list.
const QStringList outsideFiles{
    QStringLiteral("{OUT}/documents/letter.txt"),
    QStringLiteral("{OUT}/documents/photos/one.jpg"),
    QStringLiteral("{OUT}/file.txt"),
};
}

// QStandardPaths builds the cache and data folders from these two names, so they have to be set
// before the first fixture expands {C} or {U}.
void TestCacheLinks::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

// A QVERIFY that fails here makes QtTest skip the test body for that row, so no clear runs without
// its outside files.
void TestCacheLinks::init()
{
    fixture = std::make_unique<CacheFixture>();
    for (const QString &file : outsideFiles)
        QVERIFY(fixture->create(file));
}

void TestCacheLinks::cleanup()
{
    // Without this reset the assignment in init would build the next fixture while the old one is
    // still alive, and destroy the old one after it.
    fixture.reset();
}

void TestCacheLinks::linksAreRemovedNotFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("gone"); // what the clear removes along with the link

    QTest::newRow("folder link in #SharedObjects") << "{SO}/link"
                                                   << "{OUT}/documents"
                                                   << "{SO}/link";
    // The link lies two levels down, yet the whole ABCD tree has to go, which forces the removal
    // to meet the link while it descends.
    QTest::newRow("folder link deep in a site folder") << "{SO}/ABCD/localhost/link"
                                                       << "{OUT}/documents"
                                                       << "{SO}/ABCD";
    QTest::newRow("folder link in sys") << "{SYS}/#localhost"
                                        << "{OUT}/documents"
                                        << "{SYS}/#localhost";
    // Following this link would lead into the home folder, where the test body puts .bashrc, and
    // from there back to the cache itself.
    QTest::newRow("link to the parent of the folder") << "{C}/up"
                                                      << "{HOME}"
                                                      << "{C}/up";
    QTest::newRow("file link") << "{A}/file"
                               << "{OUT}/file.txt"
                               << "{A}/file";
    // The name settings.sol is spared directly in {SYS} only, so here the link goes like any other
    // entry.
    QTest::newRow("file link named settings.sol elsewhere") << "{SO}/settings.sol"
                                                            << "{OUT}/file.txt"
                                                            << "{SO}/settings.sol";
    // The target is never created. QFileInfo::exists() is false for such a link, so present()
    // needs its isSymLink() test to notice one that was left behind.
    QTest::newRow("dangling link") << "{L}/Adobe/Flash Player/AssetCache/gone"
                                   << "{OUT}/nothing"
                                   << "{L}/Adobe/Flash Player/AssetCache/gone";
}

void TestCacheLinks::linksAreRemovedNotFollowed()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, gone);

    ClearCacheUseCase useCase;
    const QString linkPath = fixture->expand(link);
    // QFile::link does not create parent folders.
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    QVERIFY(QFile::link(fixture->expand(target), linkPath));
    QVERIFY(fixture->create("{HOME}/.bashrc"));

    QString error;
    // One listed folder held something and the web cache double is empty, hence 1.
    QCOMPARE(useCase.run(fixture->appDir(), &error), 1);
    QVERIFY(error.isEmpty());
    QVERIFY(!fixture->present(link));
    QVERIFY(!fixture->present(gone));
    for (const QString &file : outsideFiles)
        QVERIFY2(fixture->present(file), qPrintable(file + " was deleted through the link"));
    QVERIFY(fixture->present("{HOME}/.bashrc"));
}

void TestCacheLinks::listedFolderThatIsALink_data()
{
    QTest::addColumn<QString>("folder");
    // True only for {SYS}, the one listed folder whose own settings.sol survives a clear.
    QTest::addColumn<bool>("keepsSettings");
    QTest::newRow("#SharedObjects") << "{SO}" << false;
    QTest::newRow("sys") << "{SYS}" << true;
    QTest::newRow("cache beside the executable") << "{A}" << false;
}

void TestCacheLinks::listedFolderThatIsALink()
{
    QFETCH(QString, folder);
    QFETCH(bool, keepsSettings);

    // The folder moved elsewhere by the user, with a link left in its place.
    QVERIFY(fixture->create("{OUT}/moved/site/data.sol"));
    QVERIFY(fixture->create("{OUT}/moved/settings.sol"));
    // Puts both rules in one case: the link standing for the listed folder is followed, while this
    // link found inside it is removed without touching documents.
    QVERIFY(QFile::link(fixture->expand("{OUT}/documents"), fixture->expand("{OUT}/moved/escape")));
    const QString linkPath = fixture->expand(folder);
    // Makes the parent only, because QFile::link fails when something already exists at the link's
    // own path.
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    QVERIFY(QFile::link(fixture->expand("{OUT}/moved"), linkPath));

    ClearCacheUseCase useCase;
    QString error;
    // site, escape and, outside the {SYS} row, settings.sol all go, but they lie in one listed
    // folder and count once.
    QCOMPARE(useCase.run(fixture->appDir(), &error), 1);
    QVERIFY(error.isEmpty());
    // The link itself has to survive, or the launcher and Flash would stop using the place the
    // user chose.
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), fixture->expand("{OUT}/moved"));
    QVERIFY(!fixture->present("{OUT}/moved/site"));
    QVERIFY(!fixture->present("{OUT}/moved/escape"));
    QCOMPARE(fixture->present("{OUT}/moved/settings.sol"), keepsSettings);
    for (const QString &file : outsideFiles)
        QVERIFY2(fixture->present(file), qPrintable(file + " was deleted through a link inside"));
}

void TestCacheLinks::listedFolderThatIsADanglingLink_data()
{
    QTest::addColumn<QString>("folder");
    // Tells a folder that the clear must leave in existence from a Flash folder, which may be
    // missing.
    QTest::addColumn<bool>("launcherFolder");
    QTest::newRow("#SharedObjects") << "{SO}" << false;
    QTest::newRow("cache beside the executable") << "{A}" << true;
}

// The launcher's own folder must exist after a clear; a link to nothing stands in its way.
void TestCacheLinks::listedFolderThatIsADanglingLink()
{
    QFETCH(QString, folder);
    QFETCH(bool, launcherFolder);

    const QString linkPath = fixture->expand(folder);
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    QVERIFY(QFile::link(fixture->expand("{OUT}/gone"), linkPath));

    ClearCacheUseCase useCase;
    QString error;
    // A dangling Flash folder is treated as nothing to clear and gives 0, while the launcher's
    // folder cannot be made in place of the link and gives -1.
    QCOMPARE(useCase.run(fixture->appDir(), &error), launcherFolder ? -1 : 0);
    QCOMPARE(error,
             launcherFolder ? QStringLiteral("Không thể tạo lại thư mục cache %1").arg(linkPath) : QString());
    // In both rows the clear neither replaces the link nor creates its target.
    QVERIFY(QFileInfo(linkPath).isSymLink());
    QVERIFY(!fixture->present("{OUT}/gone"));
}

QTEST_GUILESS_MAIN(TestCacheLinks)
#include "TestCacheLinks.moc"
