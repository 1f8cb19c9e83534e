#pragma once

#include <QString>

class IGameRuntimeService;
class QWidget;

// The emulator runtime as the rest of the launcher sees it, whether or not this build has it.
namespace Emulator {

// Sets the process up for the web engine the emulator plays in; call before QApplication
// exists: the engine reads its environment and its schemes then.
void prepareProcess();
// This build has the emulator and prepareProcess() ran in this process.
bool isPrepared();
// The folder of the emulator's files: runtime/emulator beside the executable. Tests point it
// elsewhere; an empty directory puts the default back.
QString filesDirectory();
void setFilesDirectory(const QString &directory);
// The three files the emulator needs (its loader, one core script, one module) are there.
bool filesPresent();
// The emulator runtime for a game page; null when this build has none.
IGameRuntimeService *createService(QWidget *parentWidget);

} // namespace Emulator
