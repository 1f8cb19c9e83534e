#include "Emulator.h"

// A build without the emulator: the projector is the only runtime.
namespace Emulator {

void prepareProcess() {}

bool isPrepared()
{
    return false;
}

bool filesPresent()
{
    return false;
}

IGameRuntimeService *createService(QWidget *)
{
    return nullptr;
}

void useLinkedEngine(EngineFactory) {}

} // namespace Emulator
