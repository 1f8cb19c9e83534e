#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// How a Windows projector is started through Wine where the launcher does not run on Windows:
// which loader fits the program, in which prefix, and what the player is told when something is
// missing. The prefix is the player's own (WINEPREFIX, else ~/.wine) and is never created here:
// a new prefix takes Wine many seconds to set up, longer than the projector's window may take.
class WineLaunch
{
public:
    enum class Machine { NotWindows, X86, X64, Unsupported };

    // What the PE header at the start of the file says; NotWindows without "MZ" and "PE\0\0".
    static Machine machineOf(const QByteArray &head);
    static Machine machineOf(const QString &path);
    // Whether Windows programs run through Wine here.
    static bool isNeeded();

    struct Plan
    {
        QString loader;
        QString prefix;
        // For the player, in Vietnamese; empty when the program can be started.
        QString failure;
        // The same for the log.
        QString problem;
    };
    // configuredLoader is the setting (a path, or a name looked up on PATH); empty to look for
    // the loader that fits the machine on the environment's PATH.
    static Plan plan(Machine machine, const QString &configuredLoader,
                     const QProcessEnvironment &environment);
    static QString findLoader(Machine machine, const QString &configuredLoader,
                              const QProcessEnvironment &environment);
    // The prefix Wine will use, whether it exists or not.
    static QString prefixFolder(const QProcessEnvironment &environment);
    static bool prefixExists(const QString &prefix);
};
