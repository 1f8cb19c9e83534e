// The page URL and the game page's HTML: the boot SWF address is refused or an http(s) address
// without the desktop-type variable.
#include "FuzzInput.h"
#include "PortalText.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzzParts(data, size, 2);
    const QString swf = PortalText::extractBootSwfUrl(parts.at(0), parts.at(1));
    if (swf.isEmpty())
        return 0;
    const QUrl url(swf);
    const QString scheme = url.scheme().toLower();
    FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    for (const QString &part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&')))
        FUZZ_CHECK(part.section(QLatin1Char('='), 0, 0)
                       .trimmed()
                       .compare(QLatin1String("desktopType"), Qt::CaseInsensitive) != 0);
    return 0;
}
