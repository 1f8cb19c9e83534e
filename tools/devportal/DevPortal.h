#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// A development stand-in for the game portal: real HTTP/1.1 on a thread of its own, speaking
// every exchange the launcher has with the portal. Tests start one per case on an ephemeral
// port of 127.0.0.1, script it, and read back what it received. All methods are thread-safe.
class DevPortal
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    static constexpr char sessionCookieName[] = "ASP.NET_SessionId";
    // Not HttpOnly, so the projector hand-over can read it.
    static constexpr char authCookieName[] = "PlimoAuth";

    // One scripted answer, served instead of the portal's own to the next request of an endpoint.
    struct Answer
    {
        // How the answer ends on the wire.
        enum class Ending {
            Complete,
            ResetBeforeHeaders, // the connection is reset before a byte of the answer is sent
            ResetInBody,        // reset after cutAfterBytes bytes of the body
            CloseInBody,        // closed in order, but after cutAfterBytes bytes of the body
        };

        int status = 200;
        HeaderList headers;
        QByteArray body;
        int delayMs = 0;
        bool asPortal = false; // after the delay, answer as the portal would, with headers added

        Ending ending = Ending::Complete;
        int cutAfterBytes = 0;
        bool chunked = false; // Transfer-Encoding: chunked (one chunk per piece) instead of Content-Length
        // With dripBytes > 0 the body goes out in pieces of that size, each after a pause of
        // dripIntervalMs.
        int dripBytes = 0;
        int dripIntervalMs = 0;
        // Requests this answer serves (a client may send a request again after a reset);
        // 0 serves every request until clearScripts().
        int repeat = 1;

        static Answer text(const QByteArray &body, int status = 200);
        static Answer html(const QByteArray &body);
        static Answer redirect(const QByteArray &location, int status = 302);
        static Answer delayed(int delayMs);
        static Answer resetBeforeHeaders();
        // The body is cut after the given number of bytes, by a reset or an orderly close.
        static Answer cutInBody(const QByteArray &body, int afterBytes, Ending ending);
        static Answer dripped(const QByteArray &body, int pieceBytes, int intervalMs);
        // The portal's own answer with these headers added (Set-Cookie lines, for example).
        static Answer portalWith(const HeaderList &headers);
    };

    struct Request
    {
        QByteArray method;
        QString path;     // decoded, with its leading "/"
        QByteArray query; // raw, as sent
        HeaderList headers;
        QByteArray body;
        QList<QPair<QString, QString>> params; // decoded query and form fields
        HeaderList cookies;

        QString endpoint() const { return path.mid(1); }
        QByteArray header(const QByteArray &name) const; // first value; empty when absent
        int headerCount(const QByteArray &name) const;
        bool hasParam(const QString &name) const;
        QString param(const QString &name) const;
        bool hasCookie(const QByteArray &name) const;
        QByteArray cookie(const QByteArray &name) const;
    };

    // Port 0 picks a free port; check isRunning() when a fixed one may be taken.
    explicit DevPortal(const QString &host = QStringLiteral("127.0.0.1"), int port = 0);
    ~DevPortal();
    DevPortal(const DevPortal &) = delete;
    DevPortal &operator=(const DevPortal &) = delete;

    bool isRunning() const;
    int port() const;
    QString baseUrl() const; // "http://host:port/"

    // A few accounts and 45 servers, server 3 in maintenance (see the README).
    void seedDemo();
    void addAccount(const QString &username, const QString &password);
    bool hasAccount(const QString &username) const;
    void setAccountLocked(const QString &username, bool locked = true);
    void addServer(int id, const QString &name);
    void setServerInMaintenance(int id, bool inMaintenance = true);

    // Forgets every session, as the portal does when they time out.
    void expireSessions();
    // The code of the last captcha image served.
    QString lastCaptchaCode() const;
    // PlayGame.aspx serves this page for a signed-in session; empty restores the portal's own.
    void setPlayGameHtml(const QByteArray &html);
    // Endpoint names compare ignoring case ("login.html", "checkuser.ashx", ...). Answers
    // scripted for one endpoint are served in the order given, one per request.
    void scriptNextAnswer(const QString &endpoint, const Answer &answer);
    void clearScripts();

    QList<Request> requests() const;
    QList<Request> requests(const QString &endpoint) const;
    int requestCount(const QString &endpoint) const;
    Request lastRequest(const QString &endpoint) const; // empty when none
    void clearRequests();

private:
    struct State;
    std::unique_ptr<State> d;
};
