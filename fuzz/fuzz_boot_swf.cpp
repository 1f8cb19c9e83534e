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
    const int question = swf.indexOf(QLatin1Char('?'));
    const QUrl url(question >= 0 ? swf.left(question) : swf);
    const QString scheme = url.scheme().toLower();
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    // The merged variables as text; a "#" the page put into them is the page's own affair.
    if (question >= 0) {
        for (const QString &part : swf.mid(question + 1).split(QLatin1Char('&'))) {
            const QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
            FUZZ_CHECK(name.compare(QLatin1String("desktopType"), Qt::CaseInsensitive) != 0);
        }
    }
    return 0;
}
