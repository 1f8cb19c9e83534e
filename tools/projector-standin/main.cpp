// A stand-in for the Flash standalone projector: one argument (the SWF URL), one unowned
// top-level window of class "ShockwaveFlash" with _NET_WM_PID, a moving scene showing the URL,
// and a normal exit when its window is closed. Knobs (environment):
//
//   PLIMO_STANDIN_LOG=path            append its arguments, environment and window events to path
//   PLIMO_STANDIN_NO_WINDOW=1         never create a window (and never connect to X)
//   PLIMO_STANDIN_WINDOW_DELAY_MS=N   create the window N ms after the start
//   PLIMO_STANDIN_CLASS=name          class of the main window (default ShockwaveFlash)
//   PLIMO_STANDIN_DECOYS=a,b,...      first create decoys: owned (transient for another window),
//                                     class (another class), unmapped (right class, never mapped)
//   PLIMO_STANDIN_RESIZE_AFTER_MS=N   resize its own window N ms after it was reparented
//   PLIMO_STANDIN_RESIZE_TO=WxH       the size it resizes to (default 560x420)
//   PLIMO_STANDIN_LARGE_CHILD=1       give the window a large child (400x300) and a small one
//   PLIMO_STANDIN_EXIT_AFTER_MS=M     exit M ms after the start ...
//   PLIMO_STANDIN_EXIT_CODE=N         ... with code N (default 0)
//   PLIMO_STANDIN_ABORT_AFTER_MS=M    abort (crash) M ms after the start
//   PLIMO_STANDIN_EXIT_ON=map|reparent   exit (with EXIT_CODE) the moment its window is mapped or
//                                     reparented
//   PLIMO_STANDIN_ABORT_ON=map|reparent  abort at that moment
//   PLIMO_STANDIN_RESIZE_EVERY_MS=N   from its reparent on, resize its own window every N ms,
//                                     between RESIZE_TO and 640x480 in turn ...
//   PLIMO_STANDIN_RESIZE_FOR_MS=M     ... for M ms (default 10000)
//   PLIMO_STANDIN_DESTROY_WINDOW_AFTER_MS=N  destroy its own window N ms after it was reparented
//                                     and go on running without one
//   PLIMO_STANDIN_IGNORE_CLOSE=1      ignore WM_DELETE_WINDOW, SIGTERM, SIGINT and SIGHUP, and go on
//                                     running when its window is destroyed: only SIGKILL ends it
//                                     (its parent's death still does)
//
// Log lines: "pid P", "argc N", "arg I VALUE", "env NAME=VALUE", "decoy KIND 0xID",
// "window 0xID", "child large|small 0xID", "map NS", "reparent NS 0xPARENT", "configure WxH",
// "resize WxH", "focus-in", "key KEYCODE", "decoy-reparent 0xID 0xPARENT", "closed", "destroyed",
// "close-ignored", "signal-ignored N", "window-gone", "resizing-over COUNT", "exit N", with NS on the
// monotonic clock in ns.

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

FILE *logFile = nullptr;
bool ignoreClose = false;

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t nowMs()
{
    return nowNs() / 1000000;
}

void logLine(const std::string &line)
{
    if (!logFile)
        return;
    std::fputs(line.c_str(), logFile);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

std::string hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%x", value);
    return buffer;
}

long envNumber(const char *name, long fallback)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char *end = nullptr;
    const long number = std::strtol(value, &end, 10);
    return end && *end == '\0' ? number : fallback;
}

bool envFlag(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// Async-signal-safe: only write(2) on the log's descriptor.
void logIgnoredSignal(int number)
{
    if (!logFile)
        return;
    char line[] = "signal-ignored 00\n";
    line[15] = char('0' + number / 10 % 10);
    line[16] = char('0' + number % 10);
    const ssize_t written = write(fileno(logFile), line, sizeof(line) - 1);
    (void)written;
}

[[noreturn]] void crash()
{
    // A crash, not a core file in somebody's folder.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

struct Deadlines
{
    int64_t exitAt = -1;
    int exitCode = 0;
    int64_t abortAt = -1;

    void check(int64_t now) const
    {
        if (abortAt >= 0 && now >= abortAt)
            crash();
        if (exitAt >= 0 && now >= exitAt) {
            logLine("exit " + std::to_string(exitCode));
            std::exit(exitCode);
        }
    }
    int64_t next() const
    {
        int64_t next = -1;
        for (int64_t at : {exitAt, abortAt})
            if (at >= 0 && (next < 0 || at < next))
                next = at;
        return next;
    }
};

class StandIn
{
public:
    StandIn(std::string url, const Deadlines &deadlines)
        : url(std::move(url))
        , deadlines(deadlines)
    {
    }

    int run();

private:
    xcb_atom_t atom(const char *name);
    xcb_window_t makeWindow(xcb_window_t parent, int x, int y, int width, int height, uint32_t colour,
                            uint32_t events);
    void nameWindow(xcb_window_t window, const char *instance, const char *className);
    void createDecoys();
    void createMainWindow();
    void draw();
    bool handle(const xcb_generic_event_t *event);
    // EXIT_ON / ABORT_ON: ends the stand-in when moment is the one they name.
    void endIfAskedAt(const char *moment) const;
    void resizeTo(int width, int height);

    std::string url;
    Deadlines deadlines;
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_atom_t netWmPid = XCB_NONE;
    xcb_atom_t wmProtocols = XCB_NONE;
    xcb_atom_t wmDeleteWindow = XCB_NONE;
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    xcb_font_t font = XCB_NONE;
    uint16_t width = 640;
    uint16_t height = 480;
    int64_t resizeAt = -1;
    bool resized = false;
    bool reparented = false;
    // Once its window is gone it is never made again.
    bool windowGone = false;
    int64_t resizeEvery = -1;
    int64_t nextResize = -1;
    int64_t resizeUntil = -1;
    unsigned resizes = 0;
    int64_t destroyAt = -1;
    bool destroyedOwnWindow = false;
    unsigned frame = 0;
};

void StandIn::endIfAskedAt(const char *moment) const
{
    const char *exitOn = std::getenv("PLIMO_STANDIN_EXIT_ON");
    const char *abortOn = std::getenv("PLIMO_STANDIN_ABORT_ON");
    if (abortOn && std::strcmp(abortOn, moment) == 0)
        crash();
    if (exitOn && std::strcmp(exitOn, moment) == 0) {
        logLine("exit " + std::to_string(deadlines.exitCode));
        std::exit(deadlines.exitCode);
    }
}

void StandIn::resizeTo(int w, int h)
{
    const uint32_t size[] = {uint32_t(w), uint32_t(h)};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
    logLine("resize " + std::to_string(w) + "x" + std::to_string(h));
}

xcb_atom_t StandIn::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

xcb_window_t StandIn::makeWindow(xcb_window_t parent, int x, int y, int w, int h, uint32_t colour,
                                 uint32_t events)
{
    const xcb_window_t id = xcb_generate_id(connection);
    const uint32_t values[] = {colour, events};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, parent, int16_t(x), int16_t(y), uint16_t(w),
                      uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    return id;
}

void StandIn::nameWindow(xcb_window_t target, const char *instance, const char *className)
{
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::string wmClass = std::string(instance) + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    const char title[] = "Adobe Flash Player";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
}

void StandIn::createDecoys()
{
    const char *list = std::getenv("PLIMO_STANDIN_DECOYS");
    if (!list)
        return;
    std::string kinds(list);
    size_t start = 0;
    while (start <= kinds.size()) {
        const size_t comma = kinds.find(',', start);
        const std::string kind =
            kinds.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? kinds.size() + 1 : comma + 1;
        if (kind.empty())
            continue;
        const xcb_window_t decoy = makeWindow(screen->root, 40, 40, 320, 240, 0x884422,
                                              XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        if (kind == "owned") {
            const xcb_window_t owner = makeWindow(screen->root, 0, 0, 10, 10, 0, 0);
            nameWindow(owner, "flashplayer_sa", "FlashOwner");
            nameWindow(decoy, "flashplayer_sa", "ShockwaveFlash");
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, decoy, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &owner);
            xcb_map_window(connection, decoy);
        } else if (kind == "class") {
            nameWindow(decoy, "flashhelper", "FlashHelper");
            xcb_map_window(connection, decoy);
        } else if (kind == "unmapped") {
            nameWindow(decoy, "flashplayer_sa", "ShockwaveFlash");
        } else {
            continue;
        }
        logLine("decoy " + kind + " " + hex(decoy));
    }
    xcb_flush(connection);
}

void StandIn::createMainWindow()
{
    const char *className = std::getenv("PLIMO_STANDIN_CLASS");
    window = makeWindow(screen->root, 0, 0, width, height, 0x102040,
                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                            XCB_EVENT_MASK_FOCUS_CHANGE);
    nameWindow(window, "flashplayer_sa", className && *className ? className : "ShockwaveFlash");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &wmDeleteWindow);
    if (envFlag("PLIMO_STANDIN_LARGE_CHILD")) {
        const xcb_window_t large = makeWindow(window, 0, 0, 400, 300, 0x206020, XCB_EVENT_MASK_EXPOSURE);
        const xcb_window_t small = makeWindow(window, 0, 0, 120, 24, 0x606060, XCB_EVENT_MASK_EXPOSURE);
        xcb_map_window(connection, large);
        xcb_map_window(connection, small);
        logLine("child large " + hex(large));
        logLine("child small " + hex(small));
    }
    gc = xcb_generate_id(connection);
    font = xcb_generate_id(connection);
    const char fontName[] = "fixed";
    xcb_open_font(connection, font, sizeof(fontName) - 1, fontName);
    const uint32_t gcValues[] = {screen->white_pixel, 0x102040, font};
    xcb_create_gc(connection, gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
    logLine("window " + hex(window));
    xcb_map_window(connection, window);
    xcb_flush(connection);
}

void StandIn::draw()
{
    if (window == XCB_NONE)
        return;
    ++frame;
    const uint32_t background[] = {0x102040};
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, background);
    const xcb_rectangle_t all = {0, 0, width, height};
    xcb_poly_fill_rectangle(connection, window, gc, 1, &all);

    // A square running along a track, so a person sees the game "playing".
    const int track = width > 60 ? width - 60 : 1;
    const int position = int(frame * 6 % unsigned(2 * track));
    const int x = position < track ? position : 2 * track - position;
    const uint32_t square[] = {0xf0c020};
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, square);
    const xcb_rectangle_t ball = {int16_t(x + 10), int16_t(height / 2), 40, 40};
    xcb_poly_fill_rectangle(connection, window, gc, 1, &ball);

    const uint32_t text[] = {screen->white_pixel};
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, text);
    const char title[] = "Plimo projector stand-in";
    xcb_image_text_8(connection, sizeof(title) - 1, window, gc, 12, 20, title);
    const std::string shown = url.substr(0, 255);
    xcb_image_text_8(connection, uint8_t(shown.size()), window, gc, 12, 40, shown.c_str());
    xcb_flush(connection);
}

// False when the stand-in should end.
bool StandIn::handle(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
        draw();
        break;
    case XCB_MAP_NOTIFY: {
        const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (mapped->window == window) {
            logLine("map " + std::to_string(nowNs()));
            endIfAskedAt("map");
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const int64_t at = nowNs();
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparent->window != window) {
            logLine("decoy-reparent " + hex(reparent->window) + " " + hex(reparent->parent));
            break;
        }
        logLine("reparent " + std::to_string(at) + " " + hex(reparent->parent));
        if (!reparented) {
            reparented = true;
            const int64_t atMs = at / 1000000;
            const long after = envNumber("PLIMO_STANDIN_RESIZE_AFTER_MS", -1);
            if (after >= 0)
                resizeAt = atMs + after;
            resizeEvery = envNumber("PLIMO_STANDIN_RESIZE_EVERY_MS", -1);
            if (resizeEvery > 0) {
                nextResize = atMs + resizeEvery;
                resizeUntil = atMs + envNumber("PLIMO_STANDIN_RESIZE_FOR_MS", 10000);
            }
            const long destroyAfter = envNumber("PLIMO_STANDIN_DESTROY_WINDOW_AFTER_MS", -1);
            if (destroyAfter >= 0)
                destroyAt = atMs + destroyAfter;
        }
        endIfAskedAt("reparent");
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        if (configure->window != window)
            break;
        if (configure->width != width || configure->height != height) {
            width = configure->width;
            height = configure->height;
            logLine("configure " + std::to_string(width) + "x" + std::to_string(height));
        }
        break;
    }
    case XCB_FOCUS_IN:
        logLine("focus-in");
        break;
    case XCB_KEY_PRESS: {
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        logLine("key " + std::to_string(key->detail));
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (message->type == wmProtocols && message->data.data32[0] == wmDeleteWindow) {
            if (ignoreClose) {
                logLine("close-ignored");
                break;
            }
            logLine("closed");
            return false;
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroyed->window == window) {
            if (ignoreClose || destroyedOwnWindow) {
                // Lives on without a window, as a projector whose window was taken from it.
                logLine("window-gone");
                window = XCB_NONE;
                windowGone = true;
                break;
            }
            logLine("closed");
            return false;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

int StandIn::run()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        logLine("error no display");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    screen = screens.data;
    netWmPid = atom("_NET_WM_PID");
    wmProtocols = atom("WM_PROTOCOLS");
    wmDeleteWindow = atom("WM_DELETE_WINDOW");

    createDecoys();
    const int64_t windowAt = nowMs() + envNumber("PLIMO_STANDIN_WINDOW_DELAY_MS", 0);
    int resizeWidth = 560;
    int resizeHeight = 420;
    if (const char *size = std::getenv("PLIMO_STANDIN_RESIZE_TO"))
        std::sscanf(size, "%dx%d", &resizeWidth, &resizeHeight);

    const int64_t frameInterval = 50;
    int64_t nextFrame = -1;
    for (;;) {
        const int64_t now = nowMs();
        deadlines.check(now);
        if (window == XCB_NONE && !windowGone && now >= windowAt) {
            createMainWindow();
            nextFrame = now + frameInterval;
        }
        if (window == XCB_NONE) {
            resizeAt = -1;
            nextResize = -1;
            destroyAt = -1;
            nextFrame = -1;
        }
        if (resizeAt >= 0 && !resized && now >= resizeAt) {
            resized = true;
            resizeTo(resizeWidth, resizeHeight);
        }
        if (nextResize >= 0 && now >= nextResize) {
            // In turn, so that every one is a change whatever the launcher did in between.
            if (++resizes % 2)
                resizeTo(resizeWidth, resizeHeight);
            else
                resizeTo(640, 480);
            nextResize = now + resizeEvery;
            if (nextResize > resizeUntil) {
                nextResize = -1;
                logLine("resizing-over " + std::to_string(resizes));
            }
        }
        if (destroyAt >= 0 && now >= destroyAt) {
            logLine("destroyed");
            destroyedOwnWindow = true;
            xcb_destroy_window(connection, window);
            xcb_flush(connection);
            destroyAt = -1;
        }
        if (nextFrame >= 0 && now >= nextFrame) {
            draw();
            nextFrame = now + frameInterval;
        }

        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool goOn = handle(event);
            std::free(event);
            if (!goOn)
                return 0;
        }
        if (xcb_connection_has_error(connection)) {
            logLine("error display lost");
            return 3;
        }

        int64_t wake = nextFrame;
        for (int64_t at : {deadlines.next(), window == XCB_NONE && !windowGone ? windowAt : -1,
                           resized ? -1 : resizeAt, nextResize, destroyAt})
            if (at >= 0 && (wake < 0 || at < wake))
                wake = at;
        const int64_t after = nowMs();
        const int timeout = wake < 0 ? -1 : int(wake > after ? wake - after : 0);
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (poll(&fd, 1, timeout) < 0 && errno != EINTR)
            return 4;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *path = std::getenv("PLIMO_STANDIN_LOG"))
        logFile = std::fopen(path, "a");
    ignoreClose = envFlag("PLIMO_STANDIN_IGNORE_CLOSE");
    // A test that dies must not leave its projector behind, whatever the projector ignores.
    prctl(PR_SET_PDEATHSIG, ignoreClose ? SIGKILL : SIGTERM);
    if (ignoreClose) {
        struct sigaction action
        {
        };
        action.sa_handler = logIgnoredSignal;
        sigemptyset(&action.sa_mask);
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            sigaction(number, &action, nullptr);
    }
    logLine("pid " + std::to_string(getpid()));
    logLine("argc " + std::to_string(argc - 1));
    for (int i = 1; i < argc; ++i)
        logLine("arg " + std::to_string(i) + " " + argv[i]);
    for (char **entry = environ; entry && *entry; ++entry)
        logLine(std::string("env ") + *entry);

    Deadlines deadlines;
    const int64_t start = nowMs();
    const long exitAfter = envNumber("PLIMO_STANDIN_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0)
        deadlines.exitAt = start + exitAfter;
    deadlines.exitCode = int(envNumber("PLIMO_STANDIN_EXIT_CODE", 0));
    const long abortAfter = envNumber("PLIMO_STANDIN_ABORT_AFTER_MS", -1);
    if (abortAfter >= 0)
        deadlines.abortAt = start + abortAfter;
    // A deadline of 0 ends it before it so much as connects to the display.
    deadlines.check(nowMs());

    if (envFlag("PLIMO_STANDIN_NO_WINDOW")) {
        for (;;) {
            deadlines.check(nowMs());
            const int64_t next = deadlines.next();
            const int64_t now = nowMs();
            poll(nullptr, 0, next < 0 ? -1 : int(next > now ? next - now : 0));
        }
    }

    StandIn standIn(argc > 1 ? argv[1] : std::string(), deadlines);
    return standIn.run();
}
