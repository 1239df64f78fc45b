#pragma once

#include "editor/SuiteSlider.h"
#include "engine/EmbedContext.h"
#include "modules/color/ColorKnobLookAndFeel.h"
#include "modules/color/ColorRibbon.h"
#include "modules/color/DriveBackdrop.h"
#include "modules/color/StableResizeCorner.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/CaptionLabel.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qn::color
{

class PluginProcessor;

/** The Color module's editor, on its own (the processor's createEditor) or embedded in the chain editor
    (the adapter's createEditor with the chain's context). A 60 Hz timer mirrors the processor's state
    and preferences into the controls and feeds the ribbon; an embedded editor runs it only while shown,
    takes its theme and tooltips from the chain and never resizes itself.

    Preferences live in the processor's atomics only. Message thread only.
*/
class ColorEditor final : public juce::AudioProcessorEditor,
                          public qn::ui::EditorStatusReporter,
                          public juce::Timer,
                          private juce::Slider::Listener
{
public:
    /** Indices into buttons(). */
    enum ButtonIndex
    {
        preampButton = 0,
        tubeButton,
        tapeButton,
        dynamicsOnButton,
        bypassButton,
        previousButton,
        nextButton,
        undoButton,
        redoButton,
        utilitiesButton,
        tooltipsButton,
        animationButton,
        autoGainButton,
        compensationButton,
        lowCutButton,
        highCutButton,
        numButtons
    };

    /** Indices into knobs(), in the knob row's order after Drive. */
    enum KnobIndex
    {
        driveKnob = 0,
        characterKnob,
        dynamicsKnob,
        toneKnob,
        mixKnob,
        outputKnob,
        numKnobs
    };

    ColorEditor (PluginProcessor& processor, const qn::ui::EmbedContext& context);
    ~ColorEditor() override;

    /** Re-themes every control; the theme id is clamped to 0..4. */
    void applyTheme (int themeId, bool muted);

    /** Stores the theme (clamped to 0..4) as the processor's preference and applies it unmuted. */
    void setTheme (int index);

    /** Mirrors the processor's tooltip preference into "?" and the tooltip delay. */
    void applyTooltips();

    /** Shown: the timer runs. Hidden: every open knob or slider drag ends (its gesture with it), then
        the timer stops. */
    void setDisplayActive (bool shown);

    /** The chain's theme; ignored by an editor that runs on its own. */
    void setEmbeddedTheme (int themeId, bool muted);

    /** The chain's tooltip setting; ignored by an editor that runs on its own. */
    void setEmbeddedTooltips (bool on);

    /** Loads factory preset index (0..7); any other index does nothing. */
    void loadPreset (int index);

    //==============================================================================
    [[nodiscard]] bool isEmbedded() const noexcept { return context.embedded; }
    [[nodiscard]] bool liveDisplayRunning() const override { return isTimerRunning(); }
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const qn::ui::Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool isMuted() const noexcept { return theme.muted; }

    /** The first theme (0..4) whose accent, with the current muted flag, is the one shown; 1 when none. */
    [[nodiscard]] int themeIndex() const;

    [[nodiscard]] bool standaloneControlsHidden() const override;
    [[nodiscard]] bool isLockupVisible() const override { return lockup.isVisible(); }

    juce::TextButton& button (int index) { return buttons[(size_t) index]; }
    qn::ui::SuiteSlider& knob (int index) { return knobs[(size_t) index]; }
    juce::Label& rangeLabel (int index) { return rangeLabels[(size_t) index]; }
    qn::ui::CaptionLabel& caption (int index) { return captions[(size_t) index]; }
    qn::ui::SuiteSlider& getInputSlider() noexcept { return inputSlider; }
    qn::ui::SuiteSlider& getLowCutSlider() noexcept { return lowCutSlider; }
    qn::ui::SuiteSlider& getHighCutSlider() noexcept { return highCutSlider; }
    juce::ComboBox& getThemeBox() noexcept { return themeBox; }
    juce::ComboBox& getSizeBox() noexcept { return sizeBox; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getAutoGainReadout() noexcept { return autoGainReadout; }
    juce::Label& drawerPanel (bool right) noexcept { return right ? drawerPanelRight : drawerPanelLeft; }
    qn::ui::CaptionLabel& getInputCaption() noexcept { return inputCaption; }
    ColorRibbon& getRibbon() noexcept { return ribbon; }
    DriveBackdrop& getBackdrop() noexcept { return driveBackdrop; }
    qn::ui::BrandLockup& getLockup() noexcept { return lockup; }
    [[nodiscard]] bool isUtilitiesOpen() const noexcept { return utilitiesOpen; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

private:
    // The constructor's steps, in the order it takes them.
    void setUpLook();
    void addDisplays();
    void addKnobs();
    void addKnob (int index);
    void addStyleButtons();
    void addParameterSwitches();
    void addCommandButtons();
    void describeButtons();
    void wireCommandButtons();
    void addChoiceBoxes();
    void addDrawerSliders();
    void addLabelsAndCorner();
    void wireAbStrip();
    /** Shows the stored theme and size; embedded, the chain's theme and tooltips instead of the own. */
    void applyStartPreferences();
    void takeChainPreferences();
    void takeOwnPreferences();
    /** Sizes the editor, mirrors the state once and starts its timer (embedded: only while shown). */
    void openAtStartSize();

    // resized's steps, in the order it takes them.
    void keepSize (int width, int height);
    void layOutHeader (int width, bool embedded);
    void layOutDrive (int width, int ribbonMiddle, int driveSize);
    void layOutKnobRow (int rowWidth, int height, int extraHeight, int rowY);
    void layOutCuts (int ribbonMiddle, int driveSize);
    void layOutDrawer (int width, int ribbonMiddle);

    void configureSlider (qn::ui::SuiteSlider& slider, const juce::String& name, double minimum, double maximum, double defaultValue, bool rotary);
    void attachSlider (qn::ui::SuiteSlider& slider, const char* parameterId, std::unique_ptr<qn::ui::ParameterSliderAttachment>& attachment, int watchIndex);
    void styleClicked (int style);
    void sizeBoxChanged();
    void stepPreset (bool forward);
    [[nodiscard]] juce::Point<int> wantedSize (int sizeRow) const;
    [[nodiscard]] float readRaw (const char* id, float fallback) const;
    [[nodiscard]] juce::String statusText (int style, bool shaping) const;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    PluginProcessor& processor;
    qn::ui::EmbedContext context;
    qn::ui::Theme theme;
    qn::ui::Theme knobOffTheme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel;
    ColorKnobLookAndFeel knobLook;
    ColorKnobLookAndFeel knobOffLook;
    qn::ui::BrandLockup lockup;
    ColorRibbon ribbon;
    juce::Label drawerPanelLeft, drawerPanelRight;
    DriveBackdrop driveBackdrop;
    std::unique_ptr<StableResizeCorner> resizeCorner;
    std::array<qn::ui::SuiteSlider, numKnobs> knobs;
    std::array<qn::ui::CaptionLabel, numKnobs> captions;
    std::array<juce::Label, numKnobs> rangeLabels;
    std::array<std::unique_ptr<qn::ui::ParameterSliderAttachment>, numKnobs> knobAttachments;
    std::array<juce::TextButton, numButtons> buttons;
    juce::ComboBox themeBox, sizeBox, presetBox;
    qn::ui::SuiteSlider inputSlider, lowCutSlider, highCutSlider;
    qn::ui::CaptionLabel inputCaption { {}, "Input" };
    juce::Label statusLabel, autoGainReadout;
    std::array<std::unique_ptr<qn::ui::ParameterSliderAttachment>, 3> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    qn::ui::AbCompareStrip abStrip;
    bool utilitiesOpen = false;
    bool bypassShown = false;
    bool ready = false;
    int sizeIndex = -1;
    std::uint64_t lastActivitySequence = 0;
    int staleTicks = 0;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int tooltipDelayMs = 700;
    std::array<juce::Slider*, 9> watchedSliders {};
    std::array<bool, 9> dragging {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEditor)
};

} // namespace qn::color
