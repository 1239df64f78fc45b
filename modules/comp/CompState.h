#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::comp
{

/** The compressor's saved state: a "QuarnelComp" tree, "version" 1, whose one child is a "PARAMETERS"
    tree of "PARAM" {"id", "value"} children.
*/
inline constexpr int compStateVersion = 1;

/** A "QuarnelComp" tree holding a copy of the tree state's parameters, pending values included. */
[[nodiscard]] juce::ValueTree writeCompState (juce::AudioProcessorValueTreeState& state);

/** A "QuarnelComp" tree holding the given "PARAMETERS" tree. */
[[nodiscard]] juce::ValueTree writeCompState (const juce::ValueTree& parameters);

/** The "PARAMETERS" child of a "QuarnelComp" tree whose "version" is the integer 1 or the text "1";
    an invalid tree for anything else.
*/
[[nodiscard]] juce::ValueTree readCompParameters (const juce::ValueTree& compState);

/** Replaces the tree state's state with the parameters of an accepted tree (which clears the undo
    history) and returns true; false, with nothing changed, for a tree that is refused.
*/
[[nodiscard]] bool readCompState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& compState);

/** Puts every parameter of the tree state back to its default value and clears the undo history. */
void restoreCompDefaults (juce::AudioProcessorValueTreeState& state);

} // namespace qn::comp
