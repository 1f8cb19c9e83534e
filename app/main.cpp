#include "DisplayPlatform.h"
#include "Emulator.h"
#include "FlashProjectorGameService.h"
#include "Logging.h"
#include "MainWindow.h"
#include "PlimoVersion.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <functional>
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

// Runs a job once, right after a window's first frame: what that frame does not show need not
// hold it up. The frame is painted and put on the screen while the first expose is handled.
class AfterFirstFrame : public QObject
{
public:
    AfterFirstFrame(QWindow *window, std::function<void()> job)
        : QObject(window)
        , job(std::move(job))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                job();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> job;
};

void setApplicationIcon()
{
    // Decodes the four pictures of the icon file and hands them to the window manager.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/plimo.ico")));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    chooseEmbeddingDisplayPlatform();
    // The web engine's environment only: its module is loaded at the first game the emulator plays.
    Emulator::prepareProcess();
    QApplication app(argc, argv);
    quitOnTerminationSignals();
    QApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    QApplication::setApplicationVersion(QStringLiteral(PLIMO_VERSION));
    QApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.plimomerovik.launcher"));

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
    // The window icon is no part of the window's pixels; it follows the first frame.
    if (QWindow *native = window->windowHandle())
        new AfterFirstFrame(native, setApplicationIcon);
    else
        setApplicationIcon();
    window->show();
    const int exitCode = app.exec();

    window.reset();
    Logging::close();
    return exitCode;
}
