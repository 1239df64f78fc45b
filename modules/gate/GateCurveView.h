#pragma once

#include "engine/RawParameterRead.h"
#include "modules/gate/BlockActivity.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{

/** The four values that shape the gate's static curve. */
struct GateCurveParams
{
    float thresholdDb = -45.0f;
    float ratio = 100.0f;
    float kneeDb = 3.0f;
    float rangeDb = 40.0f;
};

/** Output level in dB of a steady input level in dB: the input plus the engine's gain change
    (expanderGainDb), downward expansion below the threshold with a quadratic knee, never deeper than the
    range. Non-finite values read as harmless ones. */
[[nodiscard]] float gateTransferDb (float inputDb, const GateCurveParams& params) noexcept;

/** The gate's transfer curve (−60..0 dB on both axes) with the live detector level as a dot on it.
    Dragging near the knee sets the threshold; dragging the lower shelf, left of the knee, sets the
    range. Each drag is one parameter gesture, closed by mouse-up, cancelDrag() or destruction.
    Message thread only; the processor is read through its atomics and raw reads.
*/
class CurveView final : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::Timer
{
public:
    enum class Drag
    {
        none,
        threshold,
        range
    };

    CurveView (GateProcessor& processor, const qn::ui::Theme& theme);
    ~CurveView() override;

    /** Ends an open drag's gesture. */
    void cancelDrag();

    [[nodiscard]] GateCurveParams readCurveParams() const;

    [[nodiscard]] float xForDb (float db) const noexcept;
    [[nodiscard]] float yForDb (float db) const noexcept;
    [[nodiscard]] float dbForX (float x) const noexcept;

    [[nodiscard]] Drag dragMode() const noexcept { return drag; }
    [[nodiscard]] float dotLevelDb() const noexcept { return dotDb; }

    /** The knee point in local coordinates. */
    [[nodiscard]] juce::Point<float> kneePoint (const GateCurveParams& params) const noexcept;

    MillisecondClock clock = systemMillisecondClock();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    [[nodiscard]] juce::RangedAudioParameter* draggedParameter() const noexcept;
    static void sendPlain (juce::RangedAudioParameter& parameter, float value);

    GateProcessor& processor;
    const qn::ui::Theme& theme;
    juce::RangedAudioParameter* thresholdParam;
    juce::RangedAudioParameter* rangeParam;
    qn::parameters::RawParameterRead thresholdRead, ratioRead, kneeRead, rangeRead;
    float plotX = 0.0f, plotY = 0.0f, plotW = 0.0f, plotH = 0.0f;
    float attackSeconds = 0.02f;
    float releaseSeconds = 0.25f;
    float dotDb = 0.0f;
    BlockActivity activity;
    Drag drag = Drag::none;
    juce::Point<float> dragStart;
    float dragStartRange = 40.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveView)
};

} // namespace gate::ui
