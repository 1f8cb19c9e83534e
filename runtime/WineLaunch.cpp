/*
 * Works out whether a Windows program can be started through Wine and with which loader and
 * prefix, without starting or creating anything itself. The path overload of machineOf reads just
 * enough of the file for the byte overload to classify it, and the result is what plan takes. plan
 * asks findLoader first and looks at the prefix only once a loader is found, stopping at the first
 * obstacle with one text for the player and one for the log. Nothing is kept between calls: PATH,
 * WINEPREFIX and HOME are read from the environment passed in.
 */
#include "WineLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <fcntl.h>
#ifdef O_NONBLOCK
#include <unistd.h>
#endif

namespace {

// A PE file stores the offset of its "PE\0\0" signature in the four bytes here, so fewer than 0x3C
// + 4 = 64 bytes cannot be judged.
constexpr int peOffsetField = 0x3C;
// Bounds how much of a file is read: the offset field is 32 bits wide, and a garbage value could
// otherwise ask for gigabytes.
constexpr quint32 maxPeOffset = 64 * 1024;
// Compared after littleEndian has put the bytes in order: in the file this one stands as 4C 01.
constexpr quint16 machineI386 = 0x014C;
constexpr quint16 machineAmd64 = 0x8664;

// These texts are UTF-8 bytes that plan decodes with fromUtf8, so this source must stay UTF-8.
const char missingWine64[] = "Không tìm thấy Wine để chạy Flash Projector bản Windows (64-bit). "
                             "Hãy cài gói wine và wine64, rồi vào game lại.";
const char missingWine32[] = "Không tìm thấy Wine để chạy Flash Projector bản Windows (32-bit). "
                             "Hãy cài gói wine và wine32, rồi vào game lại.";
const char missingConfigured[] = "Không tìm thấy Wine ở \"%1\" (runtime/wineLoader trong tệp cài đặt "
                                 "của Launcher). Hãy sửa đường dẫn hoặc cài Wine, rồi vào game lại.";
const char missingPrefix[] = "Chưa có thư mục Wine \"%1\". Hãy chạy winecfg một lần để Wine tạo thư "
                             "mục này, rồi vào game lại.";
const char unsupportedProgram[] = "Flash Projector trong thư mục runtime không phải chương trình Windows "
                                  "32-bit hay 64-bit mà Wine chạy được.";

// Reads from the highest byte down, shifting as it goes: the bytes 64 86 give 0x86, then 0x8664.
// The caller must have checked that at + size lies within data, and size may be at most 4.
quint32 littleEndian(const QByteArray &data, int at, int size)
{
    quint32 value = 0;
    // Without the quint8 cast a byte of 0x80 or more could be sign-extended where char is signed,
    // and would set all the higher bits.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// Folders usually carry the execute bit too, so isFile is needed to keep them from passing as
// programs.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Empty parts are dropped, so "/usr/bin::/bin" gives two folders and the current folder is not
// searched for the gap.
QStringList pathFolders(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The first folder with an executable match wins, as in a shell; a file of that name without the
// execute bit is passed over. Empty when there is none.
QString onPath(const QString &name, const QProcessEnvironment &environment)
{
    for (const QString &folder : pathFolders(environment)) {
        const QString candidate = QDir(folder).filePath(name);
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

// Debian and Ubuntu keep the loaders themselves in lib/wine beside the bin folder of the wrapper
// on PATH: wine64 is not on PATH there, and the 32-bit loader comes from another package.
QString besideWrapper(const QString &wrapper, const QString &loaderName)
{
    // Without this an empty wrapper would resolve against the current folder.
    if (wrapper.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(wrapper).absolutePath() + QLatin1String("/../lib/wine/") + loaderName);
}

} // namespace

WineLaunch::Machine WineLaunch::machineOf(const QByteArray &head)
{
    // Too short for "MZ" or starting otherwise, for example a Linux program or a script.
    if (head.size() < 2 || head.at(0) != 'M' || head.at(1) != 'Z')
        return Machine::NotWindows;
    if (head.size() < peOffsetField + 4)
        return Machine::Unsupported;
    const quint32 offset = littleEndian(head, peOffsetField, 4);
    // The signature takes 4 bytes and the machine field 2, so an offset of 128 needs at least 134
    // bytes. The sum is done in 64 bits, where it cannot wrap.
    if (offset > maxPeOffset || qint64(offset) + 6 > head.size())
        return Machine::Unsupported;
    // The length is given because the literal contains zero bytes; without it the comparison would
    // be with "PE" alone. A DOS program has "MZ" but fails here, and so counts as Unsupported.
    if (head.mid(int(offset), 4) != QByteArray("PE\0\0", 4))
        return Machine::Unsupported;
    switch (littleEndian(head, int(offset) + 4, 2)) {
    case machineI386:
        return Machine::X86;
    case machineAmd64:
        return Machine::X64;
    default:
        return Machine::Unsupported;
    }
}

// Reads the first 64 bytes, then as far as the machine field, and leaves the verdict to the other
// overload. A file that cannot be opened counts as NotWindows.
WineLaunch::Machine WineLaunch::machineOf(const QString &path)
{
    QFile file;
#ifdef O_NONBLOCK
    // Not held up by a lease another process has on the file: the start that follows then shows
    // what is wrong, as it would without this look.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Machine::NotWindows;
    // AutoCloseHandle makes the QFile own the descriptor, but only if open succeeds; after a
    // failure it still has to be closed here.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Machine::NotWindows;
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Machine::NotWindows;
#endif
    QByteArray head = file.read(peOffsetField + 4);
    if (head.size() == peOffsetField + 4 && head.startsWith("MZ")) {
        const quint32 offset = littleEndian(head, peOffsetField, 4);
        // With an offset of 128 this reads 128 + 6 - 64 = 70 more bytes. Beyond the limit nothing
        // is added, and the overload answers Unsupported from the same offset.
        if (offset <= maxPeOffset)
            head += file.read(qint64(offset) + 6 - head.size());
    }
    return machineOf(head);
}

bool WineLaunch::isNeeded()
{
    return QSysInfo::kernelType() != QLatin1String("winnt");
}

// A configured loader is taken whatever the machine is, and there is no falling back to the search
// when it is not found. An empty result means no usable loader.
QString WineLaunch::findLoader(Machine machine, const QString &configuredLoader,
                               const QProcessEnvironment &environment)
{
    if (!configuredLoader.isEmpty()) {
        // A slash marks a path, as in a shell; a bare name such as "wine-stable" is looked up on
        // PATH instead.
        if (configuredLoader.contains(QLatin1Char('/')))
            return isExecutableFile(configuredLoader) ? QFileInfo(configuredLoader).absoluteFilePath()
                                                      : QString();
        return onPath(configuredLoader, environment);
    }

    // May be empty. The 64-bit search goes on regardless, since wine64 can be on PATH without
    // wine.
    const QString wrapper = onPath(QStringLiteral("wine"), environment);
    if (machine == Machine::X64) {
        // A 64-bit program started by the 32-bit-first wrapper runs behind a start process of
        // another pid, whose windows would never be found: the 64-bit loader itself.
        QString loader = onPath(QStringLiteral("wine64"), environment);
        if (loader.isEmpty() && isExecutableFile(besideWrapper(wrapper, QStringLiteral("wine64"))))
            loader = besideWrapper(wrapper, QStringLiteral("wine64"));
        // Newer Wine has a single loader for both.
        return loader.isEmpty() ? wrapper : loader;
    }
    if (machine == Machine::X86) {
        // Debian's wrapper falls back to the 64-bit loader, which cannot run a 32-bit program.
        const QString lib = besideWrapper(wrapper, QString());
        // For a wrapper at /usr/bin/wine, lib is /usr/lib/wine. Only wine64 there without wine
        // means the 32-bit loader is absent; when neither is there, the layout is a different one
        // and the wrapper is used.
        if (!wrapper.isEmpty() && isExecutableFile(lib + QLatin1String("/wine64")) &&
            !isExecutableFile(lib + QLatin1String("/wine")))
            return QString();
        return wrapper;
    }
    return QString();
}

// An empty WINEPREFIX counts as unset.
QString WineLaunch::prefixFolder(const QProcessEnvironment &environment)
{
    const QString configured = environment.value(QStringLiteral("WINEPREFIX"));
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    return QDir::cleanPath(home + QLatin1String("/.wine"));
}

// The folder alone is not enough: one that Wine has not finished setting up lacks this file.
bool WineLaunch::prefixExists(const QString &prefix)
{
    // Wine writes the registry files last when it sets a prefix up.
    return QFileInfo(prefix + QLatin1String("/system.reg")).isFile();
}

// Callers must test failure rather than loader: when just the prefix is missing, loader and prefix
// are filled in as well.
WineLaunch::Plan WineLaunch::plan(Machine machine, const QString &configuredLoader,
                                  const QProcessEnvironment &environment)
{
    Plan plan;
    // Checked before the loader search, because findLoader would accept a configured loader for
    // any machine.
    if (machine != Machine::X86 && machine != Machine::X64) {
        plan.failure = QString::fromUtf8(unsupportedProgram);
        plan.problem = QStringLiteral("the projector is not a 32-bit or 64-bit x86 Windows program");
        return plan;
    }
    plan.loader = findLoader(machine, configuredLoader, environment);
    if (plan.loader.isEmpty()) {
        // A wrong setting gets its own message, so the player is sent to the setting and not told
        // to install packages.
        if (!configuredLoader.isEmpty()) {
            plan.failure = QString::fromUtf8(missingConfigured).arg(configuredLoader);
            plan.problem = QStringLiteral("the configured Wine loader %1 is not an executable file")
                               .arg(configuredLoader);
        } else {
            plan.failure = QString::fromUtf8(machine == Machine::X64 ? missingWine64 : missingWine32);
            plan.problem =
                QStringLiteral("no Wine loader for a %1 program on PATH")
                    .arg(machine == Machine::X64 ? QStringLiteral("64-bit") : QStringLiteral("32-bit"));
        }
        return plan;
    }
    plan.prefix = prefixFolder(environment);
    if (!prefixExists(plan.prefix)) {
        plan.failure = QString::fromUtf8(missingPrefix).arg(plan.prefix);
        plan.problem =
            QStringLiteral("no Wine prefix at %1, and the launcher does not make one").arg(plan.prefix);
    }
    return plan;
}
