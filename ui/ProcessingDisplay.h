#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** False when the nearest component carrying the processing-display property (the component itself
    or an ancestor) holds false; true when it holds true or nothing carries it. Live displays rest
    while it is false. */
[[nodiscard]] bool isProcessingDisplayEnabled (const juce::Component& component);

/** A live display's timer: started at `hz` when it should run and does not yet, stopped otherwise. */
void runTimerWhile (juce::Timer& timer, bool shouldRun, int hz);

} // namespace qn::ui
