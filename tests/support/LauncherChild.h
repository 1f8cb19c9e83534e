#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment for a whole launcher started as a child of a test. In a sanitized run the child
// keeps AddressSanitizer and UndefinedBehaviorSanitizer but not LeakSanitizer's scan at its end:
// that scan races with Qt's own threads winding down, and its tracer was seen here to crash (the
// launcher then ends by abort after every check passed) and to be left waiting forever on its own.
// The launcher's code is scanned for leaks in-process by the tests that link it.
inline QProcessEnvironment launcherChildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
    return env;
}
