/*
 * Runs the standalone Flash projector as a child process and embeds its window in a black host
 * widget. launch prepares trust, cookies and environment, then starts the projector directly or
 * through Wine, where a helper may first deliver the cookies. A fast timer and window events look
 * for the projector's window; once captured, a second timer keeps it fitted, shows it when it has
 * settled, and gives it focus. The state is shared by all these callbacks, and many calls can
 * re-enter the service, so pointers are cleared before waits and checked again afterwards.
 */
#include "FlashProjectorGameService.h"

#include "ConfigService.h"
#include "GameLaunchInfo.h"
#include "LauncherPaths.h"
#include "SystemCookieStore.h"
#include "WineLaunch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkCookie>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <utility>

namespace {

// Relative to the user's roaming data folder, where Flash Player looks for files that list trusted
// locations.
const char trustFolder[] = "Macromedia/Flash Player/#Security/FlashPlayerTrust";
const char trustFileName[] = "plimo_launcher.cfg";

// Tried in this order relative to the application directory; the first file that exists is used.
const char *const nearbyCandidates[] = {
    "runtime/flashplayer_sa.exe",
    "flashplayer_sa.exe",
    "../../../third_party/cleanflash/windows/flashplayer_sa.exe",
    "../../third_party/cleanflash/windows/flashplayer_sa.exe",
    "../third_party/cleanflash/windows/flashplayer_sa.exe",
};

// Timer intervals are in milliseconds. The layout timer starts at 10, slows to 50 once the window
// is shown, and drops to 2000 when the game has been attached for a while.
constexpr int attachInterval = 4;
constexpr int layoutInterval = 10;
constexpr int shownLayoutInterval = 50;
constexpr int idleLayoutInterval = 2000;
// Milliseconds on the rules' clock. attachTimeout counts from the start of the process,
// settleDelay from the first noticed resize, and the other three from the capture of the window.
constexpr qint64 attachTimeout = 8000;
constexpr qint64 resizeGrace = 15;
constexpr qint64 settleDelay = 35;
constexpr qint64 latestShow = 950;
constexpr qint64 idleAfter = 4000;
// These two bound blocking waits, during which the launcher's interface does not respond.
constexpr int startTimeout = 3000;
constexpr int killTimeout = 500;
// A first Wine start in a session also starts the prefix's own services.
constexpr int handoverTimeout = 20000;
const char wineHelperName[] = "plimo-wine-helper.exe";
// A child window must reach both sizes to be stretched over the host, so an 800 by 24 bar is left
// alone.
constexpr int largeChildWidth = 200;
constexpr int largeChildHeight = 150;
// How long a handed-over session cookie lives in the system store.
constexpr qint64 handedOverSessionSeconds = 4 * 3600;

// Reasons sent with gameExited. The bytes are UTF-8, so they have to go through fromUtf8.
const char crashedReason[] = "Trình chạy Flash đã dừng đột ngột.";
const char failedToStartReason[] = "Không thể khởi chạy Clean Flash Runtime.";
const char noWindowReason[] = "Không thể gắn cửa sổ Clean Flash vào Launcher.";

// An empty string means no override, and applicationDirectory then falls back to the folder of the
// executable.
QString &applicationDirectoryOverride()
{
    static QString directory;
    return directory;
}

// A steady clock does not jump when the system time is changed, so no timeout fires early or late
// because of it.
qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FlashProjectorGameService::Clock &ruleClock()
{
    static FlashProjectorGameService::Clock clock = &steadyMilliseconds;
    return clock;
}

// A Wine helper that is no longer wanted: ended at once, as stop ends a game.
void endHelper(QProcess *helper)
{
    if (!helper)
        return;
    // Signals are cut before the kill, so its finished and error signals do not reach handlers
    // that would carry on with the launch.
    QObject::disconnect(helper, nullptr, nullptr, nullptr);
    if (helper->state() != QProcess::NotRunning) {
        helper->kill();
        helper->waitForFinished(killTimeout);
    }
    delete helper;
}

// An elapsed timer on the rules' clock, so that tests can move time.
class RuleTimer
{
public:
    void restart() { startedAt = ruleClock()(); }
    qint64 elapsed() const { return ruleClock()() - startedAt; }

private:
    // Until restart is called, elapsed counts from the clock's own zero, so each use needs a
    // restart first.
    qint64 startedAt = 0;
};

} // namespace

// Everything about the current game. The object outlives single games, so stop and startProjector
// must reset what the previous one left behind.
struct FlashProjectorGameService::State
{
    // Guarded, because the parent widget can delete the host before the service goes.
    QPointer<QWidget> hostWidget;
    // The handlers compare their process with this pointer, and a mismatch means that the signal
    // comes from a game already given up.
    QProcess *process = nullptr;
    QTimer attachTimer;
    QTimer layoutTimer;
    RuleTimer launchClock;
    RuleTimer attachClock;
    RuleTimer resizeClock;
    // Set while an end is expected, which keeps onProjectorFinished from emitting gameExited.
    bool stopping = false;
    bool shown = false;
    // Set at the first sign that the window differs from the host's size; resizeClock runs from
    // that moment.
    bool projectorResized = false;
    WindowId projectorWindow = 0;
    WindowWatchId winEventHook = 0;
    // The pair of threads whose input is joined at present; both are zero when none is.
    quint32 inputThreadId = 0;
    quint32 projectorThreadId = 0;
    // Read once the process has started: the process layer forgets it when the process ends.
    qint64 processId = 0;
    // The projector's file name when it runs through Wine, which names its windows after it.
    QString wineProgram;

    // The cookie hand-over that runs before a projector under Wine, and the start that follows it.
    QProcess *handover = nullptr;
    QTimer handoverTimer;
    // Filled by launch and consumed by onHandoverDone; stop clears them, which cancels the start.
    QString pendingProgram;
    QStringList pendingArguments;
    // The environment of the projector and its Wine helpers.
    QProcessEnvironment processEnvironment;
    // The Win32 helper and the loader it runs with; empty when there is none.
    QString wineHelper;
    QString wineHelperLoader;
    // Removes the captured window's menu, which no X11 call reaches.
    QProcess *menuHelper = nullptr;

    // A launch that found it cannot start, reported from the event loop as a game that ended.
    QTimer failureTimer;
    QString failureReason;
};

// The window watch calls a static function without an object, so this pointer leads it to the
// service that last started a projector.
FlashProjectorGameService *FlashProjectorGameService::activeService = nullptr;

FlashProjectorGameService::FlashProjectorGameService(QWidget *parentWidget)
    : IGameRuntimeService(parentWidget)
    , d(std::make_unique<State>())
{
    // Opens the window system now, so that its watch on new windows is in place before any
    // projector starts.
    WindowSystem::instance();

    d->attachTimer.setInterval(attachInterval);
    d->layoutTimer.setInterval(layoutInterval);
    connect(&d->attachTimer, &QTimer::timeout, this, &FlashProjectorGameService::pollForProjectorWindow);
    connect(&d->layoutTimer, &QTimer::timeout, this, &FlashProjectorGameService::updateEmbeddedWindow);
    d->handoverTimer.setSingleShot(true);
    d->handoverTimer.setInterval(handoverTimeout);
    // A timeout takes the same way as a finished helper, so a hanging hand-over delays the game
    // but does not prevent it.
    connect(&d->handoverTimer, &QTimer::timeout, this, [this] {
        if (d->handover)
            onHandoverDone(d->handover, QStringLiteral("timed out"));
    });
    d->failureTimer.setSingleShot(true);
    // An interval of zero fires on the next turn of the event loop, after launch has returned to
    // its caller.
    d->failureTimer.setInterval(0);
    connect(&d->failureTimer, &QTimer::timeout, this, [this] {
        // Copied and cleared before the signal, since a handler may start another launch, which
        // uses the same field.
        const QString reason = d->failureReason;
        d->failureReason.clear();
        emit gameExited(reason);
    });

    // Without a parent there is no host; a projector started then is not captured and is ended by
    // the attach timeout.
    if (parentWidget) {
        auto *host = new QWidget(parentWidget);
        host->setFocusPolicy(Qt::NoFocus);
        // The host needs a native window of its own, as the projector's window is reparented into
        // it by id.
        host->setAttribute(Qt::WA_NativeWindow);
        host->setAutoFillBackground(true);
        host->setStyleSheet(QStringLiteral("QWidget { background: #000000; }"));
        host->installEventFilter(this);
        d->hostWidget = host;
    }
}

FlashProjectorGameService::~FlashProjectorGameService()
{
    // The game ends before the host is deleted, because the captured window sits inside the host.
    stop();
    if (activeService == this)
        activeService = nullptr;
    // The host belongs to this service, not to the parent widget it was made in.
    delete d->hostWidget.data();
}

void FlashProjectorGameService::setApplicationDirectory(const QString &directory)
{
    applicationDirectoryOverride() = directory;
}

// A null clock brings back the steady one. The previous clock is returned so that the caller can
// restore it.
FlashProjectorGameService::Clock FlashProjectorGameService::setClock(Clock clock)
{
    const Clock previous = ruleClock();
    ruleClock() = clock ? clock : &steadyMilliseconds;
    return previous;
}

// Returns 0 while the layout timer is stopped, otherwise its current interval in milliseconds.
int FlashProjectorGameService::layoutTimerInterval() const
{
    return d->layoutTimer.isActive() ? d->layoutTimer.interval() : 0;
}

QString FlashProjectorGameService::applicationDirectory()
{
    const QString &directory = applicationDirectoryOverride();
    return directory.isEmpty() ? QCoreApplication::applicationDirPath() : directory;
}

// A cookie hand-over counts as running, because the projector follows it without another call to
// launch.
bool FlashProjectorGameService::isRunning() const
{
    return d->handover || (d->process && d->process->state() != QProcess::NotRunning);
}

QWidget *FlashProjectorGameService::gameWidget() const
{
    return d->hostWidget.data();
}

// Ends the current game first, even if the new one is then rejected. False means that nothing was
// started; true can still be followed by gameExited, as with an unusable Wine setup or a hand-over
// whose projector does not start.
bool FlashProjectorGameService::launch(const GameLaunchInfo &info)
{
    stop();

    const QUrl swfUrl(info.swfUrl(), QUrl::TolerantMode);
    if (!swfUrl.isValid() ||
        (swfUrl.scheme() != QLatin1String("http") && swfUrl.scheme() != QLatin1String("https"))) {
        qWarning() << "[FlashProjectorGameService] Rejected invalid SWF URL";
        return false;
    }

    const QString directory = applicationDirectory();
    const QString projector = findProjectorExecutable(directory);
    if (projector.isEmpty()) {
        qCritical() << "[FlashProjectorGameService] Clean Flash Standalone Projector binary is missing under"
                    << directory;
        return false;
    }

    // The result is not used: a launch goes on even when the trust file could not be written.
    ensureFlashTrust(directory);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This setting tells X11 programs to use no input method, so keys go to the game directly.
    environment.insert(QStringLiteral("XMODIFIERS"), QStringLiteral("@im=none"));

    const WineLaunch::Machine machine =
        WineLaunch::isNeeded() ? WineLaunch::machineOf(projector) : WineLaunch::Machine::NotWindows;
    if (machine == WineLaunch::Machine::NotWindows) {
        // The cookies go in before the start, so they are in the store when the projector makes
        // its first request.
        pushCookiesToSystemStore(info.pageUrl(), info.cookies());
        return startProjector(projector, QStringList{info.swfUrl()}, environment, QString());
    }

    const QString configuredLoader = ConfigService().wineLoader();
    const WineLaunch::Plan plan = WineLaunch::plan(machine, configuredLoader, environment);
    if (!plan.failure.isEmpty()) {
        qWarning() << "[FlashProjectorGameService] Cannot start the Windows projector through Wine:"
                   << plan.problem;
        reportLaunchFailure(plan.failure);
        return true;
    }
    // The prefix that was checked, whichever way it was named; Wine's debug output would pile up
    // unread in the process's pipes.
    environment.insert(QStringLiteral("WINEPREFIX"), plan.prefix);
    // A value the user has already set is kept.
    if (!environment.contains(QStringLiteral("WINEDEBUG")))
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    qDebug() << "[FlashProjectorGameService] Starting the Windows projector through Wine:" << plan.loader
             << "prefix" << plan.prefix;

    // A non-empty program name also marks the run as a Wine run for the window search and the menu
    // removal.
    const QString program = QFileInfo(projector).fileName();
    const QStringList arguments{projector, info.swfUrl()};
    const QList<QPair<QString, QString>> cookies = handedOverCookies(info.pageUrl(), info.cookies());
    const QString helper = findWineHelper(directory, projector);
    // The helper is a 64-bit program, whatever the projector is.
    const QString helperLoader =
        helper.isEmpty() ? QString()
                         : WineLaunch::findLoader(WineLaunch::Machine::X64, configuredLoader, environment);
    if (helper.isEmpty() || helperLoader.isEmpty()) {
        qWarning() << "[FlashProjectorGameService] No cookies for the projector, and its menu stays:"
                   << (helper.isEmpty() ? "no" : "no 64-bit Wine loader for") << wineHelperName;
    } else {
        d->wineHelper = helper;
        d->wineHelperLoader = helperLoader;
    }
    // With nothing to hand over, or nothing to do it with, the projector starts at once.
    if (cookies.isEmpty() || d->wineHelper.isEmpty())
        return startProjector(plan.loader, arguments, environment, program);

    d->stopping = false;
    // The pending start is stored before the helper runs, because a helper that fails at once can
    // call onHandoverDone from within startHandover.
    d->pendingProgram = plan.loader;
    d->pendingArguments = arguments;
    d->processEnvironment = environment;
    d->wineProgram = program;
    startHandover(helperLoader, helper, environment, cookies);
    return true;
}

// Starts a helper process and returns without waiting, so the menu goes some time later. Does
// nothing without a helper or while an earlier one is still at work.
void FlashProjectorGameService::removeWineMenu(WindowId window)
{
    if (d->wineHelper.isEmpty() || d->menuHelper)
        return;
    auto *process = new QProcess(this);
    d->menuHelper = process;
    process->setProcessEnvironment(d->processEnvironment);
    process->setStandardErrorFile(QProcess::nullDevice());
    // Finished and error signals both lead here; the first one clears menuHelper, and a later one
    // stops at the check.
    const auto done = [this, process](const QString &outcome) {
        if (d->menuHelper != process)
            return;
        d->menuHelper = nullptr;
        qDebug() << "[FlashProjectorGameService] Menu of the Windows projector:" << outcome;
        process->disconnect(this);
        process->deleteLater();
    };
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [process, done](int exitCode, QProcess::ExitStatus) {
                done(QStringLiteral("exit %1, %2")
                         .arg(exitCode)
                         .arg(QString::fromUtf8(process->readAllStandardOutput()).simplified()));
            });
    connect(process, &QProcess::errorOccurred, this, [process, done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(QStringLiteral("helper failed to start: ") + process->errorString());
    });
    // The window id is passed in hexadecimal, so 4194311 becomes 0x400007.
    process->start(d->wineHelperLoader, QStringList{d->wineHelper, QStringLiteral("--remove-menu"),
                                                    QStringLiteral("0x") + QString::number(window, 16)});
}

// Returns at once; the reason is emitted by the timer's handler unless stop cancels it before
// then.
void FlashProjectorGameService::reportLaunchFailure(const QString &reason)
{
    d->failureReason = reason;
    d->failureTimer.start();
}

void FlashProjectorGameService::startHandover(const QString &loader, const QString &helper,
                                              const QProcessEnvironment &environment,
                                              const QList<QPair<QString, QString>> &cookies)
{
    auto *process = new QProcess(this);
    d->handover = process;
    process->setProcessEnvironment(environment);
    // Its one line of outcome is read; whatever Wine prints is not kept.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
                const QString printed = QString::fromUtf8(process->readAllStandardOutput()).simplified();
                // onHandoverDone recognises success by the leading "exit 0,", so this format and
                // that test have to change together.
                onHandoverDone(process, exitStatus == QProcess::CrashExit
                                            ? QStringLiteral("crashed")
                                            : QStringLiteral("exit %1, %2").arg(exitCode).arg(printed));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onHandoverDone(process, QStringLiteral("failed to start: ") + process->errorString());
    });
    qDebug() << "[FlashProjectorGameService] Handing" << cookies.size() << "cookies to the Wine prefix";
    // Started before the process, so that an immediate failure finds a running timer to stop.
    d->handoverTimer.start();
    // On standard input: a command line is readable by every user of the machine.
    process->start(loader, QStringList{helper});
    QByteArray lines;
    // One line per cookie: the target address, a tab, the cookie text and a newline.
    for (const auto &cookie : cookies)
        lines += (cookie.first + QLatin1Char('\t') + cookie.second + QLatin1Char('\n')).toUtf8();
    // QProcess buffers what is written while the program is still starting. The channel closes
    // after the buffer has drained, which gives the helper its end of input.
    process->write(lines);
    process->closeWriteChannel();
}

// Reached from finish, failed start and timeout alike. The projector is started whatever the
// outcome, since a game without cookies may still run.
void FlashProjectorGameService::onHandoverDone(QProcess *helper, const QString &outcome)
{
    if (d->handover != helper)
        return;
    // Cleared before the kill below, whose signals would otherwise count as a second outcome.
    d->handover = nullptr;
    d->handoverTimer.stop();
    if (outcome.startsWith(QLatin1String("exit 0,")))
        qDebug() << "[FlashProjectorGameService] Cookies handed to Wine:" << outcome;
    else
        qWarning().noquote() << QStringLiteral("[FlashProjectorGameService] Cookie hand-over to Wine failed "
                                               "(%1); starting the projector without it")
                                    .arg(outcome);
    helper->disconnect(this);
    if (helper->state() != QProcess::NotRunning) {
        helper->kill();
        helper->waitForFinished(killTimeout);
    }
    // Deleted later, because this method may be running inside one of the helper's own signals.
    helper->deleteLater();

    // Local copies keep the values intact while the fields are cleared here and by a stop during
    // the start.
    const QString program = d->pendingProgram;
    const QStringList arguments = d->pendingArguments;
    const QProcessEnvironment environment = d->processEnvironment;
    const QString wineProgram = d->wineProgram;
    d->pendingProgram.clear();
    d->pendingArguments.clear();
    if (!startProjector(program, arguments, environment, wineProgram))
        emit gameExited(QString::fromUtf8(failedToStartReason));
}

// Starts the process and waits until it runs, for at most three seconds. On success the watch and
// the attach timer are active; on failure the process object is gone and false is returned.
bool FlashProjectorGameService::startProjector(const QString &program, const QStringList &arguments,
                                               const QProcessEnvironment &environment,
                                               const QString &wineProgram)
{
    auto *process = new QProcess(this);
    d->process = process;
    d->stopping = false;
    d->shown = false;
    d->projectorResized = false;
    d->processId = 0;
    d->wineProgram = wineProgram;
    d->processEnvironment = environment;

    process->setProcessEnvironment(environment);
    // Must come before start, as it sets up how the process is to be created.
    WindowSystem::instance().prepareHiddenStart(*process);

    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
                onProjectorFinished(process, exitCode, exitStatus);
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process](QProcess::ProcessError error) { onProjectorError(process, error); });

    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(startTimeout)) {
        qWarning() << "[FlashProjectorGameService] Failed to start projector:" << program
                   << process->errorString();
        // A handler of the failure may already have started another game; leave that one be.
        if (!d->process || d->process == process) {
            d->stopping = true;
            d->process = nullptr;
        }
        // A start the system still holds is ended here, the way stop ends a game, rather than by
        // the process object's destructor with its warning and its long wait.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(killTimeout);
        }
        delete process;
        return false;
    }

    activeService = this;
    WindowSystem &windows = WindowSystem::instance();
    // There is one field for the watch, so an old watch is released before its id would be
    // overwritten.
    if (d->winEventHook) {
        windows.unwatchProcessWindows(d->winEventHook);
        d->winEventHook = 0;
    }
    d->processId = process->processId();
    if (d->processId != 0)
        d->winEventHook = windows.watchProcessWindows(d->processId, &FlashProjectorGameService::winEventProc);
    // Restarted before the poll below, which compares this clock with the attach timeout.
    d->launchClock.restart();
    d->attachTimer.start();
    pollForProjectorWindow();
    return true;
}

// Can be called at any time and more than once. It emits no gameExited itself; a caller that needs
// the signal sends it afterwards.
void FlashProjectorGameService::stop()
{
    d->attachTimer.stop();
    d->layoutTimer.stop();
    d->failureTimer.stop();
    d->failureReason.clear();
    d->handoverTimer.stop();
    // The field is emptied before the helper is ended, so code that runs during the wait no longer
    // sees a hand-over.
    endHelper(std::exchange(d->handover, nullptr));
    endHelper(std::exchange(d->menuHelper, nullptr));
    d->pendingProgram.clear();
    d->pendingArguments.clear();
    d->wineHelper.clear();
    d->wineHelperLoader.clear();
    d->stopping = true;
    d->shown = false;
    d->projectorResized = false;

    // The input queues are separated while the projector's thread still exists.
    detachThreadInput();
    d->inputThreadId = 0;
    d->projectorThreadId = 0;

    WindowSystem &windows = WindowSystem::instance();
    if (d->winEventHook) {
        windows.unwatchProcessWindows(d->winEventHook);
        d->winEventHook = 0;
    }
    // Hidden first, so the picture is gone before the wait for the process, which can take up to
    // half a second.
    if (d->projectorWindow && windows.isWindow(d->projectorWindow))
        windows.hide(d->projectorWindow);
    d->projectorWindow = 0;

    if (QProcess *process = d->process) {
        // Cleared first: a finished signal arriving during the wait below is not ours any more.
        d->process = nullptr;
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(killTimeout);
        }
        delete process;
    }
}

// An orderly exit is reported with an empty reason whatever its exit code; only a crash carries a
// text.
void FlashProjectorGameService::onProjectorFinished(QProcess *finished, int, QProcess::ExitStatus exitStatus)
{
    if (d->process != finished)
        return;
    d->attachTimer.stop();
    d->layoutTimer.stop();
    const bool stopping = d->stopping;
    d->process = nullptr;
    // The object is still delivering its signal, so it cannot be deleted on the spot.
    finished->deleteLater();

    detachThreadInput();
    if (d->winEventHook) {
        WindowSystem::instance().unwatchProcessWindows(d->winEventHook);
        d->winEventHook = 0;
    }
    // Gone with its process; nothing to hide.
    d->projectorWindow = 0;

    if (!stopping)
        emit gameExited(exitStatus == QProcess::CrashExit ? QString::fromUtf8(crashedReason) : QString());
}

// Handles a failed start alone. QProcess follows a crash with its finished signal, so reporting it
// here too would tell of the same end twice.
void FlashProjectorGameService::onProjectorError(QProcess *failed, QProcess::ProcessError error)
{
    if (d->process != failed || d->stopping || error != QProcess::FailedToStart)
        return;
    d->attachTimer.stop();
    d->layoutTimer.stop();
    d->process = nullptr;
    failed->deleteLater();
    emit gameExited(QString::fromUtf8(failedToStartReason));
}

void FlashProjectorGameService::pushCookiesToSystemStore(const QString &pageUrl,
                                                         const QList<QNetworkCookie> &cookies)
{
    SystemCookieStore &store = SystemCookieStore::instance();
    for (const auto &cookie : handedOverCookies(pageUrl, cookies))
        store.setCookie(cookie.first, cookie.second);
}

// Gives pairs of target address and cookie text, or an empty list when the page address has no
// host. HTTP-only and nameless cookies are left out.
QList<QPair<QString, QString>>
FlashProjectorGameService::handedOverCookies(const QString &pageUrl, const QList<QNetworkCookie> &cookies)
{
    QList<QPair<QString, QString>> result;
    const QUrl page(pageUrl, QUrl::TolerantMode);
    if (!page.isValid() || page.host(QUrl::FullyDecoded).isEmpty())
        return result;

    const QString target = QStringLiteral("%1://%2").arg(page.scheme(), page.authority(QUrl::PrettyDecoded));
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.isHttpOnly() || cookie.name().isEmpty())
            continue;
        const QString path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
        // Without an expiry the system store keeps a cookie for the launcher's own process only,
        // and the projector, another process, would never send it.
        const QDateTime expires = cookie.isSessionCookie()
                                      ? QDateTime::currentDateTimeUtc().addSecs(handedOverSessionSeconds)
                                      : cookie.expirationDate().toUTC();
        // The C locale gives English day and month names whatever the user's language, as the
        // cookie date format requires.
        const QString data =
            QStringLiteral("%1=%2; path=%3; expires=%4")
                .arg(QString::fromLatin1(cookie.name()), QString::fromLatin1(cookie.value()), path,
                     QLocale::c().toString(expires, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")));
        result.append({target, data});
    }
    return result;
}

// Looks for the projector's window and takes it into the host. It runs from the attach timer, from
// window events and once right after the start, so it must do nothing when a window is already
// held.
void FlashProjectorGameService::pollForProjectorWindow()
{
    if (!d->process || d->process->state() != QProcess::Running) {
        d->attachTimer.stop();
        return;
    }
    if (d->launchClock.elapsed() > attachTimeout) {
        d->attachTimer.stop();
        qWarning() << "[FlashProjectorGameService] Timed out waiting for projector window to appear";
        // The game is taken down before the signal, so a handler that launches again is not undone
        // by this stop.
        stop();
        emit gameExited(QString::fromUtf8(noWindowReason));
        return;
    }
    if (d->projectorWindow || !d->hostWidget)
        return;

    WindowSystem &windows = WindowSystem::instance();
    // A direct start is found by process id alone, while a Wine run also needs the program name.
    const WindowId window = d->wineProgram.isEmpty()
                                ? windows.findProjectorWindow(d->processId)
                                : windows.findWineProgramWindow(d->processId, d->wineProgram);
    if (!window || !windows.isWindow(window))
        return;

    // The window is recorded first, because the calls below can raise window events, and
    // winEventProc would otherwise start a second capture.
    d->attachTimer.stop();
    d->projectorWindow = window;
    if (windows.hasMenu(window))
        windows.removeMenu(window);
    // The child styles are set before the window is moved into the host, and the fit follows when
    // it has its new parent.
    applyChildWindowStyles(window);
    windows.reparent(window, d->hostWidget->winId());
    if (!d->wineProgram.isEmpty())
        removeWineMenu(window);
    syncProjectorGeometry();
    if (!d->hostWidget || !d->projectorWindow)
        return; // stopped from within the fit
    QWidget *topLevel = d->hostWidget->window();
    topLevel->removeEventFilter(this);
    // The filter on the top-level window catches its activation, which is when focus has to go
    // back to the game.
    topLevel->installEventFilter(this);
    attachThreadInput();
    // updateEmbeddedWindow measures its delays from here, so the clock is reset before its timer
    // runs.
    d->attachClock.restart();
    // The timer may still have the slow interval of an earlier game.
    d->layoutTimer.setInterval(layoutInterval);
    d->layoutTimer.start();
}

// Called again at each fit, so a menu or styles the projector has put back are corrected then.
void FlashProjectorGameService::applyChildWindowStyles(WindowId window)
{
    WindowSystem &windows = WindowSystem::instance();
    if (windows.hasMenu(window))
        windows.removeMenu(window);
    windows.applyChildStyles(window);
}

void FlashProjectorGameService::syncProjectorGeometry()
{
    if (!d->hostWidget)
        return;
    // At least one pixel, so a host that has no size yet does not produce an empty rectangle.
    const int width = qMax(1, d->hostWidget->width());
    const int height = qMax(1, d->hostWidget->height());
    WindowSystem &windows = WindowSystem::instance();
    const WindowId window = d->projectorWindow;
    if (!window || !windows.isWindow(window))
        return;

    applyChildWindowStyles(window);
    windows.setGeometry(window, QRect(0, 0, width, height));
    // The size is also posted as a message, in addition to the change of geometry.
    windows.postSizeMessage(window, QSize(width, height));
    resizeLargeChildren(window, width, height);
}

// With a 1000 by 600 host, a 980 by 560 child is stretched to fill it and a 980 by 28 bar stays. A
// child that already fills the host is skipped, which avoids needless size changes on each tick.
void FlashProjectorGameService::resizeLargeChildren(WindowId parent, int width, int height)
{
    WindowSystem &windows = WindowSystem::instance();
    const QRect filling(0, 0, width, height);
    const QList<WindowId> children = windows.childWindows(parent);
    for (WindowId child : children) {
        QRect rect;
        // A child can disappear between the listing and this check, and is then passed over.
        if (!windows.isWindow(child) || !windows.windowRect(child, parent, &rect))
            continue;
        // Toolbars and status panes stay as they are.
        if (rect.width() >= largeChildWidth && rect.height() >= largeChildHeight && rect != filling)
            windows.setGeometry(child, filling);
    }
}

// One round of upkeep: compare the window with the host, correct it, give it focus and, if it is
// still hidden, decide whether to show it. It runs from the layout timer and from location changes
// of the window.
void FlashProjectorGameService::updateEmbeddedWindow()
{
    if (!d->process || d->process->state() != QProcess::Running || !d->hostWidget) {
        d->layoutTimer.stop();
        return;
    }
    const QSize hostSize(qMax(1, d->hostWidget->width()), qMax(1, d->hostWidget->height()));
    WindowSystem &windows = WindowSystem::instance();
    const WindowId window = d->projectorWindow;
    if (!window || !windows.isWindow(window))
        return;

    QSize client;
    // A menu counts as a mismatch, and so does a client size that cannot be read.
    const bool mismatch =
        windows.hasMenu(window) || !windows.clientSize(window, &client) || client != hostSize;
    // A mismatch in the first 15 ms after capture is corrected below but does not start the
    // settling time.
    if (mismatch && !d->projectorResized && d->attachClock.elapsed() >= resizeGrace) {
        d->projectorResized = true;
        d->resizeClock.restart();
    }

    QRect placed;
    // The position is measured relative to the host, where the window belongs at 0,0.
    const bool offOrigin =
        windows.windowRect(window, d->hostWidget->winId(), &placed) && placed.topLeft() != QPoint(0, 0);
    if (offOrigin || mismatch)
        syncProjectorGeometry();
    else
        resizeLargeChildren(window, hostSize.width(), hostSize.height());

    focusGame();
    // Changing focus can run other handlers, and one of them may have stopped the game.
    if (!d->projectorWindow || !d->process)
        return; // stopped from within the focus change

    if (d->shown) {
        if (d->attachClock.elapsed() >= idleAfter && d->layoutTimer.interval() != idleLayoutInterval)
            d->layoutTimer.setInterval(idleLayoutInterval);
        return;
    }

    // Any one of three signs is enough. A resize noticed at 20 ms lets the window show from 55 ms
    // on; with neither a resize nor a child window, it shows from 950 ms.
    const bool settled = windows.hasChild(window) ||
                         (d->projectorResized && d->resizeClock.elapsed() >= settleDelay) ||
                         d->attachClock.elapsed() >= latestShow;
    if (!settled)
        return;

    // Fitted before it becomes visible, and once more afterwards in case showing it changed its
    // place or size.
    syncProjectorGeometry();
    windows.showWithoutActivating(window);
    syncProjectorGeometry();
    // Set before the signal, so a handler that causes another round finds the window already
    // shown.
    d->shown = true;
    d->layoutTimer.setInterval(shownLayoutInterval);
    emit runtimeReady();
    focusGame();
}

// Receives window events for the watched process. Before the capture, a created or shown window
// triggers a search without waiting for the timer; afterwards, moves and resizes of the captured
// window trigger a round of upkeep.
void FlashProjectorGameService::winEventProc(WindowWatchId, quint32 event, WindowId window, qint32 objectId,
                                             qint32 childId, quint32, quint32)
{
    FlashProjectorGameService *service = activeService;
    // In Windows event terms, an object and child id of 0 mean the window itself rather than a
    // part of it.
    if (!service || !window || objectId != 0 || childId != 0)
        return;
    State &d = *service->d;
    if (!d.process || d.process->state() != QProcess::Running)
        return;

    if (!d.projectorWindow) {
        if (event == WindowSystem::objectCreate || event == WindowSystem::objectShow)
            service->pollForProjectorWindow();
        return;
    }

    if (event != WindowSystem::objectLocationChange || window != d.projectorWindow)
        return;
    WindowSystem &windows = WindowSystem::instance();
    if (!d.projectorResized && d.hostWidget) {
        QSize client;
        const int hostWidth = qMax(1, d.hostWidget->width());
        // With a host 1000 pixels wide, a client width of 550 starts the settling time, but 160
        // does not unless the window has a menu.
        if (windows.clientSize(window, &client) &&
            ((client.width() != hostWidth && client.width() >= largeChildWidth) || windows.hasMenu(window))) {
            d.projectorResized = true;
            d.resizeClock.restart();
        }
    }
    service->updateEmbeddedWindow();
}

// Gives the keyboard to the game only while the launcher is the foreground window, so it takes no
// focus from other programs.
void FlashProjectorGameService::focusGame()
{
    WindowSystem &windows = WindowSystem::instance();
    const WindowId window = d->projectorWindow;
    if (!window || !windows.isWindow(window) || !d->hostWidget)
        return;
    // Windows lets a thread set focus to another thread's window only when their input queues are
    // joined.
    attachThreadInput();
    const WindowId topLevel = d->hostWidget->window()->winId();
    if (!windows.isForeground(topLevel))
        return;
    // Focus on a child of the projector is left where it is.
    if (windows.focusIsWithin(window))
        return;
    windows.setFocus(window);
}

void FlashProjectorGameService::attachThreadInput()
{
    WindowSystem &windows = WindowSystem::instance();
    const WindowId window = d->projectorWindow;
    if (!window || !windows.isWindow(window))
        return;
    const quint32 current = windows.currentThreadId();
    const quint32 projector = windows.windowThreadId(window);
    // A thread id of 0 is treated as unknown, and a window of the same thread needs no joining.
    if (current == 0 || projector == 0 || current == projector)
        return;
    if (current == d->inputThreadId && projector == d->projectorThreadId)
        return;
    // A different pair means that the old join is out of date, so it is undone before a new one is
    // made.
    detachThreadInput();
    if (windows.attachThreadInput(current, projector, true)) {
        d->inputThreadId = current;
        d->projectorThreadId = projector;
    }
}

// Harmless without a join: the ids are then zero, and nothing is called.
void FlashProjectorGameService::detachThreadInput()
{
    if (d->inputThreadId && d->projectorThreadId && d->inputThreadId != d->projectorThreadId)
        WindowSystem::instance().attachThreadInput(d->inputThreadId, d->projectorThreadId, false);
    d->inputThreadId = 0;
    d->projectorThreadId = 0;
}

// Only watches; each event goes on to the base class, so the widgets handle it as usual.
bool FlashProjectorGameService::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *host = d->hostWidget.data();
    if (host && watched == host &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::WinIdChange))
        syncProjectorGeometry();
    if (host && watched == host->window() && event->type() == QEvent::WindowActivate)
        focusGame();
    return IGameRuntimeService::eventFilter(watched, event);
}

// The folders near the launcher come first, so a copy in the user's data folder is used only when
// none of them has one.
QStringList FlashProjectorGameService::projectorCandidates(const QString &directory)
{
    QStringList candidates;
    for (const char *candidate : nearbyCandidates)
        candidates << QDir::cleanPath(directory + QLatin1Char('/') + QLatin1String(candidate));
    // An installed launcher's folder belongs to the system; a player puts the projector here.
    candidates << QDir::cleanPath(LauncherPaths::userDataFolder() +
                                  QLatin1String("/runtime/flashplayer_sa.exe"));
    return candidates;
}

// The launcher's runtime folder goes before the projector's own folder; an empty result means that
// neither has the helper.
QString FlashProjectorGameService::findWineHelper(const QString &directory, const QString &projector)
{
    const QStringList candidates{
        QDir::cleanPath(directory + QLatin1String("/runtime/") + QLatin1String(wineHelperName)),
        QDir::cleanPath(QFileInfo(projector).absolutePath() + QLatin1Char('/') +
                        QLatin1String(wineHelperName)),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return QString();
}

QString FlashProjectorGameService::findProjectorExecutable(const QString &directory)
{
    const QStringList candidates = projectorCandidates(directory);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.exists() && info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

// The APPDATA variable is preferred, and an empty result means that no location is known.
QString FlashProjectorGameService::flashTrustDirectory()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData + QLatin1Char('/') + QLatin1String(trustFolder);

    // The launcher's own data folder sits two levels (organisation, application) below the roaming folder.
    const QString ownData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!ownData.isEmpty())
        return ownData + QLatin1String("/../../") + QLatin1String(trustFolder);

    return QString();
}

// Writes the application directory and its runtime folder, one per line in native form. Returns
// true when the file has this content already or was opened and written.
bool FlashProjectorGameService::ensureFlashTrust(const QString &applicationDirectory)
{
    const QString directory = flashTrustDirectory();
    if (directory.trimmed().isEmpty())
        return false;

    if (!QDir().mkpath(directory)) {
        qWarning() << "[FlashProjectorGameService] Could not create FlashPlayerTrust directory:" << directory;
        return false;
    }

    const QString filePath = directory + QLatin1Char('/') + QLatin1String(trustFileName);
    const QString cleanDirectory = QDir::cleanPath(applicationDirectory);
    const QByteArray wanted =
        (QDir::toNativeSeparators(cleanDirectory) + QLatin1Char('\n') +
         QDir::toNativeSeparators(QDir::cleanPath(cleanDirectory + QLatin1String("/runtime"))) +
         QLatin1Char('\n'))
            .toUtf8();

    QFile file(filePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray present = file.readAll();
        file.close();
        // An unchanged file is not rewritten, so a normal launch leaves it alone.
        if (present == wanted)
            return true;
    }

    // Reached when the file is missing, unreadable or different; truncation removes entries of an
    // earlier directory.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(wanted);
        file.close();
        return true;
    }

    qWarning() << "[FlashProjectorGameService] Could not write FlashPlayerTrust file:" << filePath;
    return false;
}
