/*
 * Sorts requests by origin into three outcomes: pass, redirect or block. It leans on the scheme
 * handler's static helpers for the mapping, so both classes agree on what the game's origin is.
 */
#include "EmulatorRequestInterceptor.h"

#include "EmulatorSchemeHandler.h"

#include <QDebug>

EmulatorRequestInterceptor::EmulatorRequestInterceptor(const QUrl &portalOrigin, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , portalOrigin(portalOrigin)
{
}

void EmulatorRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    // Returning with the request untouched lets it proceed. An explicit port makes it a different
    // origin, hence the test for -1.
    if (url.scheme() == QLatin1String(EmulatorSchemeHandler::schemeName) &&
        url.host() == QLatin1String(EmulatorSchemeHandler::gameHost) && url.port() == -1)
        return;
    // An invalid result means that the address is not on the portal's origin.
    const QUrl mapped = EmulatorSchemeHandler::intoGameOrigin(url, portalOrigin);
    if (mapped.isValid()) {
        info.redirect(mapped);
        return;
    }
    info.block(true);
    const QUrl origin = EmulatorSchemeHandler::originOf(url);
    qWarning() << "[EmulatorGameService] Refused a request to" << origin.toString() << "(resource type"
               << info.resourceType() << ")";
    emit refused(origin);
}
