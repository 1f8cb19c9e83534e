/*
 * Answers compositor questions from fields the test sets beforehand and logs what was asked,
 * without touching a real window.
 */
#pragma once

#include "Compositor.h"

#include <QList>
#include <QPair>

// Records every compositor call; installed with Compositor::setInstance.
class RecordingCompositor : public Compositor
{
public:
    bool wine = false;
    // Setting this to false plays a refused cloak; the call is recorded all the same.
    bool cloakResult = true;

    int wineProbes = 0;
    QList<QPair<WindowId, bool>> cloakCalls;
    QList<WindowId> frameStrips;

    bool isWine() override
    {
        ++wineProbes;
        return wine;
    }
    bool setCloaked(WindowId window, bool cloaked) override
    {
        cloakCalls.append({window, cloaked});
        return cloakResult;
    }
    void stripResizableFrame(WindowId window) override { frameStrips.append(window); }
};
