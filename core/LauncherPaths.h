#pragma once

#include <QString>

// Where the launcher keeps what it writes.
namespace LauncherPaths {

// The per-user application-data folder (Qt's AppDataLocation, the folder the log lives in), or
// ".diraziredadov" in the home folder when there is no such location.
QString userDataFolder();

// The folder for the launcher's own files (the recent-servers file, the "cache" folder): the
// application folder when a file can be made in it, as in a portable install; otherwise, as for
// a system-wide install the player cannot write, the per-user application-data folder.
QString ownFilesFolder(const QString &applicationDirectory);

} // namespace LauncherPaths
