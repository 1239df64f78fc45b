/*
 * Loads a factory preset through one tree replacement. It copies the processor's parameter tree,
 * resets every row to its table default, writes the preset's seven values, then hands the tree
 * back in a single apply.
 */
#include "modules/color/ColorPresets.h"

#include "modules/color/ColorParameterDescriptor.h"
#include "modules/color/ColorProcessor.h"

namespace qn::color
{

bool loadColorPreset (PluginProcessor& processor, int index)
{
    if (index < 0 || index >= numColorPresets)
        return false;

    processor.beginUndoTransaction ("Load preset");

    auto tree = processor.copyParameterState();

    if (! tree.isValid())
        return false;

    const auto set = [&tree] (const char* id, double value)
    {
        // Rows are found by their "id" property, and their "value" is set without an undo manager.
        tree.getChildWithProperty ("id", juce::String (id)).setProperty ("value", value, nullptr);
    };

    for (const auto& row : colorParameterTable)
        set (row.id, (double) row.defaultValue);

    const auto& preset = colorPresets[(std::size_t) index];
    set ("style", preset.style);
    set ("drive", preset.drive);
    set ("character", preset.character);
    set ("dynamics", preset.dynamics);
    // The preset's integer flag becomes 1.0 or 0.0, the values a switch row holds.
    set ("dynamicsOn", preset.dynamicsOn != 0 ? 1.0 : 0.0);
    set ("tone", preset.tone);
    set ("mix", preset.mix);
    // The result is the processor's own success flag for applying the tree.
    return processor.applyParameterState (tree);
}

} // namespace qn::color
