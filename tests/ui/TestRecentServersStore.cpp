/*
 * Tests a store that keeps one server id and name per account in an INI file. init gives each test
 * a new, empty temporary folder, and the tests hand the store a path inside it. Several tests
 * write through one object and read through another, or look at the file's bytes, so that the file
 * and not an object's memory is what gets checked. The remaining cases cover awkward account
 * names, files written by hand and paths that cannot be read or written.
 */
#include "RecentServersStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestRecentServersStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstSignInHasNoEntry();
    void lastChoiceWinsPerAccount();
    void entryNeedsIdAndName_data();
    void entryNeedsIdAndName();
    void accountNamesStayApart();
    void plainNamesUseTheirOwnKeys();
    void unwritableFileFailsSilently();
    void missingFolderReadsAsNothing();

private:
    std::unique_ptr<QTemporaryDir> dir;
    // Builds the path without creating the file; it appears once something is saved or a test puts
    // it there.
    QString filePath() const { return dir->filePath(QStringLiteral("launcher_config.ini")); }
};

void TestRecentServersStore::init()
{
    // Replacing the pointer also deletes the previous test's folder, so no entry carries over.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestRecentServersStore::firstSignInHasNoEntry()
{
    const RecentServersStore::Entry entry = RecentServersStore(filePath()).load(QStringLiteral("alice"));
    QCOMPARE(entry.id, 0);
    QCOMPARE(entry.name, QString());
    QVERIFY(!entry.isUsable());
    // Loading must not leave an empty file behind.
    QVERIFY(!QFile::exists(filePath()));
}

void TestRecentServersStore::lastChoiceWinsPerAccount()
{
    const RecentServersStore store(filePath());
    // Bob is saved first and alice twice after him, so the checks show both that a later choice
    // replaces an earlier one and that it leaves other accounts alone.
    store.save(QStringLiteral("bob"), 40, QStringLiteral("Rồng"));
    store.save(QStringLiteral("alice"), 12, QStringLiteral("Gà Chiến 12"));
    store.save(QStringLiteral("alice"), 3, QStringLiteral("Gà Chiến 3"));

    // Read through a fresh object: each write reached the file.
    const RecentServersStore reader(filePath());
    QCOMPARE(reader.load(QStringLiteral("alice")).id, 3);
    QCOMPARE(reader.load(QStringLiteral("alice")).name, QStringLiteral("Gà Chiến 3"));
    QCOMPARE(reader.load(QStringLiteral("bob")).id, 40);
    QCOMPARE(reader.load(QStringLiteral("bob")).name, QStringLiteral("Rồng"));
}

void TestRecentServersStore::entryNeedsIdAndName_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");

    // An entry is usable when its id is above 0 and its name is not empty; the other rows break
    // one condition at a time.
    QTest::newRow("both") << 5 << QStringLiteral("Rồng") << true;
    QTest::newRow("empty name") << 5 << QString() << false;
    QTest::newRow("id 0") << 0 << QStringLiteral("Rồng") << false;
    QTest::newRow("negative id") << -2 << QStringLiteral("Rồng") << false;
}

void TestRecentServersStore::entryNeedsIdAndName()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(bool, usable);
    const RecentServersStore store(filePath());
    // The values go through the file before isUsable() is asked, so the rule is tested on what
    // comes back from storage.
    store.save(QStringLiteral("alice"), id, name);
    QCOMPARE(store.load(QStringLiteral("alice")).isUsable(), usable);
}

// Every name reads back its own entry and never another account's.
void TestRecentServersStore::accountNamesStayApart()
{
    // These names clash easily as settings keys. QSettings takes a slash as a group separator and
    // INI syntax gives meaning to =, ;, # and brackets. The percent forms look like escaped
    // versions of other names in the list, so "a%2Fb" and "a/b" must still end up under different
    // keys.
    const QStringList names{
        QStringLiteral("alice"), QStringLiteral(" alice"), QStringLiteral("alice "),
        QStringLiteral("a/b"),   QStringLiteral("a\\b"),   QStringLiteral("a//b"),
        QStringLiteral("a/"),    QStringLiteral("/a"),     QStringLiteral("a"),
        QStringLiteral("a=b"),   QStringLiteral("[x]"),    QStringLiteral("a;b"),
        QStringLiteral("#c"),    QStringLiteral("a b"),    QStringLiteral("Nguyễn Văn Á"),
        QStringLiteral("a%2Fb"), QStringLiteral("a%b"),    QStringLiteral("a%5Cb"),
        QStringLiteral("ab"),
    };
    const RecentServersStore store(filePath());
    // Ids start at 1 because 0 means no entry; "a/b" at index 3 is saved with id 4.
    for (int i = 0; i < names.size(); ++i)
        store.save(names.at(i), i + 1, QStringLiteral("server of ") + names.at(i));

    const RecentServersStore reader(filePath());
    for (int i = 0; i < names.size(); ++i) {
        const RecentServersStore::Entry entry = reader.load(names.at(i));
        QVERIFY2(entry.id == i + 1, qPrintable(names.at(i)));
        QCOMPARE(entry.name, QStringLiteral("server of ") + names.at(i));
    }
    // "b" was not saved, although "a/b" ends in it, so a key split at the slash would show up
    // here.
    QCOMPARE(reader.load(QStringLiteral("b")).id, 0);
}

// A file written by hand (or by an earlier launcher) is read by the same keys.
void TestRecentServersStore::plainNamesUseTheirOwnKeys()
{
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSettings writes non-Latin characters in INI keys as %U plus hex digits and a space as %20,
    // so the second pair belongs to the account "Trần An".
    file.write("[RecentServers]\nserver_id_bob=7\nserver_name_bob=Phuong Hoang\n"
               "server_id_Tr%U1ea7n%20An=9\nserver_name_Tr%U1ea7n%20An=Rong\n");
    // Flushes the text to disk before the store reads it, and lets the same object be reopened
    // below.
    file.close();

    const RecentServersStore store(filePath());
    QCOMPARE(store.load(QStringLiteral("bob")).id, 7);
    QCOMPARE(store.load(QStringLiteral("bob")).name, QStringLiteral("Phuong Hoang"));
    QCOMPARE(store.load(QStringLiteral("Trần An")).id, 9);

    store.save(QStringLiteral("carol"), 4, QStringLiteral("Lân"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes show that a plain name appears unescaped in its key and that saving carol kept
    // bob's line.
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("server_id_carol=4"));
    QVERIFY(written.contains("server_id_bob=7"));
}

void TestRecentServersStore::unwritableFileFailsSilently()
{
    // A folder where the file should be: nobody, not even root, can write it.
    QVERIFY(QDir().mkpath(filePath()));
    const RecentServersStore store(filePath());
    // save() reports nothing to its caller; the choice is simply not remembered, and the load
    // below gives the empty entry.
    store.save(QStringLiteral("alice"), 12, QStringLiteral("Gà Chiến 12"));
    QCOMPARE(store.load(QStringLiteral("alice")).id, 0);
    QVERIFY(QFileInfo(filePath()).isDir());
}

void TestRecentServersStore::missingFolderReadsAsNothing()
{
    // Loading comes before saving on purpose, because the save creates the missing folder.
    const RecentServersStore store(dir->filePath(QStringLiteral("gone/launcher_config.ini")));
    QCOMPARE(store.load(QStringLiteral("alice")).id, 0);
    // QSettings makes the folder when it can, so a later start finds the entry.
    store.save(QStringLiteral("alice"), 12, QStringLiteral("Gà Chiến 12"));
    QCOMPARE(store.load(QStringLiteral("alice")).id, 12);
}

// The store needs no widgets, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestRecentServersStore)
#include "TestRecentServersStore.moc"
