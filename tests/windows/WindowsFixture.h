#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the windows tests share: the Windows build (PLIMO_WINDOWS_BUILD, made by windows-build.sh),
// the Wine prefix made for them (PLIMO_WINDOWS_PREFIX, by windows-test-prefix.sh) and the Wine
// that runs both (PLIMO_WINE64, PLIMO_WINESERVER). Windows programs run with the prefix's Wine
// server on the X server the test runs on; the destructor ends that Wine server and every Wine
// program with it.
class WindowsFixture
{
public:
    WindowsFixture();
    ~WindowsFixture();
    WindowsFixture(const WindowsFixture &) = delete;
    WindowsFixture &operator=(const WindowsFixture &) = delete;

    // Empty when everything is in place, otherwise what is missing.
    QString problem() const { return missing; }

    QString buildDirectory() const { return build; }
    QString deployDirectory() const { return build + QLatin1String("/deploy"); }
    // The installer the build made (PlimoLauncher-<version>-Setup.exe); empty when there is none.
    QString installer() const;
    QString prefix() const { return winePrefix; }
    QString wine64() const { return loader; }

    // The prefix's user folders, as Unix paths: %USERPROFILE%, %APPDATA%, %LOCALAPPDATA%.
    QString userProfile() const;
    QString appData() const { return userProfile() + QLatin1String("/AppData/Roaming"); }
    QString localAppData() const { return userProfile() + QLatin1String("/AppData/Local"); }

    // The Windows name of a Unix path, through Wine's Z: drive.
    static QString windowsPath(const QString &unixPath);

    // The environment Windows programs run with: this process's, with the prefix and quiet Wine.
    QProcessEnvironment environment() const;
    // Runs a Windows program to its end; false when it did not start or end within the time. Its
    // output (both channels) goes to *output when given.
    bool run(const QString &program, const QStringList &arguments, int *exitCode, QString *output = nullptr,
             int timeoutMs = 120000) const;

    // Ends the prefix's Wine server and waits until it has gone.
    void endWineServer() const;

private:
    QString build;
    QString winePrefix;
    QString loader;
    QString server;
    QString missing;
};
