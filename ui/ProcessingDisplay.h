#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** False when the nearest component carrying the processing-display property (the component itself
    or an ancestor) holds false; true when it holds true or nothing carries it. Live displays rest
    while it is false. */
[[nodiscard]] bool isProcessingDisplayEnabled (const juce::Component& component);

} // namespace qn::ui
