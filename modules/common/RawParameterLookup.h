#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::parameters
{

/** The read function of readers made from a parameter tree: the float its context (a
    std::atomic<float>) holds.
*/
float readPlainFloat (const void* context);

/** A reader of the tree's raw value of id, or a null pair when the tree has no such parameter. */
[[nodiscard]] RawParameterRead rawParameterReadFromTree (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

} // namespace qn::parameters
