/*
 * Redirects the per-user folders by changing the process's environment variables, keeping the
 * first known state of each in two hashes with the same keys. The destructor walks those hashes to
 * restore it.
 */
#include "TestEnvironment.h"

#include <QDir>

TestEnvironment::TestEnvironment()
{
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    set("HOME", home);
    set("XDG_DATA_HOME", home + QLatin1String("/.local/share"));
    set("XDG_CONFIG_HOME", home + QLatin1String("/.config"));
    set("XDG_CACHE_HOME", home + QLatin1String("/.cache"));
    set("APPDATA", dir.filePath(QStringLiteral("AppData/Roaming")));
    set("LOCALAPPDATA", dir.filePath(QStringLiteral("AppData/Local")));
}

TestEnvironment::~TestEnvironment()
{
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        // A variable that was unset must be removed again, not left behind as an empty one.
        if (wasSet.value(it.key()))
            qputenv(it.key().constData(), it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void TestEnvironment::set(const char *name, const QString &value)
{
    const QByteArray key(name);
    // Only the first change saves a value; a second would save the test's own.
    if (!saved.contains(key)) {
        wasSet.insert(key, qEnvironmentVariableIsSet(name));
        saved.insert(key, qgetenv(name));
    }
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}
