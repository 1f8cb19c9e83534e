#pragma once

#include <QObject>
#include <QString>

class CacheService;

// One cache clear, as the screens start it.
class ClearCacheUseCase : public QObject
{
    Q_OBJECT

public:
    explicit ClearCacheUseCase(QObject *parent = nullptr);

    // Clears everything, with "cache" in the launcher's own-files folder for the application
    // directory (LauncherPaths::ownFilesFolder) as the launcher's folder. Same result and error
    // text as CacheService::clearAll.
    int run(const QString &applicationDirectory, QString *errorText);

private:
    CacheService *cacheService;
};
