// The registration form's address check: ends on any input, and an accepted address has one "@".
#include "FuzzInput.h"
#include "PortalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString email = fuzzParts(data, size, 1).at(0);
    if (PortalText::isValidEmail(email))
        FUZZ_CHECK(email.count(QLatin1Char('@')) == 1);
    return 0;
}
