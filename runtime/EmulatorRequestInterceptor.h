#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Every request of the game's page passes here: the game's own origin goes on, the portal's
// origin is redirected into it (so the launcher fetches it with the session), and anything
// else is refused and logged.
class EmulatorRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit EmulatorRequestInterceptor(const QUrl &portalOrigin, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

signals:
    // An origin (scheme://host:port, no path) whose request was refused.
    void refused(const QUrl &origin);

private:
    QUrl portalOrigin;
};
