#pragma once

#include "IGameRuntimeService.h"
#include "WindowSystem.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkCookie;

// Runs the Flash standalone projector for one game at a time and embeds its window into a
// native host widget. The projector location and trust file helpers are static: start-up uses
// them before any game exists.
class FlashProjectorGameService : public IGameRuntimeService
{
    Q_OBJECT
public:
    // With a parent widget the service makes its host widget inside it; without one nothing is
    // ever captured.
    explicit FlashProjectorGameService(QWidget *parentWidget = nullptr);
    ~FlashProjectorGameService() override;

    bool launch(const GameLaunchInfo &info) override;
    void stop() override;
    void focusGame() override;
    bool isRunning() const override;
    QWidget *gameWidget() const override;
    bool isEmbedded() const override { return true; }

    // Absolute path of the first projector candidate that is a regular file.
    static QString findProjectorExecutable(const QString &directory);
    // Where the projector is looked for, in order: near directory (its "runtime" folder first),
    // then "runtime" in the per-user application-data folder. Cleaned paths.
    static QStringList projectorCandidates(const QString &directory);
    // Makes the Flash Player trust the launcher's folder and its runtime folder.
    static bool ensureFlashTrust(const QString &applicationDirectory);

    // Where launch looks for the projector and what the trust file names; empty (the default)
    // means the executable's own folder. Tests point it at a prepared folder.
    static void setApplicationDirectory(const QString &directory);
    static QString applicationDirectory();

    // Milliseconds of the monotonic clock that the timing rules read (search time-out, resize grace,
    // settle and show delays, slower fitting). Tests install one they move by hand; null puts the
    // steady clock back. Returns the previous one.
    using Clock = qint64 (*)();
    static Clock setClock(Clock clock);
    // The fitting timer's interval while it runs, 0 while it does not.
    int layoutTimerInterval() const;

    // The Win32 program run under Wine beside a Windows projector (it hands the cookies to Wine's
    // store before the projector starts, and removes the captured window's menu): in the
    // launcher's runtime folder, or beside the projector. Empty when there is none.
    static QString findWineHelper(const QString &directory, const QString &projector);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct State;

    void pollForProjectorWindow();
    void updateEmbeddedWindow();
    void syncProjectorGeometry();
    void attachThreadInput();
    void detachThreadInput();
    void onProjectorFinished(QProcess *finished, int exitCode, QProcess::ExitStatus exitStatus);
    void onProjectorError(QProcess *failed, QProcess::ProcessError error);
    bool startProjector(const QString &program, const QStringList &arguments,
                        const QProcessEnvironment &environment, const QString &wineProgram);
    void startHandover(const QString &loader, const QString &helper, const QProcessEnvironment &environment,
                       const QList<QPair<QString, QString>> &cookies);
    void onHandoverDone(QProcess *helper, const QString &outcome);
    void reportLaunchFailure(const QString &reason);
    void removeWineMenu(WindowId window);

    static void applyChildWindowStyles(WindowId window);
    static void resizeLargeChildren(WindowId parent, int width, int height);
    static void pushCookiesToSystemStore(const QString &pageUrl, const QList<QNetworkCookie> &cookies);
    // Target URL and "name=value; path=...; expires=..." data of each cookie to hand over.
    static QList<QPair<QString, QString>> handedOverCookies(const QString &pageUrl,
                                                            const QList<QNetworkCookie> &cookies);
    static void winEventProc(WindowWatchId hook, quint32 event, WindowId window, qint32 objectId,
                             qint32 childId, quint32 thread, quint32 time);
    static QString flashTrustDirectory();

    // The service whose projector was started last: window events carry no context of their own.
    static FlashProjectorGameService *activeService;

    std::unique_ptr<State> d;
};
