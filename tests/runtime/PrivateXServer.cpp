/*
 * Runs an Xvfb child process for the lifetime of the object. start() forks, learns the display
 * number from the child through a pipe and sets DISPLAY in this process, so a QApplication has to
 * be created after it. The destructor terminates the child and waits for it, leaving no zombie.
 */
#include "PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

bool PrivateXServer::start(const char *screen)
{
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return false;
    server = fork();
    if (server < 0)
        return false;
    if (server == 0) {
        close(displayPipe[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(displayPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that exits early causes end of file below
    // instead of a full 20 s wait.
    close(displayPipe[1]);

    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    pollfd ready{displayPipe[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) > 0) {
        char c = 0;
        if (read(displayPipe[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(displayPipe[0]);
    if (number.empty()) {
        std::fprintf(stderr, "PrivateXServer: Xvfb did not start\n");
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    return true;
}

PrivateXServer::~PrivateXServer()
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
}
