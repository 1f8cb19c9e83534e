#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QList>

// The machine's processes as /proc shows them, zombies included: a child not reaped is still
// left behind.

// Every process id with its parent's.
QHash<qint64, qint64> processParents();
// The processes whose parent is the given one.
QList<qint64> childProcesses(qint64 parent = QCoreApplication::applicationPid());
// Its arguments; empty for a process that ended meanwhile or a zombie.
QList<QByteArray> processCommandLine(qint64 pid);
// Its environment as NAME=VALUE entries, as it started; empty where it cannot be read.
QList<QByteArray> processEnvironment(qint64 pid);
