#include "EmulatorEngine.h"

#include "Emulator.h"
#include "EmulatorGameService.h"
#include "EmulatorSchemeHandler.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

// The page's files are compiled into the engine: registered by hand for a static link.
static void registerPageResources()
{
    Q_INIT_RESOURCE(emulator);
}

namespace EmulatorEngine {

void registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerPageResources();
    QWebEngineUrlScheme scheme(EmulatorSchemeHandler::schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the page is a secure context; CORS-enabled, so the page's XMLHttpRequest reaches it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

IGameRuntimeService *createService(QWidget *parentWidget)
{
    registerScheme();
    return new EmulatorGameService(parentWidget);
}

void linkIntoProcess()
{
    registerScheme();
    Emulator::useLinkedEngine(&createService);
}

} // namespace EmulatorEngine

// What the launcher looks up in the module.
extern "C" Q_DECL_EXPORT IGameRuntimeService *plimo_emulator_create(QWidget *parentWidget)
{
    return EmulatorEngine::createService(parentWidget);
}
