#pragma once

class IGameRuntimeService;
class QWidget;

// The half of the emulator that needs the web engine. The launcher loads it as a module
// (plimo-emulator) at the first game the emulator plays, so that a launcher that never plays
// with it neither loads nor relocates the engine's libraries; tests link it in.
namespace EmulatorEngine {

// Registers the game's scheme and the page's files; before the first object of the web engine.
void registerScheme();
IGameRuntimeService *createService(QWidget *parentWidget);
// For a program that links the engine in: registers the scheme now (call before QApplication
// exists, as Qt documents) and makes Emulator::createService use the linked engine.
void linkIntoProcess();

} // namespace EmulatorEngine
