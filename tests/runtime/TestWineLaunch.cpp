// Which Windows programs go through Wine, with which loader from a real PATH of temporary folders,
// and in which prefix.
#include "TestEnvironment.h"
#include "WineLaunch.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Hand-built headers go to WineLaunch::machineOf, fake loader files to findLoader, and a prefix
// folder in successive states to plan; no Wine is ever started. Qt Test runs readsTheMachine and
// picksTheLoader once for each row of the _data function of the same name. Tests that need files
// make their own TestEnvironment, so no row sees another's files. PATH, HOME and WINEPREFIX are
// handed over in a QProcessEnvironment, which leaves the test process's own environment alone.
Q_DECLARE_METATYPE(WineLaunch::Machine)

namespace {

// The start of a PE file: the DOS header pointing at the PE signature and the machine field.
QByteArray peHead(quint16 machine, quint32 offset = 0x80)
{
    // 24 bytes hold the 4-byte signature and the 20-byte file header, of which only the machine
    // field is filled in. The offset has to be at least 0x40, or the signature would overwrite the
    // offset field at 0x3C.
    QByteArray head(int(offset) + 24, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    // Little-endian: 0x400 is stored as 00 04 00 00.
    for (int i = 0; i < 4; ++i)
        head[0x3C + i] = char((offset >> (8 * i)) & 0xFF);
    // The length is given because the signature ends in two zero bytes. Built from the bare
    // literal, the array would be just "PE", and replacing four bytes with two would shift
    // everything behind them.
    head.replace(int(offset), 4, QByteArray("PE\0\0", 4));
    head[int(offset) + 4] = char(machine & 0xFF);
    head[int(offset) + 5] = char(machine >> 8);
    return head;
}

void makeExecutable(const QString &path, bool executable = true)
{
    // Opening a QFile for writing doesn't create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    file.close();
    // setPermissions replaces the whole set, so without ExeOwner the file is surely not
    // executable, whatever the umask.
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    file.setPermissions(permissions);
}

} // namespace

class TestWineLaunch : public QObject
{
    Q_OBJECT
private slots:
    void readsTheMachine_data();
    void readsTheMachine();
    void machineOfAFile();
    void picksTheLoader_data();
    void picksTheLoader();
    void usesOnlyAnExistingPrefix();
};

void TestWineLaunch::readsTheMachine_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<WineLaunch::Machine>("machine");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    QTest::newRow("ELF") << QByteArray("\x7f"
                                       "ELF\x02\x01\x01",
                                       7)
                         << WineLaunch::Machine::NotWindows;
    QTest::newRow("script") << QByteArray("#!/bin/sh\n") << WineLaunch::Machine::NotWindows;
    QTest::newRow("empty") << QByteArray() << WineLaunch::Machine::NotWindows;
    QTest::newRow("x86") << peHead(0x014C) << WineLaunch::Machine::X86;
    QTest::newRow("x64") << peHead(0x8664) << WineLaunch::Machine::X64;
    QTest::newRow("x64, header far in") << peHead(0x8664, 0x400) << WineLaunch::Machine::X64;
    QTest::newRow("ARM64") << peHead(0xAA64) << WineLaunch::Machine::Unsupported;
    // The offset field is there but reads 0, where the file has "MZ" and no PE signature.
    QTest::newRow("DOS program") << QByteArray("MZ") + QByteArray(200, '\0')
                                 << WineLaunch::Machine::Unsupported;
    // Four bytes end long before the offset field at 0x3C, so there is nothing to follow.
    QTest::newRow("cut before the offset") << QByteArray("MZ\x90\0", 4) << WineLaunch::Machine::Unsupported;
    // 0x82 bytes keep only the "PE" at 0x80 and 0x81; the rest of the signature and the machine
    // field are gone.
    QTest::newRow("offset past the end") << peHead(0x8664).left(0x82) << WineLaunch::Machine::Unsupported;
    // The header at 0x20000 is complete and says x64, so it is refused for its distance alone.
    QTest::newRow("offset out of reach") << peHead(0x8664, 0x20000) << WineLaunch::Machine::Unsupported;
}

void TestWineLaunch::readsTheMachine()
{
    QFETCH(QByteArray, head);
    QFETCH(WineLaunch::Machine, machine);
    QCOMPARE(WineLaunch::machineOf(head), machine);
}

void TestWineLaunch::machineOfAFile()
{
    TestEnvironment environment;
    const QString path = environment.path(QStringLiteral("flashplayer_sa.exe"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The machine field lies at 0x1004, past the first 4 KiB, so reading only a first small block
    // would miss it. The filler makes the file larger than its header.
    file.write(peHead(0x014C, 0x1000) + QByteArray(64 * 1024, 'x'));
    file.close();
    QCOMPARE(WineLaunch::machineOf(path), WineLaunch::Machine::X86);
    // A file that can't be read counts as NotWindows, not as Unsupported.
    QCOMPARE(WineLaunch::machineOf(environment.path(QStringLiteral("missing.exe"))),
             WineLaunch::Machine::NotWindows);
}

void TestWineLaunch::picksTheLoader_data()
{
    // Files made executable under the test folder ("!" before a name: present, not executable);
    // PATH is made of the folders named, in order.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<WineLaunch::Machine>("machine");
    // A leading "@" marks a path under the test folder, which isn't known yet when the table is
    // built. Other text is passed on as it stands; empty means no setting.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("loader"); // relative to the test folder; empty: none

    // Only usr/bin is put on PATH in the rows using these lists, so files in usr/lib/wine have to
    // be found from there.
    const QStringList debian{"usr/bin/wine", "usr/lib/wine/wine64", "usr/lib/wine/wine"};
    const QStringList debianWithout32{"usr/bin/wine", "usr/lib/wine/wine64"};
    const QStringList usrBin{"usr/bin"};
    QTest::newRow("64-bit: wine64 on PATH") << QStringList{"opt/w/bin/wine", "opt/w/bin/wine64"}
                                            << QStringList{"opt/w/bin"} << WineLaunch::Machine::X64 << ""
                                            << "opt/w/bin/wine64";
    // The expected file is under the test folder, so it must be looked for relative to the PATH
    // folder, not in the system's own /usr/lib/wine.
    QTest::newRow("64-bit: Debian's place") << debian << usrBin << WineLaunch::Machine::X64 << ""
                                            << "usr/lib/wine/wine64";
    QTest::newRow("64-bit: a loader for both")
        << QStringList{"opt/w/bin/wine"} << QStringList{"opt/w/bin"} << WineLaunch::Machine::X64 << ""
        << "opt/w/bin/wine";
    // The order of PATH decides: "none" doesn't exist and is passed over, then b comes before a.
    QTest::newRow("64-bit: first on PATH") << QStringList{"a/wine64", "b/wine64"}
                                           << QStringList{"none", "b", "a"} << WineLaunch::Machine::X64 << ""
                                           << "b/wine64";
    QTest::newRow("64-bit: not executable")
        << QStringList{"!opt/w/bin/wine64"} << QStringList{"opt/w/bin"} << WineLaunch::Machine::X64 << ""
        << "";
    QTest::newRow("32-bit: the wrapper") << debian << usrBin << WineLaunch::Machine::X86 << ""
                                         << "usr/bin/wine";
    // usr/bin/wine is still there and executable, but without usr/lib/wine/wine next to wine64 it
    // can't serve a 32-bit program.
    QTest::newRow("32-bit: Debian without wine32")
        << debianWithout32 << usrBin << WineLaunch::Machine::X86 << ""
        << "";
    QTest::newRow("32-bit: wine64 is no use")
        << QStringList{"opt/w/bin/wine64"} << QStringList{"opt/w/bin"} << WineLaunch::Machine::X86 << ""
        << "";
    QTest::newRow("nothing") << QStringList{} << usrBin << WineLaunch::Machine::X64 << ""
                             << "";
    QTest::newRow("setting: a path") << (QStringList(debian) << "opt/w/wine") << usrBin
                                     << WineLaunch::Machine::X64 << "@opt/w/wine"
                                     << "opt/w/wine";
    QTest::newRow("setting: a path, with its file")
        << QStringList{"opt/w/wine"} << usrBin << WineLaunch::Machine::X86 << "@opt/w/wine"
        << "opt/w/wine";
    // A wrong setting gives no loader even though PATH has a good one.
    QTest::newRow("setting: missing, PATH not used")
        << debian << usrBin << WineLaunch::Machine::X64 << "@opt/none/wine"
        << "";
    QTest::newRow("setting: a name on PATH")
        << QStringList{"opt/s/bin/wine-staging"} << QStringList{"opt/s/bin"} << WineLaunch::Machine::X86
        << "wine-staging"
        << "opt/s/bin/wine-staging";
}

void TestWineLaunch::picksTheLoader()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, path);
    QFETCH(WineLaunch::Machine, machine);
    QFETCH(QString, setting);
    QFETCH(QString, loader);
    TestEnvironment environment;
    // Each name is copied, as the "!" is cut off before the file is made.
    for (QString file : files) {
        const bool executable = !file.startsWith(QLatin1Char('!'));
        if (!executable)
            file.remove(0, 1);
        makeExecutable(environment.path(file), executable);
    }
    QStringList folders;
    for (const QString &folder : path)
        folders << environment.path(folder);
    // Starts empty, so PATH is the only variable findLoader is given.
    QProcessEnvironment processEnvironment;
    processEnvironment.insert(QStringLiteral("PATH"), folders.join(QLatin1Char(':')));
    if (setting.startsWith(QLatin1Char('@')))
        setting = environment.path(setting.mid(1));

    const QString found = WineLaunch::findLoader(machine, setting, processEnvironment);
    // Rows without a loader expect an empty result; the others expect the full path, not just the
    // name.
    QCOMPARE(found, loader.isEmpty() ? QString() : environment.path(loader));
}

// Three calls of plan follow the prefix from missing to set up to overridden. The order matters,
// as each step builds on the folders and variables left by the one before.
void TestWineLaunch::usesOnlyAnExistingPrefix()
{
    TestEnvironment environment;
    makeExecutable(environment.path(QStringLiteral("bin/wine64")));
    QProcessEnvironment processEnvironment;
    processEnvironment.insert(QStringLiteral("PATH"), environment.path(QStringLiteral("bin")));
    processEnvironment.insert(QStringLiteral("HOME"), environment.path(QStringLiteral("home")));

    // The default prefix, not there yet: Wine would make one, the launcher says what to do.
    WineLaunch::Plan plan = WineLaunch::plan(WineLaunch::Machine::X64, QString(), processEnvironment);
    const QString defaultPrefix = environment.path(QStringLiteral("home/.wine"));
    QCOMPARE(plan.prefix, defaultPrefix);
    QVERIFY(plan.failure.contains(defaultPrefix));
    QVERIFY(plan.failure.contains(QStringLiteral("winecfg")));
    // Asking for a plan must not create the folder as a side effect.
    QVERIFY(!QFileInfo::exists(defaultPrefix));

    // Once set up (its registry written), it is used.
    QDir().mkpath(defaultPrefix);
    // An empty system.reg is enough: its presence marks the prefix as set up, not its content.
    QFile registry(defaultPrefix + QLatin1String("/system.reg"));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    registry.close();
    plan = WineLaunch::plan(WineLaunch::Machine::X64, QString(), processEnvironment);
    QCOMPARE(plan.failure, QString());
    QCOMPARE(plan.loader, environment.path(QStringLiteral("bin/wine64")));

    // WINEPREFIX is the player's choice; an empty folder is no prefix.
    const QString chosen = environment.path(QStringLiteral("games/wine"));
    QDir().mkpath(chosen);
    // The trailing slash is there to be dropped: plan.prefix is compared with the path without it.
    // The ready prefix under HOME must not be used in place of the chosen one.
    processEnvironment.insert(QStringLiteral("WINEPREFIX"), chosen + QLatin1String("/"));
    plan = WineLaunch::plan(WineLaunch::Machine::X64, QString(), processEnvironment);
    QCOMPARE(plan.prefix, chosen);
    QVERIFY(plan.failure.contains(chosen));
}

QTEST_MAIN(TestWineLaunch)
#include "TestWineLaunch.moc"
