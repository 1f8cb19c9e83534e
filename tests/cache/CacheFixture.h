#pragma once

#include "RecordingWebCache.h"
#include "ScopedPlatformDouble.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

// A temporary home with APPDATA and LOCALAPPDATA inside it and a web cache double installed.
// Paths in tests are written with placeholders:
//   {R} APPDATA, {L} LOCALAPPDATA, {SO} the Flash shared objects folder, {SYS} the Flash
//   settings folder, {C} the launcher's cache folder, {A} the cache folder beside the
//   executable, {APP} the application directory, {U} the per-user application-data folder,
//   {HOME} the home folder, {OUT} a folder outside everything that is cleared.
class CacheFixture
{
public:
    CacheFixture()
    {
        roaming = qEnvironmentVariable("APPDATA");
        local = qEnvironmentVariable("LOCALAPPDATA");
        // The executable's folder always exists; the launcher's cache goes beside it while it can be written.
        QDir().mkpath(appDir());
    }
    CacheFixture(const CacheFixture &) = delete;
    CacheFixture &operator=(const CacheFixture &) = delete;

    QString appDir() const { return env.path(QStringLiteral("app")); }
    QString appCache() const { return appDir() + QLatin1String("/cache"); }
    static QString launcherCache() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }
    static QString userData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

    QString expand(QString pattern) const
    {
        const QString flash = roaming + QLatin1String("/Macromedia/Flash Player");
        pattern.replace(QLatin1String("{SO}"), flash + QLatin1String("/#SharedObjects"));
        pattern.replace(QLatin1String("{SYS}"),
                        flash + QLatin1String("/macromedia.com/support/flashplayer/sys"));
        pattern.replace(QLatin1String("{R}"), roaming);
        pattern.replace(QLatin1String("{L}"), local);
        pattern.replace(QLatin1String("{C}"), launcherCache());
        pattern.replace(QLatin1String("{A}"), appCache());
        pattern.replace(QLatin1String("{APP}"), appDir());
        pattern.replace(QLatin1String("{U}"), userData());
        pattern.replace(QLatin1String("{HOME}"), env.path(QStringLiteral("home")));
        pattern.replace(QLatin1String("{OUT}"), env.path(QStringLiteral("outside")));
        return pattern;
    }

    // Creates a folder (pattern ending in "/") or a small file with its parents.
    bool create(const QString &pattern) const
    {
        const QString path = expand(pattern);
        if (path.endsWith(QLatin1Char('/')))
            return QDir().mkpath(path);
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("cached data") == 11;
    }

    // True when something (a folder, a file or a link, even a dangling one) is at the path.
    bool present(const QString &pattern) const
    {
        const QFileInfo info(expand(pattern));
        return info.exists() || info.isSymLink();
    }

    // Makes a folder read-only; false when this user (root) can still write into it.
    static bool makeReadOnly(const QString &path)
    {
        if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner))
            return false;
        QDir probe(path);
        if (!probe.mkdir(QStringLiteral("probe")))
            return true;
        probe.rmdir(QStringLiteral("probe"));
        makeWritable(path);
        return false;
    }
    static void makeWritable(const QString &path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    TestEnvironment env;
    ScopedPlatformDouble<SystemWebCache, RecordingWebCache> webCache;

private:
    QString roaming;
    QString local;
};
