// register.ashx's answer: a network error is never a registration, and every verdict speaks.
#include "FuzzInput.h"
#include "PortalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool networkError = data[0] & 1;
    const QStringList parts = fuzzParts(data + 1, size - 1, 2);
    const PortalText::RegistrationVerdict verdict =
        PortalText::classifyRegistrationReply(networkError, parts.at(0), parts.at(1).trimmed());
    if (networkError)
        FUZZ_CHECK(!verdict.registered);
    return 0;
}
