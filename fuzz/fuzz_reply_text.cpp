// A portal reply's text comes back trimmed, and a message for the player is short.
#include "FuzzInput.h"
#include "PortalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString cleaned = PortalText::cleanReplyText(fuzzParts(data, size, 1).at(0));
    FUZZ_CHECK(cleaned == cleaned.trimmed());
    if (PortalText::isShortPortalMessage(cleaned))
        FUZZ_CHECK(!cleaned.isEmpty() && cleaned.size() <= 200);
    return 0;
}
