#pragma once

#include "engine/RawParameterRead.h"
#include "modules/gate/BlockActivity.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{

/** The last four seconds of the gate's detector level (dim area) and gated level (accent area) from
    the processor's history FIFO, one column per pixel, oldest at the left, under the threshold line.
    When blocks stop arriving it keeps scrolling silence at the same speed. It is the FIFO's only
    reader. Message thread only.
*/
class ActivityLane final : public juce::Component, public juce::Timer
{
public:
    static constexpr int minColumns = 100;
    static constexpr int maxColumns = 2000;

    ActivityLane (GateProcessor& processor, const qn::ui::Theme& theme);
    ~ActivityLane() override;

    /** Folds everything the FIFO holds into columns. */
    void drainHistory();

    [[nodiscard]] const std::vector<float>& detectorHistory() const noexcept { return historyA; }
    [[nodiscard]] const std::vector<float>& gatedHistory() const noexcept { return historyB; }
    [[nodiscard]] double columnSamples() const noexcept { return samplesPerColumn; }

    /** True when the lane would say "No signal": every detector column sits at the floor. */
    [[nodiscard]] bool showsNoSignal() const;

    MillisecondClock clock = systemMillisecondClock();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    void push (float a, float b);
    void clearColumns();

    BlockActivity activity;
    double idleCarry = 0.0;
    GateProcessor& processor;
    const qn::ui::Theme& theme;
    qn::parameters::RawParameterRead thresholdRead;
    std::vector<float> historyA, historyB;
    double samplesPerColumn = 1.0;
    double samplesInColumn = 0.0;
    float columnMaxA = -60.0f, columnMaxB = -60.0f;
    std::vector<float> scratchA, scratchB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLane)
};

} // namespace gate::ui
