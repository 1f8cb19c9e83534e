/*
 * Looks each value up in one INI-format QSettings at the time of the call, trims it, and
 * substitutes a default in the getters that have one.
 */
#include "ConfigService.h"

#include "LauncherDefaults.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

// The file's location is derived from the organization and application names here, so both must be
// set on QCoreApplication before this object is built.
ConfigService::ConfigService(QObject *parent)
    : QObject(parent)
    , settings(new QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName(), this))
{
}

QString ConfigService::baseUrl() const
{
    const QString value = settings->value(QStringLiteral("launcher/baseUrl"), QString()).toString().trimmed();
    // The old development default counts as "not configured".
    if (value.isEmpty() || value == QLatin1String("http://localhost:8080"))
        return QString::fromLatin1(Launcher::defaultPortalBaseUrl);
    return value;
}

QString ConfigService::wineLoader() const
{
    return settings->value(QStringLiteral("runtime/wineLoader"), QString()).toString().trimmed();
}

QString ConfigService::runtimeEngine() const
{
    const QString value =
        settings->value(QStringLiteral("runtime/engine"), QString()).toString().trimmed().toLower();
    // The value is already lower case here, so " Projector " in the file gives "projector".
    if (value == QLatin1String("projector") || value == QLatin1String("emulator"))
        return value;
    if (!value.isEmpty() && value != QLatin1String("auto"))
        qWarning() << "[ConfigService] runtime/engine" << value << "is none of projector, emulator, auto: using auto";
    return QStringLiteral("auto");
}
