#pragma once

#include "modules/comp/CompControls.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qn::comp::ui
{

/** The compressor editor's advanced strip: sidechain filters, external input and listening, range,
    detector blend and stereo link. No timer and no meters. Message thread only.
*/
class Drawer final : public juce::Component
{
public:
    Drawer (QuarnelCompAudioProcessor& processor, const qn::ui::Theme& theme);
    ~Drawer() override;

    /** Binds every control to another processor; open drags end on the old one first. The flag is not used here. */
    void setTarget (QuarnelCompAudioProcessor& processor, bool foreign);

    /** Ends the five sliders' open drags; the attachments stay. */
    void endKnobDrags();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider hpKnob, lpKnob, rangeKnob, detectorSlider, stereoLinkKnob;
    juce::TextButton extButton { "Ext" }, listenButton { "Listen" };

private:
    void rebuildAttachments (QuarnelCompAudioProcessor&);
    [[nodiscard]] std::array<juce::Slider*, 5> sliders() noexcept { return { &hpKnob, &lpKnob, &rangeKnob, &detectorSlider, &stereoLinkKnob }; }

    QuarnelCompAudioProcessor* processor;
    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLook;
    qn::ui::CaptionLabel sidechainCaption { {}, "Sidechain" }, hpCaption { {}, "HP" }, lpCaption { {}, "LP" }, listenCaption { {}, "Listen" },
        rangeCaption { {}, "Range" }, detectorCaption { {}, "Detector" }, stereoLinkCaption { {}, "Stereo Link" };
    juce::Label peakLabel { {}, "Peak" }, rmsLabel { {}, "RMS" };
    std::array<SliderAttachmentPtr, 5> sliderAttachments; // HP, LP, range, detector, stereo link
    std::unique_ptr<juce::ButtonParameterAttachment> extAttachment, listenAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drawer)
};

} // namespace qn::comp::ui
