/*
 * Builds and runs the EQ's top bar: undo and redo, the A/B strip, bypass, delta, an optional
 * instances toggle, the gain-scale and output-gain knobs, the auto-gain column, and a right group
 * of settings, meters, tooltip and theme controls beside the editing label. The bypass, auto-gain
 * and knob controls are bound through attachments to whichever processor is current, using its
 * undo manager, and setTarget tears these down and rebinds them. A 15 Hz timer keeps the undo
 * buttons and the auto-gain readout current. resized lays out the lockup, button row, knob
 * columns, right group and separators in that order, and right-group controls that do not fit are
 * offered in the settings menu instead.
 */
#include "modules/eq/view/GlobalBar.h"

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/ProcessingDisplay.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <cmath>

namespace qn::ui
{

namespace
{
constexpr int rowHeight = 24;
constexpr int lockupHeight = 22;
// The widths of the button row: 60 (undo/redo) + 6 + 146 (A/B) + 8 + 64 (bypass) + 6 + 64 (delta)
// = 354, plus 6 + 76 for the instances button = 436.
constexpr int clusterWithInstances = 436;
constexpr int clusterWithoutInstances = 354;
constexpr int columnWidth = 58;
constexpr int captionHeight = 12;
constexpr int settingsSlot = 64;
// Kept clear between the Auto Gain column and the right group, as between the bar's other column groups.
constexpr int rightGroupGap = 8;

/** One decimal and a unit; a value that rounds to zero shows without a sign. */
juce::String oneDecimal (double value, const char* unit)
{
    // Without the zero test, a value such as -0.04 would print with a minus sign before "0.0";
    // with it, the text is "0.0 dB".
    return juce::String (std::abs (value) < 0.05 ? 0.0 : value, 1) + unit;
}

juce::Font editingFont()
{
    return juce::Font (juce::FontOptions().withHeight (12.5f).withTypeface (archivoExtraBold()));
}

/** A caption over its knob in one column. */
void placeKnobColumn (juce::Rectangle<int> column, juce::Component& caption, juce::Component& knob)
{
    // The caption takes at most 12 pixels from the top and the knob takes the rest; a column 12
    // pixels high or less leaves the knob no height.
    caption.setBounds (column.removeFromTop (juce::jmin (column.getHeight(), captionHeight)));
    knob.setBounds (column);
}

/** A button's 20 pixels high on the right group's row. */
juce::Rectangle<int> rowButtonBounds (juce::Rectangle<int> slot, int inset, int y0)
{
    // The 20-pixel button sits 2 pixels below the top of the 24-pixel row, so it is centred
    // vertically.
    return slot.reduced (inset, 0).withY (y0 + 2).withHeight (20);
}

/** Up to cap pixels of space for a control, or none when space is short of what it needs. */
int widthThatFits (int space, int needed, int cap)
{
    // For example, space 50, needed 40 and cap 64 give 50; space 30 gives 0, and a zero width
    // hides the control.
    return space >= needed ? juce::jmin (space, cap) : 0;
}

/** The x halfway between each group's right edge and the next group's left. */
std::vector<int> midpointsBetween (const std::vector<juce::Rectangle<int>>& groups)
{
    std::vector<int> midpoints;

    // Fewer than two groups give no midpoints. A group at x 6 with width 60 ends at 66; with the
    // next group at 72, the separator goes at 69.
    for (size_t i = 1; i < groups.size(); ++i)
        midpoints.push_back ((groups[i - 1].getX() + groups[i - 1].getWidth() + groups[i].getX()) / 2);

    return midpoints;
}
} // namespace

GlobalBar::GlobalBar (qn::plugin::QuarnelEqAudioProcessor& processorToUse, Theme& themeToUse, Prefs& prefsToUse)
    : processor (&processorToUse),
      theme (themeToUse),
      prefs (prefsToUse),
      lockup (themeToUse, "EQ"),
      knobLook (themeToUse),
      undoButton (juce::String::fromUTF8 ("\xe2\x86\xb6")),
      redoButton (juce::String::fromUTF8 ("\xe2\x86\xb7")),
      abStrip (themeToUse),
      scaleKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      outGainKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    addAndMakeVisible (lockup);
    lockup.setVersion ("1.0.0");

    setUpEditButtons();
    setUpParameterControls();
    setUpAutoGain();
    setUpRightGroup();

    editingLabel.setFont (editingFont());
    editingLabel.setJustificationType (juce::Justification::centredLeft);
    editingLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (editingLabel);

    applyColours();

    // A click on any of these buttons leaves keyboard focus where it was.
    for (auto* b : { &undoButton, &redoButton, &bypassButton, &deltaButton, &autoButton, &settingsButton, &tooltipButton, &metersButton, &instancesButton })
        b->setMouseClickGrabsKeyboardFocus (false);

    // Drives refreshUndoButtons and the auto-gain readout in timerCallback.
    startTimerHz (15);
}

void GlobalBar::setUpEditButtons()
{
    undoButton.setTitle ("Undo");
    // Goes through tryUseUndoManager, as refreshUndoButtons does, rather than calling the undo
    // manager directly.
    undoButton.onClick = [this] { processor->tryUseUndoManager ([] (juce::UndoManager& undo) { undo.undo(); }); };
    redoButton.setTitle ("Redo");
    redoButton.onClick = [this] { processor->tryUseUndoManager ([] (juce::UndoManager& undo) { undo.redo(); }); };
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);

    // Each lambda reads the processor pointer when it is called, so after setTarget the strip
    // reaches the new EQ without being rewired.
    abStrip.isA = [this] { return processor->isAActive(); };
    abStrip.onFlip = [this] { processor->toggleAB(); };
    abStrip.onCopy = [this] { processor->copyAB(); };
    addAndMakeVisible (abStrip);
    abStrip.refresh();

    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);

    deltaButton.setClickingTogglesState (true);
    // The delta state is read here and again in setTarget; it is not polled afterwards.
    deltaButton.setToggleState (processor->deltaListenAll(), juce::dontSendNotification);
    deltaButton.onClick = [this] { processor->setDeltaListenAll (deltaButton.getToggleState()); };
    addAndMakeVisible (deltaButton);
}

void GlobalBar::setUpParameterControls()
{
    for (auto* knob : { &scaleKnob, &outGainKnob })
    {
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
        knob->setLookAndFeel (&knobLook);
    }

    autoButton.setClickingTogglesState (true);
    // The auto button is made a toggle before attach binds it to its parameter.
    attach();

    // The reset value is the parameter's default, converted from 0..1 to the real range; a missing
    // parameter leaves the knob's reset value as it was.
    for (auto [knob, id] : { std::pair { &scaleKnob, "gain_scale" }, std::pair { &outGainKnob, "out_gain" } })
        if (auto* p = processor->findParameter (id))
            knob->resetValue = (double) p->convertFrom0to1 (p->getDefaultValue());

    // Must come after attach, which installs the parameters' own value texts.
    installValueTexts();
    addAndMakeVisible (scaleKnob);
    addAndMakeVisible (outGainKnob);

    for (auto* caption : { &scaleCaption, &outGainCaption, &autoGainCaption })
    {
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }
}

void GlobalBar::setUpAutoGain()
{
    autoButton.setTooltip ("Spectrum-weighted auto-gain compensation");
    // The toggle flag makes preferredWidth measure this button as a toggle.
    autoButton.getProperties().set (styleFlags::toggle, true);
    addAndMakeVisible (autoButton);

    autoGainReadout.setJustificationType (juce::Justification::centred);
    autoGainReadout.setFont (makeUiFont (11.5f));
    addAndMakeVisible (autoGainReadout);
}

// A toggle that stores its state in the preferences and then tells the editor.
void GlobalBar::setUpPrefToggle (juce::TextButton& button, bool state, const char* tooltip, void (*store) (Prefs&, bool), std::function<void (bool)>& callback)
{
    button.setClickingTogglesState (true);
    button.setToggleState (state, juce::dontSendNotification);
    button.setTooltip (tooltip);
    // The callback is captured by reference to the member, so a handler assigned after
    // construction is still called.
    button.onClick = [this, &button, store, &callback]
    {
        const auto on = button.getToggleState();
        store (prefs, on);

        if (callback)
            callback (on);
    };
    addAndMakeVisible (button);
}

void GlobalBar::setUpRightGroup()
{
    settingsButton.setTitle ("Analyzer settings");
    settingsButton.setTooltip ("Open the analyzer's settings menu.");
    settingsButton.onClick = [this] { showSettings(); };
    addAndMakeVisible (settingsButton);

    setUpPrefToggle (tooltipButton, prefs.tooltipsEnabled(), "Toggle hover tooltips on every control.", [] (Prefs& p, bool on) { p.setTooltipsEnabled (on); }, onTooltipsToggled);

    // The combo starts on the choice stored in the preferences.
    fillThemeCombo (themeBox, storedChoice());
    themeBox.onChange = [this] { themeBoxChanged(); };
    addAndMakeVisible (themeBox);

    setUpPrefToggle (metersButton, prefs.metersVisible(), "Show or hide the input and output meters", [] (Prefs& p, bool on) { p.setMetersVisible (on); }, onMetersToggled);
    setUpPrefToggle (instancesButton, prefs.panelVisible(), "Show or hide the instance list", [] (Prefs& p, bool on) { p.setPanelVisible (on); }, onInstancesToggled);
}

GlobalBar::~GlobalBar()
{
    // The timer stops first so no refresh runs during teardown, and the attachments are released
    // before any member control is destroyed, whatever the declaration order.
    stopTimer();
    scaleAttachment.reset();
    outGainAttachment.reset();
    bypassAttachment.reset();
    autoGainAttachment.reset();
}

//==============================================================================
// Set at construction and again whenever the editor re-themes its children, so that no control keeps
// the colours of an earlier theme.
void GlobalBar::applyColours()
{
    // Bypass's on state is a faint tint of the clip colour.
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.clip.withAlpha (0.2f));

    for (auto* knob : { &scaleKnob, &outGainKnob })
    {
        knob->setColour (juce::Slider::textBoxTextColourId, theme.text);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, theme.raised);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
        knob->setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);
    }

    for (auto* caption : { &scaleCaption, &outGainCaption, &autoGainCaption })
        caption->setColour (juce::Label::textColourId, theme.textDim);

    autoGainReadout.setColour (juce::Label::textColourId, theme.text);
    autoGainReadout.setColour (juce::Label::backgroundColourId, theme.raised);
    editingLabel.setColour (juce::Label::textColourId, theme.clip.brighter (0.25f));
}

void GlobalBar::lookAndFeelChanged()
{
    applyColours();
}

// With the shown EQ's undo manager (none inside the chain). The framework binding installs the
// parameter's own value texts, so the knobs' texts are installed again afterwards.
void GlobalBar::attach()
{
    // May be null; the attachments are still built, just without undo.
    auto* undo = processor->undoManager();

    // A parameter that is not found leaves its attachment null, which endKnobDrags and the
    // destructor allow for.
    if (auto* p = processor->findParameter ("global_bypass"))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*p, bypassButton, undo);
    if (auto* p = processor->findParameter ("auto_gain"))
        autoGainAttachment = std::make_unique<juce::ButtonParameterAttachment> (*p, autoButton, undo);
    if (auto* p = processor->findParameter ("gain_scale"))
        scaleAttachment = std::make_unique<ParameterSliderAttachment> (*p, scaleKnob, undo);
    if (auto* p = processor->findParameter ("out_gain"))
        outGainAttachment = std::make_unique<ParameterSliderAttachment> (*p, outGainKnob, undo);
}

void GlobalBar::installValueTexts()
{
    scaleKnob.textFromValueFunction = [] (double v) { return oneDecimal (v, " %"); };
    outGainKnob.textFromValueFunction = [] (double v) { return oneDecimal (v, " dB"); };
    // Redraws the knobs' current texts at once in the new format.
    scaleKnob.updateText();
    outGainKnob.updateText();
}

// While a state load on another thread holds the history, the buttons keep what they showed.
void GlobalBar::refreshUndoButtons()
{
    // Without an undo manager, both buttons stay disabled.
    if (processor->undoManager() == nullptr)
    {
        undoButton.setEnabled (false);
        redoButton.setEnabled (false);
        return;
    }

    processor->tryUseUndoManager ([this] (juce::UndoManager& undo)
    {
        undoButton.setEnabled (undo.canUndo());
        redoButton.setEnabled (undo.canRedo());
    });
}

void GlobalBar::setTarget (qn::plugin::QuarnelEqAudioProcessor& newProcessor, bool)
{
    // Slider attachments end an open drag on the old parameters as they go.
    bypassAttachment.reset();
    autoGainAttachment.reset();
    scaleAttachment.reset();
    outGainAttachment.reset();
    // The pointer changes only after every attachment to the old EQ is gone; the rebinding then
    // replaces the value texts, so they are installed again.
    processor = &newProcessor;
    attach();
    installValueTexts();
    // Set without notification so the onClick handler does not write the state back to the
    // processor.
    deltaButton.setToggleState (processor->deltaListenAll(), juce::dontSendNotification);
    abStrip.disarmCopy();
    abStrip.refresh();
    // Shows the new EQ's history at once instead of on the next timer tick.
    refreshUndoButtons();
}

void GlobalBar::endKnobDrags()
{
    // Only the two knob attachments are ended; the button attachments have no drag.
    for (auto* a : { scaleAttachment.get(), outGainAttachment.get() })
        if (a != nullptr)
            a->endDrag();
}

void GlobalBar::timerCallback()
{
    refreshUndoButtons();
    // When the processing display is off, the readout shows "0.0 dB" instead of the processor's
    // value.
    const auto value = isProcessingDisplayEnabled (*this) ? (double) processor->autoGainDb() : 0.0;
    autoGainReadout.setText (oneDecimal (value, " dB"), juce::dontSendNotification);
}

//==============================================================================
void GlobalBar::setEditingLabel (const juce::String& name)
{
    // An empty name clears the label instead of showing a bare "EDITING: ".
    editingLabel.setText (name.isNotEmpty() ? "EDITING: " + name : juce::String(), juce::dontSendNotification);
}

void GlobalBar::setStandaloneControls (bool allowed)
{
    instancesButton.setVisible (allowed);
    themeBox.setVisible (allowed);
    tooltipButton.setVisible (allowed);
    // The allowed flags are kept apart from visibility, because placeRightGroup also hides these
    // controls for lack of width; the settings menu uses the flags to offer only controls that are
    // allowed but hidden.
    themeBoxAllowed = tooltipButtonAllowed = allowed;

    // Skips layout before the bar has any width.
    if (getWidth() > 0)
        resized();
}

void GlobalBar::setLockupAllowed (bool allowed)
{
    lockupAllowed = allowed;
    lockup.setVisible (allowed);
    // placeLockup decides visibility again from the width, so an allowed lockup can still be
    // hidden here.
    resized();
}

void GlobalBar::setInstancesToggle (bool on)
{
    instancesButton.setToggleState (on, juce::dontSendNotification);
}

// Does what a click on the meters button does (preference, then callback) for a change made
// outside the button, such as from the settings menu.
void GlobalBar::setMetersVisible (bool on)
{
    metersButton.setToggleState (on, juce::dontSendNotification);
    prefs.setMetersVisible (on);

    if (onMetersToggled)
        onMetersToggled (on);
}

void GlobalBar::setTooltipsEnabled (bool on)
{
    tooltipButton.setToggleState (on, juce::dontSendNotification);
    prefs.setTooltipsEnabled (on);

    if (onTooltipsToggled)
        onTooltipsToggled (on);
}

ThemeChoice GlobalBar::storedChoice() const
{
    return { (ThemeId) prefs.themeId(), prefs.mutedColors() };
}

void GlobalBar::applyThemeChoice (ThemeChoice choice)
{
    prefs.setThemeId ((int) choice.id);
    prefs.setMutedColors (choice.muted);
    // Overwrites theme with the new palette; onThemeChanged is left to re-theme the rest of the
    // editor.
    theme = makeTheme (choice.id, choice.muted);
    // Refilled so the combo shows the new selection and muted state.
    fillThemeCombo (themeBox, choice);

    if (onThemeChanged)
        onThemeChanged();
}

void GlobalBar::themeBoxChanged()
{
    auto choice = storedChoice();
    const auto selected = themeBox.getSelectedId();

    // The muted item flips the stored flag. Ids 1 to the number of themes pick theme id - 1 (id 3
    // gives theme 2). Any other id applies the stored choice unchanged.
    if (selected == mutedColoursItemId)
        choice.muted = ! choice.muted;
    else if (selected >= 1 && selected <= (int) themeNames.size())
        choice.id = (ThemeId) (selected - 1);

    applyThemeChoice (choice);
}

//==============================================================================
juce::PopupMenu GlobalBar::settingsMenu()
{
    juce::PopupMenu menu;
    // Uses the bar's look and feel so the menu matches the bar's styling.
    menu.setLookAndFeel (&getLookAndFeel());
    const juce::Component::SafePointer<GlobalBar> safe (this);
    // The menu runs asynchronously and the bar may be deleted before an item is picked; each
    // action then does nothing.
    const auto whileAlive = [safe] (std::function<void (GlobalBar&)> action)
    {
        return [safe, action]
        {
            if (safe != nullptr)
                action (*safe);
        };
    };

    menu.addItem (juce::String::fromUTF8 ("Analyzer Settings\xe2\x80\xa6"), whileAlive ([] (GlobalBar& bar)
    {
        if (bar.onAnalyzerSettings)
            bar.onAnalyzerSettings();
    }));

    // Meters is always allowed, so it joins the menu whenever lack of width has hidden its button.
    if (! metersButton.isVisible())
    {
        menu.addSeparator();
        const auto on = metersButton.getToggleState();
        menu.addItem (on ? "Hide Meters" : "Show Meters", whileAlive ([on] (GlobalBar& bar) { bar.setMetersVisible (! on); }));
    }

    if (tooltipButtonAllowed && ! tooltipButton.isVisible())
    {
        const auto on = tooltipButton.getToggleState();
        // The item is ticked while tooltips are on and, when picked, flips them.
        menu.addItem (on ? "Tooltips: On" : "Tooltips: Off", true, on, whileAlive ([on] (GlobalBar& bar) { bar.setTooltipsEnabled (! on); }));
    }

    if (themeBoxAllowed && ! themeBox.isVisible())
    {
        const auto current = storedChoice();
        juce::PopupMenu themes;

        // The current theme is ticked; picking a theme keeps the stored muted setting.
        for (size_t i = 0; i < themeNames.size(); ++i)
            themes.addItem (themeNames[i], true, (int) i == (int) current.id, whileAlive ([i] (GlobalBar& bar)
            {
                bar.applyThemeChoice ({ (ThemeId) i, bar.prefs.mutedColors() });
            }));

        themes.addSeparator();
        // The muted state is captured when the menu is built; picking the item sets its opposite
        // and keeps the theme stored at that moment.
        themes.addItem (current.muted ? "Muted colors (on)" : "Muted colors (off)", true, current.muted, whileAlive ([muted = current.muted] (GlobalBar& bar)
        {
            bar.applyThemeChoice ({ (ThemeId) bar.prefs.themeId(), ! muted });
        }));

        menu.addSubMenu ("Theme", themes);
    }

    return menu;
}

void GlobalBar::showSettings()
{
    // The same conditions under which settingsMenu adds items; when none holds, the button goes
    // straight to the analyzer settings.
    const auto menuNeeded = ! metersButton.isVisible()
                            || (tooltipButtonAllowed && ! tooltipButton.isVisible())
                            || (themeBoxAllowed && ! themeBox.isVisible());

    if (menuNeeded)
        settingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton));
    else if (onAnalyzerSettings)
        onAnalyzerSettings();
}

//==============================================================================
int GlobalBar::preferredWidth (juce::Component& control)
{
    // Estimates the width each control needs for its content; the result feeds widthThatFits,
    // which adds padding.
    if (auto* button = dynamic_cast<juce::TextButton*> (&control))
    {
        const auto text = button->getButtonText();

        // An empty caption needs no text width, so only the padding counts.
        if (text.isEmpty())
            return 0;

        if (hasTrueProperty (*button, styleFlags::toggle))
            return (int) toggleButtonWidth (text, (float) button->getHeight());

        return (int) juce::GlyphArrangement::getStringWidth (makeUiFont (12.5f), text) + 4;
    }

    if (auto* label = dynamic_cast<juce::Label*> (&control))
    {
        const auto text = label->getText();

        if (text.isEmpty())
            return 0;

        // A CaptionLabel is measured in upper case, the case it is drawn in.
        const auto shown = dynamic_cast<CaptionLabel*> (label) != nullptr ? text.toUpperCase() : text;
        return (int) juce::GlyphArrangement::getStringWidth (label->getFont(), shown);
    }

    // Fixed minimums for controls whose width does not follow their text; any other control counts
    // as 1 pixel.
    if (dynamic_cast<juce::ComboBox*> (&control) != nullptr)
        return 48;

    if (dynamic_cast<juce::Slider*> (&control) != nullptr)
        return 16;

    return 1;
}

void GlobalBar::resized()
{
    const auto instancesShown = instancesButton.isVisible();
    const auto cluster = instancesShown ? clusterWithInstances : clusterWithoutInstances;

    // The order matters: placeLockup sets lockupSlot, which the button row and knob columns offset
    // by, and placeSeparators reads the bounds the earlier steps set.
    placeLockup (cluster);
    placeButtonRow (instancesShown);
    placeRightGroup (placeKnobColumns (cluster));
    placeSeparators (instancesShown);
    repaint();
}

void GlobalBar::placeLockup (int cluster)
{
    const auto h = getHeight();
    const auto lockupWidth = lockup.preferredWidth (lockupHeight) + 14;

    // The lockup is shown only if it is allowed and the bar has 312 pixels beyond the cluster and
    // the lockup's own width; otherwise it gets no slot.
    lockupSlot = lockupAllowed && getWidth() >= cluster + 312 + lockupWidth ? lockupWidth : 0;
    lockup.setVisible (lockupSlot > 0);
    // The lockup's bounds leave out the 14 pixels of padding in its slot and are centred
    // vertically.
    lockup.setBounds (lockupSlot > 0 ? juce::Rectangle<int> (6, (h - lockupHeight) / 2, lockupSlot - 14, lockupHeight) : juce::Rectangle<int>());
}

// The buttons on one 24-pixel row.
void GlobalBar::placeButtonRow (bool instancesShown)
{
    // Insets vertically so the row is 24 pixels high: a 40-pixel bar gives 8 pixels above and
    // below.
    auto row = getLocalBounds().reduced (6, (getHeight() - rowHeight) / 2);
    row.removeFromLeft (lockupSlot);

    auto undoSlot = row.removeFromLeft (60);
    // Undo and redo each get half of the 60-pixel slot, 30 pixels.
    undoButton.setBounds (undoSlot.removeFromLeft (undoSlot.getWidth() / 2).reduced (1, 2));
    redoButton.setBounds (undoSlot.reduced (1, 2));

    placeInstancesButton (row, instancesShown);

    row.removeFromLeft (6);
    abStrip.setBounds (row.removeFromLeft (146).reduced (0, 2));
    row.removeFromLeft (8);
    bypassButton.setBounds (row.removeFromLeft (64).reduced (3, 2));
    row.removeFromLeft (6);
    deltaButton.setBounds (row.removeFromLeft (64).reduced (3, 2));
}

void GlobalBar::placeInstancesButton (juce::Rectangle<int>& row, bool shown)
{
    if (! shown)
    {
        instancesButton.setBounds ({});
        return;
    }

    row.removeFromLeft (6);
    instancesButton.setBounds (row.removeFromLeft (76).reduced (3, 2));
}

// The knobs and the auto-gain column under their captions, right of the button row; returns what is left.
juce::Rectangle<int> GlobalBar::placeKnobColumns (int cluster)
{
    auto area = getLocalBounds().reduced (6, 4);
    // The knob columns start at the cluster width, not at the button row's actual end, so the row
    // and the cluster widths must stay in step.
    area.removeFromLeft (lockupSlot + cluster);
    area.removeFromLeft (8);

    placeKnobColumn (area.removeFromLeft (columnWidth), scaleCaption, scaleKnob);
    area.removeFromLeft (2);
    placeKnobColumn (area.removeFromLeft (columnWidth), outGainCaption, outGainKnob);
    area.removeFromLeft (8);
    placeAutoGainColumn (area.removeFromLeft (columnWidth));
    return area;
}

void GlobalBar::placeAutoGainColumn (juce::Rectangle<int> column)
{
    // The height is taken before the caption is removed. The auto button then gets up to 24 pixels
    // below the 12-pixel caption, and the readout the bottom 14 pixels.
    const auto a = column.getHeight();
    autoGainCaption.setBounds (column.removeFromTop (juce::jmin (a, captionHeight)).expanded (4, 0));
    autoButton.setBounds (column.removeFromTop (juce::jmin (a - captionHeight, rowHeight)).reduced (1, 2));
    autoGainReadout.setBounds (column.removeFromBottom (juce::jmin (column.getHeight(), 14)));
}

// Settings always; Meters, the tooltip toggle and the theme box while they fit; the editing label in the rest.
void GlobalBar::placeRightGroup (juce::Rectangle<int> area)
{
    // The space left after the gap and the settings slot, never below zero, is shared among the
    // optional controls.
    const auto widths = rightGroupWidths (juce::jmax (0, area.getWidth() - rightGroupGap - settingsSlot));
    metersButton.setVisible (widths.meters > 0);
    tooltipButton.setVisible (widths.tooltip > 0);
    themeBox.setVisible (widths.themeBox > 0);

    // y0 centres the 24-pixel row vertically in the area.
    const auto y0 = area.getY() + (area.getHeight() - rowHeight) / 2;
    auto right = juce::Rectangle<int> (area.getX(), y0, area.getWidth(), rowHeight);

    // Slots are cut from the right, so the row reads from left to right: editing label, theme box,
    // meters, settings, tooltip toggle.
    placeTooltipButton (right, widths.tooltip);
    settingsButton.setBounds (rowButtonBounds (right.removeFromRight (settingsSlot), 3, y0));
    placeMetersButton (right, widths.meters, y0);
    placeThemeBox (right, widths.themeBox);
    placeEditingLabel (right, area);
}

GlobalBar::RightGroupWidths GlobalBar::rightGroupWidths (int available)
{
    RightGroupWidths widths;
    // Meters is offered space first, then the tooltip toggle, then the theme box, each with a
    // 6-pixel gap. For example, with 100 pixels available and a meters width of 50, it needs 56,
    // fits in 94, and is capped at 64, leaving the others 100 - 70.
    widths.meters = widthThatFits (available - 6, preferredWidth (metersButton) + 6, 64);
    auto taken = widths.meters > 0 ? widths.meters + 6 : 0;

    if (tooltipButtonAllowed)
        widths.tooltip = widthThatFits (available - taken - 6, preferredWidth (tooltipButton) + 4, 28);

    taken += widths.tooltip > 0 ? widths.tooltip + 6 : 0;

    if (themeBoxAllowed)
        widths.themeBox = widthThatFits (available - taken - 6, preferredWidth (themeBox) + 4, 116);

    return widths;
}

void GlobalBar::placeTooltipButton (juce::Rectangle<int>& right, int width)
{
    if (width <= 0)
    {
        tooltipButton.setBounds ({});
        return;
    }

    // The inset is at most half the width, so a narrow slot never gets a negative size.
    tooltipButton.setBounds (right.removeFromRight (width).reduced (juce::jmin (width / 2, 2)));
    right.removeFromRight (6);
}

void GlobalBar::placeMetersButton (juce::Rectangle<int>& right, int width, int y0)
{
    if (width <= 0)
    {
        metersButton.setBounds ({});
        return;
    }

    right.removeFromRight (6);
    metersButton.setBounds (rowButtonBounds (right.removeFromRight (width), juce::jmin (width / 2, 3), y0));
}

void GlobalBar::placeThemeBox (juce::Rectangle<int>& right, int width)
{
    if (width <= 0)
    {
        themeBox.setBounds ({});
        return;
    }

    right.removeFromRight (6);
    themeBox.setBounds (right.removeFromRight (width).reduced (juce::jmin (width / 2, 2)));
}

void GlobalBar::placeEditingLabel (juce::Rectangle<int> right, juce::Rectangle<int> area)
{
    const auto e = right.getWidth();
    // The label is inset up to 12 pixels from the remaining space and kept 18 pixels clear of the
    // top and bottom of the area, with both sizes clamped at zero.
    const auto inset = juce::jmin (e, 12);
    editingLabel.setBounds (right.getX() + inset + 2, area.getY() + 18, juce::jmax (0, e - inset - 4), juce::jmax (0, area.getHeight() - 36));
}

// Separators halfway between neighbouring groups.
void GlobalBar::placeSeparators (bool instancesShown)
{
    // Groups in left-to-right order; the auto-gain column and the right group are not included, so
    // no separator follows the output-gain column.
    std::vector<juce::Rectangle<int>> groups { undoButton.getBounds().getUnion (redoButton.getBounds()) };

    if (instancesShown)
        groups.push_back (instancesButton.getBounds());

    groups.insert (groups.end(), { abStrip.getBounds(), bypassButton.getBounds(), deltaButton.getBounds(),
                                   scaleCaption.getBounds().getUnion (scaleKnob.getBounds()),
                                   outGainCaption.getBounds().getUnion (outGainKnob.getBounds()) });
    separators = midpointsBetween (groups);
}

void GlobalBar::paint (juce::Graphics& g)
{
    g.setColour (theme.hairline);

    // Separators beyond the bar's width are skipped when the bar is narrow.
    for (const auto x : separators)
        if (x < getWidth())
            g.drawVerticalLine (x, 8.0f, (float) getHeight() - 8.0f);
}

void GlobalBar::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children so they cannot cover the focus outline.
    paintFocusOutline (g, *this, theme);
}

} // namespace qn::ui
