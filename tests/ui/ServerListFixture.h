#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Server lists as the portal sends them: ids from 1, names "Gà Chiến <id>".
inline QJsonArray serverList(int count)
{
    QJsonArray servers;
    for (int id = 1; id <= count; ++id)
        servers.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("name"), QStringLiteral("Gà Chiến %1").arg(id)}});
    return servers;
}

inline QJsonObject server(int id, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}
