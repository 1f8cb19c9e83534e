/*
 * Runs the emulator's page under tight limits: the constructor switches off engine features, and
 * the overrides then judge what the page tries to do while it runs. A refused navigation or window
 * is logged and also emitted as a signal, so a listener can react to it. Console text is stripped
 * of styling and queries before it reaches the log.
 */
#include "EmulatorPage.h"

#include "EmulatorSchemeHandler.h"

#include <QDebug>
#include <QRegularExpression>
#include <QWebEngineSettings>

namespace {

// The emulator styles its console lines with %c; addresses lose their queries (the session).
QString cleanConsoleText(QString text)
{
    // A style runs up to its semicolon or the end of the text, so "%cReady color: red;
    // font-weight: bold" comes out as "Ready".
    static const QRegularExpression styles(
        QStringLiteral("%c|\\s*\\b(?:color|background|font-style|font-weight): [^;]*;?"));
    // The part before the question mark is captured and put back, so an address ending in
    // "/a.swf?id=5" is logged as "/a.swf?…".
    static const QRegularExpression queries(QStringLiteral("(\\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s?#\"']*)\\?[^\\s\"']*"));
    text.remove(styles);
    text.replace(queries, QStringLiteral("\\1?…"));
    return text.simplified();
}

} // namespace

EmulatorPage::EmulatorPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings *options = settings();
    options->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    options->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    options->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    options->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    options->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    options->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    options->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    options->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    options->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    options->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    options->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    options->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    options->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    options->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // Without this the game's sound waits for a click in the page.
    options->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    // The engine leaves a permission request open until it is answered, so each one is denied here
    // explicitly.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
        qWarning() << "[EmulatorGameService] Refused the page's request for feature" << feature;
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
}

bool EmulatorPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Query and fragment are left out of the comparison, so the page may be opened with
    // parameters. A sub-frame is refused even for this same address.
    if (isMainFrame && url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == EmulatorSchemeHandler::pageUrl())
        return true;
    const QUrl origin = EmulatorSchemeHandler::originOf(url);
    qWarning() << "[EmulatorGameService] Refused a navigation to" << origin.toString() << "(type" << type
               << (isMainFrame ? "main frame)" : "sub-frame)");
    emit refused(origin);
    return false;
}

QWebEnginePage *EmulatorPage::createWindow(WebWindowType type)
{
    qWarning() << "[EmulatorGameService] Refused a new window (type" << type << ")";
    // The engine names no address when it asks for a window, so the signal carries an empty one.
    emit refused(QUrl());
    return nullptr;
}

void EmulatorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int,
                                            const QString &)
{
    const QString text = cleanConsoleText(message);
    if (level == ErrorMessageLevel)
        qWarning().noquote() << "[Emulator]" << text;
    else
        qDebug().noquote() << "[Emulator]" << text;
}
