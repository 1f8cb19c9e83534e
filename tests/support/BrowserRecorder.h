#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the system browser: while alive, QDesktopServices::openUrl on http and https
// addresses lands here instead of starting a browser.
class BrowserRecorder : public QObject
{
    Q_OBJECT
public:
    BrowserRecorder();
    ~BrowserRecorder() override;

    QList<QUrl> openedUrls;

public slots:
    void openUrl(const QUrl &url);
};
