#pragma once

#include <QString>
#include <QStringList>

// Runs a program as an ordinary user. As root (CI) that is "nobody" through setpriv, and the
// folders it needs are handed over to it; as anybody else it is the current user, unchanged.
class Unprivileged
{
public:
    Unprivileged();

    // False when neither the current user is ordinary nor an ordinary account and setpriv are
    // there to switch to; error() says which is missing.
    bool isUsable() const { return error().isEmpty(); }
    QString error() const { return problem; }

    // The program and its arguments as a command line that runs them as the ordinary user.
    QStringList command(const QString &program, const QStringList &arguments = {}) const;
    // Gives the user a folder (recursively) and every file in it; nothing to do when not root.
    bool handOver(const QString &path) const;
    // Lets the user pass through a folder it does not own (root's temporary folders are 0700).
    static bool openForTraversal(const QString &path);

    unsigned userId() const { return uid; }

private:
    bool switching = false;
    unsigned uid = 0;
    unsigned gid = 0;
    QString setpriv;
    QString problem;
};
