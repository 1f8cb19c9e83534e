#pragma once

#include "NativeWindow.h"

#include <memory>

// The desktop compositor and frame services of the window system.
class Compositor
{
public:
    virtual ~Compositor() = default;

    // True when the launcher runs under Wine; probed once per process.
    virtual bool isWine() = 0;
    // Hides or shows a window in the compositor without changing its state; false when unsupported.
    virtual bool setCloaked(WindowId window, bool cloaked) = 0;
    // Removes the resizable frame and the maximise box and has the frame recomputed.
    virtual void stripResizableFrame(WindowId window) = 0;

    static Compositor &instance();
    // Tests install a double here; returns the previous service.
    static std::unique_ptr<Compositor> setInstance(std::unique_ptr<Compositor> compositor);
};

std::unique_ptr<Compositor> createCompositor();
