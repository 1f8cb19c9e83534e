#include "DisplayPlatform.h"

#include <QByteArray>

#include <fontconfig/fontconfig.h>

#include <thread>

void chooseEmbeddingDisplayPlatform()
{
    // Wayland cannot embed another process's window; its sessions run us through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qgetenv("XDG_SESSION_TYPE") == "wayland")
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Every window is painted by the raster engine. Left to itself, xcb picks the visual of the
    // first translucent window through GLX, which loads the OpenGL driver: with Mesa's software
    // renderer about 80 ms of the start and 50 MB of memory, for nothing drawn with it.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The login screen's first text waits for the font configuration (5 ms with 34 fonts, more
    // with a desktop's hundreds); it is read while Qt connects to the display. Qt's own FcInit
    // later finds it loaded; fontconfig makes that safe across threads.
    std::thread([] { FcInit(); }).detach();
}
