// The SWF's own query and the Flash variables: the SWF's parts come first and win, and the
// desktop type never survives.
#include "FuzzInput.h"
#include "PortalText.h"

static bool namesDesktopType(const QString &part)
{
    const int equals = part.indexOf(QLatin1Char('='));
    return (equals >= 0 ? part.left(equals) : part)
               .trimmed()
               .compare(QLatin1String("desktopType"), Qt::CaseInsensitive) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzzParts(data, size, 2);
    const QString cleaned = PortalText::cleanQueryString(parts.at(0));

    const QString merged = PortalText::mergeQueryStrings(parts.at(0), parts.at(1));
    FUZZ_CHECK(merged.startsWith(cleaned));
    for (const QString &part : merged.split(QLatin1Char('&'), Qt::SkipEmptyParts))
        FUZZ_CHECK(!namesDesktopType(part));
    return 0;
}
