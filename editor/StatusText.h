#pragma once

#include <juce_core/juce_core.h>

namespace qn::vorn::ui
{

/** The chain editor's one-line summary of what the chain does to the audio.
    @param poweredNames    display names of the powered live modules in chain order, with the instance
                           number after a space when it is above 1
    @param offCount        live modules that are not powered
    @param isEmpty         the chain has no live module
    @param isBypassed      the chain bypass is on
    @param latencySamples  the latency the chain reports to the host
    @param sampleRate      the chain's sample rate in Hz, 0 before it is prepared
*/
[[nodiscard]] juce::String statusText (const juce::StringArray& poweredNames,
                                       int offCount,
                                       bool isEmpty,
                                       bool isBypassed,
                                       int latencySamples,
                                       double sampleRate);

} // namespace qn::vorn::ui
