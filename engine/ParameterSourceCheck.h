#pragma once

#include "engine/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::parameters
{

/** Whether two parameters describe the same values: switch or not, discrete or not, category,
    automatable, meta, inverted, step count and range, the floats compared bit for bit.
*/
[[nodiscard]] bool describesSameParameter (const juce::RangedAudioParameter& own, const juce::RangedAudioParameter& external);

/** The first way, in the module's parameter order, in which a source fails to stand in for its own
    parameters; checked per parameter in this order. */
enum class SourceMismatch
{
    none,
    unsupportedNative, ///< an own parameter is not a ranged parameter
    incomplete,        ///< the source has no parameter for an id, or no valid raw reader
    incompatible       ///< the source's parameter was handed out for an earlier id, or describes other values
};

[[nodiscard]] SourceMismatch findSourceMismatch (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source);

/** Whether a source can stand in for a module's own parameters: each of them comes back from the source
    by id as a distinct object that describes the same values, with a valid raw reader.
*/
[[nodiscard]] bool sourceMatches (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source);

/** findSourceMismatch against the layout a module type's factory makes. The layout is built (and released
    on the message thread, as its tree runs a timer) only until the source has once matched it: the chain
    rebuilds its modules at every prepare, and a source's parameters cannot change. */
[[nodiscard]] SourceMismatch findSourceMismatch (LayoutFactory makeLayout, ExternalParameterSource& source);

/** requireMatchingSource below against the layout a module type's factory makes, checked as
    findSourceMismatch (LayoutFactory, ...) checks it. */
void requireMatchingSource (LayoutFactory makeLayout, ExternalParameterSource& source, const juce::String& module);

/** Throws std::invalid_argument unless the source matches: "Unsupported native <module> parameter",
    "Incomplete external <module> parameter source" or "Incompatible external <module> parameter source"
    for the first mismatch found (module is the processor's short name, e.g. "Comp"). */
void requireMatchingSource (const juce::Array<juce::AudioProcessorParameter*>& own,
                            ExternalParameterSource& source,
                            const juce::String& module);

} // namespace qn::parameters
