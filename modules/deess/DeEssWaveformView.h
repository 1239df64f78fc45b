#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The last four seconds of the de-esser's input as a mirrored peak envelope, one column per pixel of
    width (100..2000 columns), with the gain reduction shaded over it in the accent colour: none up to
    0.15 dB, full (alpha 0.95) from 8 dB. The single consumer of the processor's history FIFO, drained
    at 30 Hz on the message thread. */
class WaveformView final : public juce::Component, public juce::Timer
{
public:
    WaveformView (DeEssProcessor& processor, const qn::ui::Theme& theme);
    ~WaveformView() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    [[nodiscard]] int numColumns() const noexcept { return (int) peakHistory.size(); }
    [[nodiscard]] double columnSamples() const noexcept { return samplesPerColumn; }
    /** Oldest first. */
    [[nodiscard]] const std::vector<float>& peaks() const noexcept { return peakHistory; }
    /** Oldest first, in dB. */
    [[nodiscard]] const std::vector<float>& reductions() const noexcept { return reductionHistory; }

    /** The shading's alpha for a reduction in dB. */
    [[nodiscard]] static float shadingAlpha (float reductionDb) noexcept;

private:
    void drain();
    void clearHistory();

    DeEssProcessor& processor;
    const qn::ui::Theme& theme;
    std::vector<float> peakHistory;
    std::vector<float> reductionHistory;
    double samplesPerColumn = 1.0;
    double sampleCounter = 0.0;
    float columnPeak = 0.0f;
    float columnReduction = 0.0f;
    std::vector<float> laneAScratch, laneBScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};

} // namespace deess::ui
