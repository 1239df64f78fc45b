#pragma once

#include "engine/RawParameterRead.h"
#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qn::limit
{
class QuarnelLimitAudioProcessor;
}

namespace qn::limit::ui
{

/** The limiter editor's right-hand column: Release knob with a live readout, Auto release, Style and
    Stereo Link. It owns the attachments of those four parameters and rebuilds them when the editor
    shows another instance; its 30 Hz timer marks the readout while automatic release is on. */
class ControlCluster final : public juce::Component, public juce::Timer
{
public:
    ControlCluster (QuarnelLimitAudioProcessor& processor, const qn::ui::Theme& theme);
    ~ControlCluster() override;

    /** Replaces the four attachments with ones on the given processor; an open slider drag ends first. */
    void rebuildAttachments (QuarnelLimitAudioProcessor& processor);
    void rebind (QuarnelLimitAudioProcessor& processor);

    /** Shows or hides the Stereo Link caption, slider and readout together. */
    void setStereoLinkVisible (bool visible);

    /** Ends open drags of the Release knob and the Stereo Link slider, closing their gestures. */
    void endDrags();

    void updateReleaseReadout();
    void applyColours();

    juce::Slider releaseKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    qn::ui::CaptionLabel releaseCaption { {}, "Release" };
    juce::Label releaseReadout;
    juce::TextButton autoButton { "Auto" };
    juce::ComboBox styleBox;
    qn::ui::CaptionLabel stereoLinkCaption { {}, "Stereo Link" };
    juce::Slider stereoLinkSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label stereoLinkReadout;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override { updateReleaseReadout(); }

private:
    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLookAndFeel;

    std::unique_ptr<qn::ui::ParameterSliderAttachment> releaseAttachment;
    std::unique_ptr<qn::ui::ParameterSliderAttachment> stereoLinkAttachment;
    std::unique_ptr<juce::ParameterAttachment> autoAttachment;
    std::unique_ptr<juce::ParameterAttachment> styleAttachment;

    juce::RangedAudioParameter* releaseParameter = nullptr;
    qn::parameters::RawParameterRead autoRelease;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlCluster)
};

} // namespace qn::limit::ui
