#include "CacheService.h"

#include "SystemWebCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

const char *const appDataFolders[] = {
    "Macromedia/Flash Player/#SharedObjects",
    "Macromedia/Flash Player/macromedia.com/support/flashplayer/sys",
    "Macromedia/Flash Player/openssl/cache",
    "Macromedia/Flash Player/AssetCache",
    "Adobe/Flash Player/AssetCache",
    "Adobe/Flash Player/NativeCache",
    "Adobe/Flash Player/RuntimeCache",
};

const char *const localAppDataFolders[] = {
    "Macromedia/Flash Player/AssetCache",
    "Adobe/Flash Player/AssetCache",
    "Adobe/Flash Player/NativeCache",
    "Adobe/Flash Player/RuntimeCache",
};

template<size_t N> void appendGroup(QStringList *paths, const char *variable, const char *const (&folders)[N])
{
    const QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        return;
    for (const char *folder : folders)
        paths->append(base + QLatin1Char('/') + QLatin1String(folder));
}

// Symbolic links, and junctions on Windows, lead outside the folder being cleared.
bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

// Removes the link itself. A directory link on Windows only goes with rmdir, which never
// touches what it points at; on Linux rmdir refuses a link and unlink is what works.
bool removeLink(const QString &path)
{
    return QFile::remove(path) || QDir().rmdir(path);
}

bool removeFile(const QString &path)
{
    if (QFile::remove(path))
        return true;
    // Read-only files cannot be deleted on Windows; make them writable and try once more.
    const QFile::Permissions permissions = QFile::permissions(path);
    return !(permissions & QFile::WriteUser) && QFile::setPermissions(path, permissions | QFile::WriteUser) &&
           QFile::remove(path);
}

// Removes a folder with everything in it. Links met on the way are removed as links and never
// entered, so nothing outside the folder can be deleted through them.
bool removeTree(const QString &path)
{
    bool complete = true;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        bool removed;
        if (isLink(info))
            removed = removeLink(info.filePath());
        else if (info.isDir())
            removed = removeTree(info.filePath());
        else
            removed = removeFile(info.filePath());
        complete = removed && complete;
    }
    return complete && QDir().rmdir(path);
}

bool isFlashSettingsFolder(const QString &path)
{
    return QDir::fromNativeSeparators(QDir::cleanPath(path))
        .endsWith(QLatin1String("/macromedia.com/support/flashplayer/sys"), Qt::CaseInsensitive);
}

} // namespace

CacheService::CacheService(QObject *parent)
    : QObject(parent)
{
    cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cacheDir.isEmpty())
        cacheDir = QDir::homePath() + QLatin1String("/.diraziredadov/cache");
    QDir().mkpath(cacheDir);
}

int CacheService::clearAll(const QString &appCacheDir, QString *errorText)
{
    const QString appCache = appCacheDir.trimmed().isEmpty() ? QString() : QDir::cleanPath(appCacheDir);
    const QString ownCache = QDir::cleanPath(cacheDir);

    int cleared = 0;
    const QStringList paths = cachePaths(appCache);
    for (const QString &path : paths) {
        const bool launcherFolder = (!appCache.isEmpty() && path == appCache) || path == ownCache;
        QString error;
        const bool removed = clearFolder(path, launcherFolder, &error);
        if (!error.isEmpty()) {
            if (errorText)
                *errorText = error;
            return -1;
        }
        if (removed)
            ++cleared;
    }

    if (clearWebCache() > 0)
        ++cleared;
    return cleared;
}

QStringList CacheService::cachePaths(const QString &appCacheDir) const
{
    QStringList candidates;
    appendGroup(&candidates, "APPDATA", appDataFolders);
    appendGroup(&candidates, "LOCALAPPDATA", localAppDataFolders);
    candidates.append(cacheDir);
    candidates.append(appCacheDir);

    QStringList paths;
    QSet<QString> seen;
    for (const QString &candidate : qAsConst(candidates)) {
        if (candidate.trimmed().isEmpty())
            continue;
        const QString path = QDir::cleanPath(candidate);
        const QString key = path.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        paths.append(path);
    }
    return paths;
}

bool CacheService::clearFolder(const QString &path, bool recreateWhenMissing, QString *errorText)
{
    if (path.trimmed().isEmpty())
        return false;

    // A listed folder that is a link is where the user keeps that folder: it is cleared there.
    // Links inside it are still removed as links, never followed.
    const QFileInfo folder(path);
    if (!folder.isDir()) {
        if (recreateWhenMissing && !QDir().mkpath(path) && errorText)
            *errorText = QStringLiteral("Không thể tạo lại thư mục cache %1").arg(path);
        return false;
    }

    bool removedAny = false;
    const QDir dir(path);
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &subfolder : subfolders) {
        bool removed = false;
        if (isLink(subfolder))
            removed = removeLink(subfolder.filePath());
        else if (subfolder.isDir())
            removed = removeTree(subfolder.filePath());
        else
            continue; // devices, pipes and dangling links: the file pass below takes them
        removedAny = removed || removedAny;
    }

    const bool settingsFolder = isFlashSettingsFolder(path);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (settingsFolder &&
            file.fileName().compare(QLatin1String("settings.sol"), Qt::CaseInsensitive) == 0)
            continue;
        if (QFile::remove(file.filePath()))
            removedAny = true;
    }
    return removedAny;
}

int CacheService::clearWebCache()
{
    SystemWebCache &webCache = SystemWebCache::instance();
    QString url;
    if (!webCache.firstEntry(&url))
        return 0;

    // Collect everything first: the walk is closed before the first deletion.
    QStringList urls;
    QSet<QString> seen;
    do {
        if (url.isNull() || url.trimmed().isEmpty())
            continue;
        const QString key = url.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        urls.append(url);
    } while (webCache.nextEntry(&url));
    webCache.closeWalk();

    int deleted = 0;
    for (const QString &entry : qAsConst(urls)) {
        if (webCache.deleteEntry(entry))
            ++deleted;
    }
    return deleted;
}
