#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::runtime
{

[[nodiscard]] inline bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

/** The layout of a module that works in place: main input mono or stereo, main output the same. A
    layout without a main input is refused.
*/
[[nodiscard]] inline bool isSameMonoOrStereoInPlace (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto input = layouts.getMainInputChannelSet();
    return isMonoOrStereo (input) && layouts.getMainOutputChannelSet() == input;
}

} // namespace qn::vorn::runtime
