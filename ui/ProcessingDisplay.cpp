/*
 * Decides whether a live display may animate, from a property found on it or its ancestors, and
 * starts or stops its timer to match.
 */
#include "ui/ProcessingDisplay.h"

#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

bool isProcessingDisplayEnabled (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (styleFlags::processingDisplayEnabled))
            return static_cast<bool> (c->getProperties()[styleFlags::processingDisplayEnabled]);

    // With no carrier up to the root, displays run.
    return true;
}

void runTimerWhile (juce::Timer& timer, bool shouldRun, int hz)
{
    if (! shouldRun)
        timer.stopTimer();
    else if (! timer.isTimerRunning())
        timer.startTimerHz (hz);
}

} // namespace qn::ui
