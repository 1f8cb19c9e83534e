/*
 * Reads and writes one server id and name per account in an INI file. Each call opens its own
 * settings object on the stored path, and load and save build their keys through the same helpers,
 * so both reach the same entry.
 */
#include "RecentServersStore.h"

#include "LauncherPaths.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

const QString groupName = QStringLiteral("RecentServers");

QString idKey(const QString &account)
{
    return QStringLiteral("server_id_") + RecentServersStore::accountKey(account);
}

QString nameKey(const QString &account)
{
    return QStringLiteral("server_name_") + RecentServersStore::accountKey(account);
}

} // namespace

RecentServersStore::RecentServersStore()
    : path(LauncherPaths::ownFilesFolder(QCoreApplication::applicationDirPath()) +
           QStringLiteral("/launcher_config.ini"))
{
}

RecentServersStore::RecentServersStore(const QString &filePath)
    : path(filePath)
{
}

QString RecentServersStore::accountKey(const QString &account)
{
    QString key;
    key.reserve(account.size());
    for (const QChar ch : account) {
        // Escaping '%' too keeps keys distinct: "a/b" becomes "a%2Fb", while an account really
        // named "a%2Fb" becomes "a%252Fb".
        if (ch == QLatin1Char('%'))
            key += QLatin1String("%25");
        else if (ch == QLatin1Char('/'))
            key += QLatin1String("%2F");
        else if (ch == QLatin1Char('\\'))
            key += QLatin1String("%5C");
        else
            key += ch;
    }
    return key;
}

RecentServersStore::Entry RecentServersStore::load(const QString &account) const
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(groupName);
    Entry entry;
    // A stored value that is not a number also reads as 0, which isUsable rejects.
    entry.id = settings.value(idKey(account), 0).toInt();
    entry.name = settings.value(nameKey(account), QString()).toString();
    settings.endGroup();
    return entry;
}

void RecentServersStore::save(const QString &account, int id, const QString &name) const
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(groupName);
    settings.setValue(idKey(account), id);
    settings.setValue(nameKey(account), name);
    settings.endGroup();
    // Writes the file now instead of leaving it to the settings object's destruction.
    settings.sync();
}
