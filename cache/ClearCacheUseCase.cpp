#include "ClearCacheUseCase.h"

#include "CacheService.h"

#include <QDir>

ClearCacheUseCase::ClearCacheUseCase(QObject *parent)
    : QObject(parent)
    , cacheService(new CacheService(this))
{
}

int ClearCacheUseCase::run(const QString &applicationDirectory, QString *errorText)
{
    return cacheService->clearAll(QDir(applicationDirectory).filePath(QStringLiteral("cache")), errorText);
}
