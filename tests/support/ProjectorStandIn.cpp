#include "ProjectorStandIn.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <csignal>

namespace {
// The constructor clears exactly these names. set() does not check against the list, so a new knob
// belongs here too, or its value can carry over from the surrounding environment.
const char *const knobs[] = {
    "NO_WINDOW",    "WINDOW_DELAY_MS", "CLASS",           "DECOYS",        "RESIZE_AFTER_MS",
    "RESIZE_TO",    "LARGE_CHILD",     "EXIT_AFTER_MS",   "EXIT_CODE",     "ABORT_AFTER_MS",
    "EXIT_ON",      "ABORT_ON",        "RESIZE_EVERY_MS", "RESIZE_FOR_MS", "DESTROY_WINDOW_AFTER_MS",
    "IGNORE_CLOSE",
};

QByteArray knobName(const char *knob)
{
    return QByteArray("PLIMO_STANDIN_") + knob;
}
} // namespace

ProjectorStandIn::ProjectorStandIn(TestEnvironment &environment)
    : environment(environment)
    , path(environment.path(QStringLiteral("standin.log")))
{
    for (const char *knob : knobs)
        environment.unset(knobName(knob).constData());
    environment.set("PLIMO_STANDIN_LOG", path);
}

void ProjectorStandIn::set(const char *knob, const QString &value)
{
    environment.set(knobName(knob).constData(), value);
}

QStringList ProjectorStandIn::log() const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ProjectorStandIn::values(const QString &key) const
{
    QStringList result;
    // The space ends the key: "window" matches "window 1a" but not "windows 1a".
    const QString prefix = key + QLatin1Char(' ');
    for (const QString &line : log())
        if (line.startsWith(prefix))
            result.append(line.mid(prefix.size()));
    return result;
}

bool ProjectorStandIn::hasLogged(const QString &key) const
{
    const QString prefix = key + QLatin1Char(' ');
    const QStringList lines = log();
    // Unlike values(), this also accepts a line without a value.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString &line) { return line == key || line.startsWith(prefix); });
}

QString ProjectorStandIn::value(const QString &key) const
{
    const QStringList all = values(key);
    // The first logged value wins when a key occurs more than once.
    return all.isEmpty() ? QString() : all.first();
}

WindowId ProjectorStandIn::window() const
{
    return windowFrom(QStringLiteral("window"));
}

WindowId ProjectorStandIn::windowFrom(const QString &key, const QString &kind) const
{
    for (const QString &entry : values(key)) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        // Without a kind the first word is the id. With kind "child", the entry "child 1f" gives
        // "1f", read as hexadecimal 31, while "other 2a" gives an empty id and is passed over.
        const QString id =
            kind.isEmpty() ? parts.value(0) : (parts.value(0) == kind ? parts.value(1) : QString());
        if (!id.isEmpty())
            return WindowId(id.toULongLong(nullptr, 16));
    }
    return 0;
}

QString ProjectorStandIn::unstartableApplicationDirectory(TestEnvironment &environment)
{
    const QString directory = environment.path(QStringLiteral("launcher"));
    QDir().mkpath(directory + QLatin1String("/runtime"));
    QFile file(directory + QLatin1String("/runtime/flashplayer_sa.exe"));
    if (file.open(QIODevice::WriteOnly)) {
        // Plain text with no program header, so there is nothing here for the system to load.
        file.write("not a program\n");
        file.close();
    }
    // Readable, not executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return directory;
}

bool processAlive(qint64 pid)
{
    // An error other than ESRCH, such as a missing permission, still means that the process
    // exists. Zombies count as alive until they are reaped.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}
