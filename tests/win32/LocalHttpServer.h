#pragma once

// A one-page HTTP server on 127.0.0.1 (Winsock, its own thread), so that a real WinINet fetch
// fills the URL cache.

#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    bool listening() const { return port != 0; }
    // "http://127.0.0.1:PORT" + path.
    std::wstring url(const std::wstring &path) const;
    int requests() const { return served.load(); }

private:
    void serve();
    void answer(SOCKET client);

    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> served{0};
    std::thread thread;
};
