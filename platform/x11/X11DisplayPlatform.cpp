#include "DisplayPlatform.h"

#include <QByteArray>

void chooseEmbeddingDisplayPlatform()
{
    // Wayland cannot embed another process's window; its sessions run us through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qgetenv("XDG_SESSION_TYPE") == "wayland")
        qputenv("QT_QPA_PLATFORM", "xcb");
}
