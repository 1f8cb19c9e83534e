#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Knows the folders the Flash Player, the launcher and the system web stack keep data in,
// and empties them.
class CacheService : public QObject
{
    Q_OBJECT

public:
    explicit CacheService(QObject *parent = nullptr);

    // Empties every listed folder and the system web cache. Returns the number of folders in
    // which something was removed, plus one when a web cache entry was deleted; -1 when one of
    // the launcher's own folders is missing and cannot be made again (errorText says which).
    int clearAll(const QString &appCacheDir, QString *errorText);

private:
    QStringList cachePaths(const QString &appCacheDir) const;
    bool clearFolder(const QString &path, bool recreateWhenMissing, QString *errorText);
    int clearWebCache();

    QString cacheDir;

    friend class TestCacheService;
    friend class TestWebCacheClear;
};
