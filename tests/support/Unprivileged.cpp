/*
 * Works out once, in the constructor, which user a program should run as, and keeps the ids or a
 * problem text. command() and handOver() then act on that decision and do nothing special when the
 * process is not root. Check isUsable() before either, because ids and setpriv path are complete
 * only without a problem.
 */
#include "Unprivileged.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

Unprivileged::Unprivileged()
{
    uid = geteuid();
    gid = getegid();
    if (uid != 0)
        return;
    switching = true;
    const passwd *user = getpwnam("nobody");
    const group *users = getgrnam("nogroup");
    // The group's name differs between distributions, so both are tried.
    if (!users)
        users = getgrnam("nobody");
    setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!user || !users)
        problem = QStringLiteral("no \"nobody\" account to run as");
    else if (setpriv.isEmpty())
        problem = QStringLiteral("setpriv (util-linux) is not installed");
    else {
        uid = user->pw_uid;
        gid = users->gr_gid;
    }
}

QStringList Unprivileged::command(const QString &program, const QStringList &arguments) const
{
    if (!switching)
        return QStringList{program} + arguments;
    // Supplementary groups are cleared too, or the program would keep root's.
    return QStringList{setpriv, QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                       QStringLiteral("--clear-groups"), program} +
           arguments;
}

bool Unprivileged::handOver(const QString &path) const
{
    if (!switching)
        return true;
    // lchown changes a symbolic link itself, not the file it points to.
    bool ok = ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    // The call stands before "&& ok" so that one failure does not stop the remaining entries from
    // being handed over.
    while (entries.hasNext())
        ok = ::lchown(QFile::encodeName(entries.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

bool Unprivileged::openForTraversal(const QString &path)
{
    // Adds bits to the present permissions: 0700 becomes 0755.
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeGroup | QFile::ExeOther |
                                           QFile::ReadGroup | QFile::ReadOther);
}
