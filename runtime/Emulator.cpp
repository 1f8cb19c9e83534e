#include "Emulator.h"

#include "EmulatorGameService.h"
#include "EmulatorSchemeHandler.h"
#include "ProcessIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineUrlScheme>

namespace {

bool &preparedFlag()
{
    static bool prepared = false;
    return prepared;
}

void setUnlessSet(const char *name, const QByteArray &value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

} // namespace

// The page's files are compiled into this static library: they are registered by hand.
static void registerPageResources()
{
    Q_INIT_RESOURCE(emulator);
}

namespace Emulator {

void prepareProcess()
{
    if (preparedFlag())
        return;
    // What a player has set for the engine wins over all three.
    // The engine's sandbox refuses to start as root; every other user keeps it.
    if (runsAsSuperuser())
        setUnlessSet("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The launcher paints without OpenGL (see the display platform), so the engine's Qt Quick
    // compositor must be the software one; under Xvfb it also cut a static movie's CPU from
    // about 120 % to 25 % of a core.
    setUnlessSet("QT_QUICK_BACKEND", "software");
    // WebAssembly on the baseline compiler only: the first frame about 0.2 s sooner and some
    // 60-170 MiB less for the engine's processes, measured with the emulator's module.
    setUnlessSet("QTWEBENGINE_CHROMIUM_FLAGS", "--js-flags=--no-wasm-tier-up");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerPageResources();

    QWebEngineUrlScheme scheme(EmulatorSchemeHandler::schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the page is a secure context; CORS-enabled, so the page's XMLHttpRequest reaches it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    preparedFlag() = true;
}

bool isPrepared()
{
    return preparedFlag() &&
           QWebEngineUrlScheme::schemeByName(EmulatorSchemeHandler::schemeName).name() ==
               EmulatorSchemeHandler::schemeName;
}

bool filesPresent()
{
    const QDir folder(filesDirectory());
    return QFileInfo(folder.filePath(QStringLiteral("ruffle.js"))).isFile() &&
           folder.entryList({QStringLiteral("core.ruffle.*.js")}, QDir::Files).size() == 1 &&
           folder.entryList({QStringLiteral("*.wasm")}, QDir::Files).size() == 1;
}

IGameRuntimeService *createService(QWidget *parentWidget)
{
    return new EmulatorGameService(parentWidget);
}

} // namespace Emulator
