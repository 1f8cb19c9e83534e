// Starts a program and reports the time from its start to the mapping of its first top-level
// window (an X event, not a poll), then its resident memory once it has settled.
// Usage: plimo-bench-startwatch <settle-ms> <program> [args...]   prints "<us to mapped> <RSS kB>"
#include "RootWatch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle-ms> <program> [args...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    RootWatch watch;
    if (!watch.ok())
        return 1;
    const pid_t child = watch.start(argv + 2);

    long elapsedUs = -1;
    while (xcb_generic_event_t *event = xcb_wait_for_event(watch.connection())) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
        free(event);
        if (mapped && watch.ownedByChild(window)) {
            elapsedUs = watch.microsecondsSinceStart();
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long rss = residentKb(child);
    watch.stop();
    std::printf("%ld %ld\n", elapsedUs, rss);
    return elapsedUs < 0 ? 1 : 0;
}
