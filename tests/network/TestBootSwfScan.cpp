// Finding the boot SWF on a game page: the same first match as the five patterns applied to the
// whole page, in time that grows with the page instead of its square, and no source that would
// reach outside the web.
#include "PortalText.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

#include <cstdio>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The inner #if is
// nested because a compiler without __has_feature could not parse the call in the same condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

const QString pageUrl = QStringLiteral("http://portal.test/dir/PlayGame.aspx?id=1");

QRegularExpression caseless(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// The order of the patterns decides, not the position on the page: an embed at the end beats a
// movie param at the start. A match with an empty capture also ends the search.
QString firstCapture(std::initializer_list<const QRegularExpression *> patterns, const QString &html)
{
    for (const QRegularExpression *pattern : patterns) {
        const QRegularExpressionMatch match = pattern->match(html);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

// The page read the plain way: each pattern over the whole page, then the same resolution.
QString plainExtraction(const QString &page, const QString &html)
{
    // Between attributes [^>]* stops at the end of the tag, but a quoted value may hold ">", so
    // src='a>Loading.swf' matches. The two quotes need not be the same character, and a tag that
    // never reaches a ">" does not match.
    static const QRegularExpression embedSource =
        caseless(R"re(<embed\b[^>]*\bsrc\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*>)re");
    // Name and value may come in either order, and a single pattern fixes one order, hence this
    // pattern and its mirror below.
    static const QRegularExpression movieNameFirst = caseless(
        R"re(<param\b[^>]*\bname\s*=\s*["']movie["'][^>]*\bvalue\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*>)re");
    static const QRegularExpression movieValueFirst = caseless(
        R"re(<param\b[^>]*\bvalue\s*=\s*["']([^"']*Loading\.swf[^"']*)["'][^>]*\bname\s*=\s*["']movie["'][^>]*>)re");
    // The value may be empty here, unlike a source. An embed with flashvars="" therefore wins over
    // a FlashVars param that has content.
    static const QRegularExpression embedFlashVars =
        caseless(R"re(<embed\b[^>]*\bflashvars\s*=\s*["']([^"']*)["'][^>]*>)re");
    static const QRegularExpression paramFlashVars = caseless(
        R"re(<param\b[^>]*\bname\s*=\s*["']FlashVars["'][^>]*\bvalue\s*=\s*["']([^"']*)["'][^>]*>)re");

    // Entities are decoded before the split at "?", so "g/Loading.swf?q=1&amp;desktopType=1"
    // yields the query "q=1&desktopType=1" rather than a variable named "amp;desktopType".
    const QString swf =
        PortalText::decodeHtmlEntities(firstCapture({&embedSource, &movieNameFirst, &movieValueFirst}, html));
    if (swf.isEmpty())
        return QString();
    const QString flashVars =
        PortalText::decodeHtmlEntities(firstCapture({&embedFlashVars, &paramFlashVars}, html));
    const int question = swf.indexOf(QLatin1Char('?'));
    const QString path = question >= 0 ? swf.left(question) : swf;
    const QString query = question >= 0 ? swf.mid(question + 1) : QString();
    // Two leading slashes or backslashes, in any mix, name another host. This has to be checked
    // before resolving, because "//fileserver/share" would take over the page's http scheme and
    // then pass the scheme check below.
    if (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\")) ||
        path.startsWith(QLatin1String("/\\")) || path.startsWith(QLatin1String("\\/")))
        return QString();
    const QUrl base(page);
    const QUrl resolved = base.isValid() ? base.resolved(QUrl(path)) : QUrl(path);
    // Checked on the resolved URL, so a relative source inherits http from the page and passes,
    // while "file:" or "ftp:" keeps its own scheme and fails. "http:Loading.swf" has the right
    // scheme but no host.
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty())
        return QString();
    const QString merged = PortalText::mergeQueryStrings(query, flashVars);
    // A source that begins with "?" leaves an empty path, which resolves to the page itself with
    // its "id=1". Removing the query here keeps that out before the merged one is added.
    QString result = resolved.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (!merged.isEmpty())
        result += QLatin1Char('?') + merged;
    return result;
}

// The upper bound is exclusive, so each index is valid, but the list must not be empty.
QString pick(QRandomGenerator &random, const QStringList &from)
{
    return from.at(random.bounded(from.size()));
}

// Pages built of tags with the attributes the patterns look for, quotes and ">" in odd places,
// unclosed tags and values: most of them hold a match somewhere, many in an unexpected place.
QString tagSoup(QRandomGenerator &random)
{
    // "<embeds" and "<p" are near misses that the word boundary after the tag name must reject;
    // the capitals check that letter case is ignored.
    static const QStringList tags{"<embed", "<EMBED", "<param", "<Param", "<embeds", "<p", "<"};
    // Some values lack their closing quote, so they run on until the next quote, which may belong
    // to a later attribute or even a later tag.
    static const QStringList attributes{
        R"( src="flash/Loading.swf?v=1")",
        R"( src='a>Loading.swf')",
        R"( src="x")",
        R"( src="Loading.swf)",
        R"( name="movie")",
        R"( name='movie')",
        R"( value="g/Loading.swf?q=1&amp;desktopType=1")",
        R"( value='v>Loading.swf')",
        R"( flashvars="a=1&amp;b=2")",
        R"( flashvars='c=3')",
        R"( name="FlashVars")",
        R"( value="d=4")",
        R"( value="")",
        R"( title="a>b")",
        R"( data='x"y')",
        R"( ")",
        "'",
        ">",
        " ",
        "x=1",
        R"(  src =  "Loading.swf")",
        "\n",
    };
    // The empty ending leaves a tag open. As [^>]* accepts "<", the next tag then reads as part of
    // this one and its attributes count for both.
    static const QStringList endings{">", "/>", "", ">\n<div>", "\">", "'>"};
    QString html;
    // The upper bounds are exclusive: one to five tags, each with zero to four attributes.
    const int count = random.bounded(1, 6);
    for (int t = 0; t < count; ++t) {
        html += pick(random, tags);
        const int attributeCount = random.bounded(0, 5);
        for (int a = 0; a < attributeCount; ++a)
            html += pick(random, attributes);
        html += pick(random, endings);
    }
    return html;
}

// Loose fragments in any order.
QString fragments(QRandomGenerator &random)
{
    static const QStringList pieces{"<embed",
                                    "<EMBED ",
                                    "<param",
                                    "<param ",
                                    "<embedx",
                                    " src=",
                                    "src =",
                                    "\"",
                                    "'",
                                    ">",
                                    " ",
                                    "Loading.swf",
                                    "loading.SWF",
                                    " name=",
                                    "\"movie\"",
                                    "'movie'",
                                    " value=",
                                    "flashvars=",
                                    "name=\"FlashVars\"",
                                    "a=1&amp;b=2",
                                    "x",
                                    "?v=1",
                                    "/",
                                    "\\\\",
                                    "http://h/",
                                    "ftp:",
                                    ">>",
                                    "\t"};
    QString html;
    // One to 39 pieces. Few such pages form a complete tag with a source, which is why the caller
    // asks for only 5 matches here against 1000 for the tag soup.
    const int count = random.bounded(1, 40);
    for (int i = 0; i < count; ++i)
        html += pick(random, pieces);
    return html;
}

} // namespace

class TestBootSwfScan : public QObject
{
    Q_OBJECT
private slots:
    void findsWhatThePatternsFindOnTheWholePage_data();
    void findsWhatThePatternsFindOnTheWholePage();
    void readsLargePathologicalPages_data();
    void readsLargePathologicalPages();
    void refusesSourcesOutsideTheWeb_data();
    void refusesSourcesOutsideTheWeb();
};

void TestBootSwfScan::findsWhatThePatternsFindOnTheWholePage_data()
{
    QTest::addColumn<bool>("soup");
    QTest::newRow("tag soup") << true;
    QTest::newRow("loose fragments") << false;
}

void TestBootSwfScan::findsWhatThePatternsFindOnTheWholePage()
{
    QFETCH(bool, soup);
    // Fixed seeds give the same pages on each run, so a failure can be repeated. The two rows have
    // separate generators and do not influence each other.
    QRandomGenerator random(soup ? 20240601u : 20240602u);
    int found = 0;
    for (int i = 0; i < 8000; ++i) {
        const QString html = soup ? tagSoup(random) : fragments(random);
        const QString expected = plainExtraction(pageUrl, html);
        const QString actual = PortalText::extractBootSwfUrl(pageUrl, html);
        // Compared by hand so that the message can show the page that caused the difference. The
        // arg() call with three strings replaces all places in one pass, so a "%" in the page does
        // no harm.
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("page %1: %2 instead of %3").arg(html, actual, expected)));
        // Adds 1 for a page with a result and 0 for one without.
        found += !expected.isEmpty();
    }
    // The pages must exercise the matching, not just its absence.
    QVERIFY2(found >= (soup ? 1000 : 5), qPrintable(QString::number(found)));
}

void TestBootSwfScan::readsLargePathologicalPages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("swfUrl");

    // Built in few allocations: the sanitizer build records a stack for each one, and reads
    // smaller pages; the plain build's size is the one that catches quadratic time.
    const int tenMb = (sanitized ? 2 : 10) * 1024 * 1024;
    // The extra piece makes up for the rounded-down division, so the page is never shorter than
    // asked. The 23 characters of the first row go into 10485760 455902 times; 455903 pieces give
    // 10485769 characters.
    auto repeated = [tenMb](const QString &piece) { return piece.repeated(tenMb / piece.size() + 1); };
    // Each value is closed by the opening quote of the next element, but no ">" ever follows. A
    // pattern would start anew at each embed and read to the end of the page in vain.
    QTest::newRow("10 MB of unclosed embed elements") << repeated(R"(<embed src="Loading.swf)") << "";
    QTest::newRow("10 MB of unclosed param elements") << repeated(R"(<param name="movie" value="x)") << "";
    // The single ">" closes all the elements at once, so the first embed matches although its tag
    // spans the whole page.
    QTest::newRow("10 MB of embed elements closed once at the end")
        << repeated(R"(<embed src="Loading.swf" )") + ">"
        << "http://portal.test/dir/Loading.swf";
    // Each tag ends before any attribute, so there is no source to find; the stray quotes must not
    // be taken for the start of a value that reaches into later tags.
    QTest::newRow("10 MB of closed tags with a quote after each")
        << repeated(R"(<embed>")") + QString(100000, 'x') + ">"
        << "";
    // The match sits behind the whole filler, so a reader that gave up early would miss it. The
    // source's v=1 comes before the Flash variable a=1 in the merged query.
    QTest::newRow("10 MB page, the game at its end")
        << repeated("<div class=\"row\"><span>text</span></div>\n") +
               R"(<embed src="flash/Loading.swf?v=1" flashvars="a=1">)"
        << "http://portal.test/dir/flash/Loading.swf?v=1&a=1";

    // The sanitizer build records a stack for every allocation, and the merge makes several per
    // variable; the plain build's count is the one that catches quadratic time.
    const int count = sanitized ? 30000 : 300000;
    QString variables;
    // Ten characters is the longest entry: "v299999=1&" is one letter, six digits and three signs.
    // The string therefore never has to grow while it is filled.
    variables.reserve(count * 10);
    char name[16];
    for (int i = 0; i < count; ++i)
        variables += QLatin1String(name, std::snprintf(name, sizeof name, "v%d=1&", i));
    // Drops the "&" after the last variable, because the row below adds its own.
    variables.chop(1);
    // The v0=2 at the end repeats the first variable, so the merge must drop it and keep v0=1 with
    // the order unchanged. Noticing the repeat by searching the whole list for each name would
    // take quadratic time.
    QTest::newRow("300 000 Flash variables, one repeated")
        << QStringLiteral(R"(<embed src="Loading.swf" flashvars="%1&v0=2">)").arg(variables)
        << QStringLiteral("http://portal.test/dir/Loading.swf?") + variables;
}

// The test's time limit is what catches a page read in quadratic time: such pages took hours.
void TestBootSwfScan::readsLargePathologicalPages()
{
    QFETCH(QString, html);
    QFETCH(QString, swfUrl);
    // Only the extractor runs on these pages. plainExtraction() would rescan the rest of the page
    // from each open tag.
    QCOMPARE(PortalText::extractBootSwfUrl(pageUrl, html), swfUrl);
}

void TestBootSwfScan::refusesSourcesOutsideTheWeb_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("swfUrl");

    QTest::newRow("share with backslashes") << R"(\\fileserver\share\Loading.swf)"
                                            << "";
    QTest::newRow("share with slashes") << "//fileserver/share/Loading.swf"
                                        << "";
    QTest::newRow("share, mixed") << R"(/\fileserver\share\Loading.swf)"
                                  << "";
    QTest::newRow("share, mixed the other way") << R"(\/fileserver/share/Loading.swf)"
                                                << "";
    // Only the listed entities are decoded; "#" then starts a fragment, of a page on the portal.
    QTest::newRow("share, as numeric entities") << "&#92;&#92;fileserver&#92;Loading.swf"
                                                << "http://portal.test/dir/&";
    QTest::newRow("file:") << "file:///C:/Games/Loading.swf"
                           << "";
    QTest::newRow("file: on a share") << "file://fileserver/share/Loading.swf"
                                      << "";
    // The inner quote ends the value at "javascript:alert(", before any Loading.swf. The patterns
    // find no source here, so the scheme check is not even reached.
    QTest::newRow("javascript:") << "javascript:alert('Loading.swf')"
                                 << "";
    QTest::newRow("http without a host") << "http:Loading.swf"
                                         << "";
    QTest::newRow("https with an empty host") << "https:///Loading.swf"
                                              << "";
    // The backslashes follow "http:", so the check for a leading pair does not see them and the
    // later checks on the resolved URL must refuse it.
    QTest::newRow("http with backslashes") << R"(http:\\fileserver\share\Loading.swf)"
                                           << "";
    // This row and the next must pass: a single leading slash stays on the portal, and another
    // host is fine as long as it is reached by http or https.
    QTest::newRow("root-relative path") << "/flash/Loading.swf?v=1"
                                        << "http://portal.test/flash/Loading.swf?v=1";
    QTest::newRow("another web host") << "https://cdn.example/game/Loading.swf"
                                      << "https://cdn.example/game/Loading.swf";
}

void TestBootSwfScan::refusesSourcesOutsideTheWeb()
{
    QFETCH(QString, source);
    QFETCH(QString, swfUrl);
    const QString html = QStringLiteral(R"(<embed src="%1">)").arg(source);
    QCOMPARE(PortalText::extractBootSwfUrl(pageUrl, html), swfUrl);
    // The plain reading must give the same fixed answers, since the random pages are judged by it
    // alone.
    QCOMPARE(plainExtraction(pageUrl, html), swfUrl);
}

QTEST_MAIN(TestBootSwfScan)
#include "TestBootSwfScan.moc"
