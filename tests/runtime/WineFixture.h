#pragma once

#include <QList>
#include <QString>

class TestEnvironment;

// What the launcher's wine tests share: the prefix prepared for them (its path in
// PLIMO_WINE_TEST_PREFIX, made by tests/win32/wine-test-prefix.sh), and a launcher folder of the
// test's own whose runtime/ holds the Win32 projector stand-in and the cookie hand-over, copied
// from the paths in PLIMO_WIN32_STANDIN and PLIMO_WINE_HELPER.
class WineFixture
{
public:
    explicit WineFixture(TestEnvironment &environment);
    // Ends the prefix's Wine server and every Wine process with it, so that the next test starts
    // Wine afresh on its own display.
    ~WineFixture();
    WineFixture(const WineFixture &) = delete;
    WineFixture &operator=(const WineFixture &) = delete;

    // Empty when everything is in place, otherwise what is missing.
    QString problem() const { return missing; }
    QString applicationDirectory() const { return directory; }
    QString projectorPath() const;
    QString helperPath() const;
    static QString prefix();
    static QString wine64();

    // Running processes whose command line names a file of the launcher folder: the projector
    // and the hand-over, whichever Wine process runs them.
    QList<qint64> processesOfOurs() const;
    static void endWineServer();
    // Ends the Wine server of a prefix (wineserver -k) and waits until it has gone (-w).
    static void endWineServer(const QString &server, const QString &prefix);

private:
    QString directory;
    QString missing;
};
