#pragma once

#include "editor/SuiteSlider.h"
#include "modules/deess/SegmentedChoiceControl.h"
#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The de-esser's main controls: the Threshold, Range, Release and Lookahead knobs, the Character slider
    and the Detect, Band and Channels choices, each under its caption. A 20 Hz timer shows the detector's
    level on the Threshold knob's arc. Message thread only.
*/
class ControlStrip final : public juce::Component, public juce::Timer
{
public:
    ControlStrip (DeEssProcessor& processor, const qn::ui::Theme& theme);
    ~ControlStrip() override;

    /** Ends every open knob drag (editor hidden or its live displays stopping); the knobs stay bound. */
    void finishDrags();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    qn::ui::SuiteSlider& thresholdKnob() noexcept { return threshold; }
    qn::ui::SuiteSlider& rangeKnob() noexcept { return range; }
    qn::ui::SuiteSlider& releaseKnob() noexcept { return release; }
    qn::ui::SuiteSlider& lookaheadKnob() noexcept { return lookahead; }
    qn::ui::SuiteSlider& characterSlider() noexcept { return character; }
    SegmentedChoiceControl& detectControl() noexcept { return detectChoice; }
    SegmentedChoiceControl& bandControl() noexcept { return bandChoice; }
    SegmentedChoiceControl& channelControl() noexcept { return channelChoice; }

private:
    void applyColours();

    DeEssProcessor* processor;
    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLook;

    qn::ui::SuiteSlider threshold, range, release, lookahead;
    qn::ui::CaptionLabel thresholdCaption, rangeCaption, releaseCaption, lookaheadCaption;
    qn::ui::SuiteSlider character;
    qn::ui::CaptionLabel characterCaption;
    juce::Label consonantLabel, essLabel;
    SegmentedChoiceControl detectChoice, bandChoice, channelChoice;
    qn::ui::CaptionLabel detectCaption, bandCaption, channelCaption;

    std::array<std::unique_ptr<qn::ui::ParameterSliderAttachment>, 5> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlStrip)
};

} // namespace deess::ui
