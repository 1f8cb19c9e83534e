/*
 * Keeps the process's compositor in a function-local static, built on first access, and lets a
 * caller exchange it.
 */
#include "Compositor.h"

namespace {
std::unique_ptr<Compositor> &current()
{
    static std::unique_ptr<Compositor> compositor = createCompositor();
    return compositor;
}
} // namespace

Compositor &Compositor::instance()
{
    return *current();
}

std::unique_ptr<Compositor> Compositor::setInstance(std::unique_ptr<Compositor> compositor)
{
    current().swap(compositor);
    return compositor;
}
