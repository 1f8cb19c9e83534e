/*
 * Connects the compositor interface to the Qt-free functions of plimo::win32. It keeps no state:
 * each call converts the window id where there is one and passes any result back unchanged.
 */
#include "Compositor.h"

#include "Win32Compositing.h"

namespace {

class Win32Compositor final : public Compositor
{
public:
    bool isWine() override { return plimo::win32::isWine(); }

    bool setCloaked(WindowId window, bool cloaked) override
    {
        return plimo::win32::setCloaked(plimo::win32::Window(window), cloaked);
    }

    void stripResizableFrame(WindowId window) override
    {
        plimo::win32::stripResizableFrame(plimo::win32::Window(window));
    }
};

} // namespace

std::unique_ptr<Compositor> createCompositor()
{
    return std::make_unique<Win32Compositor>();
}
