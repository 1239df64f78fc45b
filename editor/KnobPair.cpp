/*
 * Maps a module's type index to the parameters and labels its card shows. An EQ with a selected
 * band shows that band's gain and frequency, with a chip of 0 decimals.
 */
#include "editor/KnobPair.h"

#include "modules/eq/EqParameterLayout.h"

namespace qn::vorn::ui
{

KnobPair knobPairFor (const Module& module, juce::AudioProcessorEditor* editor)
{
    switch (module.typeIndex())
    {
        case 0:
            // A negative band, meaning none is selected, falls through to the output gain alone,
            // with no chip.
            if (editor != nullptr)
                if (const auto band = module.selectedBand (*editor); band >= 0)
                    return { plugin::bandParameterId (band, "gain"), plugin::bandParameterId (band, "freq"), "Gain", "Freq", false, 0 };

            return { "out_gain", {}, "Out Gain", {}, false, -1 };
        case 1: return { "threshold_db", "ratio", "Threshold", "Ratio", true, -1 };
        case 2: return { "threshold_db", "range_db", "Threshold", "Range", true, 1 };
        case 3: return { "threshold_db", "ratio", "Threshold", "Ratio", true, -1 };
        case 4: return { "threshold", "out_ceiling", "Threshold", "Ceiling", true, -1 };
        case 5: return { "drive", "mix", "Drive", "Mix", false, -1 };
        default: return {};
    }
}

} // namespace qn::vorn::ui
