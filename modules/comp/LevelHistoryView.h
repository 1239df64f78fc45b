#pragma once

#include "engine/RawParameterRead.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qn::comp
{
class QuarnelCompAudioProcessor;
}

namespace qn::comp::ui
{

/** The compressor's large display: four seconds of input, output, detector level and gain reduction,
    the static transfer curve with a marker following the detector, and the threshold as a line the user
    drags. The one consumer of the processor's level-history ring; writes only "threshold_db".
    Message thread only.
*/
class LevelHistoryView final : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    struct HistoryColumn
    {
        float inputDb = -100.0f;
        float outputDb = -100.0f;
        float gainReductionDb = 0.0f;
        float detectorDb = -100.0f;
    };

    LevelHistoryView (QuarnelCompAudioProcessor& processor, const qn::ui::Theme& theme);
    ~LevelHistoryView() override;

    /** Shows another processor: an open drag ends on the old threshold first. */
    void setTarget (QuarnelCompAudioProcessor& processor);

    /** Ends an open threshold drag's gesture. */
    void endDrag();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    [[nodiscard]] const std::vector<HistoryColumn>& historyColumns() const noexcept { return columns; }
    [[nodiscard]] juce::Rectangle<float> plotBounds() const noexcept { return plot; }
    [[nodiscard]] bool isDragging() const noexcept { return dragging; }
    [[nodiscard]] float thresholdY() const;

    /** The smoothed detector level that places the marker; the module adapter settles it. */
    float markerLevelDb = 0.0f;

    static constexpr float markerAttackSeconds = 0.02f;
    static constexpr float markerReleaseSeconds = 0.25f;
    static constexpr int batchSize = 64;
    static constexpr int maxBatchesPerTick = 255;
    static constexpr int maxPending = 8192;

private:
    void bind (QuarnelCompAudioProcessor&);
    void drainHistory();
    void resetColumns();
    [[nodiscard]] float readOr (const qn::parameters::RawParameterRead& reader, float fallback) const;
    [[nodiscard]] float yOf (float db) const noexcept;
    [[nodiscard]] float xOfTransfer (float inDb) const noexcept;
    [[nodiscard]] float transferOutput (float inDb) const;
    void paintHistory (juce::Graphics&);
    void paintTransfer (juce::Graphics&) const;

    QuarnelCompAudioProcessor* processor;
    const qn::ui::Theme* theme;
    std::vector<HistoryColumn> columns;
    double secondsPerColumn = 4.0 / 240.0;
    double columnElapsed = 0.0;
    juce::RangedAudioParameter* thresholdParameter = nullptr;
    qn::parameters::RawParameterRead thresholdRead, kneeRead, ratioRead, rangeRead;
    juce::Rectangle<float> plot;
    bool dragging = false;
    std::vector<juce::Point<float>> inputPoints, outputPoints, reductionPoints, detectorPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelHistoryView)
};

} // namespace qn::comp::ui
