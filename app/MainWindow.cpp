/*
 * Moves the player between a sign-in page, a server list and a running game, and holds the session
 * that ties them together. Page signals arrive in slots, the slots ask the API client, and its
 * callbacks return to handlers that switch the page or start the game. The game page lives in a
 * second top-level window, which is shown only when the runtime is embedded; otherwise the
 * launcher window just hides. A game that closes or exits ends in onGameClosed, which brings the
 * server list back.
 */
#include "MainWindow.h"

#include "Compositor.h"
#include "ConfigService.h"
#include "DesignGrid.h"
#include "GamePage.h"
#include "LauncherApiClient.h"
#include "LauncherDefaults.h"
#include "LoginPage.h"
#include "PlainMessageBox.h"
#include "ServerSelectPage.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char launcherTitle[] = "Plimo Launcher";
// Stands in for the portal's own wording when onGameEntryResolved recognises a maintenance error.
const QString maintenanceText = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString lockedText = QStringLiteral("Tài khoản của bạn đã bị khóa !");

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    config = new ConfigService(this);
    // The client takes its base URL from config, so config has to exist first.
    apiClient = new LauncherApiClient(config->baseUrl(), this);
    buildFrame();
    loginPage = new LoginPage(apiClient, this);
    serverSelectPage = new ServerSelectPage(apiClient, this);
    buildGameWindow();
    // Routes the game window's close through eventFilter, where it becomes the end of the game.
    gameWindow->installEventFilter(this);
    gamePage = new GamePage(gameWindow);
    gameWindow->setCentralWidget(gamePage);
    stack->addWidget(loginPage);
    stack->addWidget(serverSelectPage);
    connectSignals();
    // Replaces the opaque white look from buildFrame with the transparent, frameless panel before
    // the window is first shown.
    showLoginScreen();
}

MainWindow::~MainWindow()
{
    // The game page is the central widget of the game window and dies with it, so the game has to
    // be stopped before the delete below.
    if (gamePage)
        gamePage->stopGame();
    // Events sent while the game window is torn down must not come back into this half-destroyed
    // object.
    gameWindow->removeEventFilter(this);
    delete gameWindow;
    gameWindow = nullptr;
    gamePage = nullptr;
}

void MainWindow::buildFrame()
{
    setWindowTitle(QString::fromLatin1(launcherTitle));
    setMinimumSize(DesignGrid::panelSize);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QMainWindow { background-color: #ffffff; }"));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("mainCentralWidget"));
    central->setAutoFillBackground(true);
    central->setStyleSheet(QStringLiteral("#mainCentralWidget { background-color: #ffffff; }"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("mainStackedWidget"));
    stack->setAutoFillBackground(true);
    stack->setStyleSheet(QStringLiteral("#mainStackedWidget { background-color: #ffffff; border: none; }"));
    layout->addWidget(stack);
}

void MainWindow::buildGameWindow()
{
    // No parent, so it is not tied to the launcher window, which is hidden during a game. The
    // destructor therefore has to delete it.
    gameWindow = new QMainWindow(nullptr);
    gameWindow->setWindowTitle(QString::fromLatin1(launcherTitle));
    gameWindow->setFocusPolicy(Qt::NoFocus);
    gameWindow->setAutoFillBackground(true);
    gameWindow->setStyleSheet(QStringLiteral("QMainWindow { background: #000000; }"));
    gameWindow->setFixedSize(Launcher::gameAreaSize);
}

void MainWindow::connectSignals()
{
    connect(loginPage, &LoginPage::loginSuccess, this, &MainWindow::onLoginSuccess);
    connect(serverSelectPage, &ServerSelectPage::serverSelected, this, &MainWindow::onServerSelected);
    connect(serverSelectPage, &ServerSelectPage::backRequested, this, &MainWindow::onBackRequested);
    connect(gamePage, &GamePage::gameClosed, this, &MainWindow::onGameClosed);
    connect(gamePage, &GamePage::gameExited, this, &MainWindow::onGameExited);
    connect(gamePage, &GamePage::gameReady, this, &MainWindow::onGameReady);
}

void MainWindow::showLoginScreen()
{
    enterPanelMode();
}

void MainWindow::onLoginSuccess(const UserSession &signedIn)
{
    session = UserSession(signedIn.username(), signedIn.sessionToken());
    qDebug() << "[MainWindow] Signed in as" << session.username();
    // The page is shown and reset before the request goes out, so a list that arrives later is not
    // wiped by the reset.
    stack->setCurrentWidget(serverSelectPage);
    serverSelectPage->setUsername(session.username());
    serverSelectPage->reset();

    // The client keeps the callback; answers after the window is gone are dropped.
    QPointer<MainWindow> self(this);
    apiClient->fetchServerList([self](bool ok, const QJsonArray &servers, const QString &error) {
        if (self)
            self->onServerListLoaded(ok, servers, error);
    });
}

void MainWindow::onServerListLoaded(bool ok, const QJsonArray &servers, const QString &error)
{
    // A failure here leads back to the sign-in page, unlike the refresh after a game, where it
    // leaves the page as it is.
    if (ok) {
        serverSelectPage->setServers(servers);
        return;
    }
    qWarning() << "[MainWindow] Server list failed:" << error;
    PlainMessageBox::show(this, QMessageBox::Warning, QStringLiteral("Lỗi tải máy chủ"),
                          QStringLiteral("Không thể tải danh sách máy chủ: ") + error);
    showLoginScreen();
}

void MainWindow::onServerSelected(int serverId, const QString &)
{
    qDebug() << "[MainWindow] Entering server" << serverId;
    // The answer does not carry the server id, so the callback captures it and passes it on for
    // the launch info.
    QPointer<MainWindow> self(this);
    apiClient->resolveGameEntry(session.sessionToken(), serverId,
                                [self, serverId](bool ok, const QString &pageUrl, const QString &swfUrl,
                                                 const QList<QNetworkCookie> &cookies, const QString &error) {
                                    if (self)
                                        self->onGameEntryResolved(serverId, ok, pageUrl, swfUrl, cookies,
                                                                  error);
                                });
}

void MainWindow::onGameEntryResolved(int serverId, bool ok, const QString &pageUrl, const QString &swfUrl,
                                     const QList<QNetworkCookie> &cookies, const QString &error)
{
    if (!ok) {
        // Only a failed entry releases the page here. After a successful one that waits for
        // onGameClosed.
        serverSelectPage->setBusy(false);
        // The wording of the error is the only sign of its kind. Maintenance is tested first and
        // wins when a message holds both phrases.
        const bool maintenance = error.contains(QStringLiteral("bảo trì"), Qt::CaseInsensitive);
        const bool locked = !maintenance && error.contains(QStringLiteral("bị khóa"), Qt::CaseInsensitive);
        // An error containing "bị khóa" becomes lockedText and appears on the page only. An error
        // such as "timeout" matches neither phrase, so it is passed on unchanged, to the page and
        // to a message box.
        const QString text = maintenance ? maintenanceText : locked ? lockedText : error;
        qWarning() << "[MainWindow] Game entry failed:" << text;
        serverSelectPage->showError(text);
        if (!maintenance && !locked)
            PlainMessageBox::show(this, QMessageBox::Warning, QStringLiteral("Không thể vào game"), text);
        return;
    }

    GameLaunchInfo info;
    info.setPageUrl(pageUrl);
    info.setSwfUrl(swfUrl);
    info.setServerId(serverId);
    info.setCookies(cookies);
    info.setBaseUrl(config->baseUrl());
    info.setWidth(Launcher::gameAreaSize.width());
    info.setHeight(Launcher::gameAreaSize.height());
    // Comes before startGame so that an embedded game starts in a window already on screen at its
    // full size.
    presentGameWindow();
    gamePage->startGame(info);
}

void MainWindow::onGameLaunched(const GameLaunchInfo &gameInfo)
{
    presentGameWindow();
    gamePage->startGame(gameInfo);
}

void MainWindow::presentGameWindow()
{
    if (!gamePage->runtimeIsEmbedded()) {
        hide();
        // Pushes the hide through to the window system. sync() also processes pending events, so
        // other slots can run inside this call.
        QGuiApplication::sync();
        return;
    }
    // State and size are settled before centring, because the position is worked out from the
    // widget's current size.
    gameWindow->setWindowState(Qt::WindowNoState);
    gameWindow->setFixedSize(Launcher::gameAreaSize);
    centreOnPrimaryScreen(gameWindow);
    gamePage->prepareRuntime();

    // The launcher is taken off the screen, and its hide delivered, before the game window
    // appears, so the two are not shown together.
    hide();
    QCoreApplication::sendPostedEvents(this, QEvent::Hide);
    QGuiApplication::sync();

    // The helper calls winId(), which creates the native window if there is none yet, so this
    // works before the first show.
    setWindowCloaked(gameWindow, false);
    gameWindow->setWindowOpacity(1.0);
    gameWindow->show();
    gameWindow->raise();
    gameWindow->activateWindow();
    QGuiApplication::sync();
}

void MainWindow::onGameReady()
{
    if (isVisible())
        hide();
    // Without an embedded runtime the game window has nothing to show, so hiding the launcher is
    // all there is to do.
    if (!gamePage || !gamePage->runtimeIsEmbedded())
        return;
    if (!gameWindow->isVisible()) {
        gameWindow->setWindowOpacity(1.0);
        gameWindow->show();
    }
    gameWindow->raise();
    gameWindow->activateWindow();
    gamePage->focusGame();
}

// Reached from the game page's signal, from onGameExited and from the close event caught in
// eventFilter.
void MainWindow::onGameClosed()
{
    if (gamePage && gamePage->runtimeIsEmbedded()) {
        // Cloaked while it hides, so the compositor shows no fade of the last game frame.
        setWindowCloaked(gameWindow, true);
        // Hidden before stopGame, so the player does not watch the embedded game being taken down.
        gameWindow->hide();
        // The cloak is lifted once the window is hidden; left on, it would keep the next game
        // invisible.
        setWindowCloaked(gameWindow, false);
        QCoreApplication::sendPostedEvents(gameWindow, QEvent::Hide);
        QGuiApplication::sync();
        gamePage->stopGame();
    } else if (gamePage) {
        gamePage->stopGameLater();
    }

    serverSelectPage->setBusy(false);
    stack->setCurrentWidget(serverSelectPage);
    show();
    raise();
    activateWindow();

    if (apiClient && session.isSignedIn()) {
        // A failed refresh keeps the list the player already has.
        QPointer<MainWindow> self(this);
        apiClient->fetchServerList([self](bool ok, const QJsonArray &servers, const QString &) {
            if (self && ok)
                self->serverSelectPage->setServers(servers);
        });
    }
}

void MainWindow::onGameExited(const QString &reason)
{
    // Brings the launcher back first, so the message below has a visible window behind it. A
    // reason of only spaces trims to empty and shows nothing.
    onGameClosed();
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        return;
    qWarning() << "[MainWindow] Game ended:" << trimmed;
    serverSelectPage->showError(trimmed);
    PlainMessageBox::show(this, QMessageBox::Information, QStringLiteral("Thông báo"), trimmed);
}

void MainWindow::onBackRequested()
{
    qDebug() << "[MainWindow] Signing out" << session.username();
    // From here on onGameClosed no longer refreshes the server list, since it asks for a signed-in
    // session.
    session.clear();
    apiClient->logout();
    loginPage->forgetPassword();
    showLoginScreen();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The game window is never closed by the player: its close ends the game instead.
    if (watched == gameWindow && event->type() == QEvent::Close) {
        // ignore() keeps Qt from closing the window itself, and returning true keeps the event
        // from the window's own handler, which would accept it.
        event->ignore();
        onGameClosed();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The destructor stops the game again later, so stopGame has to bear a call when nothing is
    // running.
    if (gamePage)
        gamePage->stopGame();
    QMainWindow::closeEvent(event);
}

void MainWindow::enterPanelMode()
{
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();

    // Window, central widget and stack all have to give up their background: one opaque layer
    // would cover the transparency of the rest.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QMainWindow { background: transparent; }"));
    if (QWidget *central = centralWidget()) {
        central->setAutoFillBackground(false);
        central->setStyleSheet(QStringLiteral("#mainCentralWidget { background: transparent; }"));
    }
    stack->setAutoFillBackground(false);
    stack->setStyleSheet(QStringLiteral("#mainStackedWidget { background: transparent; border: none; }"));

    if (loginPage) {
        stack->setCurrentWidget(loginPage);
        loginPage->reset();
    }

    const Qt::WindowFlags flags = (windowFlags() | Qt::FramelessWindowHint) & ~Qt::WindowMaximizeButtonHint;
    // setWindowFlags hides the widget and can replace its native window, so it runs only on a
    // change and before winId() is read below.
    if (flags != windowFlags())
        setWindowFlags(flags);

    setWindowState(Qt::WindowNoState);
    setFixedSize(DesignGrid::panelSize);

    if (const WId window = winId())
        Compositor::instance().stripResizableFrame(window);

    centreOnPrimaryScreen(this);

    if (wasVisible)
        show();
}

void MainWindow::centreOnPrimaryScreen(QWidget *widget)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!widget || !screen)
        return;
    const QRect available = screen->availableGeometry();
    // The origin is added because the available area need not start at 0,0. With an area of
    // 1920x1040 at (0,40), a 1000x600 widget lands at x = 460 and y = 220 + 40 = 260.
    widget->move((available.width() - widget->width()) / 2 + available.x(),
                 (available.height() - widget->height()) / 2 + available.y());
}

// Callers here ignore the result: where cloaking is impossible, as under Wine, the plain hide and
// show still do the work.
bool setWindowCloaked(QWidget *widget, bool cloaked)
{
    if (!widget)
        return false;
    Compositor &compositor = Compositor::instance();
    if (compositor.isWine())
        return false;
    return compositor.setCloaked(widget->winId(), cloaked);
}
