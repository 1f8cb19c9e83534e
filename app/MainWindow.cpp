#include "MainWindow.h"

#include "Compositor.h"
#include "ConfigService.h"
#include "DesignGrid.h"
#include "LauncherApiClient.h"
#include "LauncherDefaults.h"
#include "LoginPage.h"

#include <QDebug>

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const char launcherTitle[] = "Plimo Launcher";
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    config = new ConfigService(this);
    apiClient = new LauncherApiClient(config->baseUrl(), this);
    buildFrame();
    loginPage = new LoginPage(apiClient, this);
    buildGameWindow();
    stack->addWidget(loginPage);
    connectSignals();
    showLoginScreen();
}

MainWindow::~MainWindow()
{
    delete gameWindow;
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
}

void MainWindow::showLoginScreen()
{
    enterPanelMode();
}

void MainWindow::onLoginSuccess(const UserSession &signedIn)
{
    session = UserSession(signedIn.username(), signedIn.sessionToken());
    qDebug() << "[MainWindow] Signed in as" << session.username();
}

void MainWindow::enterPanelMode()
{
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();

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
    widget->move((available.width() - widget->width()) / 2 + available.x(),
                 (available.height() - widget->height()) / 2 + available.y());
}

bool setWindowCloaked(QWidget *widget, bool cloaked)
{
    if (!widget)
        return false;
    Compositor &compositor = Compositor::instance();
    if (compositor.isWine())
        return false;
    return compositor.setCloaked(widget->winId(), cloaked);
}
