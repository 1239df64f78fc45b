#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gate
{

/** Number of gate parameters. */
inline constexpr int numParameters = 16;

inline const juce::StringArray detectModeChoices { "Voice", "Clean" };
inline const juce::StringArray sidechainSourceChoices { "Internal", "External" };
inline const juce::StringArray releaseSlopeChoices { "Exponential", "Half", "Linear" };

/** The "∞" shown for the largest ratio. */
inline const juce::String infinitySymbol { juce::CharPointer_UTF8 ("\xe2\x88\x9e") };

/** The gate's 16 parameters in their fixed order, which is also the order of the gate rows of the chain's
    host catalogue. Builds new objects at every call.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace gate
