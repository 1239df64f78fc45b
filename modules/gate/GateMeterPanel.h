#pragma once

#include "modules/gate/BlockActivity.h"
#include "ui/PeakHold.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{

using qn::ui::PeakHold;

/** The gate's "In", "GR" and "Out" meters over a −60..0 dB scale, one bar per channel, with peak holds.
    Polls the processor at 30 Hz while it is visible and active; when blocks stop arriving for a second
    the levels and the reduction fall by 3 dB per tick. Message thread only.
*/
class MeterPanel final : public juce::Component, public juce::Timer
{
public:
    MeterPanel (GateProcessor& processor, const qn::ui::Theme& theme);
    ~MeterPanel() override;

    void setActive (bool on);

    [[nodiscard]] float inputLevelDb (int channel) const noexcept { return inLevelDb[channel & 1]; }
    [[nodiscard]] float outputLevelDb (int channel) const noexcept { return outLevelDb[channel & 1]; }
    [[nodiscard]] float shownReductionDb() const noexcept { return reductionDb; }
    [[nodiscard]] const PeakHold& inputHold (int channel) const noexcept { return inHold[channel & 1]; }
    [[nodiscard]] juce::Rectangle<int> scaleBounds() const noexcept { return scaleColumn; }
    [[nodiscard]] juce::Rectangle<int> columnBounds (int index) const noexcept;

    MillisecondClock clock = systemMillisecondClock();
    /** The hold's high-resolution millisecond clock. */
    std::function<double()> holdClock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

private:
    void updateTimer();
    void paintScale (juce::Graphics&) const;
    void paintBars (juce::Graphics&, juce::Rectangle<int> column, const float* levels, const PeakHold* holds) const;

    BlockActivity activity;
    GateProcessor& processor;
    const qn::ui::Theme& theme;
    bool active = true;
    float inLevelDb[2] { -60.0f, -60.0f };
    float outLevelDb[2] { -60.0f, -60.0f };
    float reductionDb = 0.0f;
    PeakHold inHold[2] {}, outHold[2] {};
    juce::Rectangle<int> captionRow, scaleColumn, meterArea, inColumn, grColumn, outColumn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};

/** The empty panel the gate editor shows under its controls while its drawer is open. */
class Drawer final : public juce::Component
{
public:
    explicit Drawer (const qn::ui::Theme& theme);

    void paint (juce::Graphics&) override;

private:
    const qn::ui::Theme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drawer)
};

} // namespace gate::ui
