#pragma once

#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The 96-px drawer under the de-esser editor's header: the Attack, Stereo Link, Mix and Output knobs and
    the theme box. It reports every change of the theme box and never applies a theme itself. Keeps no
    reference to the processor. Message thread only.
*/
class AdvancedDrawer final : public juce::Component
{
public:
    AdvancedDrawer (DeEssProcessor& processor, const qn::ui::Theme& theme, qn::ui::ThemeChoice choice);
    ~AdvancedDrawer() override;

    /** Called with the new choice after every change of the theme box. */
    std::function<void (qn::ui::ThemeChoice)> onThemeChange;

    /** Ends every open knob drag (before the drawer closes or the editor hides). */
    void finishDrags();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox& themeBox() noexcept { return themes; }
    [[nodiscard]] bool themeBoxVisible() const noexcept { return themes.isVisible(); }
    juce::Slider& attackKnob() noexcept { return attack; }
    juce::Slider& stereoLinkKnob() noexcept { return stereoLink; }
    juce::Slider& mixKnob() noexcept { return mix; }
    juce::Slider& outputKnob() noexcept { return output; }
    [[nodiscard]] qn::ui::ThemeChoice themeChoice() const noexcept { return choice; }

private:
    void themeBoxChanged();

    const qn::ui::Theme* theme;
    qn::ui::KnobLookAndFeel knobLook;
    juce::Slider attack, stereoLink, mix, output;
    qn::ui::CaptionLabel attackCaption, stereoLinkCaption, mixCaption, outputCaption;
    std::array<std::unique_ptr<qn::ui::ParameterSliderAttachment>, 4> attachments;
    juce::ComboBox themes;
    qn::ui::ThemeChoice choice;
    qn::ui::CaptionLabel themeCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedDrawer)
};

} // namespace deess::ui
