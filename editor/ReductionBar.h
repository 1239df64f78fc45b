#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::vorn::ui
{

/** Draws a gain-reduction meter in `bounds`: a well, a bar hanging from the top of the inner area in
    proportion to reductionDb / maximumDb, and a 2-pixel hold line while holdDb exceeds 0.05 dB.
    Reductions are positive dB; the bar's colour follows its position in the well, not its length.
*/
void paintReductionBar (juce::Graphics& g,
                        juce::Rectangle<float> bounds,
                        const qn::ui::Theme& theme,
                        float reductionDb,
                        float holdDb,
                        float maximumDb);

/** A module card's gain-reduction bar on a 24 dB scale, without a hold line; it takes no mouse clicks. */
class GrBar final : public juce::Component
{
public:
    explicit GrBar (const qn::ui::Theme& theme);

    void paint (juce::Graphics& g) override;

    /** Shows a reduction: non-finite or negative reads 0, above 24 reads 24; repaints only on a change. */
    void setReductionDb (float reductionDb);

    const qn::ui::Theme* theme;
    /** The reduction shown in dB, 0..24; the owning card writes it and repaints. */
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrBar)
};

} // namespace qn::vorn::ui
