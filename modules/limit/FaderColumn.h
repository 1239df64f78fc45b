#pragma once

#include "engine/RawParameterRead.h"
#include "modules/limit/MeterSmoother.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::limit
{
class QuarnelLimitAudioProcessor;
}

namespace qn::limit::ui
{

/** The value axis a fader column draws and drags on, in column coordinates: the maximum at y 88, the
    minimum at y 360. A bipolar axis runs +12 .. −12 dB, a unipolar one 0 .. −30 dB. */
struct FaderAxis
{
    static constexpr float top = 88.0f;
    static constexpr float length = 272.0f;

    [[nodiscard]] static float yOf (float valueDb, bool bipolar) noexcept;
    [[nodiscard]] static float valueAt (float y, bool bipolar) noexcept;
};

/** A vertical fader for one dB parameter of the limiter, with a level meter in its track. Dragging
    follows the pointer; Ctrl-click or double-click resets to the default. While a partner is set and
    the linked query answers true, a drag moves both by the same amount and stops both as soon as either
    reaches an end of its range. Only the left button drags; the editor uses the right one. */
class FaderColumn final : public juce::Component, public juce::SettableTooltipClient
{
public:
    FaderColumn (QuarnelLimitAudioProcessor& processor,
                 juce::String parameterId,
                 const qn::ui::Theme& theme,
                 juce::String title,
                 bool bipolar,
                 bool showsMeter);

    /** Ends an open drag, so that no gesture stays open on the host. */
    ~FaderColumn() override;

    void setPartner (FaderColumn* partner, std::function<bool()> linked);

    /** Ends an open drag, then takes the same id's parameter and reader from another processor. */
    void rebind (QuarnelLimitAudioProcessor& processor);

    /** Closes the open drag's gesture and, for a ganged drag, the partner's. */
    void endDrag();

    /** Takes a level reading (dB) from the editor's timer; dt is the time step in seconds. */
    void pushLevel (float levelDb, double dt);

    /** The parameter's current plain value; 0 without a reader. */
    [[nodiscard]] float currentValue() const;

    /** Sets the parameter, clamped to its range, notifying the host; nothing without a parameter. */
    void setValueDb (float valueDb);

    [[nodiscard]] bool isDragging() const noexcept { return dragging; }
    [[nodiscard]] float meterLevel() const noexcept { return meter.value; }
    [[nodiscard]] float shownPeak() const noexcept { return peak.shownDb; }
    [[nodiscard]] juce::RangedAudioParameter* parameter() const noexcept { return param; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void bindTo (QuarnelLimitAudioProcessor& processor);
    void resetToDefault();

    juce::String parameterId;
    juce::RangedAudioParameter* param = nullptr;
    qn::parameters::RawParameterRead raw;
    const qn::ui::Theme* theme;
    juce::String title;
    bool bipolar;
    bool showsMeter;

    juce::Rectangle<int> track, caption, valueArea;

    FaderColumn* partner = nullptr;
    std::function<bool()> linked;
    bool dragging = false;
    bool partnerGesture = false;
    float dragStart = 0.0f;
    float partnerDragStart = 0.0f;

    MeterSmoother meter;
    PeakHold peak;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderColumn)
};

} // namespace qn::limit::ui
