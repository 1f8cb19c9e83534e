#include "ConfigService.h"

#include "LauncherDefaults.h"

#include <QCoreApplication>
#include <QSettings>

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
