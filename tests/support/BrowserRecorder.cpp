/*
 * Registers the object for http and https during its lifetime and collects the addresses in order;
 * unregistering keeps Qt from calling a destroyed handler.
 */
#include "BrowserRecorder.h"

#include <QDesktopServices>

BrowserRecorder::BrowserRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

BrowserRecorder::~BrowserRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void BrowserRecorder::openUrl(const QUrl &url)
{
    openedUrls.append(url);
}
