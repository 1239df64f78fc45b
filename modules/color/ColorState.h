#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace qn::color
{

/** The Color module's saved state: a "QNColorState" tree, "version" 1, holding a "ColorParameters" tree
    of sixteen "PARAM" {"id", "value"} children and, when the processor writes it, a "Preferences" child.
*/
inline constexpr int colorStateVersion = 1;
inline constexpr std::size_t maxColorStateBytes = 1048576;

inline const juce::Identifier colorStateType { "QNColorState" };
inline const juce::Identifier colorParametersType { "ColorParameters" };
inline const juce::Identifier preferencesType { "Preferences" };

/** "ColorParameters" with every row at its default, in table order. */
[[nodiscard]] juce::ValueTree defaultColorParameters();

/** The tree in the framework's value-tree stream form. */
[[nodiscard]] juce::MemoryBlock serialiseTree (const juce::ValueTree& tree);

/** A "QNColorState" version 1 whose only child is a copy of parameters. */
[[nodiscard]] juce::MemoryBlock writeColorState (const juce::ValueTree& parameters);

/** Validates a saved state strictly: its bytes must be exactly what the writer would produce for the
    tree they hold, the root a "QNColorState" with the integer version 1 and one "ColorParameters"
    child, whose known PARAMs hold finite numbers within range (whole numbers for discrete rows, unless
    relaxBooleans lets a 0..1 row take any value in range) and appear at most once. Rows not named keep
    their defaults. On success out holds sixteen PARAMs in table order; on failure out is untouched.
*/
[[nodiscard]] bool parseColorState (const void* data, std::size_t size, juce::ValueTree& out, bool relaxBooleans);

/** A chain "PARAMETERS" tree (sixteen PARAMs, every Color id once, values in range) as
    "ColorParameters" in table order; an invalid tree for anything else.
*/
[[nodiscard]] juce::ValueTree toColorParameters (const juce::ValueTree& parameters);

/** A "ColorParameters" tree of sixteen children as a chain "PARAMETERS" tree in table order, values
    copied unchanged; an invalid tree when a row is missing or has no value.
*/
[[nodiscard]] juce::ValueTree fromColorParameters (const juce::ValueTree& colorParameters);

} // namespace qn::color
