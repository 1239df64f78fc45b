#pragma once

#include "engine/CatalogueRow.h"
#include "engine/Identity.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::schema
{

/** A new parameter layout of module type 0..5 (eq, comp, deess, gate, limit, color), built by that type's
    own layout function; throws std::invalid_argument "Invalid Vorn module type" for another type.
*/
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createModuleParameterLayout (int type);

/** Builds the 3761 catalogue rows from the six module layouts and assigns them to out; false, with out
    untouched, when a layout has the wrong parameter count or a parameter that is not ranged, or when the
    rows are miscounted or share an id.
*/
[[nodiscard]] bool buildParameterCatalogue (Catalogue& out);

/** True when the catalogue equals a freshly built one, row by row and field by field. */
[[nodiscard]] bool checkParameterCatalogue (const Catalogue& catalogue);

/** Index of the first row whose id equals the text, −1 when none does (linear search). */
[[nodiscard]] int rowOfId (const Catalogue& catalogue, const juce::String& id);

/** Whether a plain value may be stored in a row: finite; 0..1 for a switch; a whole number below the step
    count for a discrete row; within min..max otherwise.
*/
[[nodiscard]] bool isValidValue (float value, const CatalogueRow& row) noexcept;

/** Position of the first module whose type key equals the text, −1 when none does. ModuleList is any
    sequence of pointers to objects with typeIndex(); a type outside 0..5 has the key "?".
*/
template <typename ModuleList>
[[nodiscard]] int findModuleIndexByKey (const ModuleList& modules, const juce::String& key)
{
    int index = 0;

    for (const auto& module : modules)
    {
        const auto type = module->typeIndex();
        const auto moduleKey = (type >= 0 && type < numModuleTypes) ? typeKey (type) : juce::String ("?");

        if (moduleKey == key)
            return index;

        ++index;
    }

    return -1;
}

} // namespace qn::vorn::schema
