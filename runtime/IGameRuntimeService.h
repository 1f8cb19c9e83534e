#pragma once

#include <QObject>
#include <QString>

class GameLaunchInfo;
class QWidget;

// Runs one game at a time for the game page, without the page knowing how.
class IGameRuntimeService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Ends any game under way (silently), then starts the one described. True when the game
    // process has started; its window is announced later by runtimeReady.
    virtual bool launch(const GameLaunchInfo &info) = 0;
    // Ends the game at once; emits nothing. Harmless when nothing runs.
    virtual void stop() = 0;
    // Gives the game the keyboard focus while its launcher window is in front.
    virtual void focusGame() = 0;
    virtual bool isRunning() const = 0;
    // The launcher widget showing the game; null without a parent widget.
    virtual QWidget *gameWidget() const = 0;
    virtual bool isEmbedded() const = 0;

signals:
    // The game window has been captured, fitted and shown; at most once per launch.
    void runtimeReady();
    // The game ended without stop being asked for; empty reason for a normal exit.
    void gameExited(const QString &reason);
};
