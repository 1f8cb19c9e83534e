// A redirect target resolved against the page it came from.
#include "FuzzInput.h"
#include "PortalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzzParts(data, size, 2);
    const QString resolved = PortalText::resolveAgainst(parts.at(0), parts.at(1));
    PortalText::decodedPath(resolved);
    return 0;
}
