/*
 * Plain value object that holds one launch's addresses, server id, cookies and size; the setters
 * store what they get without checking it, and the getters return copies.
 */
#pragma once

#include "LauncherDefaults.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>

// Everything the game runtime needs to start the game of one chosen server.
class GameLaunchInfo
{
public:
    GameLaunchInfo() = default;
    // Declaring the copy operations suppresses the implicit moves, so a std::move of this class
    // copies; Qt's implicit sharing keeps that cheap.
    GameLaunchInfo(const GameLaunchInfo &) = default;
    GameLaunchInfo &operator=(const GameLaunchInfo &) = default;

    void setPageUrl(const QString &pageUrl) { m_pageUrl = pageUrl; }
    void setSwfUrl(const QString &swfUrl) { m_swfUrl = swfUrl; }
    void setServerId(int serverId) { m_serverId = serverId; }
    void setCookies(const QList<QNetworkCookie> &cookies) { m_cookies = cookies; }
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    void setWidth(int width) { m_width = width; }
    void setHeight(int height) { m_height = height; }

    QString pageUrl() const { return m_pageUrl; }
    QString swfUrl() const { return m_swfUrl; }
    int serverId() const { return m_serverId; }
    QList<QNetworkCookie> cookies() const { return m_cookies; }
    QString baseUrl() const { return m_baseUrl; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    QString m_pageUrl;
    QString m_swfUrl;
    int m_serverId = 0;
    QList<QNetworkCookie> m_cookies;
    QString m_baseUrl;
    // Until setWidth and setHeight are called the size is 1260 by 760, taken from gameAreaSize.
    int m_width = Launcher::gameAreaSize.width();
    int m_height = Launcher::gameAreaSize.height();
};
