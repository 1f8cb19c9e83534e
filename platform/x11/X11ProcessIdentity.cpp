/*
 * Tells superuser rights from the effective user id, setuid included.
 */
#include "ProcessIdentity.h"

#include <unistd.h>

bool runsAsSuperuser()
{
    return geteuid() == 0;
}
