// The game page's text path: extractBootSwfUrl (five patterns, entity decoding, query merge) on a
// 1 MB page with the embed near the end and on one without any match. The baseline is one
// case-insensitive indexOf over the same page, the least any search for the movie must cost.
#include "PortalText.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Handed to each extraction with the html, since the embed in gameEmbed() gives its movie by a
// relative address.
const QString pageUrl = QStringLiteral("http://portal.test/game/PlayGame.aspx?id=12&t=abcdef");

// News items, script and advertising embeds: the markup a portal page is mostly made of,
// including embed and param elements that are not the game.
QString filler(int bytes)
{
    // One arg() call puts the same number in place of every %1, so each block has its own links,
    // image and banner.
    const QString block = QStringLiteral(
        "<div class=\"news-item\"><a href=\"/tin-tuc/su-kien-%1.html\"><img src=\"/images/news/%1.jpg\" "
        "alt=\"Sự kiện mùa hè\" width=\"120\" height=\"80\"></a><p>Tham gia sự kiện để nhận quà &amp; phần "
        "thưởng giá trị, cập nhật ngày %1.</p></div>\n"
        "<script>var i%1 = 0; if (i%1 < 10 && i%1 > -1) { document.title = \"Plimo\"; }</script>\n"
        "<object width=\"300\" height=\"60\"><param name=\"wmode\" value=\"transparent\">"
        "<param name=\"quality\" value=\"high\"><embed src=\"/ads/banner%1.swf\" quality=\"high\" "
        "width=\"300\" height=\"60\" type=\"application/x-shockwave-flash\"></object>\n");
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Plimo</title>"
                                  "</head><body>\n");
    // size() counts UTF-16 units, not bytes, and only whole blocks are added, so the page may run
    // over the wanted size by up to one block. The closing tags are left to the callers.
    for (int i = 0; html.size() < bytes; ++i)
        html += block.arg(i);
    return html;
}

QString gameEmbed()
{
    // Ampersands are written as entities, as in an HTML attribute, so the extraction has decoding
    // to do on every pair.
    QString vars = QStringLiteral("user=demo&amp;server=12&amp;lang=vi&amp;desktopType=1");
    for (int i = 0; i < 40; ++i)
        vars += QStringLiteral("&amp;opt%1=value%1").arg(i);
    // The same movie and variables appear twice, as params of the object and as attributes of the
    // embed. desktopType is both in the movie's query and in the variables, so the merge meets a
    // duplicate.
    return QStringLiteral(
               "<object width=\"1260\" height=\"760\"><param name=\"movie\" "
               "value=\"flash/Loading.swf?v=3&amp;desktopType=1\"><param name=\"FlashVars\" value=\"") +
           vars + QStringLiteral("\"><embed src=\"flash/Loading.swf?v=3&amp;desktopType=1\" flashvars=\"") +
           vars + QStringLiteral("\" width=\"1260\" height=\"760\"></object>\n");
}

const QString &gamePage()
{
    // Built on the first call and kept. The benchmarks call this before their timed loop, so
    // building the page is not measured.
    static const QString page = [] {
        const int size = 1024 * 1024;
        // 1048576 - 20480 = 1028096 characters of filler come first, so a search passes all the
        // banner embeds in them before it reaches the game's.
        QString html = filler(size - 20 * 1024);
        html += gameEmbed();
        html += filler(20 * 1024).mid(80); // the embed sits about 98 % down the page
        html += QStringLiteral("</body></html>\n");
        return html;
    }();
    return page;
}

const QString &pageWithoutMatch()
{
    // Nothing in the filler contains "Loading.swf", so the baseline search has to read this page
    // to its end.
    static const QString page = filler(1024 * 1024) + QStringLiteral("</body></html>\n");
    return page;
}

void BM_ExtractFromGamePage(benchmark::State &state)
{
    const QString &html = gamePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(PortalText::extractBootSwfUrl(pageUrl, html));
    // Converted outside the timed loop. The Vietnamese letters take more than one byte each in
    // UTF-8, so the figure is above 1024.
    state.counters["page_kB"] = double(html.toUtf8().size()) / 1024;
    // opt39 is the last of the 40 added variables, and the plain ampersand before it shows that
    // the entities were decoded. A wrong result is reported as an error instead of passing for a
    // good time.
    if (!PortalText::extractBootSwfUrl(pageUrl, html).contains(QLatin1String("&opt39=value39")))
        state.SkipWithError("the game page did not resolve to the game's own variables");
}

// Each block still has an advertisement's param and embed, so this times a search among elements
// that resemble the game's.
void BM_ExtractFromPageWithoutMatch(benchmark::State &state)
{
    const QString &html = pageWithoutMatch();
    for (auto _ : state)
        benchmark::DoNotOptimize(PortalText::extractBootSwfUrl(pageUrl, html));
    state.counters["page_kB"] = double(html.toUtf8().size()) / 1024;
}

// The first hit is in the embed near the end, so this scan covers nearly the same stretch of page
// as the extraction it is compared with.
void BM_BaselineScanGamePage(benchmark::State &state)
{
    const QString &html = gamePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(html.indexOf(QLatin1String("Loading.swf"), 0, Qt::CaseInsensitive));
}

void BM_BaselineScanPageWithoutMatch(benchmark::State &state)
{
    const QString &html = pageWithoutMatch();
    for (auto _ : state)
        benchmark::DoNotOptimize(html.indexOf(QLatin1String("Loading.swf"), 0, Qt::CaseInsensitive));
}

void BM_MergeQueryStrings(benchmark::State &state)
{
    // Plain ampersands here: the merge is timed alone, without entity decoding.
    QString vars = QStringLiteral("user=demo&server=12&v=9&DesktopType=1");
    for (int i = 0; i < 40; ++i)
        vars += QStringLiteral("&opt%1=value%1").arg(i);
    // Both names clash with the variables: v has another value there (9), and desktopType is spelt
    // with a capital D.
    const QString swfQuery = QStringLiteral("v=3&desktopType=1");
    for (auto _ : state)
        benchmark::DoNotOptimize(PortalText::mergeQueryStrings(swfQuery, vars));
}

} // namespace

// Each extraction is registered next to its baseline, so the two times stand together in the
// report. The merge handles only some 46 short pairs, hence microseconds.
BENCHMARK(BM_ExtractFromGamePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineScanGamePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFromPageWithoutMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineScanPageWithoutMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeQueryStrings)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
