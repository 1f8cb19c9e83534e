// Drives the game page the way the launcher does, for bench/capture/run.sh:
//   plimo-bench-capture --launches N --idle SECONDS [--picture FILE]
// prints the projector stand-in's map -> reparent latency over N launches (the stand-in stamps
// both ends on the monotonic clock) and the launcher's CPU while a game sits embedded and idle,
// next to the same page with no game as the baseline. --picture saves what the screen shows while
// the game plays, to see the stand-in inside the frame.
#include "GameLaunchInfo.h"
#include "GamePage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until the signal comes or the time is up.
template<typename Signal>
bool waitFor(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal, int timeout)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

void idleFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 firstStamp(const QString &logPath, const QByteArray &key)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key + ' '))
            return line.split(' ').value(1).toLongLong();
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

GameLaunchInfo game()
{
    GameLaunchInfo info;
    info.setSwfUrl(QStringLiteral("http://127.0.0.1:9/game/flash/Loading.swf?v=3"));
    return info;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("launches"), QStringLiteral("launches to time"), QStringLiteral("n"), "20"});
    parser.addOption(
        {QStringLiteral("idle"), QStringLiteral("seconds of idle CPU"), QStringLiteral("s"), "30"});
    parser.addOption(
        {QStringLiteral("picture"), QStringLiteral("save the playing game page"), QStringLiteral("file")});
    parser.process(app);
    const int launches = parser.value(QStringLiteral("launches")).toInt();
    const int idleSeconds = parser.value(QStringLiteral("idle")).toInt();

    QTemporaryDir logs;
    GamePage page;
    page.resize(1260, 760);
    page.show();
    idleFor(300);

    std::vector<double> latencies;
    for (int i = 0; i < launches; ++i) {
        const QString logPath = logs.filePath(QStringLiteral("launch-%1.log").arg(i));
        qputenv("PLIMO_STANDIN_LOG", logPath.toLocal8Bit());
        page.startGame(game());
        if (!waitFor(&page, &GamePage::gameReady, 10000)) {
            std::fprintf(stderr, "launch %d: no game window\n", i);
            return 1;
        }
        const qint64 mapped = firstStamp(logPath, "map");
        const qint64 reparented = firstStamp(logPath, "reparent");
        page.stopGame();
        if (mapped < 0 || reparented < 0) {
            std::fprintf(stderr, "launch %d: stand-in log incomplete\n", i);
            return 1;
        }
        latencies.push_back(double(reparented - mapped) / 1e6);
    }
    if (!latencies.empty())
        std::printf("capture latency (map -> reparent) over %zu launches: median %.3f ms, p90 %.3f ms, "
                    "min %.3f ms, max %.3f ms\n",
                    latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.9),
                    percentile(latencies, 0.0), percentile(latencies, 1.0));

    if (idleSeconds > 0) {
        auto measure = [&] {
            QElapsedTimer wall;
            wall.start();
            const double before = cpuSeconds();
            idleFor(idleSeconds * 1000);
            return 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
        };
        const double baseline = measure();

        qunsetenv("PLIMO_STANDIN_LOG");
        page.startGame(game());
        if (!waitFor(&page, &GamePage::gameReady, 10000)) {
            std::fprintf(stderr, "idle: no game window\n");
            return 1;
        }
        idleFor(5000); // past the 4 s after capture, when fitting slows to every 2 s
        if (parser.isSet(QStringLiteral("picture")))
            QGuiApplication::primaryScreen()
                ->grabWindow(0, 0, 0, page.width(), page.height())
                .save(parser.value(QStringLiteral("picture")));
        const double embedded = measure();
        page.stopGame();
        std::printf("launcher CPU over %d s, game embedded and idle: %.3f %% of one core "
                    "(same page without a game: %.3f %%)\n",
                    idleSeconds, embedded, baseline);
    }
    return 0;
}
