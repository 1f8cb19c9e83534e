/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the Qt event loop: the handler writes
 * the signal number into a socket pair, and a notifier on the other end reads it and calls quit.
 * The application object has to exist first.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the byte.
void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // An open pair means the handlers are installed, so a second call returns.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // One quit is enough; bytes of later signals stay unread.
        notifier->setEnabled(false);
        qDebug().noquote() << "[Main] Signal" << int(byte) << "received, shutting down";
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}
