#include "PortalTransfer.h"

namespace PortalTransfer {

namespace {
int current = defaultTimeoutMs;
}

int timeoutMs()
{
    return current;
}

void setTimeoutMsForTests(int milliseconds)
{
    current = milliseconds > 0 ? milliseconds : defaultTimeoutMs;
}

} // namespace PortalTransfer
