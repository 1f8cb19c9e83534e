/*
 * Resolves the folder of the emulator's files: a process-wide override when one is set, otherwise
 * a path built from the executable's folder, cleaned in both cases.
 */
#include "Emulator.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString &directoryOverride()
{
    static QString directory;
    return directory;
}

} // namespace

namespace Emulator {

QString filesDirectory()
{
    const QString &directory = directoryOverride();
    if (!directory.isEmpty())
        return QDir::cleanPath(directory);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/runtime/emulator"));
}

void setFilesDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

} // namespace Emulator
