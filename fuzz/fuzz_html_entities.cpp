// Entity decoding never grows the text and leaves it trimmed.
#include "FuzzInput.h"
#include "PortalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzParts(data, size, 1).at(0);
    const QString decoded = PortalText::decodeHtmlEntities(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK(decoded == decoded.trimmed());
    return 0;
}
