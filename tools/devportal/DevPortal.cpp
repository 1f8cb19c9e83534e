/*
 * Answers HTTP requests as a small game portal with accounts, sessions, captchas and game servers,
 * and lets a test replace or spoil the next answers of an endpoint. PortalServer wraps a
 * connection's socket in a PortalStream and runs the library's request processing on it, which
 * ends up in State::handle. That records the request, takes the next scripted answer and then
 * fills the library's response, writes raw bytes on the socket or falls through to answerAsPortal.
 * Public methods and worker threads meet in State, where one mutex guards the portal's data. The
 * constructor returns once the server accepts connections or the bind has failed; the destructor
 * wakes pending waits before it stops the server and joins its thread.
 */
#include "DevPortal.h"
#include "SwfWriter.h"

#include <httplib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives lower-case hex, which is why checkuser.ashx lower-cases the hash it receives before
// comparing the two.
QByteArray md5Hex(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

QByteArray randomToken(int length)
{
    // Exactly 32 characters, 26 letters and 6 digits, to match bounded(32), which yields 0 to 31.
    // None of them needs escaping in a cookie or a URL.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz012345";
    QByteArray token(length, '0');
    for (char &c : token)
        c = alphabet[QRandomGenerator::global()->bounded(32)];
    return token;
}

// The length is passed along, so text with a NUL byte inside is not cut short there; the same
// holds for the two conversions below.
QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), int(text.size()));
}

std::string toStd(const QByteArray &data)
{
    return std::string(data.constData(), size_t(data.size()));
}

// Writes the status as well as the body, so a caller that wants something other than 200 has to
// pass it here; a status set on the response beforehand is overwritten.
void setBody(httplib::Response &res, const QByteArray &body, const char *contentType, int status = 200)
{
    res.status = status;
    res.set_content(toStd(body), contentType);
}

void setText(httplib::Response &res, const QString &text)
{
    setBody(res, text.toUtf8(), "text/plain; charset=utf-8");
}

void setRedirect(httplib::Response &res, const QByteArray &location)
{
    res.status = 302;
    res.set_header("Location", toStd(location));
    // The 302 is repeated because setBody would otherwise put its default 200 over it, and the
    // client would not follow the Location.
    setBody(res, "<html><body>Object moved to <a href=\"" + location + "\">here</a>.</body></html>",
            "text/html; charset=utf-8", 302);
}

const QByteArray loginPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Plimo - Đăng nhập</title></head>
<body><form id="login" action="checkuser.ashx" method="post">
<input name="username"><input name="password" type="password"><button>Đăng nhập</button>
</form></body></html>
)html";

// Seven-segment strokes (a b c d e f g as bits 0..6) for the captcha digits.
const int segmentsOf[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Draws the code as seven-segment digits on a speckled background and returns the PNG bytes. The
// code must consist of digits, since digitValue() gives -1 for anything else and the result
// indexes segmentsOf. The layout has room for the four digits validatecode.aspx makes: the last
// one starts at 10 + 3 * 26 = 88 and ends at 106, inside the 120 pixels.
QByteArray captchaPng(const QString &code)
{
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(QColor(238, 232, 214));
    // Seeded from the code, so the same code gets the same specks.
    QRandomGenerator noise(quint32(qHash(code)));
    for (int i = 0; i < 140; ++i)
        image.setPixel(noise.bounded(120), noise.bounded(40), qRgb(150, 140, 120));
    auto fill = [&image](int x, int y, int w, int h) {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                image.setPixel(column, row, qRgb(60, 40, 120));
    };
    for (int i = 0; i < code.size(); ++i) {
        // One bit per stroke: a 1 is 0x06, bits 1 and 2, so only the upper and lower right strokes
        // are drawn; an 8 is 0x7F and gets all seven.
        const int segments = segmentsOf[code.at(i).digitValue()];
        const int x = 10 + i * 26, y = 6, w = 18, h = 28, t = 3;
        if (segments & 0x01)
            fill(x, y, w, t);
        if (segments & 0x02)
            fill(x + w - t, y, t, h / 2);
        if (segments & 0x04)
            fill(x + w - t, y + h / 2, t, h / 2);
        if (segments & 0x08)
            fill(x, y + h - t, w, t);
        if (segments & 0x10)
            fill(x, y + h / 2, t, h / 2);
        if (segments & 0x20)
            fill(x, y, t, h / 2);
        // Moved up one pixel so that the three-pixel middle stroke, rows 19 to 21, straddles the
        // line at row 20 where the upper and lower halves meet.
        if (segments & 0x40)
            fill(x, y + h / 2 - 1, w, t);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A connection's socket as the HTTP library reads and writes it. A scripted fault writes its
// own bytes and then seals the stream, so that nothing the library writes afterwards reaches the
// client.
class PortalStream final : public httplib::Stream
{
public:
    explicit PortalStream(socket_t sock)
        : sock(sock)
    {
    }

    // Bytes left over from an earlier recv count as readable without asking the socket, which may
    // stay silent while they still wait to be handed out.
    bool is_readable() const override { return bufferStart < bufferEnd || waitFor(POLLIN); }
    bool is_writable() const override { return !sealed && waitFor(POLLOUT); }

    // Serves from the buffer and calls recv only when it is empty, so the library can read in tiny
    // steps without a system call for each. Returns -1 on a timeout or error, 0 when the peer has
    // closed, and otherwise a count that may be smaller than asked for.
    ssize_t read(char *ptr, size_t size) override
    {
        if (bufferStart == bufferEnd) {
            if (!waitFor(POLLIN))
                return -1;
            ssize_t got;
            do {
                got = ::recv(sock, buffer, sizeof buffer, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0)
                return got;
            bufferStart = 0;
            bufferEnd = size_t(got);
        }
        const size_t count = std::min(size, bufferEnd - bufferStart);
        std::memcpy(ptr, buffer + bufferStart, count);
        bufferStart += count;
        return ssize_t(count);
    }

    // Once sealed, the library sees a failed write and nothing of its answer gets out, while
    // writeAll still reaches the socket through sendSome.
    ssize_t write(const char *ptr, size_t size) override { return sealed ? -1 : sendSome(ptr, size); }

    // A scripted answer's own bytes, written past the seal.
    bool writeAll(const QByteArray &data)
    {
        int offset = 0;
        // send may take only part of the data, so the rest is offered again from the new offset. A
        // timeout or an error ends the loop with false, and what was sent by then stays sent.
        while (offset < data.size()) {
            const ssize_t sent = sendSome(data.constData() + offset, size_t(data.size() - offset));
            if (sent <= 0)
                return false;
            offset += int(sent);
        }
        return true;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(&::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(&::getsockname, ip, port);
    }
    socket_t socket() const override { return sock; }

    // Cannot be undone: a sealed stream carries only writeAll's bytes until the connection ends.
    void seal() { sealed = true; }
    // Read by PortalServer after the request is done; sendRaw sets it to have the connection
    // aborted instead of shut down in order.
    bool resetOnClose = false;

private:
    // Sends once and may report fewer bytes than given; a signal that interrupts the call just
    // repeats it.
    ssize_t sendSome(const char *ptr, size_t size)
    {
        if (!waitFor(POLLOUT))
            return -1;
        ssize_t sent;
        // No SIGPIPE when the client has gone: the write just fails.
        do {
            sent = ::send(sock, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    // Waits until the socket is ready for the given events or the time runs out. An interrupted
    // poll starts over with the full timeout.
    bool waitFor(short events) const
    {
        pollfd entry{sock, events, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, ioTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        // A hang-up or socket error counts as ready too: the recv or send that follows then
        // reports it at once, where false would look like a timeout.
        return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR));
    }

    // getpeername and getsockname share one signature, so the caller passes the one it wants. If
    // the query fails, or the address is neither IPv4 nor IPv6, ip stays empty and port stays -1.
    void addressOf(int (*query)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const
    {
        // Large enough for either address family; the family field read afterwards decides which
        // cast is valid.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ip.clear();
        port = -1;
        if (query(sock, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    // Limit for a single wait, not for a whole transfer: a slow peer that moves some bytes within
    // each five seconds keeps its connection.
    static constexpr int ioTimeoutMs = 5000;
    socket_t sock;
    bool sealed = false;
    char buffer[4096];
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
};

// The stream of the connection a handler is answering: each connection is served on one thread.
thread_local PortalStream *currentStream = nullptr;

// The library's server with a connection loop of ours, so that a handler can reach its
// connection's socket: one request per connection, then an orderly close or a reset.
class PortalServer final : public httplib::Server
{
private:
    // Owns the socket from here on and closes it on both paths. The handlers run inside
    // process_request, so currentStream has to be set before that call, and it is cleared
    // afterwards because the stream lives on this function's stack.
    bool process_and_close_socket(socket_t sock) override
    {
        PortalStream stream(sock);
        currentStream = &stream;
        bool connectionClosed = false;
        // The first true tells the library that the connection closes after this request, which
        // matches the single pass made here.
        const bool served = process_request(stream, true, connectionClosed, nullptr);
        currentStream = nullptr;
        if (stream.resetOnClose) {
            // A zero linger time makes close() abort the connection with a reset.
            const linger abort{1, 0};
            ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        } else {
            ::shutdown(sock, SHUT_RDWR);
        }
        ::close(sock);
        return served;
    }
};

// Needed only for the status line that sendRaw writes itself. Other codes get a neutral word, so
// the line keeps its usual three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Larger bodies go out straight from the script, uncompressed: the library would copy them into
// its own buffers on a worker thread, whose allocation arena then keeps that much memory resident
// and makes the client under test look as if it had grown.
constexpr int largeBodyBytes = 1024 * 1024;

// Whether the library can send the answer as it is.
bool isWholeAnswer(const DevPortal::Answer &answer)
{
    // Anything that cuts, chunks or drips the body, or exceeds the size limit, makes this false
    // and sends the answer through sendRaw. A body of exactly 1048576 bytes still goes through the
    // library; one byte more does not. Delay and headers play no part, as both ways handle them.
    return answer.ending == DevPortal::Answer::Ending::Complete && !answer.chunked && answer.dripBytes <= 0 &&
           answer.body.size() <= largeBodyBytes;
}

} // namespace

// Everything the portal's threads share. The State functions that return pointers hand out
// addresses inside these containers, so a pointer may be used only while the mutex is held and its
// container is left unchanged.
struct DevPortal::State
{
    struct Account
    {
        QString name;
        // Lower-case hex MD5 of the password; the password itself is not kept.
        QByteArray hash;
        bool locked = false;
    };
    struct Server
    {
        int id = 0;
        QString name;
        bool maintenance = false;
    };
    struct Session
    {
        QString user; // empty until checkuser.ashx accepts a login
        // Empty until validatecode.aspx draws an image, and emptied again by the next registration
        // try.
        QString captchaCode;
    };

    PortalServer server;
    std::thread thread;
    // Set when the accept loop has ended, so that the constructor does not wait forever for a
    // server that never came up.
    std::atomic<bool> listenReturned{false};
    QString host;
    int port = -1;

    // Guards the fields from stopping down to playGameHtml. It is not recursive: pause() locks it
    // itself, so neither pause() nor sendRaw(), which calls it, may run with the lock held,
    // whereas answerAsPortal() and its helpers expect the caller to hold it.
    mutable std::mutex mutex;
    std::condition_variable stopCondition;
    bool stopping = false;
    QHash<QString, Account> accounts; // by trimmed, lower-cased name
    QList<Server> servers;
    QHash<QByteArray, Session> sessions;
    // Queues by lower-cased endpoint, used from the front. A queue that has run empty counts as no
    // script.
    QHash<QString, QList<Answer>> scripts;
    QList<Request> records;
    QString lastCaptcha;
    QByteArray playGameHtml;

    void handle(const httplib::Request &req, httplib::Response &res);
    void sendRaw(const Answer &answer);
    bool pause(int milliseconds);
    void answerAsPortal(const QString &endpoint, const Request &request, httplib::Response &res);
    Session *sessionOf(const Request &request);
    Session *sessionOrNew(const Request &request, httplib::Response &res);
    Account *signedInAccount(const Request &request);
    Server *serverFor(const Request &request);
    QByteArray gamePage(const Account &account, const Server &server) const;
    static Request recordOf(const httplib::Request &req);
};

DevPortal::Answer DevPortal::Answer::text(const QByteArray &body, int status)
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return answer;
}

DevPortal::Answer DevPortal::Answer::html(const QByteArray &body)
{
    Answer answer = text(body);
    answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return answer;
}

DevPortal::Answer DevPortal::Answer::redirect(const QByteArray &location, int status)
{
    Answer answer;
    answer.status = status;
    answer.headers = {{"Location", location}, {"Content-Type", "text/html; charset=utf-8"}};
    answer.body = "<html><body>Object moved.</body></html>";
    return answer;
}

// Keeps the portal's own answer and only puts a wait in front of it; asPortal is what stops
// handle() from sending this object's empty body.
DevPortal::Answer DevPortal::Answer::delayed(int delayMs)
{
    Answer answer;
    answer.delayMs = delayMs;
    answer.asPortal = true;
    return answer;
}

DevPortal::Answer DevPortal::Answer::resetBeforeHeaders()
{
    Answer answer;
    answer.ending = Ending::ResetBeforeHeaders;
    return answer;
}

// The announced length stays that of the whole body, so the client can tell that bytes are
// missing. sendRaw limits afterBytes to the range from 0 to the body size.
DevPortal::Answer DevPortal::Answer::cutInBody(const QByteArray &body, int afterBytes, Ending ending)
{
    Answer answer = text(body);
    answer.ending = ending;
    answer.cutAfterBytes = afterBytes;
    return answer;
}

DevPortal::Answer DevPortal::Answer::dripped(const QByteArray &body, int pieceBytes, int intervalMs)
{
    Answer answer = text(body);
    answer.dripBytes = pieceBytes;
    answer.dripIntervalMs = intervalMs;
    return answer;
}

// The portal answers as usual and handle() then adds these headers to the result.
DevPortal::Answer DevPortal::Answer::portalWith(const HeaderList &headers)
{
    Answer answer;
    answer.asPortal = true;
    answer.headers = headers;
    return answer;
}

// Returns the first match; a missing header and an empty one look the same here, and headerCount
// tells them apart.
QByteArray DevPortal::Request::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

int DevPortal::Request::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &entry : headers)
        count += entry.first.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

// Distinguishes a parameter sent empty from one not sent, which param() cannot do.
bool DevPortal::Request::hasParam(const QString &name) const
{
    for (const auto &entry : params) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QString DevPortal::Request::param(const QString &name) const
{
    for (const auto &entry : params) {
        if (entry.first == name)
            return entry.second;
    }
    return QString();
}

bool DevPortal::Request::hasCookie(const QByteArray &name) const
{
    for (const auto &entry : cookies) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QByteArray DevPortal::Request::cookie(const QByteArray &name) const
{
    for (const auto &entry : cookies) {
        if (entry.first == name)
            return entry.second;
    }
    return QByteArray();
}

// Binds on the calling thread, so port() and baseUrl() are settled when this returns, and then
// serves on a thread of its own. Port 0 asks for a free one. If the bind fails the port is not
// positive, no thread is started and isRunning() stays false.
DevPortal::DevPortal(const QString &host, int port)
    : d(std::make_unique<State>())
{
    d->host = host;
    // One request per connection: a stopping portal then never waits on an idle keep-alive.
    d->server.set_keep_alive_max_count(1);
    // The library's default adds SO_REUSEPORT, which lets a second portal share a taken port.
    d->server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
    });
    // Captures the State itself, which stays in place until the destructor has joined the serving
    // thread.
    auto handler = [state = d.get()](const httplib::Request &req, httplib::Response &res) {
        state->handle(req, res);
    };
    // One handler takes the GET and POST requests of all paths; handle() picks the endpoint
    // itself, so that names match in either case and scripts can cover paths the portal does not
    // know.
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);

    const std::string hostName = host.toStdString();
    d->port = port == 0 ? d->server.bind_to_any_port(hostName)
                        : (d->server.bind_to_port(hostName, port) ? port : -1);
    if (d->port <= 0)
        return;
    d->thread = std::thread([state = d.get()]() {
        // The library's worker threads start from this one and inherit the mask: a client that
        // leaves mid-answer must not take the hosting process down.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        state->server.listen_after_bind();
        state->listenReturned = true;
    });
    // stop() is only heard once the accept loop runs.
    while (!d->server.is_running() && !d->listenReturned)
        std::this_thread::yield();
}

DevPortal::~DevPortal()
{
    {
        // Set under the lock so that a pause() about to sleep cannot miss it: it either sees the
        // flag in its check or is already waiting when the notification comes.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->stopCondition.notify_all();
    // Comes after the wake-up, because a handler still sitting in a scripted delay would hold up
    // the end of the serving thread. The join has to finish before State is destroyed, as that
    // thread and the handlers use it.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

bool DevPortal::isRunning() const
{
    return d->port > 0 && d->server.is_running();
}

int DevPortal::port() const
{
    return d->port;
}

QString DevPortal::baseUrl() const
{
    return QStringLiteral("http://%1:%2/").arg(d->host).arg(d->port);
}

// Each call below takes the lock for itself, so a client that is already connected can see the
// data half filled. Accounts and servers must be added before they are locked or put in
// maintenance, since both setters pass over unknown ones without a word.
void DevPortal::seedDemo()
{
    addAccount(QStringLiteral("demo"), QStringLiteral("demo123"));
    addAccount(QStringLiteral("tester"), QStringLiteral("Plimo@2024"));
    addAccount(QStringLiteral("khoa"), QStringLiteral("khoa123"));
    setAccountLocked(QStringLiteral("khoa"));
    static const char *const names[] = {"Thần Long",    "Bạch Hổ",    "Chu Tước", "Huyền Vũ", "Kỳ Lân",
                                        "Phượng Hoàng", "Thanh Long", "Hỏa Kỳ",   "Băng Tâm"};
    // Nine names repeat over 45 servers, five rounds in all: id 9 takes index 8, and id 10 takes
    // index 0 again, with its number keeping the titles apart.
    for (int id = 1; id <= 45; ++id)
        addServer(id, QStringLiteral("S%1 - %2").arg(id).arg(QString::fromUtf8(names[(id - 1) % 9])));
    setServerInMaintenance(3);
}

void DevPortal::addAccount(const QString &username, const QString &password)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Inserting under an existing name replaces that account, which also lifts its lock. The key
    // is trimmed and lower-cased, while the stored name keeps its capitals for display.
    d->accounts.insert(username.trimmed().toLower(),
                       State::Account{username.trimmed(), md5Hex(password), false});
}

bool DevPortal::hasAccount(const QString &username) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->accounts.contains(username.trimmed().toLower());
}

void DevPortal::setAccountLocked(const QString &username, bool locked)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->accounts.find(username.trimmed().toLower());
    if (it != d->accounts.end())
        it->locked = locked;
}

void DevPortal::addServer(int id, const QString &name)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->servers.append(State::Server{id, name, false});
}

// Changes every server with this id; addServer does not check for duplicates, and serverFor finds
// only the first.
void DevPortal::setServerInMaintenance(int id, bool inMaintenance)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (State::Server &server : d->servers) {
        if (server.id == id)
            server.maintenance = inMaintenance;
    }
}

// Clients keep their cookies, but the ids no longer match anything, so their next request is
// treated as signed out.
void DevPortal::expireSessions()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->sessions.clear();
}

QString DevPortal::lastCaptchaCode() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lastCaptcha;
}

// Replaces the generated game page for signed-in players; an empty value brings the generated one
// back.
void DevPortal::setPlayGameHtml(const QByteArray &html)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->playGameHtml = html;
}

void DevPortal::scriptNextAnswer(const QString &endpoint, const Answer &answer)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Lower-cased like the endpoint in handle(), or the script would never be found. Answers for
    // one endpoint queue up and are used in the order they were added.
    d->scripts[endpoint.toLower()].append(answer);
}

void DevPortal::clearScripts()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts.clear();
}

QList<DevPortal::Request> DevPortal::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->records;
}

QList<DevPortal::Request> DevPortal::requests(const QString &endpoint) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<Request> matching;
    for (const Request &request : d->records) {
        if (request.endpoint().compare(endpoint, Qt::CaseInsensitive) == 0)
            matching.append(request);
    }
    return matching;
}

// Leaves the locking to requests(); taking the mutex here as well would deadlock.
int DevPortal::requestCount(const QString &endpoint) const
{
    return requests(endpoint).size();
}

// Gives a default Request when the endpoint has not been asked for; requestCount() tells that case
// apart.
DevPortal::Request DevPortal::lastRequest(const QString &endpoint) const
{
    const QList<Request> matching = requests(endpoint);
    return matching.isEmpty() ? Request() : matching.last();
}

void DevPortal::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records.clear();
}

DevPortal::Request DevPortal::State::recordOf(const httplib::Request &req)
{
    Request record;
    record.method = bytes(req.method);
    record.path = fromStd(req.path);
    // The query is taken from the raw target, so it keeps its percent-encoding, while params holds
    // the decoded values.
    const size_t question = req.target.find('?');
    if (question != std::string::npos)
        record.query = bytes(req.target.substr(question + 1));
    for (const auto &header : req.headers) {
        record.headers.append({bytes(header.first), bytes(header.second)});
        if (QByteArray(header.first.c_str()).compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : bytes(header.second).split(';')) {
            const QByteArray trimmed = pair.trimmed();
            // Only the first equals sign separates name and value: "a=b=c" becomes the name "a"
            // with the value "b=c".
            const int equals = trimmed.indexOf('=');
            if (!trimmed.isEmpty())
                record.cookies.append(
                    {trimmed.left(equals), equals >= 0 ? trimmed.mid(equals + 1) : QByteArray()});
        }
    }
    record.body = bytes(req.body);
    for (const auto &param : req.params)
        record.params.append({fromStd(param.first), fromStd(param.second)});
    return record;
}

// Records the request, waits out a scripted delay and then answers in one of three ways: raw on
// the socket, as a script through the library, or as the portal. Recording comes first, so a test
// can see a request whose answer is still delayed.
void DevPortal::State::handle(const httplib::Request &req, httplib::Response &res)
{
    const Request record = recordOf(req);
    const QString endpoint = record.endpoint().toLower();
    // A copy is taken so that the lock can be dropped before the delay and the sending; otherwise
    // one slow answer would stall all other requests and the test's own calls.
    std::optional<Answer> scripted;
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.append(record);
        auto it = scripts.find(endpoint);
        if (it != scripts.end() && !it->isEmpty()) {
            Answer &next = it->first();
            scripted = next;
            // A count of 3 is served three times: it drops to 2, then to 1, and the third use
            // removes it. Zero or less matches neither branch, so that answer stays at the front
            // until clearScripts().
            if (next.repeat == 1)
                it->removeFirst();
            else if (next.repeat > 1)
                --next.repeat;
        }
    }
    // pause() returns false only when the portal is stopping; the request then gets a 503 instead
    // of its scripted answer.
    if (scripted && scripted->delayMs > 0 && !pause(scripted->delayMs)) {
        res.status = 503;
        return;
    }
    if (scripted && !scripted->asPortal && !isWholeAnswer(*scripted)) {
        sendRaw(*scripted);
        return;
    }
    if (scripted && !scripted->asPortal) {
        // The script's own Content-Type is kept, and octet-stream stands in when it has none, the
        // same default as in sendRaw, so the body's size does not change the type the client sees.
        res.status = scripted->status;
        bool typed = false;
        for (const auto &header : scripted->headers) {
            res.set_header(header.first.constData(), toStd(header.second));
            typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        }
        res.body = toStd(scripted->body);
        if (!typed)
            res.set_header("Content-Type", "application/octet-stream");
        return;
    }
    // Held for the whole portal answer, because answerAsPortal works with pointers into the shared
    // containers.
    std::lock_guard<std::mutex> lock(mutex);
    answerAsPortal(endpoint, record, res);
    if (scripted) {
        // Added after the portal's own headers; set_header adds an entry instead of replacing one,
        // so a scripted Set-Cookie goes out next to the session's.
        for (const auto &header : scripted->headers)
            res.set_header(header.first.constData(), toStd(header.second));
    }
}

// Waits for the given time and returns true, or returns false as soon as the portal is stopping,
// at once if it already is. The caller must not hold the mutex.
bool DevPortal::State::pause(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A stopping portal cuts the wait short instead of holding up its destructor.
    stopCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this]() { return stopping; });
    return !stopping;
}

// The answer written byte by byte on the connection, for the faults the library would not make.
void DevPortal::State::sendRaw(const Answer &answer)
{
    PortalStream *stream = currentStream;
    if (!stream)
        return;
    // Whatever happens here, the library's own answer must not follow.
    stream->seal();
    // Closing with a reset and no byte sent makes the client see the connection fail before any
    // status line.
    if (answer.ending == Answer::Ending::ResetBeforeHeaders) {
        stream->resetOnClose = true;
        return;
    }

    PortalStream &out = *stream;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    bool typed = false;
    for (const auto &header : answer.headers) {
        head += header.first + ": " + header.second + "\r\n";
        typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed)
        head += "Content-Type: application/octet-stream\r\n";
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    // Pieces are cut from the whole body; a cut inside one sends its announced size but only
    // the bytes before the cut, as a connection that dies in the middle of a chunk does.
    const bool cut = answer.ending != Answer::Ending::Complete;
    const int total = answer.body.size();
    // A cut position outside the body is pulled to its nearest end: a negative one sends only the
    // headers, one past the end sends the whole body but, when chunked, still without the closing
    // chunk.
    const int end = cut ? qBound(0, answer.cutAfterBytes, total) : total;
    const int piece = answer.dripBytes > 0 ? answer.dripBytes : qMax(total, 1);
    bool written = out.writeAll(head);
    // With a chunked 10-byte body, pieces of 4 and a cut after 6, the first pass sends a full
    // chunk of 4. The second announces 4 but sends only 2 bytes and no line end, and offset 8 then
    // ends the loop.
    for (int offset = 0; written && offset < end; offset += piece) {
        // The wait comes before each piece, the first included, so the headers arrive one interval
        // ahead of the body. A portal that stops meanwhile resets the connection, so the client
        // does not take the partial body for a finished one.
        if (answer.dripBytes > 0 && answer.dripIntervalMs > 0 && !pause(answer.dripIntervalMs)) {
            stream->resetOnClose = true;
            return;
        }
        const int size = qMin(piece, total - offset);
        const int sent = qMin(size, end - offset);
        const QByteArray data = answer.body.mid(offset, sent);
        if (!answer.chunked)
            written = out.writeAll(data);
        else
            written =
                out.writeAll(QByteArray::number(size, 16) + "\r\n" + data + (sent == size ? "\r\n" : ""));
    }
    // The zero-length chunk marks a complete body, so it is left out after a cut.
    if (written && !cut && answer.chunked)
        out.writeAll("0\r\n\r\n");
    // Other cuts leave the flag alone and end in an ordinary shutdown, which the client sees as an
    // early end of data instead of a reset.
    if (answer.ending == Answer::Ending::ResetInBody)
        stream->resetOnClose = true;
}

// A request without the cookie looks up an empty key and finds nothing, since the stored ids are
// always 24-character tokens.
DevPortal::State::Session *DevPortal::State::sessionOf(const Request &request)
{
    auto it = sessions.find(request.cookie(sessionCookieName));
    return it == sessions.end() ? nullptr : &*it;
}

// An id the portal does not know, for instance after expireSessions(), is not taken over: the
// client gets a fresh one in Set-Cookie.
DevPortal::State::Session *DevPortal::State::sessionOrNew(const Request &request, httplib::Response &res)
{
    if (Session *session = sessionOf(request))
        return session;
    const QByteArray id = randomToken(24);
    res.set_header("Set-Cookie", toStd(QByteArray(sessionCookieName) + '=' + id + "; path=/; HttpOnly"));
    return &*sessions.insert(id, Session());
}

// Goes from the session cookie to the session and from its user name to the account, lower-casing
// the name because it was stored with its capitals. Locked accounts are returned too, so a caller
// that cares has to check for that.
DevPortal::State::Account *DevPortal::State::signedInAccount(const Request &request)
{
    const Session *session = sessionOf(request);
    if (!session || session->user.isEmpty())
        return nullptr;
    auto it = accounts.find(session->user.toLower());
    return it == accounts.end() ? nullptr : &*it;
}

DevPortal::State::Server *DevPortal::State::serverFor(const Request &request)
{
    // A missing or non-numeric id becomes 0, which matches none of the demo servers, as they start
    // at 1.
    const int id = request.param(QStringLiteral("id")).toInt();
    for (Server &server : servers) {
        if (server.id == id)
            return &server;
    }
    return nullptr;
}

// Expects the endpoint in lower case and the mutex held by the caller. An endpoint that no branch
// takes ends in the 404 at the bottom.
void DevPortal::State::answerAsPortal(const QString &endpoint, const Request &request, httplib::Response &res)
{
    if (endpoint == QLatin1String("login.html")) {
        sessionOrNew(request, res);
        setBody(res, loginPage, "text/html; charset=utf-8");
        return;
    }

    if (endpoint == QLatin1String("checkuser.ashx")) {
        Session *session = sessionOrNew(request, res);
        auto it = accounts.find(request.param(QStringLiteral("username")).trimmed().toLower());
        // The client sends the MD5 hex of the password here, not the password. An unknown name and
        // a wrong hash get the same text, and a lock is mentioned only once the hash has matched.
        if (it == accounts.end() ||
            it->hash != request.param(QStringLiteral("password")).toLower().toLatin1()) {
            setText(res, QStringLiteral("Tên đăng nhập hoặc mật khẩu không đúng!"));
        } else if (it->locked) {
            setText(res, QStringLiteral("Tài khoản của bạn đã bị khóa!"));
        } else {
            // This is what signs the visitor in. The cookie set next is for the client to carry;
            // signedInAccount looks only at the session.
            session->user = it->name;
            res.set_header("Set-Cookie",
                           toStd(QByteArray(authCookieName) + '=' + randomToken(32) + "; path=/"));
            setText(res, QStringLiteral("ok"));
        }
        return;
    }

    if (endpoint == QLatin1String("serverlist.ashx")) {
        // A signed-out visitor gets the login page, as the real portal's session module does.
        if (!signedInAccount(request)) {
            // Sent with status 200, so a client has to recognise the signed-out case by the
            // content, not by the status.
            setBody(res, loginPage, "text/html; charset=utf-8");
            return;
        }
        QJsonArray list;
        for (const Server &server : servers)
            list.append(
                QJsonObject{{QStringLiteral("id"), server.id}, {QStringLiteral("name"), server.name}});
        setBody(res, QJsonDocument(list).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
        return;
    }

    if (endpoint == QLatin1String("logingame.aspx") || endpoint == QLatin1String("playgame.aspx")) {
        const bool loginGame = endpoint == QLatin1String("logingame.aspx");
        const Account *account = signedInAccount(request);
        if (!account) {
            // The leading slash of the path is swapped for its encoded form: "/PlayGame.aspx"
            // gives "ReturnUrl=%2fPlayGame.aspx". The query is not carried over.
            setRedirect(res, "login.html?ReturnUrl=%2f" + request.path.mid(1).toUtf8());
            return;
        }
        if (account->locked) {
            setText(res, QStringLiteral("Tài khoản của bạn đã bị khóa!"));
            return;
        }
        const Server *server = serverFor(request);
        if (!server) {
            setText(res, QStringLiteral("Máy chủ không tồn tại!"));
            return;
        }
        if (server->maintenance) {
            setRedirect(res, "Maintenance.aspx?maint=1&id=" + QByteArray::number(server->id));
            return;
        }
        // LoginGame only passes the player on to PlayGame, where the checks above run again with
        // the same id.
        if (loginGame)
            setRedirect(res, "PlayGame.aspx?id=" + QByteArray::number(server->id) + "&t=" + randomToken(16));
        else
            setBody(res, playGameHtml.isEmpty() ? gamePage(*account, *server) : playGameHtml,
                    "text/html; charset=utf-8");
        return;
    }

    if (endpoint == QLatin1String("validatecode.aspx")) {
        Session *session = sessionOrNew(request, res);
        // The upper bound is exclusive, so the code runs from 1000 to 9999 and has exactly the
        // four digits the image has room for.
        session->captchaCode = QString::number(QRandomGenerator::global()->bounded(1000, 10000));
        // Shared by all sessions, so lastCaptchaCode() gives the code of the newest image,
        // whichever client asked for it.
        lastCaptcha = session->captchaCode;
        setBody(res, captchaPng(session->captchaCode), "image/png");
        return;
    }

    if (endpoint == QLatin1String("register.ashx")) {
        Session *session = sessionOf(request);
        const QString code = request.param(QStringLiteral("code")).trimmed();
        const QString name = request.param(QStringLiteral("username")).trimmed();
        const QString password = request.param(QStringLiteral("password"));
        // Checked before anything else, so a client without a session or without a drawn image
        // gets the captcha message whatever else it sent.
        if (!session || session->captchaCode.isEmpty() || session->captchaCode != code) {
            setText(res, QStringLiteral("Mã captcha không đúng!"));
        } else if (accounts.contains(name.toLower())) {
            // A fixed word rather than a sentence, which a client can compare to recognise a taken
            // name.
            setText(res, QStringLiteral("exit"));
        } else if (name.isEmpty() || password.isEmpty()) {
            setText(res, QStringLiteral("Vui lòng nhập đầy đủ thông tin!"));
        } else if (password != request.param(QStringLiteral("repassword"))) {
            setText(res, QStringLiteral("Mật khẩu nhập lại không khớp!"));
        } else {
            // The password arrives in plain form here, unlike at checkuser.ashx, and is hashed
            // before it is stored. The session is not signed in; that still takes a login.
            accounts.insert(name.toLower(), Account{name, md5Hex(password), false});
            setText(res, QStringLiteral("Đăng ký thành công, đang chuyển hướng bạn đến trò chơi..."));
        }
        if (session)
            session->captchaCode.clear(); // one try per image
        return;
    }

    if (endpoint == QLatin1String("logout.aspx")) {
        sessions.remove(request.cookie(sessionCookieName));
        // An expiry in the past makes the client drop the cookie. The path has to be the one the
        // cookies were set with, or the client would keep them.
        const std::string gone = "=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/";
        res.set_header("Set-Cookie", sessionCookieName + gone);
        res.set_header("Set-Cookie", authCookieName + gone);
        setRedirect(res, "login.html");
        return;
    }

    // The boot movie the game page names: a real SWF, so that a Flash emulator plays something.
    if (endpoint == QLatin1String("flash/loading.swf")) {
        // Built on the first request and reused. The stage has the 1260 by 760 size that gamePage
        // gives the player, and the rectangle sits in its centre: 430 + 400 / 2 = 630 and 230 +
        // 300 / 2 = 380.
        static const QByteArray movie = SwfWriter::colouredStage(QSize(1260, 760), QColor(0x12, 0x2b, 0x4f),
                                                                 QRect(430, 230, 400, 300), QColor(0xf2, 0xa5, 0x1a));
        setBody(res, movie, "application/x-shockwave-flash");
        return;
    }

    setBody(res, "Not Found", "text/plain; charset=utf-8", 404);
}

// Builds the page around the boot movie, naming it and its variables twice, for the object tag and
// for the embed tag, so a client can read either. The key is new on each call, so two loads of the
// page differ.
QByteArray DevPortal::State::gamePage(const Account &account, const Server &server) const
{
    // The name is percent-encoded so that it cannot break up the variable list: "a&b" becomes
    // "a%26b". The separators are written as &amp; because the string stands in an HTML attribute,
    // and the client has to decode them before use.
    const QByteArray flashVars = "user=" + QUrl::toPercentEncoding(account.name) +
                                 "&amp;server=" + QByteArray::number(server.id) +
                                 "&amp;lang=vi&amp;key=" + randomToken(16);
    const QByteArray movie = "flash/Loading.swf?v=3&amp;desktopType=1";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
           server.name.toHtmlEscaped().toUtf8() +
           "</title></head>\n<body style=\"margin:0;background:#000\">\n"
           "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"1260\" height=\"760\">\n"
           "<param name=\"movie\" value=\"" +
           movie +
           "\">\n"
           "<param name=\"FlashVars\" value=\"" +
           flashVars +
           "\">\n"
           "<embed src=\"" +
           movie + "\" flashvars=\"" + flashVars +
           "\" width=\"1260\" height=\"760\" type=\"application/x-shockwave-flash\">\n"
           "</object>\n</body></html>\n";
}
