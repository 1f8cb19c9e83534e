/*
 * Runs CacheService against a RecordingWebCache that stands in for the system's web cache, and
 * checks which URLs are deleted, in what order, and how many count. A test fills the double's
 * entries, calls clearWebCache or clearAll, and then reads the recorded calls. The double is
 * installed by the fixture, so init has to make that before a test sets any entries.
 */
#include "CacheFixture.h"
#include "CacheService.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

class TestWebCacheClear : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deletesEachUrlOnce_data();
    void deletesEachUrlOnce();
    void deletesOnlyAfterTheWalkIsClosed();
    void countsSuccessfulDeletions_data();
    void countsSuccessfulDeletions();

private:
    // Owns the web cache double as well, so calls recorded for one row are gone before the next.
    std::unique_ptr<CacheFixture> fixture;
};

// clearAll also creates and empties the launcher's folders, whose location follows from these
// names.
void TestWebCacheClear::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
}

void TestWebCacheClear::init()
{
    fixture = std::make_unique<CacheFixture>();
}

void TestWebCacheClear::cleanup()
{
    fixture.reset();
}

void TestWebCacheClear::deletesEachUrlOnce_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("deleted");

    // URLs are compared without regard to letter case, and the spelling met first is the one
    // deleted.
    QTest::newRow("differing only in case")
        << QStringList{"http://portal.example/Game.swf", "HTTP://PORTAL.EXAMPLE/game.SWF"}
        << QStringList{"http://portal.example/Game.swf"};
    // Four entries shrink to two: the third repeats the first, and the fourth equals the second
    // apart from case.
    QTest::newRow("exact repeats, order kept") << QStringList{"https://b.example/", "https://a.example/x",
                                                              "https://b.example/", "https://A.example/X"}
                                               << QStringList{"https://b.example/", "https://a.example/x"};
    // Null, empty and blank entries are skipped without ending the walk. Any other text is passed
    // on, even when it is not a web address.
    QTest::newRow("entries without a usable URL")
        << QStringList{QString(), "   ", "", "Cookie:user@portal.example/", QString()}
        << QStringList{"Cookie:user@portal.example/"};
}

void TestWebCacheClear::deletesEachUrlOnce()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, deleted);
    fixture->webCache->entries = entries;

    CacheService service;
    // Counts deletions after repeats are dropped, so four entries with two distinct URLs give 2.
    QCOMPARE(service.clearWebCache(), deleted.size());
    QCOMPARE(fixture->webCache->deletions(), deleted);
}

void TestWebCacheClear::deletesOnlyAfterTheWalkIsClosed()
{
    const QStringList entries{"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    fixture->webCache->entries = entries;

    CacheService service;
    QCOMPARE(service.clearWebCache(), 3);
    // Opening the walk already yields the first entry. Two of the next calls bring the second and
    // third, and the last one finds the end.
    const QStringList expected{"open",
                               "next",
                               "next",
                               "next",
                               "close",
                               "delete http://a.example/1",
                               "delete http://a.example/2",
                               "delete http://a.example/3"};
    // Comparing the full record pins the order: URLs are collected first, the walk is closed, and
    // only then is anything deleted, so the cache never changes under an open walk.
    QCOMPARE(fixture->webCache->calls, expected);
    QCOMPARE(fixture->webCache->deletionsDuringWalk, 0);
    QVERIFY(fixture->webCache->entries.isEmpty());
}

void TestWebCacheClear::countsSuccessfulDeletions_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("undeletable");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("result"); // of the whole clear, with every folder empty

    const QStringList three{"http://a.example/", "http://b.example/", "http://c.example/"};
    // The web cache adds at most 1 to the result of a whole clear, so three deleted entries still
    // give 1.
    QTest::newRow("all deleted") << three << QStringList{} << 3 << 1;
    QTest::newRow("one fails") << three << QStringList{"http://b.example/"} << 2 << 1;
    // With no successful deletion the web cache adds nothing, and the failures are not reported as
    // -1.
    QTest::newRow("all fail") << three << three << 0 << 0;
    QTest::newRow("empty") << QStringList{} << QStringList{} << 0 << 0;
}

void TestWebCacheClear::countsSuccessfulDeletions()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, undeletable);
    QFETCH(int, deleted);
    QFETCH(int, result);

    fixture->webCache->undeletable = QSet<QString>(undeletable.cbegin(), undeletable.cend());
    CacheService service;
    fixture->webCache->entries = entries;
    QCOMPARE(service.clearWebCache(), deleted);
    // The double records attempts, failed ones included. In the row with one failure there are
    // three attempts and a count of 2, so a failure does not stop the rest.
    QCOMPARE(fixture->webCache->deletions().size(), entries.size());

    // The first clear took the deletable entries out of the double, so they are put back for the
    // second.
    fixture->webCache->entries = entries;
    QCOMPARE(service.clearAll(fixture->appCache(), nullptr), result);
}

QTEST_GUILESS_MAIN(TestWebCacheClear)
#include "TestWebCacheClear.moc"
