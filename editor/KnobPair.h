#pragma once

#include "engine/Module.h"

namespace qn::vorn::ui
{

/** The two main controls a module card shows: a knob and a value chip. */
struct KnobPair
{
    juce::String primaryId;   ///< the knob's parameter, as Module::findParameter takes it
    juce::String secondaryId; ///< the chip's parameter; empty: no chip
    juce::String primaryLabel;
    juce::String secondaryLabel;
    bool showsReduction = false;
    int chipDecimals = -1; ///< −1: the parameter's own value text; n ≥ 0: n decimals and the unit label

    bool operator== (const KnobPair&) const = default;
};

/** The pair of a module type. An EQ whose editor is given and has a band selected follows that band;
    `selectedBand` is asked only then, since adapters cast the editor to their own class.
*/
[[nodiscard]] KnobPair knobPairFor (const Module& module, juce::AudioProcessorEditor* editor);

} // namespace qn::vorn::ui
