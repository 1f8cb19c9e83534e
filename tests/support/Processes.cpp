/*
 * Reads process data from the text and NUL-separated files under /proc. Each call takes a fresh
 * look and keeps nothing, so processes may come and go between two calls; a file that cannot be
 * opened is skipped or read as empty.
 */
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

QHash<qint64, qint64> processParents()
{
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // Counting starts after the last parenthesis: "7 (a) b) S 1 7" leaves "S 1 7", whose field
        // 1 is the parent, 1.
        parents.insert(
            pid,
            line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).section(QLatin1Char(' '), 1, 1).toLongLong());
    }
    return parents;
}

QList<qint64> childProcesses(qint64 parent)
{
    QList<qint64> children;
    const QHash<qint64, qint64> parents = processParents();
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        if (it.value() == parent)
            children << it.key();
    // A QHash has no fixed order; sorting gives callers a stable result.
    std::sort(children.begin(), children.end());
    return children;
}

namespace {

QList<QByteArray> nulSeparated(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    if (all.isEmpty())
        return {};
    // Each entry ends in a NUL, so "a\0b\0" splits into "a", "b" and an empty piece. Just that one
    // piece is dropped, which keeps a real empty last argument.
    QList<QByteArray> arguments = all.split('\0');
    if (arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

} // namespace

QList<QByteArray> processCommandLine(qint64 pid)
{
    return nulSeparated(QStringLiteral("/proc/%1/cmdline").arg(pid));
}

QList<QByteArray> processEnvironment(qint64 pid)
{
    return nulSeparated(QStringLiteral("/proc/%1/environ").arg(pid));
}
