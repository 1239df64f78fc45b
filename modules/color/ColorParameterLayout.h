#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::color
{

/** "Preamp", "Tube", "Tape". */
const juce::StringArray& styleChoices();

/** The Color module's 16 parameters, built from colorParameterTable in table order; the chain's host
    catalogue takes its Color rows from this order. Builds new objects at every call.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qn::color
