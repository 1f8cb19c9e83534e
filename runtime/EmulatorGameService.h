#pragma once

#include "IGameRuntimeService.h"

#include <memory>

class QUrl;

// Plays the game with the Flash emulator's web build in a web view of the game page's own:
// no foreign window. The engine (profile, page, view) exists only while a game plays.
class EmulatorGameService : public IGameRuntimeService
{
    Q_OBJECT
public:
    // With a parent widget the service makes its host widget inside it; without one nothing plays.
    explicit EmulatorGameService(QWidget *parentWidget = nullptr);
    ~EmulatorGameService() override;

    bool launch(const GameLaunchInfo &info) override;
    void stop() override;
    void focusGame() override;
    bool isRunning() const override;
    QWidget *gameWidget() const override;
    bool isEmbedded() const override { return true; }

    // The web view playing the game; null while none plays. For tests.
    QWidget *webView() const;
    // How many web profiles of games exist (none once stop has been carried out). For tests.
    static int liveProfiles();

signals:
    // A request, navigation or window of the game's page that was refused (its origin; empty for a window).
    void requestRefused(const QUrl &origin);

private:
    struct State;

    void onTitleChanged(const QString &title);
    void fail(const QString &reason, const QString &logDetail);
    void failLater(const QString &reason);
    void releaseEngine();

    std::unique_ptr<State> d;
};
