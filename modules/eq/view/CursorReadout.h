#pragma once

#include <juce_core/juce_core.h>

namespace qn::ui::model
{

/** What the spectrum reads under the cursor: the nearest display point's frequency, its note and the
    level of the first trace's average there. */
struct CursorReadout
{
    double frequencyHz = 0.0;
    juce::String noteName;
    float levelDb = 0.0f;
};

} // namespace qn::ui::model
