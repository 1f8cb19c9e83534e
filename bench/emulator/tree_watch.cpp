// Starts a program that plays a movie and measures it as the player meets it: the first frame on
// screen with the movie's two colours (each paint of any window, told by the Damage extension, is
// checked on the screen's pixels; no polling), then the proportional memory of the program's
// whole process tree and its CPU over a stretch of playing. Run it on an X server of its own.
// Usage: plimo-bench-emulator [--picture out.png] [--settle s] [--cpu s] [--timeout s] [--log file]
//                             [--area WxH] <#background> <#shape> -- <program> [args...]
// --area: the part of the screen from its top left corner that is checked (default: all of it;
// a grab of the whole 1920 x 1080 screen costs about 9 ms, which the programs measured share).
// prints "frame_ms=… launch_frame_ms=… pss_mib=… pss_end_mib=… cpu_percent=… processes=…";
// launch_frame_ms is from the time the program writes to $PLIMO_BENCH_LAUNCH_STAMP (CLOCK_MONOTONIC
// microseconds), -1 when it writes none.
#include "ProcessTree.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

long long nowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: plimo-bench-emulator [--picture out.png] [--settle s] [--cpu s] [--timeout s] "
                 "[--log file] [--area WxH] <#background> <#shape> -- <program> [args...]\n");
    return 2;
}

// The screen shows the movie when both of its colours cover a fair share of it.
bool showsMovie(xcb_connection_t *c, xcb_window_t root, int width, int height, uint32_t background,
                uint32_t shape, const char *picture)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u), nullptr);
    if (!image)
        return false;
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
    const long count = long(width) * height;
    long backgroundPixels = 0;
    long shapePixels = 0;
    for (long i = 0; i < count; ++i) {
        const uint32_t p = pixels[i] & 0xffffff;
        backgroundPixels += p == background;
        shapePixels += p == shape;
    }
    const bool shows = backgroundPixels * 100 >= count && shapePixels * 100 >= count;
    if (shows && picture) {
        const QImage screen(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32);
        screen.save(QString::fromLocal8Bit(picture), "PNG");
    }
    free(image);
    return shows;
}

bool alive(const ProcessTree::Process &p)
{
    for (const ProcessTree::Process &now : ProcessTree::tree(p.pid)) {
        if (now.pid == p.pid && now.startTime == p.startTime)
            return true;
    }
    return false;
}

// Asks the program to end and waits until its whole tree is gone, so that the next run starts on
// a quiet machine; what is left after 10 s is killed by its own pid, when that is still its own.
void stopTree(pid_t root, const std::vector<ProcessTree::Process> &known)
{
    kill(root, SIGTERM);
    const long long deadline = nowUs() + 10'000'000;
    int status = 0;
    bool reaped = false;
    for (;;) {
        reaped = reaped || waitpid(root, &status, WNOHANG) == root;
        bool any = false;
        for (const ProcessTree::Process &p : known)
            any = any || (p.pid != root && alive(p));
        if ((reaped && !any) || nowUs() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!reaped) {
        kill(root, SIGKILL);
        waitpid(root, &status, 0);
    }
    for (const ProcessTree::Process &p : known) {
        if (p.pid != root && alive(p))
            kill(p.pid, SIGKILL);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const char *picture = nullptr;
    const char *log = "/dev/null";
    double settleSeconds = 5;
    double cpuSeconds = 30;
    double timeoutSeconds = 60;
    int areaWidth = 0;
    int areaHeight = 0;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0 && argv[i][2]; i += 2) {
        if (i + 1 >= argc)
            return usage();
        const std::string option = argv[i];
        if (option == "--picture")
            picture = argv[i + 1];
        else if (option == "--settle")
            settleSeconds = std::atof(argv[i + 1]);
        else if (option == "--cpu")
            cpuSeconds = std::atof(argv[i + 1]);
        else if (option == "--timeout")
            timeoutSeconds = std::atof(argv[i + 1]);
        else if (option == "--log")
            log = argv[i + 1];
        else if (option == "--area") {
            if (std::sscanf(argv[i + 1], "%dx%d", &areaWidth, &areaHeight) != 2)
                return usage();
        } else
            return usage();
    }
    if (i + 3 >= argc || std::strcmp(argv[i + 2], "--") != 0)
        return usage();
    const QColor background(QString::fromLocal8Bit(argv[i]));
    const QColor shape(QString::fromLocal8Bit(argv[i + 1]));
    if (!background.isValid() || !shape.isValid())
        return usage();
    char **program = argv + i + 3;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t *damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExtension || !damageExtension->present) {
        std::fprintf(stderr, "no Damage extension\n");
        return 1;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const uint8_t damageNotify = damageExtension->first_event + XCB_DAMAGE_NOTIFY;
    if (areaWidth <= 0 || areaWidth > screen->width_in_pixels)
        areaWidth = screen->width_in_pixels;
    if (areaHeight <= 0 || areaHeight > screen->height_in_pixels)
        areaHeight = screen->height_in_pixels;
    const uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &substructure);
    xcb_flush(c);

    char stampPath[] = "/tmp/plimo-bench-launch-XXXXXX";
    const int stampFd = mkstemp(stampPath);
    if (stampFd < 0)
        return 1;
    close(stampFd);

    const long long startUs = nowUs();
    const pid_t child = fork();
    if (child == 0) {
        setenv("PLIMO_BENCH_LAUNCH_STAMP", stampPath, 1);
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(program[0], program);
        _exit(127);
    }

    const uint32_t backgroundRgb = background.rgb() & 0xffffff;
    const uint32_t shapeRgb = shape.rgb() & 0xffffff;
    long long frameUs = -1;
    std::vector<ProcessTree::Process> seen;
    const long long deadline = startUs + (long long)(timeoutSeconds * 1e6);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (frameUs < 0 && nowUs() < deadline) {
        poll(&fd, 1, 100);
        bool painted = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Children too: a browser may paint into a window inside its top-level one.
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &substructure);
                xcb_damage_create(c, xcb_generate_id(c), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            } else if (type == damageNotify) {
                painted = true;
            }
            free(event);
        }
        xcb_flush(c);
        if (painted) {
            const long long at = nowUs();
            if (showsMovie(c, screen->root, areaWidth, areaHeight, backgroundRgb, shapeRgb, picture))
                frameUs = at;
        }
        if (xcb_connection_has_error(c))
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "the program ended before its first frame\n");
            unlink(stampPath);
            return 1;
        }
    }
    xcb_disconnect(c);
    if (frameUs < 0) {
        std::fprintf(stderr, "no frame with the movie's colours in %.0f s\n", timeoutSeconds);
        stopTree(child, ProcessTree::tree(child));
        unlink(stampPath);
        return 1;
    }

    long long launchUs = -1;
    {
        std::ifstream stamp(stampPath);
        stamp >> launchUs;
    }
    unlink(stampPath);

    std::this_thread::sleep_for(std::chrono::microseconds((long long)(settleSeconds * 1e6)));
    const std::vector<ProcessTree::Process> before = ProcessTree::tree(child);
    const long long pss = ProcessTree::pssKiB(before);
    const long long cpuStartUs = nowUs();
    std::this_thread::sleep_for(std::chrono::microseconds((long long)(cpuSeconds * 1e6)));
    const std::vector<ProcessTree::Process> after = ProcessTree::tree(child);
    const double wallSeconds = (nowUs() - cpuStartUs) / 1e6;
    const unsigned long long ticks = ProcessTree::cpuTicksBetween(before, after);
    const long long pssEnd = ProcessTree::pssKiB(after);

    // Each process's share on stderr, named by its Chromium process type (the main one has none;
    // Chromium rewrites its command line into one string, Qt's engine keeps the arguments).
    for (const ProcessTree::Process &p : after) {
        std::ifstream cmdline("/proc/" + std::to_string(p.pid) + "/cmdline");
        std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        std::string type = "main";
        const size_t at = line.find("--type=");
        if (at != std::string::npos)
            type = line.substr(at + 7, line.find(' ', at) - at - 7);
        const unsigned long long own = ProcessTree::cpuTicksBetween(before, {p});
        std::fprintf(stderr, "cpu %d %s %.2f\n", int(p.pid), type.c_str(),
                     100.0 * own / sysconf(_SC_CLK_TCK) / wallSeconds);
    }
    std::printf(
        "frame_ms=%.1f launch_frame_ms=%.1f pss_mib=%.1f pss_end_mib=%.1f cpu_percent=%.2f processes=%zu\n",
        (frameUs - startUs) / 1000.0, launchUs > 0 ? (frameUs - launchUs) / 1000.0 : -1.0, pss / 1024.0,
        pssEnd / 1024.0, 100.0 * ticks / sysconf(_SC_CLK_TCK) / wallSeconds, after.size());
    std::fflush(stdout);
    stopTree(child, after);
    return 0;
}
