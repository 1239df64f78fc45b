#pragma once

#include "editor/SuiteSlider.h"
#include "modules/eq/Prefs.h"
#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/CaptionLabel.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** The strip across the top of the EQ editor: what acts on the whole EQ (undo and redo, A/B, bypass,
    delta, Scale and Out Gain, auto-gain with its readout) and, on the right, the theme, Meters, Settings
    and tooltip controls. Controls that do not fit hide and move into the Settings button's menu. It binds
    its parameter controls to the EQ it shows and rebinds them on setTarget. Its 15 Hz timer runs from
    construction; an embedded editor stops and restarts it with its visibility, after endKnobDrags.
    Message thread only.
*/
class GlobalBar final : public juce::Component,
                        public juce::Timer
{
public:
    GlobalBar (qn::plugin::QuarnelEqAudioProcessor& processor, Theme& theme, Prefs& prefs);
    ~GlobalBar() override;

    std::function<void()> onAnalyzerSettings;
    /** After the bar has replaced the editor's theme. */
    std::function<void()> onThemeChanged;
    std::function<void (bool)> onMetersToggled;
    std::function<void (bool)> onInstancesToggled;
    std::function<void (bool)> onTooltipsToggled;

    /** Rebinds every control to another EQ, ending open knob drags on the old one; remote is not used. */
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& processor, bool remote);

    /** "EDITING: " and the name, or nothing for an empty name. */
    void setEditingLabel (const juce::String& name);

    /** An embedded editor passes false: no Instances toggle, tooltip toggle or theme box. */
    void setStandaloneControls (bool allowed);

    /** An embedded editor passes false: no brand lockup. */
    void setLockupAllowed (bool allowed);

    void setInstancesToggle (bool on);
    void setMetersVisible (bool on);
    void setTooltipsEnabled (bool on);
    void applyThemeChoice (ThemeChoice choice);

    /** The Settings button's menu: the analyzer settings and what the hidden controls offered. */
    [[nodiscard]] juce::PopupMenu settingsMenu();

    /** The menu when a control it offers is hidden, else the analyzer settings at once. */
    void showSettings();

    /** Ends open drags of the two knobs (before the editor goes inactive). */
    void endKnobDrags();

    /** The width a control needs in the layout. */
    [[nodiscard]] static int preferredWidth (juce::Component& control);

    /** The x positions of the separators of the last layout. */
    [[nodiscard]] const std::vector<int>& separatorPositions() const noexcept { return separators; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** Takes the theme's colours again (the editor sends this after a theme change). */
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
    void setUpEditButtons();
    void setUpParameterControls();
    void setUpAutoGain();
    void setUpRightGroup();
    void setUpPrefToggle (juce::TextButton& button, bool state, const char* tooltip, void (*store) (Prefs&, bool), std::function<void (bool)>& callback);
    void applyColours();
    void attach();
    void installValueTexts();
    void refreshUndoButtons();
    void themeBoxChanged();
    [[nodiscard]] ThemeChoice storedChoice() const;

    /** The right group's widths; 0 is a control that does not fit. */
    struct RightGroupWidths
    {
        int meters = 0, tooltip = 0, themeBox = 0;
    };

    void placeLockup (int cluster);
    void placeButtonRow (bool instancesShown);
    void placeInstancesButton (juce::Rectangle<int>& row, bool shown);
    [[nodiscard]] juce::Rectangle<int> placeKnobColumns (int cluster);
    void placeAutoGainColumn (juce::Rectangle<int> column);
    void placeRightGroup (juce::Rectangle<int> area);
    [[nodiscard]] RightGroupWidths rightGroupWidths (int available);
    void placeTooltipButton (juce::Rectangle<int>& right, int width);
    void placeMetersButton (juce::Rectangle<int>& right, int width, int y0);
    void placeThemeBox (juce::Rectangle<int>& right, int width);
    void placeEditingLabel (juce::Rectangle<int> right, juce::Rectangle<int> area);
    void placeSeparators (bool instancesShown);

    qn::plugin::QuarnelEqAudioProcessor* processor;
    Theme& theme;
    Prefs& prefs;

public:
    BrandLockup lockup;

private:
    int lockupSlot = 0;
    std::vector<int> separators;
    KnobLookAndFeel knobLook;

public:
    juce::TextButton undoButton, redoButton;
    AbCompareStrip abStrip;
    juce::TextButton bypassButton { "Bypass" }, deltaButton { "Delta" };
    SuiteSlider scaleKnob, outGainKnob;
    CaptionLabel scaleCaption { {}, "Scale" }, outGainCaption { {}, "Out Gain" }, autoGainCaption { {}, "Auto Gain" };
    juce::TextButton autoButton { "Auto" };
    juce::Label autoGainReadout;
    juce::TextButton settingsButton { "Settings" }, tooltipButton { "?" };
    juce::ComboBox themeBox;
    juce::TextButton metersButton { "Meters" }, instancesButton { "Instances" };
    juce::Label editingLabel;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, autoGainAttachment;
    std::unique_ptr<ParameterSliderAttachment> scaleAttachment, outGainAttachment;
    bool themeBoxAllowed = true, tooltipButtonAllowed = true, lockupAllowed = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalBar)
};

} // namespace qn::ui
