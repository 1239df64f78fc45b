#pragma once

#include "editor/SuiteSlider.h"
#include "modules/comp/CompControls.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::comp::ui
{

/** The saturation stage's panel: the Saturation knob, the Character slider between "2nd" and "3rd",
    and a warm glow that follows how much the stage changes the signal. Message thread only.
*/
class ColorCluster final : public juce::Component, public juce::Timer
{
public:
    ColorCluster (QuarnelCompAudioProcessor& processor, const qn::ui::Theme& theme);
    ~ColorCluster() override;

    /** Binds both controls to another processor and puts the glow out; the flag is not used here. */
    void setTarget (QuarnelCompAudioProcessor& processor, bool foreign);

    /** Ends the controls' open drags; the attachments stay. */
    void endKnobDrags();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

    [[nodiscard]] qn::ui::SuiteSlider& saturationKnob() noexcept { return saturation; }
    [[nodiscard]] qn::ui::SuiteSlider& characterSlider() noexcept { return character; }
    [[nodiscard]] float glowStrength() const noexcept { return glowShown; }

    static constexpr float glowAttackSeconds = 0.05f;
    static constexpr float glowReleaseSeconds = 0.4f;

private:
    void applyColours();
    void attach (QuarnelCompAudioProcessor&);

    QuarnelCompAudioProcessor* processor;
    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLook;
    qn::ui::SuiteSlider saturation, character;
    qn::ui::CaptionLabel saturationCaption { {}, "Saturation" }, characterCaption { {}, "Character" };
    juce::Label secondLabel { {}, "2nd" }, thirdLabel { {}, "3rd" };
    SliderAttachmentPtr saturationAttachment, characterAttachment;
    float glowLevel = 0.0f;
    float glowShown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorCluster)
};

} // namespace qn::comp::ui
