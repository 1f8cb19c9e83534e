// plimo-devportal: the development portal as a program, seeded with the demo accounts.
#include "DevPortal.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <signal.h>

// Reads the host and port options, starts the portal, prints its address and then sleeps until
// SIGINT or SIGTERM. The exit code is 2 for a bad port, 1 when the portal is not running.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plimo-devportal"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development portal for the Plimo launcher."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("8765"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    parser.addOption(portOption);
    parser.addOption(hostOption);
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    bool portValid = false;
    // The flag is needed because toInt gives 0 for text such as "80a", and 0 is a valid request
    // for any free port.
    const int port = parser.value(portOption).toInt(&portValid);
    if (!portValid || port < 0 || port > 65535) {
        std::fprintf(stderr, "plimo-devportal: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    // Block the stop signals before the server threads exist, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Unblocked, either signal would kill the process before portal is destroyed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevPortal portal(parser.value(hostOption), port);
    if (!portal.isRunning()) {
        std::fprintf(stderr, "plimo-devportal: cannot listen on %s:%d\n",
                     qPrintable(parser.value(hostOption)), port);
        return 1;
    }
    portal.seedDemo();

    // With port 0 the real port is known only now, from the portal.
    std::printf("%s\n", qPrintable(portal.baseUrl()));
    std::printf("accounts: demo / demo123, tester / Plimo@2024, khoa / khoa123 (locked)\n");
    std::printf("servers: 1-45, server 3 in maintenance; stop with Ctrl+C\n");
    // Piped output is fully buffered, so a reader would otherwise miss the address while sigwait
    // blocks.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
