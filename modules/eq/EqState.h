#pragma once

#include "modules/eq/EqUiSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qn::plugin
{

/** The EQ's saved state: a "QuarnelEQ" tree, "version" 4, with a "PARAMETERS" child of "PARAM" {"id",
    "value"} children and a "UI" child of the editor views' settings.
*/
inline constexpr int eqStateVersion = 4;

/** A "QuarnelEQ" tree holding a copy of the tree state's parameters, pending values included. */
[[nodiscard]] juce::ValueTree writeEqState (juce::AudioProcessorValueTreeState& state);

/** A "QuarnelEQ" tree holding a deep copy of a "PARAMETERS" tree; a tree of another type is left out. */
[[nodiscard]] juce::ValueTree writeEqState (const juce::ValueTree& parameters);

/** Appends a "UI" child built from the settings; an empty instance name is not written. */
void writeUiTree (juce::ValueTree& eqState, const EqUiSettings& settings);

/** The settings of the tree's "UI" child, missing properties at their defaults and every value made legal
    (EqUiSettings::sanitised); empty when there is no "UI" child.
*/
[[nodiscard]] std::optional<EqUiSettings> readUiTree (const juce::ValueTree& eqState);

/** The "PARAMETERS" child of a "QuarnelEQ" tree of version 1 .. 4; empty for any other tree. */
[[nodiscard]] std::optional<juce::ValueTree> readEqParameters (const juce::ValueTree& eqState);

/** Loads the parameter part into the tree state: parameters named in it take their values (the default
    when a child has none), the others keep theirs, and the undo history is cleared. False, with nothing
    changed, when readEqParameters refuses the tree.
*/
[[nodiscard]] bool readEqState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& eqState);

} // namespace qn::plugin
