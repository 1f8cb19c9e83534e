/*
 * Prepares a launcher folder for tests that run under Wine and clears the Wine processes away
 * afterwards. The constructor stops copying at the first problem and keeps its text, so a test
 * needs to look at problem() before it starts anything. The paths and the prefix come from
 * environment variables, while the folder lies under the TestEnvironment's path. The destructor
 * ends the Wine server even when the setup was incomplete.
 */
#include "WineFixture.h"

#include "Processes.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

QString copyInto(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return QStringLiteral("no file at \"%1\"").arg(source);
    // QFile::copy refuses to overwrite, so a copy left from earlier has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QStringLiteral("could not copy %1 to %2").arg(source, target);
    // The copy takes over the source's permissions, which may lack the execute bit.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    return QString();
}

} // namespace

WineFixture::WineFixture(TestEnvironment &environment)
    : directory(environment.path(QStringLiteral("launcher")))
{
    QDir().mkpath(directory + QLatin1String("/runtime"));
    // Set before any check, so that processes started with the test's environment use the prepared
    // prefix.
    environment.set("WINEPREFIX", prefix());
    if (prefix().isEmpty() || !QFileInfo(prefix() + QLatin1String("/system.reg")).isFile())
        missing = QStringLiteral("no prepared Wine prefix at \"%1\"").arg(prefix());
    if (missing.isEmpty())
        missing = copyInto(qEnvironmentVariable("PLIMO_WIN32_STANDIN"), projectorPath());
    if (missing.isEmpty())
        missing = copyInto(qEnvironmentVariable("PLIMO_WINE_HELPER"), helperPath());
}

WineFixture::~WineFixture()
{
    endWineServer();
}

QString WineFixture::projectorPath() const
{
    return directory + QLatin1String("/runtime/flashplayer_sa.exe");
}

QString WineFixture::helperPath() const
{
    return directory + QLatin1String("/runtime/plimo-wine-helper.exe");
}

QString WineFixture::prefix()
{
    return qEnvironmentVariable("PLIMO_WINE_TEST_PREFIX");
}

QString WineFixture::wine64()
{
    return qEnvironmentVariable("PLIMO_WINE64", QStringLiteral("/usr/lib/wine/wine64"));
}

QList<qint64> WineFixture::processesOfOurs() const
{
    QList<qint64> found;
    // The closing slash keeps a sibling such as "launcher2" from matching. The arguments are
    // joined with NUL bytes, so a match cannot straddle two of them.
    const QByteArray mark = QFile::encodeName(directory + QLatin1Char('/'));
    // A process that ended meanwhile, or a zombie, has no command line left.
    for (qint64 pid : processParents().keys())
        if (processCommandLine(pid).join('\0').contains(mark))
            found.append(pid);
    return found;
}

void WineFixture::endWineServer()
{
    if (!prefix().isEmpty())
        endWineServer(qEnvironmentVariable("PLIMO_WINESERVER", QStringLiteral("wineserver")), prefix());
}

void WineFixture::endWineServer(const QString &server, const QString &prefix)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    // The order matters: -k asks the server to end, -w then waits for it. Each run gets at most 30
    // seconds, and its outcome is not reported.
    for (const QString &argument : {QStringLiteral("-k"), QStringLiteral("-w")}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(server, QStringList{argument});
        process.waitForFinished(30000);
    }
}
