#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::plugin
{

/** Number of EQ bands. */
inline constexpr int numBands = 24;

/** Parameters per band. */
inline constexpr int numBandParameters = 16;

/** Every EQ parameter: 24 bands of 16, then out_gain, gain_scale, global_bypass and auto_gain. */
inline constexpr int numParameters = numBands * numBandParameters + 4;

/** Band type choices, in index order. */
const juce::StringArray& bandTypeChoices();

/** Band placement choices, in index order. */
const juce::StringArray& placementChoices();

/** The id of a band parameter: "b", the band index with two digits, "_" and the key (b03_gain). */
[[nodiscard]] juce::String bandParameterId (int band, const juce::String& key);

/** Appends the 16 parameters of one band (0..23) to the layout, in band key order. */
void addBandParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, int band);

/** The EQ's 388 parameters in their fixed order: every band's 16, then the four global ones.
    The chain's host catalogue takes its EQ rows from this order, so it never changes.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qn::plugin
