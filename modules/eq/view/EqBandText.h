#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Display names of the band types in index order: "Bell", "Low Shelf", ... "Tilt Shelf". */
const juce::StringArray& bandTypeDisplayNames();

/** A band type's display name; any value outside the list is named "Bell". */
[[nodiscard]] juce::String bandTypeDisplayName (int type);

/** Display names of the placements in index order: "Stereo", "Left", "Right", "Mid", "Side". */
const juce::StringArray& placementDisplayNames();

/** The colour of a positive gain value (band palette entry 3). */
extern const juce::Colour positiveGainColour;

/** "1.00 kHz" from 1 kHz upward (as rounded to the hertz), else the rounded value and " Hz" ("440 Hz"). */
[[nodiscard]] juce::String frequencyText (double frequencyHz);

/** The gain with one decimal, "+" for a positive value: "+3.5 dB", "-2.0 dB", "0.0 dB". */
[[nodiscard]] juce::String gainText (double gainDb);

} // namespace qn::ui
