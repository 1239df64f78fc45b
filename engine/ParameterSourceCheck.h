#pragma once

#include "engine/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::parameters
{

/** Whether two parameters describe the same values: switch or not, discrete or not, step count and
    range, the floats compared bit for bit.
*/
[[nodiscard]] bool describesSameParameter (const juce::RangedAudioParameter& own, const juce::RangedAudioParameter& external);

/** Whether a source can stand in for a module's own parameters: each of them comes back from the source
    by id as a distinct object that describes the same values, with a valid raw reader.
*/
[[nodiscard]] bool sourceMatches (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source);

} // namespace qn::parameters
