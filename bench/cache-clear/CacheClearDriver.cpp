// Builds a cache tree or clears one with the launcher's own code, for bench/cache-clear/run.sh.
//   plimo-bench-cacheclear populate <root> [folders] [files-per-folder]
//   plimo-bench-cacheclear clear <root>
// The tree lives under <root> exactly where the clear looks when HOME, XDG_CACHE_HOME, APPDATA
// and LOCALAPPDATA point into <root> and the application directory is <root>/app.

#include "ClearCacheUseCase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

// Paths are relative to the root and must match the environment that main sets: AppData/Roaming is
// APPDATA, AppData/Local is LOCALAPPDATA and home/.cache is XDG_CACHE_HOME. Populate also uses
// entry 1 by its index, so the order matters.
const char *const listedFolders[] = {
    "AppData/Roaming/Macromedia/Flash Player/#SharedObjects",
    "AppData/Roaming/Macromedia/Flash Player/macromedia.com/support/flashplayer/sys",
    "AppData/Roaming/Macromedia/Flash Player/openssl/cache",
    "AppData/Roaming/Macromedia/Flash Player/AssetCache",
    "AppData/Roaming/Adobe/Flash Player/AssetCache",
    "AppData/Roaming/Adobe/Flash Player/NativeCache",
    "AppData/Roaming/Adobe/Flash Player/RuntimeCache",
    "AppData/Local/Macromedia/Flash Player/AssetCache",
    "AppData/Local/Adobe/Flash Player/AssetCache",
    "AppData/Local/Adobe/Flash Player/NativeCache",
    "AppData/Local/Adobe/Flash Player/RuntimeCache",
    "home/.cache/PlimoMerovik/Plimo Launcher",
    "app/cache",
};

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

int populate(const QString &root, int folders, int filesPerFolder)
{
    const QByteArray data(300, 'x');
    const int listed = int(sizeof(listedFolders) / sizeof(listedFolders[0]));
    // Every listed folder is made first, so the tree has its full outline even when zero site
    // folders are asked for.
    for (int i = 0; i < listed; ++i) {
        if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(listedFolders[i])))
            return 1;
    }
    for (int folder = 0; folder < folders; ++folder) {
        // Site folders are dealt out in turn over the 13 entries. Number 14 gives 14 % 13 = 1, so
        // site0014 lands under the second entry; the running number keeps names from colliding.
        const QString path = root + QLatin1Char('/') + QLatin1String(listedFolders[folder % listed]) +
                             QStringLiteral("/site%1").arg(folder, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(path))
            return 1;
        for (int file = 0; file < filesPerFolder; ++file) {
            if (!writeFile(path + QStringLiteral("/f%1.sol").arg(file), data))
                return 1;
        }
    }
    // One loose file directly in the second entry, beside its site folders.
    return writeFile(root + QLatin1Char('/') + QLatin1String(listedFolders[1]) +
                         QLatin1String("/settings.sol"),
                     data)
               ? 0
               : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit code 2 means wrong usage, 1 a failed run and 0 success.
    if (argc < 3) {
        QTextStream(stderr) << "usage: plimo-bench-cacheclear populate|clear <root> [folders] [files]\n";
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    // Made absolute because the environment variables below are built from it.
    const QString root = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    // By default 2000 folders of 10 files, 300 bytes each: 20000 files, about 6 MB. atoi turns a
    // word into 0, which leaves just the listed folders and the loose file.
    if (mode == QLatin1String("populate"))
        return populate(root, argc > 3 ? atoi(argv[3]) : 2000, argc > 4 ? atoi(argv[4]) : 10);
    if (mode != QLatin1String("clear"))
        return 2;

    // Set before the application object and the use case exist, so that paths resolve inside the
    // root. Without this the clear would look in the user's own folders.
    qputenv("HOME", QFile::encodeName(root + QLatin1String("/home")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QLatin1String("/home/.cache")));
    qputenv("APPDATA", QFile::encodeName(root + QLatin1String("/AppData/Roaming")));
    qputenv("LOCALAPPDATA", QFile::encodeName(root + QLatin1String("/AppData/Local")));
    QCoreApplication app(argc, argv);
    // These two names form the last part of the home/.cache entry in the list, so they have to
    // agree with it.
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));

    ClearCacheUseCase useCase;
    QString error;
    QElapsedTimer timer;
    // The clock covers only the run itself: application setup lies before it, printing after it.
    timer.start();
    const int result = useCase.run(root + QLatin1String("/app"), &error);
    const qint64 elapsed = timer.nsecsElapsed();
    QTextStream(stdout) << "clear_ns=" << elapsed << " result=" << result << '\n';
    // A negative result is the failure sign; zero and above count as success.
    return result < 0 ? 1 : 0;
}
