#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

// The portal client's text operations, free of any network state so that tests, fuzzers and
// benchmarks can call them directly. The client classes keep thin private calls to these.
namespace PortalText {

// Trimmed, the default portal when blank, and exactly one trailing "/".
QString normaliseBaseUrl(const QString &baseUrl);
// An absolute http(s) path is kept; anything else is appended to the base as it is.
QString resolveUrl(const QString &baseUrl, const QString &path);

// MD5 of the UTF-8 bytes, 32 lower-case hex digits: the form the portal expects.
QString hashPassword(const QString &password);
// Leading byte-order marks removed, then trimmed.
QString cleanReplyText(const QString &text);
// The longest text of the portal's that the player is shown as a message.
inline constexpr int maxMessageLength = 200;
// Non-empty, not markup, at most maxMessageLength characters: a message the portal meant for the player.
bool isShortPortalMessage(const QString &text);

// Fields as "name=value&..." with every byte outside the unreserved set percent-encoded,
// so that "+", "%" and "&" in a value reach the portal as typed.
QString encodeQuery(const QList<QPair<QString, QString>> &fields);

QString decodeHtmlEntities(const QString &text);
QString cleanQueryString(const QString &query);
QString mergeQueryStrings(const QString &swfQuery, const QString &flashVars);
QString extractBootSwfUrl(const QString &pageUrl, const QString &html);
QString resolveAgainst(const QString &baseUrl, const QString &target);
// An absolute http or https URL with a host.
bool isWebUrl(const QString &url);
// The target's path without scheme, host or query, percent-decoded.
QString decodedPath(const QString &url);

// serverlist.ashx's body as the array the server screen reads; false with the player's text when
// the body is not a JSON array.
bool parseServerList(const QByteArray &body, QJsonArray *servers, QString *error);

// The address check of the registration form.
bool isValidEmail(const QString &email);

// How register.ashx answered. Registered means the confirming login comes next.
struct RegistrationVerdict
{
    bool registered = false;
    QString message;
};
RegistrationVerdict classifyRegistrationReply(bool networkError, const QString &errorString,
                                              const QString &trimmedBody);

} // namespace PortalText
