#include "FlashProjectorGameService.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const char trustFolder[] = "Macromedia/Flash Player/#Security/FlashPlayerTrust";
const char trustFileName[] = "plimo_launcher.cfg";

const char *const projectorCandidates[] = {
    "runtime/flashplayer_sa.exe",
    "flashplayer_sa.exe",
    "../../../third_party/cleanflash/windows/flashplayer_sa.exe",
    "../../third_party/cleanflash/windows/flashplayer_sa.exe",
    "../third_party/cleanflash/windows/flashplayer_sa.exe",
};

} // namespace

QString FlashProjectorGameService::findProjectorExecutable(const QString &directory)
{
    for (const char *candidate : projectorCandidates) {
        const QFileInfo info(QDir::cleanPath(directory + QLatin1Char('/') + QLatin1String(candidate)));
        if (info.exists() && info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

QString FlashProjectorGameService::flashTrustDirectory()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData + QLatin1Char('/') + QLatin1String(trustFolder);

    // The launcher's own data folder sits two levels (organisation, application) below the roaming folder.
    const QString ownData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!ownData.isEmpty())
        return ownData + QLatin1String("/../../") + QLatin1String(trustFolder);

    return QString();
}

bool FlashProjectorGameService::ensureFlashTrust(const QString &applicationDirectory)
{
    const QString directory = flashTrustDirectory();
    if (directory.trimmed().isEmpty())
        return false;

    if (!QDir().mkpath(directory)) {
        qWarning() << "[FlashProjectorGameService] Could not create FlashPlayerTrust directory:" << directory;
        return false;
    }

    const QString filePath = directory + QLatin1Char('/') + QLatin1String(trustFileName);
    const QString cleanDirectory = QDir::cleanPath(applicationDirectory);
    const QByteArray wanted =
        (QDir::toNativeSeparators(cleanDirectory) + QLatin1Char('\n') +
         QDir::toNativeSeparators(QDir::cleanPath(cleanDirectory + QLatin1String("/runtime"))) +
         QLatin1Char('\n'))
            .toUtf8();

    QFile file(filePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray present = file.readAll();
        file.close();
        if (present == wanted)
            return true;
    }

    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(wanted);
        file.close();
        return true;
    }

    qWarning() << "[FlashProjectorGameService] Could not write FlashPlayerTrust file:" << filePath;
    return false;
}
