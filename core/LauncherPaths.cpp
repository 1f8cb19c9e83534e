#include "LauncherPaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace LauncherPaths {

QString userDataFolder()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        return QDir::homePath() + QLatin1String("/.diraziredadov");
    return location;
}

QString ownFilesFolder(const QString &applicationDirectory)
{
    const QString folder = QDir::cleanPath(applicationDirectory);
    // A real file rather than the permission bits: root passes every permission test yet cannot
    // write a read-only mount, and on Windows the bits say nothing about the folder's access list.
    QTemporaryFile probe(folder + QLatin1String("/.plimo-write-probe-XXXXXX"));
    if (!folder.isEmpty() && probe.open())
        return folder;
    return userDataFolder();
}

} // namespace LauncherPaths
