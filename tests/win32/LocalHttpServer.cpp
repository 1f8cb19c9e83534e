/*
 * Accepts connections on a background thread and gives the same small cacheable reply whatever
 * path was asked for. The constructor has the socket bound and the port known before it starts the
 * thread, and the destructor stops the thread before it closes the socket. Clients are answered
 * one after another, and the atomic counter and stop flag are shared with the owner's thread.
 */
#include "LocalHttpServer.h"

#include <ws2tcpip.h>

#include <string>

LocalHttpServer::LocalHttpServer()
{
    WSADATA data = {};
    // Any early return in this constructor leaves port at 0, so listening() is false and no thread
    // exists to join.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() below finds out which.
    address.sin_port = 0;
    int length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener != INVALID_SOCKET)
        closesocket(listener);
    WSACleanup();
}

std::wstring LocalHttpServer::url(const std::wstring &path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(port) + path;
}

void LocalHttpServer::serve()
{
    while (!stopping) {
        // Rebuilt on each pass because select() overwrites the set with its result.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        // Wakes now and then to see whether the driver is done with it.
        timeval wake = {0, 20000};
        if (select(0, &readable, nullptr, nullptr, &wake) <= 0)
            continue;
        const SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        answer(client);
        closesocket(client);
    }
}

void LocalHttpServer::answer(SOCKET client)
{
    std::string request;
    char buffer[2048];
    // Searches all the text received so far, so a blank line split between two reads is still
    // found. A client that closes before sending it is neither answered nor counted.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int received = recv(client, buffer, sizeof(buffer), 0);
        if (received <= 0)
            return;
        request.append(buffer, size_t(received));
    }
    const std::string body = "FWS plimo stand-in movie";
    const std::string response = "HTTP/1.1 200 OK\r\n"
                                 "Content-Type: application/x-shockwave-flash\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) +
                                 "\r\n"
                                 "Cache-Control: public, max-age=3600\r\n"
                                 "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
                                 "Connection: close\r\n\r\n" +
                                 body;
    // Counted before the answer leaves, so a client that has read it sees the count.
    ++served;
    send(client, response.data(), int(response.size()), 0);
}
