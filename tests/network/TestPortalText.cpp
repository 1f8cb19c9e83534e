// The portal client's pure text operations, called directly.
#include "LauncherApiClient.h"
#include "LauncherDefaults.h"
#include "PortalText.h"
#include "RegisterApiClient.h"

#include <QtTest>

using namespace PortalText;

// Each test runs once per row of the _data slot that bears its name, so a new case is usually just
// a new row. No portal is needed: the functions are called directly, and a client is constructed
// only to read back its base address.
class TestPortalText : public QObject
{
    Q_OBJECT
private slots:
    void normalisesBaseUrl_data();
    void normalisesBaseUrl();
    void resolvesUrl_data();
    void resolvesUrl();
    void hashesPassword_data();
    void hashesPassword();
    void cleansReplyText_data();
    void cleansReplyText();
    void encodesQueryValuesAsTyped();
    void decodesHtmlEntities_data();
    void decodesHtmlEntities();
    void cleansQueryString_data();
    void cleansQueryString();
    void mergesQueryStrings_data();
    void mergesQueryStrings();
    void extractsBootSwfUrl_data();
    void extractsBootSwfUrl();
    void resolvesAgainst_data();
    void resolvesAgainst();
    void validatesEmail_data();
    void validatesEmail();
};

// Whatever is given, the result ends in exactly one slash, because endpoints are later appended to
// it as plain text.
void TestPortalText::normalisesBaseUrl_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("normalised");
    const QString fallback = QString::fromLatin1(Launcher::defaultPortalBaseUrl);
    QTest::newRow("no slash") << "http://portal.test:81/game"
                              << "http://portal.test:81/game/";
    QTest::newRow("three slashes") << "http://portal.test:81/game///"
                                   << "http://portal.test:81/game/";
    QTest::newRow("surrounding spaces") << "  http://portal.test/  "
                                        << "http://portal.test/";
    QTest::newRow("empty") << "" << fallback;
    // White space is removed before the test for emptiness, so a blank address also gets the
    // default.
    QTest::newRow("blank") << " \t " << fallback;
}

void TestPortalText::normalisesBaseUrl()
{
    QFETCH(QString, given);
    QFETCH(QString, normalised);
    // Constructing the client is enough; the address is already normalised when baseUrl() is read.
    QCOMPARE(LauncherApiClient(given).baseUrl(), normalised);
    QVERIFY(QString::fromLatin1(Launcher::defaultPortalBaseUrl).startsWith(QLatin1String("https://")));
}

void TestPortalText::resolvesUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("endpoint") << "login.html"
                              << "http://portal.test/game/login.html";
    QTest::newRow("upper-case https kept") << "HTTPS://Other.test/x"
                                           << "HTTPS://Other.test/x";
    QTest::newRow("http kept") << "http://other.test/y?z=1"
                               << "http://other.test/y?z=1";
    // The double slash is the expected result. A caller that wants one slash has to pass the path
    // without its own.
    QTest::newRow("leading slash concatenated") << "/x.aspx"
                                                << "http://portal.test/game//x.aspx";
    // Starting with "http" is not enough to be taken as absolute; the "://" has to follow.
    QTest::newRow("looks like a scheme only") << "httpdocs/a"
                                              << "http://portal.test/game/httpdocs/a";
}

void TestPortalText::resolvesUrl()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QCOMPARE(resolveUrl(QStringLiteral("http://portal.test/game/"), path), resolved);
}

void TestPortalText::hashesPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hash");
    QTest::newRow("ascii") << "secret"
                           << "5ebe2294ecd0e0f08eab7690d2a6ee69";
    // Pins the encoding: the digest is taken over the UTF-8 bytes, and another encoding of the
    // same text would give another hash and a refused login.
    QTest::newRow("utf-8") << "mật khẩu"
                           << "8b7c6c38e83316a8c738441782229fc4";
}

void TestPortalText::hashesPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, hash);
    QCOMPARE(hashPassword(password), hash);
}

// The rows fix the order of two steps: first all byte order marks at the very start go, then white
// space at both ends.
void TestPortalText::cleansReplyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    const QChar bom(0xFEFF);
    QTest::newRow("two marks and a line break") << QString(bom) + bom + "ok\n"
                                                << "ok";
    QTest::newRow("white space") << " \t OK \r\n"
                                 << "OK";
    // The space hides the mark from the first step, and trimming then removes only the space, so
    // the mark remains in front of "ok".
    QTest::newRow("mark after a space stays") << QString(" ") + bom + "ok" << QString(bom) + "ok";
    QTest::newRow("only marks") << QString(bom) + bom << "";
}

void TestPortalText::cleansReplyText()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanReplyText(text), cleaned);
}

// Pairs keep their given order. In the value, the space becomes %20, "+" %2B, "&" %26, "=" %3D,
// "%" %25 and "é" its UTF-8 bytes %C3%A9.
void TestPortalText::encodesQueryValuesAsTyped()
{
    // A plus would read as a space and "%41" as "A" on the portal if left unencoded.
    QCOMPARE(encodeQuery({{"username", " a+b&c=d%41 é"}, {"password", "x"}}),
             QStringLiteral("username=%20a%2Bb%26c%3Dd%2541%20%C3%A9&password=x"));
}

// Ampersands are decoded before quotes and apostrophes, each kind of entity in a single pass.
// Several rows have a result that holds only in this order.
void TestPortalText::decodesHtmlEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("amp any case") << "a&amp;b&AMP;c"
                                  << "a&b&c";
    QTest::newRow("numeric ampersands") << "&#38;&#x26;&#X26;"
                                        << "&&&";
    QTest::newRow("quotes") << "&QUOT;x&quot;"
                            << "\"x\"";
    QTest::newRow("apostrophes") << "&#39;&APOS;"
                                 << "''";
    // The first step turns "&amp;quot;" into "&quot;", which the later quote step turns into the
    // character itself.
    QTest::newRow("doubly escaped quote") << "&amp;quot;"
                                          << "\"";
    // The "&amp;" made by the replacement is not scanned again, so one level of escaping is left.
    QTest::newRow("one pass per entity") << "&amp;amp;"
                                         << "&amp;";
    // "&amp;" is handled before "&#38;". The numeric form yields a new "&amp;" too late for it to
    // be decoded.
    QTest::newRow("amp before numeric") << "&#38;amp;"
                                        << "&amp;";
    // Numeric ampersands also come before the quotes: the text becomes "&quot;&#39;" first and
    // then the two characters.
    QTest::newRow("numeric before quote") << "&#38;quot;&#x26;#39;"
                                          << "\"'";
    // Only ampersand, quote and apostrophe forms are known. Even "&#34;" stays, although "&#39;"
    // is decoded.
    QTest::newRow("others untouched") << "&lt;&gt;&#34;&nbsp;"
                                      << "&lt;&gt;&#34;&nbsp;";
    QTest::newRow("trimmed") << "  flash/Loading.swf \n"
                             << "flash/Loading.swf";
}

void TestPortalText::decodesHtmlEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decodeHtmlEntities(text), decoded);
}

// The query is split at "&", and a part is dropped if it is empty or its name is desktopType. The
// parts that remain keep their order.
void TestPortalText::cleansQueryString_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("desktopType out") << "a=1&desktopType=1&b=2"
                                     << "a=1&b=2";
    QTest::newRow("any case") << "DESKTOPTYPE=0&x"
                              << "x";
    // The name is trimmed and its case ignored, but only for the comparison; the last row shows
    // that a kept part retains its spaces.
    QTest::newRow("name trimmed") << " desktoptype =1&y=2"
                                  << "y=2";
    QTest::newRow("without value") << "desktopType&z=1"
                                   << "z=1";
    // The whole name has to match, not just its beginning.
    QTest::newRow("longer name kept") << "desktopTypeX=1"
                                      << "desktopTypeX=1";
    QTest::newRow("empty parts dropped") << "a=1&&b=2&"
                                         << "a=1&b=2";
    QTest::newRow("parts unchanged") << " a=%20 "
                                     << " a=%20 ";
}

void TestPortalText::cleansQueryString()
{
    QFETCH(QString, query);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanQueryString(query), cleaned);
}

// The parts of the SWF query come first, followed by those flash vars whose names are not yet
// taken. The desktopType flag is removed from both sides.
void TestPortalText::mergesQueryStrings_data()
{
    QTest::addColumn<QString>("swfQuery");
    QTest::addColumn<QString>("flashVars");
    QTest::addColumn<QString>("merged");
    QTest::newRow("swf wins") << "v=3"
                              << "user=abc&v=9"
                              << "v=3&user=abc";
    // Names are compared without case, yet the surviving part is written as it was given: "V=3"
    // wins over "v=9" and keeps its capital.
    QTest::newRow("names ignore case") << "V=3"
                                       << "v=9&u=1"
                                       << "V=3&u=1";
    QTest::newRow("desktopType out of both") << "DESKTOPTYPE=1&v=3"
                                             << "desktoptype=2&lang=vi"
                                             << "v=3&lang=vi";
    QTest::newRow("no flash vars") << "v=3&desktopType=1"
                                   << ""
                                   << "v=3";
    QTest::newRow("no swf query") << ""
                                  << "a=1&b=2"
                                  << "a=1&b=2";
    // A flash var also claims its name against later ones: a=1 is kept, so A=2 and a=4 are both
    // dropped.
    QTest::newRow("repeated var dropped") << ""
                                          << "a=1&A=2&b=3&a=4"
                                          << "a=1&b=3";
    // A part without "=" in the SWF query does not reserve its name, so the flash var of that name
    // is still added.
    QTest::newRow("swf flag claims no name") << "flag"
                                             << "flag=1"
                                             << "flag&flag=1";
    // Among the flash vars it does: "debug" is kept and reserves the name, so "debug=2" is
    // dropped.
    QTest::newRow("var without value") << "v=1"
                                       << "debug&debug=2"
                                       << "v=1&debug";
    QTest::newRow("empty var name skipped") << ""
                                            << "=x&a=1"
                                            << "a=1";
    // desktopType=1 goes, v=3 stays and reserves "v", user=abc is added, v=9 is skipped and
    // lang=vi is added.
    QTest::newRow("worked example") << "v=3&desktopType=1"
                                    << "user=abc&v=9&lang=vi"
                                    << "v=3&user=abc&lang=vi";
}

void TestPortalText::mergesQueryStrings()
{
    QFETCH(QString, swfQuery);
    QFETCH(QString, flashVars);
    QFETCH(QString, merged);
    QCOMPARE(mergeQueryStrings(swfQuery, flashVars), merged);
}

// The rows follow the whole path: find the movie address in the markup, find the flash vars,
// decode entities, merge the two queries and resolve the result against the page. Anything that
// does not end as an http or https address gives an empty string.
void TestPortalText::extractsBootSwfUrl_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("swfUrl");
    // The page's own query must not reach the result; relative addresses resolve against its
    // directory, as in dir.
    const QString page = QStringLiteral("http://portal.test/game/PlayGame.aspx?id=1&t=x");
    const QString dir = QStringLiteral("http://portal.test/game/");

    QTest::newRow("worked example")
        << page
        << R"(<embed src="flash/Loading.swf?v=3&desktopType=1" flashvars="user=abc&amp;v=9&amp;lang=vi">)"
        << dir + "flash/Loading.swf?v=3&user=abc&lang=vi";
    // The kind of tag decides, not the position: the param stands first in the text, but the embed
    // is preferred.
    QTest::newRow("embed src before param movie")
        << page << R"(<param name="movie" value="/a/Loading.swf"><embed src="/b/Loading.swf">)"
        << "http://portal.test/b/Loading.swf";
    QTest::newRow("param movie, name before value")
        << page << R"(<object><param name='movie' value='Loading.swf?x=1'></object>)"
        << dir + "Loading.swf?x=1";
    QTest::newRow("param movie, value before name")
        << page << R"(<PARAM VALUE="sub/Loading.swf" NAME="Movie">)" << dir + "sub/Loading.swf";
    // The same rule between the two param patterns: name-first is tried before value-first, so /n/
    // wins although /v/ stands earlier.
    QTest::newRow("name-first pattern before value-first")
        << page << R"(<param value="/v/Loading.swf" name="movie"><param name="movie" value="/n/Loading.swf">)"
        << "http://portal.test/n/Loading.swf";
    QTest::newRow("first match of a pattern")
        << page << R"(<embed src="one/Loading.swf"><embed src="two/Loading.swf">)" << dir + "one/Loading.swf";
    // The file name is part of the pattern, so a first embed with another movie does not end the
    // search.
    QTest::newRow("embed of another movie skipped")
        << page << R"(<embed src="ads.swf"><embed src="x/Loading.swf">)" << dir + "x/Loading.swf";
    QTest::newRow("flash vars from param")
        << page << R"(<param name="FlashVars" value="a=1"><embed src="Loading.swf">)"
        << dir + "Loading.swf?a=1";
    // The flashvars attribute replaces the param altogether; p=1 is not merged in.
    QTest::newRow("embed flash vars before param")
        << page << R"(<param name="FlashVars" value="p=1"><embed src="Loading.swf" flashvars="e=1">)"
        << dir + "Loading.swf?e=1";
    // Unlike the movie param, the FlashVars param is read only with its name before its value. The
    // movie is still found, just without a query.
    QTest::newRow("flash vars value before name not read")
        << page << R"(<param value="a=1" name="FlashVars"><embed src="Loading.swf">)" << dir + "Loading.swf";
    // Here the two-step decoding matters: "&amp;quot;" becomes "&quot;" and then a plain quote,
    // which stays unencoded in the returned text.
    QTest::newRow("escaped quote in flash vars")
        << page << R"(<embed src="Loading.swf" flashvars="msg=&amp;quot;hi&amp;quot;">)"
        << dir + "Loading.swf?msg=\"hi\"";
    QTest::newRow("entities in src") << page << R"(<embed src="Loading.swf?a=1&amp;b=2">)"
                                     << dir + "Loading.swf?a=1&b=2";
    QTest::newRow("root-relative src") << page << R"(<embed src="/static/Loading.swf">)"
                                       << "http://portal.test/static/Loading.swf";
    QTest::newRow("absolute https src") << page << R"(<embed src="https://cdn.test/Loading.swf?v=1">)"
                                        << "https://cdn.test/Loading.swf?v=1";
    QTest::newRow("case-insensitive markup") << page << R"(<EMBED SRC="LOADING.SWF">)" << dir + "LOADING.SWF";
    QTest::newRow("ftp rejected") << page << R"(<embed src="ftp://files.test/Loading.swf">)"
                                  << "";
    // The text does contain Loading.swf, so the pattern finds it; it is the scheme that gets it
    // rejected, as with ftp above.
    QTest::newRow("javascript rejected") << page << R"(<embed src="javascript:alert(1)//Loading.swf">)"
                                         << "";
    // The bracket opens an IPv6 host that is never closed, which QUrl does not accept.
    QTest::newRow("unparsable rejected") << page << R"(<embed src="http://[bad/Loading.swf">)"
                                         << "";
    // The space before the name is trimmed away, and the embed with the empty src has no
    // influence.
    QTest::newRow("blank src") << page << R"(<embed src=" Loading.swf" ><embed src="">)"
                               << dir + "Loading.swf";
    QTest::newRow("no match") << page << "<html><body>Loading.swf</body></html>"
                              << "";
    QTest::newRow("no page url, absolute src") << ""
                                               << R"(<embed src="http://h.test/Loading.swf">)"
                                               << "http://h.test/Loading.swf";
    // Without a page there is nothing to supply scheme and host, so a relative address gives the
    // empty string, while the absolute one above passes.
    QTest::newRow("no page url, relative src") << ""
                                               << R"(<embed src="Loading.swf">)"
                                               << "";
}

void TestPortalText::extractsBootSwfUrl()
{
    QFETCH(QString, pageUrl);
    QFETCH(QString, html);
    QFETCH(QString, swfUrl);
    QCOMPARE(extractBootSwfUrl(pageUrl, html), swfUrl);
}

// True URL resolution against a page: the last segment, LoginGame.aspx, is replaced, a leading
// slash starts from the host, and ".." climbs from /dir/ to the root.
void TestPortalText::resolvesAgainst_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("relative") << "PlayGame.aspx?id=1"
                              << "http://p.test/dir/PlayGame.aspx?id=1";
    QTest::newRow("root-relative") << "/PlayGame.aspx"
                                   << "http://p.test/PlayGame.aspx";
    QTest::newRow("parent") << "../x.aspx"
                            << "http://p.test/x.aspx";
    QTest::newRow("absolute") << "http://other.test/PlayGame.aspx"
                              << "http://other.test/PlayGame.aspx";
    // Scheme and host come back in lower case, whereas resolveUrl() returns an absolute address
    // exactly as given.
    QTest::newRow("absolute, as text") << "HTTPS://Other.TEST/a"
                                       << "https://other.test/a";
}

void TestPortalText::resolvesAgainst()
{
    QFETCH(QString, target);
    QFETCH(QString, resolved);
    QCOMPARE(PortalText::resolveAgainst(QStringLiteral("http://p.test/dir/LoginGame.aspx"), target),
             resolved);
}

// The address is judged as it stands. Surrounding spaces make it invalid, so a caller that wants
// to allow them has to trim first.
void TestPortalText::validatesEmail_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "a@b.com" << true;
    QTest::newRow("dots, plus, subdomains") << "first.last+tag@mail.sub.example.vn" << true;
    QTest::newRow("hyphen in label") << "x_y-z@my-host.io" << true;
    // The last label needs at least two letters, but a longer one such as "museum" is accepted.
    QTest::newRow("long last label") << "a@b.museum" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("leading space") << " a@b.com" << false;
    QTest::newRow("trailing space") << "a@b.com " << false;
    QTest::newRow("no dot after @") << "a@localhost" << false;
    QTest::newRow("one-letter last label") << "a@b.c" << false;
    QTest::newRow("two @") << "a@@b.com" << false;
    QTest::newRow("space inside") << "a b@c.com" << false;
    // An underscore is allowed before the @, as in "x_y-z", but not in the host.
    QTest::newRow("underscore in host") << "a@b_c.com" << false;
    QTest::newRow("non-ascii") << "ä@b.com" << false;
    QTest::newRow("upper case") << "A@B.COM" << true;
}

void TestPortalText::validatesEmail()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(RegisterApiClient::isValidEmail(email), valid);
}

// Supplies main(), so this file is built as a program of its own. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPortalText)
#include "TestPortalText.moc"
