#pragma once

#include <QString>

class IGameRuntimeService;
class QWidget;

// The emulator runtime as the rest of the launcher sees it, whether or not this build has it.
namespace Emulator {

// Sets the environment of the web engine the emulator plays in; call before QApplication
// exists. Loads nothing of the engine.
void prepareProcess();
// This build has the emulator and prepareProcess() ran in this process.
bool isPrepared();
// The folder of the emulator's files: runtime/emulator beside the executable. Tests point it
// elsewhere; an empty directory puts the default back.
QString filesDirectory();
void setFilesDirectory(const QString &directory);
// The three files the emulator needs (its loader, one core script, one module) are there.
bool filesPresent();
// The emulator runtime for a game page, from the engine linked in (useLinkedEngine) or else the
// engine module beside the executable; null when this build has none or the module cannot load.
IGameRuntimeService *createService(QWidget *parentWidget);
using EngineFactory = IGameRuntimeService *(*)(QWidget *parentWidget);
void useLinkedEngine(EngineFactory factory);

} // namespace Emulator
