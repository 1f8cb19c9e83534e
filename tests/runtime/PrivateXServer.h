#pragma once

#include <sys/types.h>

// An Xvfb of the test's own, for tests that move the keyboard focus: on a display shared with
// other tests running at the same time the focus is anybody's.
class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Starts the server with a screen of that size and depth and points DISPLAY at it; false when
    // it did not come up.
    bool start(const char *screen = "1280x1024x24");

private:
    pid_t server = -1;
};

// main() for a QtTest class that runs on its own X server.
#define PLIMO_TEST_MAIN_ON_PRIVATE_X_SERVER(TestObject) PLIMO_TEST_MAIN_ON_PRIVATE_SCREEN(TestObject, "1280x1024x24")
#define PLIMO_TEST_MAIN_ON_PRIVATE_SCREEN(TestObject, screen)                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        PrivateXServer server;                                                                               \
        if (!server.start(screen))                                                                           \
            return 1;                                                                                        \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
