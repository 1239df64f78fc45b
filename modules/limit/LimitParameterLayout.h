#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::limit
{

/** Number of limiter parameters. */
inline constexpr int numParameters = 9;

/** "Transparent", "Punch", "Smooth". */
const juce::StringArray& styleChoices();

/** "Off", "2x", "4x". */
const juce::StringArray& hqChoices();

/** The typographic minus sign "−" of the decibel texts. */
const juce::String& minusSign();

/** The limiter's 9 parameters in their fixed order, which is also the order of the limiter rows of the
    chain's host catalogue. Builds new objects at every call.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qn::limit
