#pragma once

#include <QWebEnginePage>

// The game's page: it stays on its one address, opens no window, is granted no device, and
// passes the emulator's console into the launcher's log.
class EmulatorPage : public QWebEnginePage
{
    Q_OBJECT
public:
    EmulatorPage(QWebEngineProfile *profile, QObject *parent = nullptr);

signals:
    // A navigation or a new window that was refused (scheme://host of its address).
    void refused(const QUrl &origin);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceId) override;
};
