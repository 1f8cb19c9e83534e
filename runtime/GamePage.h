#pragma once

#include "GameLaunchInfo.h"

#include <QWidget>

#include <optional>

class GameFrameWidget;
class IGameRuntimeService;

// The game window's content: the picture frame, the game area in its middle, and the runtime
// that plays the game there behind a black cover until it is ready.
class GamePage : public QWidget
{
    Q_OBJECT
public:
    explicit GamePage(QWidget *parent = nullptr);
    ~GamePage() override;

    void startGame(const GameLaunchInfo &info);
    void stopGame();
    // Hides the game now and stops it shortly after, once however often it is asked.
    void stopGameLater();
    void prepareRuntime();
    bool runtimeIsEmbedded() const;
    void focusGame();

    // Makes the runtime for a page, with the game area as its parent widget; by default the one
    // the runtime/engine setting chooses. Tests install their own; returns the previous one.
    using RuntimeFactory = IGameRuntimeService *(*)(QWidget *parentWidget);
    static RuntimeFactory setRuntimeFactory(RuntimeFactory factory);

signals:
    void gameClosed();
    void gameExited(const QString &reason);
    void gameReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool ensureRuntime();
    void layoutGameArea();
    void launchGame(const GameLaunchInfo &info);
    void startDeferredGame();
    void destroyRuntime();
    void onRuntimeReady();
    void onRuntimeGameExited(const QString &reason);

    GameFrameWidget *frameWidget = nullptr;
    QWidget *contentWidget = nullptr;
    QWidget *coverWidget = nullptr;
    IGameRuntimeService *runtime = nullptr;
    GameLaunchInfo launchInfo;
    bool stopPending = false;
    // How many launches and runtime signal handlers are on the stack: while any is, the runtime
    // is not destroyed and a new start waits for the event loop.
    int runtimeCalls = 0;
    std::optional<GameLaunchInfo> deferredStart;
};
