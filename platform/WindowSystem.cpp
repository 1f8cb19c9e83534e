/*
 * Owns the shared window system object; even a first call to setInstance creates the platform's
 * own before swapping it out.
 */
#include "WindowSystem.h"

namespace {
std::unique_ptr<WindowSystem> &current()
{
    static std::unique_ptr<WindowSystem> windowSystem = createWindowSystem();
    return windowSystem;
}
} // namespace

WindowSystem &WindowSystem::instance()
{
    return *current();
}

std::unique_ptr<WindowSystem> WindowSystem::setInstance(std::unique_ptr<WindowSystem> windowSystem)
{
    current().swap(windowSystem);
    return windowSystem;
}
