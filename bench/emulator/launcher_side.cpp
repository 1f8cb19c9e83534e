// plimo-bench-emulator-launcher: the launcher's emulator runtime on its own, playing one movie
// in a window the size of the game area at the screen's corner, for plimo-bench-emulator. The
// movie's origin stands for the portal. Writes the monotonic time of launch() to
// $PLIMO_BENCH_LAUNCH_STAMP; ends with code 1 when the game exits by itself.
// Usage: plimo-bench-emulator-launcher <swf-url>
#include "Emulator.h"
#include "GameLaunchInfo.h"
#include "IGameRuntimeService.h"
#include "LauncherDefaults.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

long long nowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

} // namespace

int main(int argc, char *argv[])
{
    Emulator::prepareProcess();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plimo-bench-emulator-launcher <swf-url>\n");
        return 2;
    }
    if (!Emulator::isPrepared()) {
        std::fprintf(stderr, "this build has no emulator runtime\n");
        return 1;
    }
    const QUrl swf(QString::fromLocal8Bit(argv[1]));

    QWidget window;
    window.setGeometry(QRect(QPoint(0, 0), Launcher::gameAreaSize));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    IGameRuntimeService *service = Emulator::createService(&window);
    if (!service || !service->gameWidget()) {
        std::fprintf(stderr, "no emulator service\n");
        return 1;
    }
    layout->addWidget(service->gameWidget());
    QObject::connect(service, &IGameRuntimeService::gameExited, &app, [&](const QString &reason) {
        std::fprintf(stderr, "game exited: %s\n", qPrintable(reason));
        app.exit(1);
    });
    QObject::connect(service, &IGameRuntimeService::runtimeReady, &app,
                     [] { std::fprintf(stderr, "runtime ready at %lld us\n", nowUs()); });
    window.show();

    GameLaunchInfo info;
    info.setSwfUrl(swf.toString());
    info.setPageUrl(swf.resolved(QUrl(QStringLiteral("/PlayGame.aspx"))).toString());
    info.setBaseUrl(swf.resolved(QUrl(QStringLiteral("/"))).toString());
    QTimer::singleShot(0, &app, [&] {
        if (FILE *stamp = std::fopen(qgetenv("PLIMO_BENCH_LAUNCH_STAMP").constData(), "w")) {
            std::fprintf(stamp, "%lld\n", nowUs());
            std::fclose(stamp);
        }
        if (!service->launch(info)) {
            std::fprintf(stderr, "launch failed\n");
            app.exit(1);
        }
    });
    return app.exec();
}
