#pragma once

// What the start-up programs share: a connection to the X server that watches the root window
// for top-level windows before the program to be timed exists, so that its first map cannot be
// missed, and the program started and timed from that watch.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

class RootWatch
{
public:
    RootWatch()
        : c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "no X server\n");
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        pidAtom = internAtom("_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        connected = true;
    }
    ~RootWatch()
    {
        stop();
        xcb_disconnect(c);
    }
    RootWatch(const RootWatch &) = delete;
    RootWatch &operator=(const RootWatch &) = delete;

    bool ok() const { return connected; }
    xcb_connection_t *connection() const { return c; }

    // Starts argv[0] with its arguments; the clock runs from here.
    pid_t start(char *argv[])
    {
        started = std::chrono::steady_clock::now();
        child = fork();
        if (child == 0) {
            execv(argv[0], argv);
            _exit(127);
        }
        return child;
    }
    long microsecondsSinceStart() const
    {
        return long(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                .count());
    }
    // Whether the window's _NET_WM_PID is the started program.
    bool ownedByChild(xcb_window_t window) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool owned = reply && xcb_get_property_value_length(reply) == 4 &&
                           *static_cast<uint32_t *>(xcb_get_property_value(reply)) == uint32_t(child);
        free(reply);
        return owned;
    }
    // Ends the program and reaps it; harmless when it has ended already.
    void stop()
    {
        if (child <= 0)
            return;
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        child = -1;
    }

private:
    xcb_atom_t internAtom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    xcb_connection_t *c;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    bool connected = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    pid_t child = -1;
};
