#pragma once

#include <QString>

// Runs the Flash standalone projector for one game at a time. The projector location and
// trust file helpers are static: start-up uses them before any game exists.
class FlashProjectorGameService
{
public:
    // Absolute path of the first projector candidate near directory that is a regular file.
    static QString findProjectorExecutable(const QString &directory);
    // Makes the Flash Player trust the launcher's folder and its runtime folder.
    static bool ensureFlashTrust(const QString &applicationDirectory);

private:
    static QString flashTrustDirectory();
};
