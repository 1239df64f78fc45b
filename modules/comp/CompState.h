#pragma once

#include "modules/common/ModuleProcessorShell.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::comp
{

/** The compressor's saved state: a "QuarnelComp" tree, "version" 1, whose one child is a "PARAMETERS"
    tree of "PARAM" {"id", "value"} children. The version is the integer 1 or the text "1" (what XML
    reads back); a compressor on its own that refuses a state returns every parameter to its default.
*/
inline const qn::parameters::ModuleStateFormat compStateFormat { .type = "QuarnelComp",
                                                                 .versionExactlyOne = true,
                                                                 .refused = qn::parameters::ModuleStateFormat::Refused::restoresDefaults };

/** A "QuarnelComp" tree holding a copy of the tree state's parameters, pending values included. */
[[nodiscard]] juce::ValueTree writeCompState (juce::AudioProcessorValueTreeState& state);

/** A "QuarnelComp" tree holding the given "PARAMETERS" tree. */
[[nodiscard]] juce::ValueTree writeCompState (const juce::ValueTree& parameters);

/** Replaces the tree state's state with the parameters of an accepted tree (which clears the undo
    history) and returns true; false, with nothing changed, for a tree that is refused.
*/
[[nodiscard]] bool readCompState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& compState);

} // namespace qn::comp
