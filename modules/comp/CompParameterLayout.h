#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::comp
{

/** Number of compressor parameters. */
inline constexpr int numParameters = 21;

/** "Clean", "Punch", "Smooth". */
const juce::StringArray& styleChoices();

/** "Off", "2x", "4x". */
const juce::StringArray& hqChoices();

/** The ratio's infinity sign, "∞". */
const juce::String& infinitySymbol();

/** The compressor's 21 parameters in their fixed order, which is also the order of the compressor rows
    of the chain's host catalogue and of a saved "PARAMETERS" tree. Builds new objects at every call.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qn::comp
