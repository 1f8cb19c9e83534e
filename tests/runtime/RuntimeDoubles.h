#pragma once

#include "ProjectorStandIn.h"
#include "RecordingCookieStore.h"
#include "RecordingWindowSystem.h"
#include "TestEnvironment.h"

#include <QString>

// The service's logic against pretend windows: a temporary home, the recording window system and
// cookie store installed, and a real stand-in process told never to open a window of its own.
struct RuntimeDoubles
{
    RuntimeDoubles() { standIn.set("NO_WINDOW", QStringLiteral("1")); }

    TestEnvironment environment;
    ScopedWindowSystemDouble windows;
    ScopedCookieStoreDouble cookies;
    ProjectorStandIn standIn{environment};
};
