/*
 * Works out which cache folder belongs to the launcher: with /opt/app writable it is
 * /opt/app/cache, otherwise "cache" in the per-user data folder.
 */
#include "ClearCacheUseCase.h"

#include "CacheService.h"
#include "LauncherPaths.h"

#include <QDir>

ClearCacheUseCase::ClearCacheUseCase(QObject *parent)
    : QObject(parent)
    , cacheService(new CacheService(this))
{
}

int ClearCacheUseCase::run(const QString &applicationDirectory, QString *errorText)
{
    const QDir ownFiles(LauncherPaths::ownFilesFolder(applicationDirectory));
    return cacheService->clearAll(ownFiles.filePath(QStringLiteral("cache")), errorText);
}
