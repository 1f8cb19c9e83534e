#include "Compositor.h"

namespace {

// X11 has no compositor cloak, and the frame is left to Qt's window flags.
class X11Compositor final : public Compositor
{
public:
    bool isWine() override { return false; }
    bool setCloaked(WindowId, bool) override { return false; }
    void stripResizableFrame(WindowId) override {}
};

} // namespace

std::unique_ptr<Compositor> createCompositor()
{
    return std::make_unique<X11Compositor>();
}
