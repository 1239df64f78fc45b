#pragma once

#include "modules/limit/MeterSmoother.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qn::limit::ui
{

/** The limiter's "GR" meter: one gain-reduction bar per channel on a 12 dB scale, zero at the top,
    drawn on the fader columns' grid so that it lines up with them. */
class GrMeterView final : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit GrMeterView (const qn::ui::Theme& theme);

    /** Takes the two channels' reductions (positive dB) from the editor's timer; dt in seconds. */
    void pushReduction (float leftDb, float rightDb, double dt);

    [[nodiscard]] float smoothed (int channel) const noexcept { return smoothers[(size_t) (channel != 0)].value; }
    [[nodiscard]] float shownHold (int channel) const noexcept { return holds[(size_t) (channel != 0)].shownDb; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const qn::ui::Theme* theme;
    juce::Rectangle<int> well, leftBar, rightBar, readout, caption;
    std::array<MeterSmoother, 2> smoothers;
    std::array<PeakHold, 2> holds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeterView)
};

} // namespace qn::limit::ui
