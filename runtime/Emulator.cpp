#include "Emulator.h"

#include "ProcessIdentity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace {

bool &preparedFlag()
{
    static bool prepared = false;
    return prepared;
}

Emulator::EngineFactory &linkedEngine()
{
    static Emulator::EngineFactory factory = nullptr;
    return factory;
}

void setUnlessSet(const char *name, const QByteArray &value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// The engine module beside the executable, loaded once and kept.
Emulator::EngineFactory loadedEngine()
{
    static Emulator::EngineFactory factory = nullptr;
    static bool tried = false;
    if (tried)
        return factory;
    tried = true;
    // Loaded after the application exists, the engine warns once that Qt::AA_ShareOpenGLContexts
    // was not set before it: set, it would have every start make an OpenGL context, and nothing
    // is shared here (the launcher has no OpenGL, the engine composites in software).
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1String("/plimo-emulator"));
    if (!module.load()) {
        qCritical() << "[Emulator] Cannot load the Flash emulator's engine:" << module.errorString();
        return nullptr;
    }
    factory = reinterpret_cast<Emulator::EngineFactory>(module.resolve("plimo_emulator_create"));
    if (!factory)
        qCritical() << "[Emulator] The engine module" << module.fileName() << "has no plimo_emulator_create";
    return factory;
}

} // namespace

namespace Emulator {

void prepareProcess()
{
    // What a player has set for the engine wins over all three; the engine reads them when it
    // starts, at the first game it plays.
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
    preparedFlag() = true;
}

bool isPrepared()
{
    return preparedFlag();
}

bool filesPresent()
{
    const QDir folder(filesDirectory());
    return QFileInfo(folder.filePath(QStringLiteral("ruffle.js"))).isFile() &&
           folder.entryList({QStringLiteral("core.ruffle.*.js")}, QDir::Files).size() == 1 &&
           folder.entryList({QStringLiteral("*.wasm")}, QDir::Files).size() == 1;
}

void useLinkedEngine(EngineFactory factory)
{
    linkedEngine() = factory;
}

IGameRuntimeService *createService(QWidget *parentWidget)
{
    const EngineFactory factory = linkedEngine() ? linkedEngine() : loadedEngine();
    return factory ? factory(parentWidget) : nullptr;
}

} // namespace Emulator
