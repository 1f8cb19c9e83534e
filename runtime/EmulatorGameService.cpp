/*
 * Plays one Flash game at a time in a web view inside a host widget that outlives the games.
 * launch checks the engine, the emulator's files and the movie's address, then builds a new
 * profile, page and view for the game. The page reports back through its title, which
 * onTitleChanged turns into runtimeReady or a failure. Failures found by launch itself go through
 * failLater, later ones through fail, and both end in gameExited; stop ends a game without that
 * signal. The shared State tells late events whether their game still counts.
 */
#include "EmulatorGameService.h"

#include "Emulator.h"
#include "EmulatorPage.h"
#include "EmulatorRequestInterceptor.h"
#include "EmulatorSchemeHandler.h"
#include "GameLaunchInfo.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

const char notPreparedReason[] = "Không thể khởi tạo trình giả lập Flash.";
const char filesMissingReason[] =
    "Không tìm thấy trình giả lập Flash (Ruffle) trong thư mục runtime/emulator của Launcher.";
const char notLoadedReason[] = "Trình giả lập Flash không tải được trò chơi.";
const char crashedReason[] = "Trình giả lập Flash đã dừng đột ngột.";
const char titlePrefix[] = "plimo:";

int &profileCount()
{
    static int count = 0;
    return count;
}

// Counts the game profiles alive, so that a test sees the engine released.
class GameProfile : public QWebEngineProfile
{
public:
    explicit GameProfile(QObject *parent)
        : QWebEngineProfile(parent) // no storage name: off the record, nothing on disk
    {
        ++profileCount();
        setHttpCacheType(QWebEngineProfile::NoCache);
        setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        setSpellCheckEnabled(false);
    }
    ~GameProfile() override { --profileCount(); }
};

// Builds the script put into the page: first the frozen plimoGame object, then the text of
// fetch.js, which can therefore read it from its first line. For a movie address ending in
// a.swf?x=1, parameters is x=1.
QString scriptSource(const QUrl &swf, const QUrl &portalOrigin)
{
    QFile shim(QStringLiteral(":/emulator/fetch.js"));
    shim.open(QIODevice::ReadOnly);
    const QJsonObject game{
        {QStringLiteral("swf"), swf.toString(QUrl::FullyEncoded)},
        {QStringLiteral("parameters"), swf.query(QUrl::FullyEncoded)},
        {QStringLiteral("portalOrigin"), portalOrigin.toString(QUrl::FullyEncoded)},
    };
    return QStringLiteral("Object.defineProperty(window, 'plimoGame', {value: Object.freeze(") +
           QString::fromUtf8(QJsonDocument(game).toJson(QJsonDocument::Compact)) +
           QStringLiteral(")});\n") + QString::fromUtf8(shim.readAll());
}

} // namespace

struct EmulatorGameService::State
{
    QWidget *host = nullptr;
    // These three turn null only when the objects are really deleted, not at stop, so code that
    // needs a game in play tests running as well.
    QPointer<QWebEngineView> view;
    QPointer<EmulatorPage> page;
    QPointer<QWebEngineProfile> profile;
    bool running = false;
    bool ready = false;
    // Raised by each launch that has a host; failLater compares it to drop a failure that belongs
    // to an earlier launch.
    quint64 launches = 0;
};

EmulatorGameService::EmulatorGameService(QWidget *parentWidget)
    : IGameRuntimeService(parentWidget)
    , d(std::make_unique<State>())
{
    if (!parentWidget)
        return;
    d->host = new QWidget(parentWidget);
    d->host->setObjectName(QStringLiteral("emulatorHost"));
    d->host->setFocusPolicy(Qt::NoFocus);
    d->host->setAutoFillBackground(true);
    d->host->setStyleSheet(QStringLiteral("QWidget#emulatorHost { background: #000000; }"));
    auto *layout = new QVBoxLayout(d->host);
    layout->setContentsMargins(0, 0, 0, 0);
}

EmulatorGameService::~EmulatorGameService()
{
    stop();
    // What stop left for the event loop goes now, page before profile.
    delete d->view;
    delete d->page;
    delete d->profile;
    delete d->host;
}

int EmulatorGameService::liveProfiles()
{
    return profileCount();
}

bool EmulatorGameService::launch(const GameLaunchInfo &info)
{
    // Ends the previous game first. Its profile is only queued for deletion, so liveProfiles can
    // show two until the event loop runs.
    stop();
    if (!d->host)
        return false;
    ++d->launches;
    // From here on launch returns true, even when a check fails: the caller learns of the failure
    // from gameExited.
    d->running = true;
    if (!Emulator::isPrepared()) {
        qCritical() << "[EmulatorGameService] The web engine was not prepared before the application started";
        failLater(QString::fromUtf8(notPreparedReason));
        return true;
    }
    const QString files = Emulator::filesDirectory();
    if (!Emulator::filesPresent()) {
        qCritical() << "[EmulatorGameService] The emulator's files (ruffle.js, core.ruffle.*.js, *.wasm) are missing in"
                    << files;
        failLater(QString::fromUtf8(filesMissingReason));
        return true;
    }
    const QUrl swf(info.swfUrl());
    const bool web = swf.scheme() == QLatin1String("http") || swf.scheme() == QLatin1String("https");
    if (!swf.isValid() || !web || swf.host().isEmpty()) {
        qCritical() << "[EmulatorGameService] The game's movie is not on the web:" << swf.scheme();
        failLater(QString::fromUtf8(notLoadedReason));
        return true;
    }
    const QUrl portalOrigin = EmulatorSchemeHandler::originOf(swf);

    auto *profile = new GameProfile(nullptr);
    d->profile = profile;
    auto *network = new QNetworkAccessManager(profile);
    auto *jar = new QNetworkCookieJar(network);
    // The jar drops cookies whose domain does not fit this address, so the base address is used
    // when there is one and the movie's own otherwise.
    const QUrl cookieUrl = info.baseUrl().isEmpty() ? swf : QUrl(info.baseUrl());
    jar->setCookiesFromUrl(info.cookies(), cookieUrl);
    network->setCookieJar(jar);
    auto *handler = new EmulatorSchemeHandler(network, portalOrigin, files, profile);
    profile->installUrlSchemeHandler(EmulatorSchemeHandler::schemeName, handler);
    auto *interceptor = new EmulatorRequestInterceptor(portalOrigin, profile);
    profile->setUrlRequestInterceptor(interceptor);
    connect(interceptor, &EmulatorRequestInterceptor::refused, this, &EmulatorGameService::requestRefused);

    // Without a parent, so that the page's end is timed by releaseEngine and the destructor, ahead
    // of the profile's.
    auto *page = new EmulatorPage(profile, nullptr);
    d->page = page;
    QWebEngineScript shim;
    shim.setName(QStringLiteral("plimo-fetch"));
    // Before the scripts of the page run and in the page's own world, so those scripts see
    // plimoGame and whatever fetch.js sets up.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(scriptSource(EmulatorSchemeHandler::intoGameOrigin(swf, portalOrigin), portalOrigin));
    page->scripts().insert(shim);
    page->setBackgroundColor(Qt::black);
    connect(page, &EmulatorPage::refused, this, &EmulatorGameService::requestRefused);
    connect(page, &QWebEnginePage::titleChanged, this, &EmulatorGameService::onTitleChanged);
    // Only the page's own load: a refused navigation later also ends in a failed load.
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        disconnect(page, &QWebEnginePage::loadFinished, this, nullptr);
        if (!ok)
            fail(QString::fromUtf8(notLoadedReason), QStringLiteral("the game page did not load"));
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                fail(QString::fromUtf8(crashedReason),
                     QStringLiteral("the page's process ended (status %1, code %2)").arg(int(status)).arg(code));
            });
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });

    auto *view = new QWebEngineView(d->host);
    d->view = view;
    view->setObjectName(QStringLiteral("emulatorView"));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAcceptDrops(false);
    view->setPage(page);
    d->host->layout()->addWidget(view);
    view->show();

    qDebug() << "[EmulatorGameService] Playing" << swf.adjusted(QUrl::RemoveQuery).toString()
             << "with the Flash emulator from" << files;
    page->load(EmulatorSchemeHandler::pageUrl());
    return true;
}

void EmulatorGameService::onTitleChanged(const QString &title)
{
    if (!d->running || !title.startsWith(QLatin1String(titlePrefix)))
        return;
    // The prefix's six characters are cut off: plimo:ready leaves ready.
    const QString state = title.mid(int(qstrlen(titlePrefix)));
    if (state == QLatin1String("ready")) {
        if (d->ready)
            return;
        d->ready = true;
        qDebug() << "[EmulatorGameService] The movie is loaded";
        emit runtimeReady();
    } else if (state.startsWith(QLatin1String("failed"))) {
        // mid(7) skips the six letters of failed and one separator, so failed:abc logs abc and a
        // bare failed adds no detail. Before ready the player is told the game did not load, after
        // it that the emulator stopped.
        fail(QString::fromUtf8(d->ready ? crashedReason : notLoadedReason), state.mid(7));
    }
}

void EmulatorGameService::fail(const QString &reason, const QString &logDetail)
{
    if (!d->running)
        return;
    qWarning().noquote() << "[EmulatorGameService] The game ended:" << logDetail;
    // Stopped before the signal, so a slot of gameExited sees isRunning as false and may launch
    // again without this call stopping the new game.
    stop();
    emit gameExited(reason);
}

void EmulatorGameService::failLater(const QString &reason)
{
    // launch has not returned yet: the game page hears of the end after it.
    const quint64 launch = d->launches;
    QTimer::singleShot(0, this, [this, launch, reason]() {
        // If launch 1 fails its checks and launch 2 starts before the timer fires, launch is 1 and
        // launches is 2, so nothing is emitted; a stop in between clears running with the same
        // result.
        if (d->launches != launch || !d->running)
            return;
        d->running = false;
        emit gameExited(reason);
    });
}

void EmulatorGameService::stop()
{
    d->running = false;
    d->ready = false;
    releaseEngine();
}

void EmulatorGameService::releaseEngine()
{
    // A page waiting for deletion can still emit; cut off, it cannot end the next game or mark it
    // ready.
    if (d->page)
        disconnect(d->page, nullptr, this, nullptr);
    // stop may be asked from the page's own signal: the view, the page and then the profile go
    // when the event loop comes back, in that order (a profile must outlive its pages).
    if (d->view) {
        d->view->hide();
        d->view->deleteLater();
    }
    if (d->page)
        d->page->deleteLater();
    if (d->profile)
        d->profile->deleteLater();
}

void EmulatorGameService::focusGame()
{
    if (!d->view || !d->running)
        return;
    d->view->setFocus(Qt::OtherFocusReason);
    // The script runs in a world apart from the page's own: it shares the document but not the
    // page's variables. The player is looked up first because the page may not have it.
    if (d->page && d->ready)
        d->page->runJavaScript(QStringLiteral("document.getElementById('player') && document.getElementById('player').focus()"),
                               QWebEngineScript::ApplicationWorld);
}

bool EmulatorGameService::isRunning() const
{
    return d->running;
}

QWidget *EmulatorGameService::gameWidget() const
{
    return d->host;
}

QWidget *EmulatorGameService::webView() const
{
    return d->view;
}
