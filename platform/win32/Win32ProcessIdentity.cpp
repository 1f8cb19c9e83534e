#include "ProcessIdentity.h"

// The web engine's sandbox works for an administrator on Windows; nothing there asks.
bool runsAsSuperuser()
{
    return false;
}
