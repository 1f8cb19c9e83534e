#include "PortalText.h"

#include "LauncherDefaults.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <initializer_list>

namespace PortalText {

namespace {

QRegularExpression caseless(const char *pattern)
{
    QRegularExpression expression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

// The text before the first "=", or the whole part when it has none.
QString partName(const QString &part)
{
    const int equals = part.indexOf(QLatin1Char('='));
    return (equals >= 0 ? part.left(equals) : part).trimmed();
}

// The first position at or after a given one where a character or a word (any letter case)
// stands, or -1. Searches only go forward: a later call for a position before the last answer
// reuses it.
class ForwardFinder
{
public:
    ForwardFinder(const QString &text, QChar character)
        : text(text)
        , character(character)
    {
    }
    ForwardFinder(const QString &text, QLatin1String word)
        : text(text)
        , word(word)
    {
    }
    int from(int position)
    {
        if (!searched || position < searchedFrom || (found >= 0 && found < position)) {
            found = word.isEmpty() ? text.indexOf(character, position)
                                   : text.indexOf(word, position, Qt::CaseInsensitive);
            searched = true;
            searchedFrom = position;
        }
        return found;
    }

private:
    const QString &text;
    QChar character;
    QLatin1String word;
    bool searched = false;
    int searchedFrom = 0;
    int found = -1;
};

// The nearer of two finders' answers.
int nearer(int first, int second)
{
    if (first < 0)
        return second;
    if (second < 0)
        return first;
    return qMin(first, second);
}

bool isAsciiWordCharacter(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// The next "<tag" (any letter case) that a word boundary ends, as "<tag\b" finds it. Searched
// by hand: a regular expression checks the whole page's encoding on every search.
int tagStartAt(const QString &html, QLatin1String tag, int from)
{
    // Every "<" is looked at: a search for the tag itself ignoring case is several times slower.
    const ushort letter = ushort(tag.at(1).unicode());
    for (int at = html.indexOf(QLatin1Char('<'), from); at >= 0;
         at = html.indexOf(QLatin1Char('<'), at + 1)) {
        const int after = at + tag.size();
        // The tag's first letter, in either case, before the whole name is compared.
        if (at + 1 >= html.size() || (html.at(at + 1).unicode() | 0x20) != letter)
            continue;
        if (html.midRef(at, tag.size()).compare(tag, Qt::CaseInsensitive) == 0 &&
            (after >= html.size() || !isAsciiWordCharacter(html.at(after))))
            return at;
    }
    return -1;
}

// Whether the pattern matches, and the first capture of its leftmost match in the html, for a pattern of the
// shape
// "<tag\b[^>]*...>" whose quoted values hold no quote. Such a match ends at the first ">" after
// the quote that closes its last value, so each start is tried on that stretch alone; and when a
// start fails, every start before its first ">" fails too. Searching the whole page instead takes
// quadratic time on a page of many unclosed tags.
bool firstTagCapture(const QRegularExpression &pattern, QLatin1String tagStart, QLatin1String required,
                     const QString &html, QString *captured)
{
    ForwardFinder greater(html, QLatin1Char('>'));
    ForwardFinder doubleQuote(html, QLatin1Char('"'));
    ForwardFinder singleQuote(html, QLatin1Char('\''));
    ForwardFinder greaterAfterQuote(html, QLatin1Char('>'));
    ForwardFinder requiredWord(html, required);
    int from = 0;
    for (;;) {
        const int begin = tagStartAt(html, tagStart, from);
        if (begin < 0)
            return false;
        const int firstGreater = greater.from(begin);
        if (firstGreater < 0)
            return false;
        int end = firstGreater;
        const int openQuote = nearer(doubleQuote.from(firstGreater), singleQuote.from(firstGreater));
        if (openQuote >= 0) {
            const int later = greaterAfterQuote.from(openQuote);
            if (later >= 0)
                end = later;
        }
        // A match holds the pattern's word: where it does not come before the stretch ends, the
        // start is passed over without a try, and where it does not come again, nothing matches.
        const int wordAt = requiredWord.from(begin);
        if (wordAt < 0)
            return false;
        const QRegularExpressionMatch match =
            wordAt + required.size() - 1 <= end
                ? pattern.match(html.midRef(begin, end - begin + 1), 0, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchoredMatchOption)
                : QRegularExpressionMatch();
        if (match.hasMatch()) {
            *captured = match.captured(1);
            return true;
        }
        from = firstGreater + 1;
    }
}

struct TagPattern
{
    const QRegularExpression *pattern;
    QLatin1String tagStart;
    QLatin1String required; // a word every match contains
};

// The first capture of the first pattern that matches anywhere in the text.
QString firstCapture(std::initializer_list<TagPattern> patterns, const QString &html)
{
    QString captured;
    for (const TagPattern &entry : patterns) {
        if (firstTagCapture(*entry.pattern, entry.tagStart, entry.required, html, &captured))
            return captured;
    }
    return QString();
}

} // namespace

QString normaliseBaseUrl(const QString &baseUrl)
{
    QString url = baseUrl.trimmed();
    if (url.isEmpty())
        url = QString::fromLatin1(Launcher::defaultPortalBaseUrl);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url + QLatin1Char('/');
}

QString resolveUrl(const QString &baseUrl, const QString &path)
{
    if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return path;
    return baseUrl + path;
}

QString hashPassword(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString cleanReplyText(const QString &text)
{
    int start = 0;
    while (start < text.size() && text.at(start) == QChar(0xFEFF))
        ++start;
    return text.mid(start).trimmed();
}

bool isShortPortalMessage(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('<')) && text.size() <= maxMessageLength;
}

QString encodeQuery(const QList<QPair<QString, QString>> &fields)
{
    QStringList parts;
    for (const auto &field : fields)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(field.first) + '=' +
                                     QUrl::toPercentEncoding(field.second));
    return parts.join(QLatin1Char('&'));
}

QString decodeHtmlEntities(const QString &text)
{
    // "&amp;" first, so an escaped entity such as "&amp;quot;" ends as the character itself.
    QString decoded = text;
    decoded.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    decoded.replace(QLatin1String("&#38;"), QLatin1String("&"));
    decoded.replace(QLatin1String("&#x26;"), QLatin1String("&"), Qt::CaseInsensitive);
    decoded.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
    decoded.replace(QLatin1String("&#39;"), QLatin1String("'"));
    decoded.replace(QLatin1String("&apos;"), QLatin1String("'"), Qt::CaseInsensitive);
    return decoded.trimmed();
}

QString cleanQueryString(const QString &query)
{
    if (query.trimmed().isEmpty())
        return QString();
    QStringList kept;
    const QStringList parts = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (partName(part).compare(QLatin1String("desktopType"), Qt::CaseInsensitive) != 0)
            kept << part;
    }
    return kept.join(QLatin1Char('&'));
}

QString mergeQueryStrings(const QString &swfQuery, const QString &flashVars)
{
    const QString cleanedSwf = cleanQueryString(swfQuery);
    const QString cleanedVars = cleanQueryString(flashVars);
    if (cleanedVars.isEmpty())
        return cleanedSwf;

    // A set: a page with many variables must not cost time quadratic in their number.
    QSet<QString> seen;
    for (const QString &part : cleanedSwf.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int equals = part.indexOf(QLatin1Char('='));
        if (equals > 0)
            seen.insert(part.left(equals).trimmed().toLower());
    }

    QString merged = cleanedSwf;
    for (const QString &part : cleanedVars.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = partName(part).toLower();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        if (!merged.isEmpty())
            merged += QLatin1Char('&');
        merged += part;
    }
    return merged;
}

QString extractBootSwfUrl(const QString &pageUrl, const QString &html)
{
    static const QRegularExpression embedSource =
        caseless(R"re(<embed\b[^>]*\bsrc\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*>)re");
    static const QRegularExpression movieNameFirst = caseless(
        R"re(<param\b[^>]*\bname\s*=\s*["']movie["'][^>]*\bvalue\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*>)re");
    static const QRegularExpression movieValueFirst = caseless(
        R"re(<param\b[^>]*\bvalue\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*\bname\s*=\s*["']movie["'][^>]*>)re");
    static const QRegularExpression embedFlashVars =
        caseless(R"re(<embed\b[^>]*\bflashvars\s*=\s*["']([^"']*)["'][^>]*>)re");
    static const QRegularExpression paramFlashVars = caseless(
        R"re(<param\b[^>]*\bname\s*=\s*["']FlashVars["'][^>]*\bvalue\s*=\s*["']([^"']*)["'][^>]*>)re");

    const QLatin1String embedTag("<embed");
    const QLatin1String paramTag("<param");

    const QLatin1String swfFile("Loading.swf");
    const QString swf = decodeHtmlEntities(firstCapture({{&embedSource, embedTag, swfFile},
                                                         {&movieNameFirst, paramTag, swfFile},
                                                         {&movieValueFirst, paramTag, swfFile}},
                                                        html));
    if (swf.isEmpty())
        return QString();
    const QLatin1String flashVarsWord("flashvars");
    const QString flashVars = decodeHtmlEntities(firstCapture(
        {{&embedFlashVars, embedTag, flashVarsWord}, {&paramFlashVars, paramTag, flashVarsWord}}, html));

    const int question = swf.indexOf(QLatin1Char('?'));
    const QString swfPath = question >= 0 ? swf.left(question) : swf;
    const QString swfQuery = question >= 0 ? swf.mid(question + 1) : QString();

    // Two leading slashes or backslashes name another host's share on Windows, which the
    // projector would open over the network; the game comes from the web only.
    if (swfPath.size() >= 2 && (swfPath.at(0) == QLatin1Char('/') || swfPath.at(0) == QLatin1Char('\\')) &&
        (swfPath.at(1) == QLatin1Char('/') || swfPath.at(1) == QLatin1Char('\\')))
        return QString();

    const QUrl page(pageUrl);
    const QUrl resolved = page.isValid() ? page.resolved(QUrl(swfPath)) : QUrl(swfPath);
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty())
        return QString();

    const QString merged = mergeQueryStrings(swfQuery, flashVars);
    QString result = resolved.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (!merged.isEmpty())
        result += QLatin1Char('?') + merged;
    return result;
}

QString resolveAgainst(const QString &baseUrl, const QString &target)
{
    const QUrl targetUrl(target, QUrl::TolerantMode);
    if (targetUrl.isRelative())
        return QUrl(baseUrl).resolved(targetUrl).toString();
    return targetUrl.toString();
}

bool isWebUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

QString decodedPath(const QString &url)
{
    return QUrl(url).path(QUrl::FullyDecoded);
}

bool parseServerList(const QByteArray &body, QJsonArray *servers, QString *error)
{
    *servers = QJsonArray();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("Lỗi parse JSON: ") + parseError.errorString();
        return false;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("Định dạng dữ liệu không hợp lệ");
        return false;
    }
    *servers = document.array();
    error->clear();
    return true;
}

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^([a-zA-Z0-9_\.\-\+])+@(([a-zA-Z0-9\-])+\.)+([a-zA-Z0-9]{2,4})+$)re"));
    if (email.trimmed().isEmpty())
        return false;
    return pattern.match(email).hasMatch();
}

RegistrationVerdict classifyRegistrationReply(bool networkError, const QString &errorString,
                                              const QString &trimmedBody)
{
    // UTF-8 of the Chinese markers read back one byte per character as Windows-1252, the
    // undefined bytes kept as C1 controls: how some portal pages arrive.
    static const QString misdecodedRegistered =
        QString::fromUtf16(u"\u00E6\u00B3\u00A8\u00E5\u2020\u0152\u00E6\u02C6\u0090\u00E5\u0160\u0178");
    static const QString misdecodedCaptcha =
        QString::fromUtf16(u"\u00E9\u00AA\u0152\u00E8\u00AF\u0081\u00E7\u00A0\u0081");
    static const QString wrongCode = QStringLiteral("Mã xác nhận không đúng.");

    const QString &body = trimmedBody;
    if (networkError)
        return {false, errorString};
    if (body.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0)
        return {false, QStringLiteral("Tài khoản này đã tồn tại.")};
    if (body == QStringLiteral("Đăng ký thành công, đang chuyển hướng bạn đến trò chơi...") ||
        body == QStringLiteral("Đăng ký thành công, đang chuyển hướng vào game...") ||
        body.contains(QStringLiteral("注册成功"), Qt::CaseInsensitive) ||
        body.contains(misdecodedRegistered, Qt::CaseInsensitive))
        return {true, QString()};
    if (body.isEmpty())
        return {false, QStringLiteral("Đăng ký thất bại.")};
    if (body == QStringLiteral("Mã captcha không đúng!") ||
        body == QStringLiteral("Mã xác nhận không hợp lệ!") ||
        body.contains(QStringLiteral("验证码"), Qt::CaseInsensitive) ||
        body.contains(misdecodedCaptcha, Qt::CaseInsensitive))
        return {false, wrongCode};
    // The dialog shows the portal's words in a message box, which takes about a minute to lay
    // out ten megabytes; a text too long to be a message is not one.
    if (body.size() > maxMessageLength)
        return {false, QStringLiteral("Đăng ký thất bại.")};
    return {false, body};
}

} // namespace PortalText
