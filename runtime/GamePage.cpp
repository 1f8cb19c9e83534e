/*
 * Hosts one game runtime inside the frame and carries a game from start request to exit. The
 * runtime is made on demand by a replaceable factory and kept between games; a failed launch
 * destroys it, so the next start chooses again. A black cover lies over the runtime's widget until
 * the runtime reports ready. Calls into the runtime and handlers of its signals are counted, and
 * while the count is above zero new starts are queued and a dropped runtime is deleted later.
 */
#include "GamePage.h"

#include "ConfigService.h"
#include "Emulator.h"
#include "FlashProjectorGameService.h"
#include "GameFrameWidget.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int deferredStopDelay = 15;
const char runtimeNotMadeReason[] = "Không thể khởi tạo Clean Flash Runtime.";
const char launchFailedReason[] =
    "Không tìm thấy hoặc không thể chạy Clean Flash Standalone Projector trong thư mục runtime.";
const char blackStyle[] = "QWidget { background: #000000; }";

// The runtime the player's runtime/engine setting asks for; with "auto" the projector when the
// projector search finds one, else the emulator when it can play here, else the projector (whose
// failure then names the folders it looked in).
IGameRuntimeService *makeChosenRuntime(QWidget *parentWidget)
{
    const QString engine = ConfigService().runtimeEngine();
    // Any value other than "emulator" and "auto" ends at the projector. So does "emulator" itself
    // when createService returns null.
    bool emulator = engine == QLatin1String("emulator");
    if (engine == QLatin1String("auto")) {
        const QString directory = FlashProjectorGameService::applicationDirectory();
        if (!FlashProjectorGameService::findProjectorExecutable(directory).isEmpty())
            qDebug() << "[GamePage] runtime/engine auto: a projector was found";
        else if (Emulator::isPrepared() && Emulator::filesPresent())
            emulator = true;
        else
            qDebug() << "[GamePage] runtime/engine auto: neither a projector nor the Flash emulator's files";
    }
    if (emulator) {
        if (IGameRuntimeService *service = Emulator::createService(parentWidget)) {
            qDebug().noquote()
                << QStringLiteral("[GamePage] Game runtime: the Flash emulator (runtime/engine \"%1\")").arg(engine);
            return service;
        }
        qWarning() << "[GamePage] The Flash emulator is not available here; using the projector";
    }
    qDebug().noquote() << QStringLiteral("[GamePage] Game runtime: the Flash projector (runtime/engine \"%1\")").arg(engine);
    return new FlashProjectorGameService(parentWidget);
}

GamePage::RuntimeFactory &runtimeFactory()
{
    static GamePage::RuntimeFactory factory = &makeChosenRuntime;
    return factory;
}

// Counts one level of runtime activity for the length of a scope. It is a depth and not a flag
// because a signal can arrive while launch is still running: the inner scope then goes from 2 back
// to 1, and the page still counts as busy.
struct RuntimeCall
{
    explicit RuntimeCall(int &depth)
        : depth(depth)
    {
        ++depth;
    }
    ~RuntimeCall() { --depth; }
    int &depth;
};

} // namespace

GamePage::RuntimeFactory GamePage::setRuntimeFactory(RuntimeFactory factory)
{
    const RuntimeFactory previous = runtimeFactory();
    // A null factory restores the default choice. A runtime that already exists is kept; the new
    // factory is used when the next one is made.
    runtimeFactory() = factory ? factory : &makeChosenRuntime;
    return previous;
}

GamePage::GamePage(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    frameWidget = new GameFrameWidget(this);
    frameWidget->setAutoFillBackground(false);
    frameWidget->setFocusPolicy(Qt::NoFocus);
    frameWidget->setMinimumSize(640, 340);
    layout->addWidget(frameWidget);

    contentWidget = new QWidget(frameWidget);
    contentWidget->setFocusPolicy(Qt::NoFocus);
    contentWidget->setAutoFillBackground(true);
    contentWidget->setAttribute(Qt::WA_NativeWindow);
    contentWidget->setStyleSheet(QLatin1String(blackStyle));

    // The cover is a sibling of the runtime's widget, both being children of contentWidget. Its
    // own native window lets it be stacked above other native windows there.
    coverWidget = new QWidget(contentWidget);
    coverWidget->setFocusPolicy(Qt::NoFocus);
    coverWidget->setAttribute(Qt::WA_NativeWindow);
    coverWidget->setAutoFillBackground(true);
    coverWidget->setStyleSheet(QLatin1String(blackStyle));
    coverWidget->show();
    coverWidget->raise();

    // Runs once control is back in the event loop. contentWidget is in no layout, so
    // layoutGameArea has to place it.
    QTimer::singleShot(0, this, &GamePage::layoutGameArea);
}

GamePage::~GamePage()
{
    stopGame();
    destroyRuntime();
}

void GamePage::destroyRuntime()
{
    if (!runtime)
        return;
    IGameRuntimeService *old = runtime;
    // The member is cleared and the signals are cut before stop, so whatever stop emits cannot
    // reach this page, and code run meanwhile finds no runtime to use.
    runtime = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->stop();
    if (runtimeCalls == 0) {
        delete old;
        return;
    }
    // One of its calls or signals is still on the stack.
    if (QWidget *game = old->gameWidget())
        game->hide();
    old->deleteLater();
}

void GamePage::layoutGameArea()
{
    if (!frameWidget || !contentWidget)
        return;
    const QRect area = gameAreaRect(frameWidget);
    contentWidget->setGeometry(area);
    // The cover and the runtime's widget are children of contentWidget, so their rectangle starts
    // at 0, 0 and not at the area's offset in the frame.
    const QRect inner(0, 0, area.width(), area.height());
    coverWidget->setGeometry(inner);
    if (coverWidget->isVisible())
        coverWidget->raise();
    if (runtime && runtime->gameWidget())
        runtime->gameWidget()->setGeometry(inner);
}

bool GamePage::ensureRuntime()
{
    if (runtime)
        return true;
    runtime = runtimeFactory()(contentWidget);
    if (!runtime)
        return false;
    // An embedded runtime without a widget would have nothing to show, so it is dropped and the
    // call fails. One that is not embedded may have none, which is why the other uses of
    // gameWidget test for null.
    if (runtime->isEmbedded() && !runtime->gameWidget()) {
        destroyRuntime();
        return false;
    }
    if (QWidget *game = runtime->gameWidget())
        game->hide();
    connect(runtime, &IGameRuntimeService::runtimeReady, this, &GamePage::onRuntimeReady);
    connect(runtime, &IGameRuntimeService::gameExited, this, &GamePage::onRuntimeGameExited);
    layoutGameArea();
    return true;
}

void GamePage::startGame(const GameLaunchInfo &info)
{
    if (runtimeCalls > 0) {
        // Asked from a handler of the runtime's own signal: the runtime finishes what it is doing,
        // and the page finishes reporting it, before the next game starts.
        const bool scheduled = deferredStart.has_value();
        // The latest request wins: if A and then B are asked for before the queued call runs, that
        // single call launches B.
        deferredStart = info;
        if (!scheduled)
            QMetaObject::invokeMethod(this, &GamePage::startDeferredGame, Qt::QueuedConnection);
        return;
    }
    launchGame(info);
}

void GamePage::startDeferredGame()
{
    if (!deferredStart)
        return; // stopped or started anew meanwhile
    // Copied out first: launchGame takes a reference and calls stopGame, which resets
    // deferredStart.
    const GameLaunchInfo info = *deferredStart;
    deferredStart.reset();
    launchGame(info);
}

void GamePage::launchGame(const GameLaunchInfo &info)
{
    // Comes before launchInfo is stored, because stopGame clears that field.
    stopGame();
    launchInfo = info;
    layoutGameArea();
    if (!ensureRuntime()) {
        emit gameExited(QString::fromUtf8(runtimeNotMadeReason));
        return;
    }
    if (QWidget *game = runtime->gameWidget())
        game->show();
    coverWidget->show();
    coverWidget->raise();

    bool launched = false;
    {
        // The scope covers launch alone. On failure the count has dropped again before
        // destroyRuntime looks at it, so the runtime can usually be deleted at once.
        RuntimeCall call(runtimeCalls);
        launched = runtime->launch(info);
    }
    if (launched) {
        coverWidget->raise();
        return;
    }
    destroyRuntime();
    emit gameExited(QString::fromUtf8(launchFailedReason));
}

void GamePage::stopGame()
{
    stopPending = false;
    deferredStart.reset();
    // The cover goes up before the game widget is hidden. The runtime is only stopped, not
    // destroyed, and stays ready for the next launch.
    coverWidget->show();
    coverWidget->raise();
    if (runtime) {
        if (QWidget *game = runtime->gameWidget())
            game->hide();
        runtime->stop();
    }
    launchInfo = GameLaunchInfo();
}

// Hides the game at once but leaves the runtime's stop to a timer 15 ms later. Further calls while
// one is pending add no second timer.
void GamePage::stopGameLater()
{
    if (runtime) {
        if (QWidget *game = runtime->gameWidget())
            game->hide();
    }
    launchInfo = GameLaunchInfo();
    if (stopPending)
        return;
    stopPending = true;
    QTimer::singleShot(deferredStopDelay, this, &GamePage::stopGame);
}

// Makes the runtime ahead of a launch and shows its widget beneath the cover, so the area stays
// black. A failure here is silent; launchGame tries again and reports it.
void GamePage::prepareRuntime()
{
    ensureRuntime();
    layoutGameArea();
    if (runtime) {
        if (QWidget *game = runtime->gameWidget())
            game->show();
    }
    coverWidget->show();
    coverWidget->raise();
}

bool GamePage::runtimeIsEmbedded() const
{
    // Without a runtime the answer is true.
    return runtime ? runtime->isEmbedded() : true;
}

void GamePage::focusGame()
{
    if (runtime && runtime->isRunning())
        runtime->focusGame();
}

void GamePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGameArea();
}

void GamePage::onRuntimeReady()
{
    RuntimeCall call(runtimeCalls);
    // A ready signal that arrives after the game has stopped must not lift the cover.
    if (!runtime || !runtime->isRunning())
        return;
    coverWidget->hide();
    emit gameReady();
    // Tested again because slots of gameReady have run in between and may have changed the page's
    // state.
    if (runtime)
        runtime->focusGame();
}

void GamePage::onRuntimeGameExited(const QString &reason)
{
    // Held while gameExited is emitted, so a slot that answers by starting another game only
    // queues it until this handler has returned.
    RuntimeCall call(runtimeCalls);
    launchInfo = GameLaunchInfo();
    emit gameExited(reason);
}
