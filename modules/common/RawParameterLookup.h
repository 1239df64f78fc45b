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

/** A module processor's parameter of id in either mode: the source's when there is a source, else the
    own tree's; null for an id neither has. */
[[nodiscard]] juce::RangedAudioParameter* moduleParameter (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* ownState, const juce::String& id);

/** A module processor's raw reader of id in either mode, as moduleParameter() chooses; a null pair for an
    unknown id. */
[[nodiscard]] RawParameterRead moduleRawParameter (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* ownState, const juce::String& id);

} // namespace qn::parameters
