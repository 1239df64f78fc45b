#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deess
{

/** Number of de-esser parameters. */
inline constexpr int numParameters = 14;

/** "Voice", "FullBand". */
const juce::StringArray& detectModeChoices();

/** "Split", "Wide". */
const juce::StringArray& bandModeChoices();

/** "Stereo", "MidSide". */
const juce::StringArray& channelModeChoices();

/** The de-esser's 14 parameters in their fixed order, which is also the order of the de-esser rows of the
    chain's host catalogue. Builds new objects at every call.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace deess
