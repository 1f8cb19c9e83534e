// Capture latency of a Windows projector run through Wine against the X11 stand-in, for
// bench/capture/run-wine.sh:
//   plimo-bench-wine-capture --launches N --x11 DIR --wine DIR
// DIR is a launcher folder whose runtime/flashplayer_sa.exe is the X11 stand-in or the Win32 one
// (WINEPREFIX names a prepared prefix). Both are started by the real service into a host widget,
// in alternation; a thread of the driver with an X connection of its own stamps, on the monotonic
// clock, each top-level window's MapNotify and the ReparentNotify that takes it away from the root:
// the figure is the difference, measured the same way for both.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches the root on a connection of its own, in a thread of its own, so that the GUI thread's
// work never delays a stamp.
class RootWatch
{
public:
    bool start()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        thread = std::thread([this, root] {
            while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
                const double at = nowMs();
                const int type = event->response_type & 0x7f;
                std::lock_guard<std::mutex> lock(mutex);
                if (type == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (map->event == root)
                        mappedAt.emplace(map->window, at);
                } else if (type == XCB_REPARENT_NOTIFY) {
                    const auto *moved = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
                    const auto mapped = mappedAt.find(moved->window);
                    if (moved->event == root && moved->parent != root && mapped != mappedAt.end()) {
                        latencies.push_back(at - mapped->second);
                        mappedAt.erase(mapped);
                    }
                }
                std::free(event);
            }
        });
        return true;
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return latencies.size();
    }

    double last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return latencies.empty() ? -1 : latencies.back();
    }

    ~RootWatch()
    {
        if (!connection)
            return;
        // Wakes the thread: the connection's end ends its wait.
        shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
        if (thread.joinable())
            thread.join();
        xcb_disconnect(connection);
    }

private:
    xcb_connection_t *connection = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::map<xcb_window_t, double> mappedAt;
    std::vector<double> latencies;
};

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

struct Figures
{
    std::vector<double> values;
    double at(double quantile)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? -1 : values[std::size_t(quantile * double(values.size() - 1) + 0.5)];
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("launches"), QStringLiteral("launches of each"), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption(
        {QStringLiteral("x11"), QStringLiteral("launcher folder, X11 stand-in"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("wine"), QStringLiteral("launcher folder, Win32 stand-in"), QStringLiteral("dir")});
    parser.process(app);
    const int launches = parser.value(QStringLiteral("launches")).toInt();

    RootWatch watch;
    if (!watch.start()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    QWidget top;
    top.resize(1260, 760);
    FlashProjectorGameService service(&top);
    service.gameWidget()->setGeometry(0, 0, 1260, 760);
    top.show();

    std::map<QString, Figures> figures;
    const QStringList kinds{QStringLiteral("x11"), QStringLiteral("wine")};
    for (int round = 0; round < launches; ++round) {
        for (const QString &kind : kinds) {
            FlashProjectorGameService::setApplicationDirectory(parser.value(kind));
            GameLaunchInfo info;
            info.setSwfUrl(QStringLiteral("http://127.0.0.1:9/game/flash/Loading.swf?v=3"));
            const std::size_t before = watch.count();
            bool ready = false;
            const auto connection =
                QObject::connect(&service, &IGameRuntimeService::runtimeReady, [&ready] { ready = true; });
            if (!service.launch(info) || !runUntil([&] { return ready && watch.count() > before; }, 30000)) {
                std::fprintf(stderr, "%s launch %d: no capture\n", qPrintable(kind), round + 1);
                return 1;
            }
            QObject::disconnect(connection);
            figures[kind].values.push_back(watch.last());
            service.stop();
        }
    }
    for (const QString &kind : kinds) {
        Figures &f = figures[kind];
        std::printf(
            "%-5s launches %zu  map -> reparent median %.2f ms  p90 %.2f ms  min %.2f ms  max %.2f ms\n",
            qPrintable(kind), f.values.size(), f.at(0.5), f.at(0.9), f.at(0), f.at(1));
    }
    std::printf("ratio of the medians, wine / x11: %.2f\n",
                figures[QStringLiteral("wine")].at(0.5) / figures[QStringLiteral("x11")].at(0.5));
    return 0;
}
