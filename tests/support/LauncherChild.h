#pragma once

#include <QProcessEnvironment>

// The environment for a whole launcher started as a child of a test: the test's own, so a sanitized
// child runs with the same sanitizer options, and its leaks are reported at its end.
inline QProcessEnvironment launcherChildEnvironment()
{
    return QProcessEnvironment::systemEnvironment();
}
