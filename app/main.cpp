#include "DisplayPlatform.h"
#include "FlashProjectorGameService.h"
#include "Logging.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

#include <memory>

namespace {

QStringList searchedFolders(const QString &applicationDirectory)
{
    QStringList folders;
    const QStringList candidates = FlashProjectorGameService::projectorCandidates(applicationDirectory);
    for (const QString &candidate : candidates)
        folders << QFileInfo(candidate).path();
    return folders;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    chooseEmbeddingDisplayPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.plimomerovik.launcher"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/plimo.ico")));

    const QString logFolder = Logging::logFolder(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDir::homePath());
    QDir().mkpath(logFolder);
    Logging::open(logFolder + QLatin1String("/launcher-debug.log"));

    const QString applicationDirectory = QCoreApplication::applicationDirPath();
    FlashProjectorGameService::ensureFlashTrust(applicationDirectory);
    const QString projector = FlashProjectorGameService::findProjectorExecutable(applicationDirectory);
    if (!projector.isEmpty())
        qDebug() << "[Main] Clean Flash Standalone Projector ready at" << projector;
    else
        qWarning() << "[Main] Clean Flash Standalone Projector binary not yet found beside"
                   << applicationDirectory << "- looked for flashplayer_sa.exe in"
                   << searchedFolders(applicationDirectory);

    auto window = std::make_unique<MainWindow>();
    window->show();
    const int exitCode = app.exec();

    window.reset();
    Logging::close();
    return exitCode;
}
