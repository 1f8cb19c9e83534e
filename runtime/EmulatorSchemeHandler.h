#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QNetworkAccessManager;
class QWebEngineUrlRequestJob;

// Serves the game's one origin (plimo-game://game): the emulator's page and files under
// /__plimo__/, and every other path from the portal's origin, fetched through the launcher's
// own network manager with the game's session cookies.
class EmulatorSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr char schemeName[] = "plimo-game";
    static constexpr char gameHost[] = "game";
    static QUrl gameOrigin();
    static QUrl pageUrl();
    // The address on the game's origin for a URL on the portal's origin; invalid for any other.
    static QUrl intoGameOrigin(const QUrl &url, const QUrl &portalOrigin);
    // scheme://host[:port] of a URL.
    static QUrl originOf(const QUrl &url);

    EmulatorSchemeHandler(QNetworkAccessManager *network, const QUrl &portalOrigin,
                          const QString &filesDirectory, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    void serveOwnFile(QWebEngineUrlRequestJob *job, const QString &path);
    void servePortalResource(QWebEngineUrlRequestJob *job);

    QNetworkAccessManager *network;
    QUrl portalOrigin;
    QString filesDirectory;
};
