#pragma once

#include "NativeWindow.h"
#include "PlatformService.h"

#include <memory>

class Compositor;
// Made once per process by this platform's implementation.
std::unique_ptr<Compositor> createCompositor();

// The desktop compositor and frame services of the window system.
class Compositor : public PlatformService<Compositor, createCompositor>
{
public:
    virtual ~Compositor() = default;

    // True when the launcher runs under Wine; probed once per process.
    virtual bool isWine() = 0;
    // Hides or shows a window in the compositor without changing its state; false when unsupported.
    virtual bool setCloaked(WindowId window, bool cloaked) = 0;
    // Removes the resizable frame and the maximise box and has the frame recomputed.
    virtual void stripResizableFrame(WindowId window) = 0;
};
