#pragma once

#include "editor/SuiteSlider.h"
#include "engine/RawParameterRead.h"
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

/** The compressor's main controls: eight knobs, the release and makeup "Auto" toggles and the Style
    box. A knob is disabled exactly while its "Auto" is on, and the threshold knob shows the detector
    level as its "detectionLevelNorm". Message thread only.
*/
class ControlStrip final : public juce::Component, public juce::Timer
{
public:
    enum Knob
    {
        threshold,
        ratio,
        attack,
        release,
        knee,
        makeup,
        mix,
        lookahead,
        knobCount
    };

    ControlStrip (QuarnelCompAudioProcessor& processor, const qn::ui::Theme& theme);
    ~ControlStrip() override;

    /** Binds every control to another processor; open drags end on the old one first. The flag is not used here. */
    void setTarget (QuarnelCompAudioProcessor& processor, bool foreign);

    /** Ends the knobs' open drags; the attachments stay. */
    void endKnobDrags();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    [[nodiscard]] qn::ui::SuiteSlider& knobAt (Knob k) noexcept { return knobs[(size_t) k]; }
    [[nodiscard]] juce::TextButton& releaseAutoButton() noexcept { return releaseAuto; }
    [[nodiscard]] juce::TextButton& makeupAutoButton() noexcept { return makeupAuto; }
    [[nodiscard]] juce::ComboBox& styleBox() noexcept { return style; }

private:
    void rebuildAttachments (QuarnelCompAudioProcessor&);

    QuarnelCompAudioProcessor* processor;
    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLook;
    std::array<qn::ui::SuiteSlider, knobCount> knobs;
    std::array<qn::ui::CaptionLabel, knobCount + 1> captions;
    juce::TextButton releaseAuto { "Auto" }, makeupAuto { "Auto" };
    juce::ComboBox style;
    std::array<SliderAttachmentPtr, knobCount> knobAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> releaseAutoAttachment, makeupAutoAttachment;
    std::unique_ptr<juce::ComboBoxParameterAttachment> styleAttachment;
    qn::parameters::RawParameterRead releaseAutoRead, makeupAutoRead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlStrip)
};

} // namespace qn::comp::ui
