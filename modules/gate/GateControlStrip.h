#pragma once

#include "editor/SuiteSlider.h"
#include "modules/gate/SegmentedChoiceControl.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{

/** The sidechain selector's texts, indices 0 and 1 of "sc_source". */
extern const juce::StringArray gateSidechainChoices;

/** A knob, its parameter and whether the user is dragging it right now. */
struct KnobBinding
{
    juce::Slider* slider = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    bool dragging = false;
};

/** The gate editor's controls: the "Level" knobs (Threshold with a live detection arc, Ratio, Range,
    Knee), the "Time" knobs (Attack, Hold, Release, Lookahead) and the sidechain source selector. No
    gesture stays open when the strip goes inactive (a synthetic mouse-up) or dies mid-drag. Message
    thread only; the detector level is read from the processor's atomic.
*/
class ControlStrip final : public juce::Component,
                           public juce::Timer,
                           private juce::Slider::Listener
{
public:
    static constexpr int numKnobs = 8;

    ControlStrip (GateProcessor& processor, const qn::ui::Theme& theme);
    ~ControlStrip() override;

    /** Starts the detection arc, or stops it after releasing every knob being dragged. */
    void setActive (bool on);

    /** Knobs in order: Threshold, Ratio, Range, Knee, Attack, Hold, Release, Lookahead. */
    [[nodiscard]] qn::ui::SuiteSlider& knob (int index) noexcept { return *knobs[(size_t) index]; }
    [[nodiscard]] const KnobBinding& binding (int index) const noexcept { return bindings[(size_t) index]; }
    [[nodiscard]] SegmentedChoiceControl& sidechainSelector() noexcept { return *selector; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    void attachKnob (const juce::String& parameterId, qn::ui::SuiteSlider& knob, int bindingIndex);
    void styleKnob (qn::ui::SuiteSlider& knob);
    // Colours come from the theme, which the editor replaces in place on a theme change.
    void applyThemeColours();
    void lookAndFeelChanged() override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    GateProcessor& processor;
    const qn::ui::Theme& theme;
    qn::ui::KnobLookAndFeel knobLook;
    std::array<std::unique_ptr<qn::ui::SuiteSlider>, numKnobs> knobs;
    qn::ui::CaptionLabel levelCaption { {}, "Level" }, timeCaption { {}, "Time" };
    std::array<std::unique_ptr<qn::ui::CaptionLabel>, numKnobs> knobCaptions;
    std::unique_ptr<SegmentedChoiceControl> selector;
    qn::ui::CaptionLabel sidechainCaption { {}, "Sidechain" };
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> attachments;
    std::array<KnobBinding, numKnobs> bindings {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlStrip)
};

} // namespace gate::ui
