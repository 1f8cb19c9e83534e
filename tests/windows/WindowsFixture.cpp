/*
 * Finds a prepared Wine prefix and a Windows build through environment variables and runs Windows
 * programs in that prefix. The constructor records the first missing piece but does not throw, so
 * a caller has to look at problem() before using run(). Programs started through run() get
 * environment(), which ties them to the prefix's own Wine server, and the destructor ends that
 * server.
 */
#include "WindowsFixture.h"

#include "WineFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

WindowsFixture::WindowsFixture()
    : build(qEnvironmentVariable("PLIMO_WINDOWS_BUILD"))
    , winePrefix(qEnvironmentVariable("PLIMO_WINDOWS_PREFIX"))
    , loader(qEnvironmentVariable("PLIMO_WINE64", QStringLiteral("/usr/lib/wine/wine64")))
    , server(qEnvironmentVariable("PLIMO_WINESERVER", QStringLiteral("/usr/lib/wine/wineserver")))
{
    // The chain stops at the first failed check. An empty prefix is caught first, because the path
    // would otherwise be /system.reg at the root of the file system.
    if (winePrefix.isEmpty() || !QFileInfo(winePrefix + QLatin1String("/system.reg")).isFile())
        missing = QStringLiteral("no prepared Wine prefix at \"%1\"").arg(winePrefix);
    else if (!QFileInfo(deployDirectory() + QLatin1String("/plimo-launcher.exe")).isFile())
        missing = QStringLiteral("no Windows build at \"%1\"").arg(build);
    else if (userProfile().isEmpty())
        missing = QStringLiteral("no user folder in the prefix \"%1\"").arg(winePrefix);
}

WindowsFixture::~WindowsFixture()
{
    endWineServer();
}

QString WindowsFixture::installer() const
{
    const QStringList found =
        QDir(build).entryList({QStringLiteral("PlimoLauncher-*-Setup.exe")}, QDir::Files, QDir::Name);
    // The list is sorted by name, so among several installers the last name wins.
    return found.isEmpty() ? QString() : QDir(build).filePath(found.constLast());
}

QString WindowsFixture::userProfile() const
{
    // Wine names the user's folder after the Unix user.
    const QDir users(winePrefix + QLatin1String("/drive_c/users"));
    // Takes the first folder that is not Public; an empty result is what the constructor reports
    // as a missing user folder.
    for (const QString &name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name != QLatin1String("Public"))
            return users.filePath(name);
    return QString();
}

QString WindowsFixture::windowsPath(const QString &unixPath)
{
    QString path = QFileInfo(unixPath).absoluteFilePath();
    // /tmp/a.txt becomes Z:\tmp\a.txt; a relative path is first resolved against the current
    // directory.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QLatin1String("Z:") + path;
}

QProcessEnvironment WindowsFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), winePrefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // An empty override disables both DLLs, which keeps Wine from offering to install Mono and
    // Gecko.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // The launcher's own platform choice, not the offscreen one of the unit tests; the prefix's
    // own folders, not the Unix ones a test environment points these at.
    for (const char *name : {"QT_QPA_PLATFORM", "APPDATA", "LOCALAPPDATA", "USERPROFILE", "TEMP", "TMP"})
        env.remove(QString::fromLatin1(name));
    return env;
}

bool WindowsFixture::run(const QString &program, const QStringList &arguments, int *exitCode, QString *output,
                         int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(loader, QStringList{program} + arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        // On failure *output and *exitCode stay untouched.
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A crashed program reports -1.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

void WindowsFixture::endWineServer() const
{
    if (!winePrefix.isEmpty())
        WineFixture::endWineServer(server, winePrefix);
}
