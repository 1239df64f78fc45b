/*
 * Builds and lays out the de-esser's editor, either standalone or embedded in a host chain, and
 * routes its buttons, menus and keys to the processor and to its preferences. Embedded, it takes
 * theme and tooltip state from the host through setTheme and setTooltipsEnabled, sizes itself to
 * the minimum, and starts or stops its live displays as it is shown or hidden. Standalone, it owns
 * a tooltip window, is resizable, and keeps theme, tooltips, drawer state and core size in the
 * preferences. The drawer's visibility feeds every size calculation: resize limits, saved size,
 * preset matching and layout all add or subtract drawerHeight when it is shown. A listen latch
 * records which control owns the listen mode, and it reaches the processor only when the mode
 * really changes.
 */
#include "modules/deess/DeEssEditor.h"

#include "modules/deess/DeEssProcessor.h"
#include "ui/InterfaceFonts.h"

namespace deess::ui
{
namespace
{
// Used as the tooltip delay while tips are off, so a tip waits longer than any hover lasts.
constexpr int tooltipsOffDelayMs = std::numeric_limits<int>::max();

// Embedded, the host's theme wins over the saved one. prefs must be built before this is called,
// which the member order (prefs before theme and drawer) ensures.
qn::ui::ThemeChoice initialChoice (const qn::ui::EmbedContext& context, const DeEssPrefs& prefs)
{
    if (context.embedded)
        return { (qn::ui::ThemeId) context.themeId, context.mutedColors };

    return { (qn::ui::ThemeId) prefs.themeId(), prefs.mutedColors() };
}

juce::String advancedText (bool open)
{
    // The label's suffix differs between the open and closed states.
    return juce::String::fromUTF8 (open ? "Advanced \xe2\x96\xb4" : "Advanced \xe2\x96\xbe");
}

/** r without l, t, r and b pixels at its edges, never below zero size. */
juce::Rectangle<int> inset (juce::Rectangle<int> r, int left, int top, int right, int bottom)
{
    return { r.getX() + left, r.getY() + top, juce::jmax (0, r.getWidth() - left - right), juce::jmax (0, r.getHeight() - top - bottom) };
}
} // namespace

DeEssEditor::DeEssEditor (DeEssProcessor& p) : DeEssEditor (p, qn::ui::EmbedContext {}) {}

DeEssEditor::DeEssEditor (DeEssProcessor& p, const qn::ui::EmbedContext& c)
    : juce::AudioProcessorEditor (p),
      processor (p),
      context (c),
      prefs (DeEssPrefs::defaultFolder(), ! c.embedded),
      theme (qn::ui::makeTheme (initialChoice (c, prefs).id, initialChoice (c, prefs).muted)),
      lookAndFeel (theme),
      lockup (theme, "DE-ESS"),
      abStrip (theme),
      waveformView (p, theme),
      bandStrip (p, theme, &listen),
      controlStrip (p, theme),
      meterPanel (p, theme),
      drawer (p, theme, initialChoice (c, prefs)),
      listenButton ("Listen"),
      advancedButton (advancedText (false)),
      tooltipsButton ("?"),
      sizeButton (juce::String::fromUTF8 ("\xe2\xa4\xa2"))
{
    // This changes the global default look-and-feel, not only this editor's.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    lookAndFeel.applyThemeColours();

    listen.apply = [this] (int mode) { processor.setListenMode (mode); };
    bandStrip.onListenChange = [this] { refreshListenButton(); };

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (waveformView);
    addAndMakeVisible (bandStrip);
    addAndMakeVisible (controlStrip);
    addAndMakeVisible (meterPanel);
    addAndMakeVisible (lockup);
    lockup.setVersion ("1.0.0");

    // The drawer's visibility must be set before applyResizeLimits and applySavedSize below,
    // because both add drawerHeight when it shows.
    const auto open = prefs.drawerOpen();
    addChildComponent (drawer);
    drawer.setVisible (open);
    advancedButton.setButtonText (advancedText (open));
    advancedButton.setTooltip ("Show or hide the advanced attack, stereo link, mix and output controls.");
    advancedButton.onClick = [this] { setAdvancedOpen (! drawer.isVisible()); };
    addAndMakeVisible (advancedButton);

    abStrip.isA = [this] { return processor.isAActive(); };
    abStrip.onFlip = [this] { processor.toggleAB(); };
    abStrip.onCopy = [this] { processor.copyAB(); };
    addAndMakeVisible (abStrip);
    abStrip.refresh();

    drawer.onThemeChange = [this] (qn::ui::ThemeChoice choice) { themeChosenInDrawer (choice); };

    listenButton.getProperties().set (qn::ui::styleFlags::toggle, true);
    listenButton.setClickingTogglesState (false);
    listenButton.setTooltip ("Latch onto hearing the frequency range being watched, so you can tune where the detection band sits. "
                             "Right click and hold the detection band to hear what's being removed instead.");
    listenButton.onClick = [this] { toggleListen(); };
    addAndMakeVisible (listenButton);

    const auto tooltipsOn = context.embedded ? context.tooltipsEnabled : prefs.tooltipsEnabled();
    tooltipsButton.setClickingTogglesState (true);
    tooltipsButton.setToggleState (tooltipsOn, juce::dontSendNotification);
    // The delay is tracked even when embedded, where it is only reported through tooltipDelay().
    tooltipDelayMs = tooltipsOn ? 700 : tooltipsOffDelayMs;

    if (! context.embedded)
    {
        // Only a standalone editor owns a tooltip window.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    }

    tooltipsButton.setTooltip ("Toggle hover tooltips on every control.");
    tooltipsButton.onClick = [this] { tooltipsClicked(); };
    addAndMakeVisible (tooltipsButton);

    sizeButton.setTooltip ("Pick a preset window size, or drag the corner to resize freely.");
    sizeButton.onClick = [this] { showSizeMenu(); };
    addAndMakeVisible (sizeButton);

    if (context.embedded)
    {
        // Hidden for good, but their header slots stay.
        drawer.themeBox().setVisible (false);
        sizeButton.setVisible (false);
        tooltipsButton.setVisible (false);
        lockup.setVisible (false);
    }
    else
    {
        setResizable (true, true);
        applyResizeLimits();
    }

    // Embedded, this yields the minimum size: 760x480, or 760x576 with the drawer open.
    applySavedSize();

    if (context.embedded)
        setLiveDisplaysActive (isVisible());
}

DeEssEditor::~DeEssEditor()
{
    // Open size menus are closed before teardown. Their items hold a SafePointer, so a late pick
    // does nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    // Cleared before the lookAndFeel member is destroyed, so no component is left pointing at it.
    setLookAndFeel (nullptr);
    // Stores the core size: 900x684 with the drawer open is saved as 900x588.
    prefs.setEditorSize (getWidth(), getHeight() - (drawer.isVisible() ? drawerHeight : 0));
    tooltipWindow.reset();

    // A latched mode would outlive the editor: the module would go on playing only its band, and the
    // chain would keep every later module dry, with no button left to end it.
    handListenMode (0, -1);
}

//==============================================================================
void DeEssEditor::setTheme (qn::ui::ThemeChoice choice)
{
    // A standalone editor changes theme only through the drawer, via themeChosenInDrawer.
    if (context.embedded)
        applyTheme (choice);
}

void DeEssEditor::setTooltipsEnabled (bool on)
{
    if (! context.embedded)
        return;

    // Embedded editors have no tooltip window, so only the button and the reported delay change.
    tooltipsButton.setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = on ? 700 : tooltipsOffDelayMs;
}

void DeEssEditor::tooltipsClicked()
{
    // The button toggles itself on click, so this is already the new state.
    const auto on = tooltipsButton.getToggleState();
    prefs.setTooltipsEnabled (on);
    tooltipDelayMs = on ? 700 : tooltipsOffDelayMs;

    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
}

void DeEssEditor::applyResizeLimits()
{
    // The minimum height grows with the drawer: 480 when closed, 576 when open.
    setResizeLimits (minWidth, minHeight + (drawer.isVisible() ? drawerHeight : 0), maxSize, maxSize);
}

void DeEssEditor::setAdvancedOpen (bool open)
{
    if (open == drawer.isVisible())
        return;

    const auto h = getHeight();

    // Ends any drag inside the drawer before it disappears mid-gesture.
    if (! open)
        drawer.finishDrags();

    drawer.setVisible (open);
    prefs.setDrawerOpen (open);
    advancedButton.setButtonText (advancedText (open));

    // Floor for the new height. For example, closing at 540 gives jmax(444, 480) = 480.
    const auto m = minHeight + (open ? drawerHeight : 0);

    // An embedded editor is not resizable, so it has no limits to update.
    if (! context.embedded)
        applyResizeLimits();

    setSize (getWidth(), juce::jmax (open ? h + drawerHeight : h - drawerHeight, m));
    // Lays out even when setSize leaves the size unchanged, because the drawer's slot still has to
    // move.
    resized();
}

void DeEssEditor::applySavedSize()
{
    // Embedded, the pair 0,0 falls back to the minimums.
    const auto [w, h] = context.embedded ? std::pair { 0, 0 } : prefs.editorSize();
    setSize (juce::jmax (minWidth, w), juce::jmax (minHeight, h) + (drawer.isVisible() ? drawerHeight : 0));
}

void DeEssEditor::setEditorSize (int coreWidth, int coreHeight)
{
    prefs.setEditorSize (coreWidth, coreHeight);
    applySavedSize();
}

const DeEssEditor::SizePreset* DeEssEditor::currentPreset() const
{
    // Presets are core sizes, so the drawer's height is removed before comparing.
    const auto coreHeight = getHeight() - (drawer.isVisible() ? drawerHeight : 0);

    for (const auto& preset : sizePresets)
        if (juce::jmax (preset.width, minWidth) == getWidth() && juce::jmax (preset.height, minHeight) == coreHeight)
            return &preset;

    return nullptr;
}

juce::PopupMenu DeEssEditor::sizeMenu()
{
    const auto* current = currentPreset();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Disabled, and ticked only when no preset matches the current size.
    menu.addItem ("Custom Size", false, current == nullptr, nullptr);
    menu.addSeparator();

    for (const auto& preset : sizePresets)
    {
        // The SafePointer covers an editor deleted before the asynchronous menu returns. The
        // preset is captured by value.
        menu.addItem (preset.name, true, current == &preset, [safe = juce::Component::SafePointer<DeEssEditor> (this), preset]
        {
            if (safe != nullptr)
                safe->setEditorSize (preset.width, preset.height);
        });
    }

    return menu;
}

void DeEssEditor::showSizeMenu()
{
    sizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton));
}

//==============================================================================
void DeEssEditor::handListenMode (int owner, int mode)
{
    // Owner and mode are always recorded, but the processor is told only when the applied mode
    // changes, so handing the same mode to a new owner sends nothing.
    listen.owner = owner;
    listen.mode = mode;

    if (listen.appliedMode != mode)
    {
        listen.appliedMode = mode;

        if (listen.apply)
            listen.apply (mode);
    }
}

void DeEssEditor::toggleListen()
{
    // Starting from owner 0, a click gives mode 1 with owner 2 and lights the button. A second
    // click gives mode -1 with owner 0. Any other owner is replaced by owner 2.
    const auto mode = listen.owner == 2 && listen.mode == 1 ? -1 : 1;
    handListenMode (mode + 1, mode);
    refreshListenButton();
}

void DeEssEditor::refreshListenButton()
{
    listenButton.setToggleState (listen.owner == 2, juce::dontSendNotification);
}

bool DeEssEditor::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they pass on to other handlers.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape clears the latch whichever control holds it.
    handListenMode (0, -1);
    refreshListenButton();
    return true;
}

//==============================================================================
void DeEssEditor::themeChosenInDrawer (qn::ui::ThemeChoice choice)
{
    prefs.setThemeId ((int) choice.id);
    prefs.setMutedColors (choice.muted);
    applyTheme (choice);
}

void DeEssEditor::applyTheme (qn::ui::ThemeChoice choice)
{
    // Replaces the theme in place, then recolours the look-and-feel and notifies the children.
    theme = qn::ui::makeTheme (choice.id, choice.muted);
    lookAndFeel.applyThemeColours();
    sendLookAndFeelChange();
    repaint();
}

void DeEssEditor::setLiveDisplaysActive (bool active)
{
    if (active)
    {
        // Only stopped timers are started, so calling this again does not restart running ones.
        for (auto [timer, hz] : { std::pair<juce::Timer*, int> { &waveformView, 30 }, { &bandStrip, 30 }, { &controlStrip, 20 } })
            if (! timer->isTimerRunning())
                timer->startTimerHz (hz);

        meterPanel.setActive (true);
        return;
    }

    waveformView.stopTimer();
    // Gestures and drags are ended before the timers stop, so none stays open while the displays
    // rest.
    bandStrip.endGestures();
    bandStrip.stopTimer();
    controlStrip.finishDrags();
    controlStrip.stopTimer();
    meterPanel.setActive (false);
}

bool DeEssEditor::liveDisplayRunning() const
{
    // True if any one display is still ticking.
    return waveformView.isTimerRunning() || bandStrip.isTimerRunning() || controlStrip.isTimerRunning() || meterPanel.isTimerRunning();
}

bool DeEssEditor::standaloneControlsHidden() const
{
    // True only if all three standalone-only controls are hidden.
    return ! sizeButton.isVisible() && ! tooltipsButton.isVisible() && ! drawer.themeBoxVisible();
}

void DeEssEditor::visibilityChanged()
{
    // Hiding ends drags in both modes, but only an embedded editor pauses its displays.
    if (! isVisible())
    {
        controlStrip.finishDrags();
        bandStrip.endGestures();
        drawer.finishDrags();
    }

    if (context.embedded)
        setLiveDisplaysActive (isVisible());
}

//==============================================================================
juce::Component* DeEssEditor::controlForParameter (const juce::String& id)
{
    if (id == "threshold_db")
        return &controlStrip.thresholdKnob();
    if (id == "range_db")
        return &controlStrip.rangeKnob();
    if (id == "release_ms")
        return &controlStrip.releaseKnob();
    if (id == "lookahead_ms")
        return &controlStrip.lookaheadKnob();
    if (id == "character")
        return &controlStrip.characterSlider();
    // Both band edges are edited on the band strip itself.
    if (id == "band_lo_hz" || id == "band_hi_hz")
        return &bandStrip;
    // Segmented controls are represented by their first button.
    if (id == "detect_mode")
        return &controlStrip.detectControl().button (0);
    if (id == "band_mode")
        return &controlStrip.bandControl().button (0);
    if (id == "channel_mode")
        return &controlStrip.channelControl().button (0);
    if (id == "attack_ms")
        return &drawer.attackKnob();
    if (id == "stereo_link")
        return &drawer.stereoLinkKnob();
    if (id == "mix")
        return &drawer.mixKnob();
    if (id == "output_db")
        return &drawer.outputKnob();

    // Unknown ids give null.
    return nullptr;
}

//==============================================================================
void DeEssEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
}

void DeEssEditor::resized()
{
    const auto width = getWidth();
    auto area = getLocalBounds();
    // The jmin calls throughout keep every slot within the space that remains, so a tiny window
    // gives zero-sized parts rather than negative ones.
    auto header = area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));
    const auto controlY = header.getY() + 2;
    const auto controlH = juce::jmax (0, header.getHeight() - 4);

    // Rows are taken from the top (header, then the drawer) and from the bottom (controls, then
    // the band). The waveform and meters share what is left.
    if (drawer.isVisible())
        drawer.setBounds (area.removeFromTop (juce::jmin (drawerHeight, area.getHeight())));

    const auto h = area.getHeight();
    // At 760x480 with the drawer closed, h is 452: the control row is lround(153.68) = 154, the
    // band row lround(36.16) = 36 is raised to 44, and the waveform keeps 254.
    const auto controlRowHeight = juce::jlimit (140, 220, (int) std::lround (0.34 * h));
    const auto bandRowHeight = juce::jlimit (44, 64, (int) std::lround (0.08 * h));
    auto controlRow = area.removeFromBottom (juce::jmin (controlRowHeight, area.getHeight()));
    const auto bandRow = area.removeFromBottom (juce::jmin (bandRowHeight, area.getHeight()));

    meterPanel.setBounds (inset (area.removeFromRight (juce::jmin (width, 108)), 2, 4, 2, 4));
    waveformView.setBounds (inset (area, 4, 4, 4, 4));
    bandStrip.setBounds (inset (bandRow, 4, 2, 4, 2));

    const auto listenSlot = controlRow.removeFromRight (juce::jmin (width, 90));
    // Centres a 78x30 button in the 90-pixel slot.
    listenButton.setBounds (listenSlot.getX() + (listenSlot.getWidth() - 78) / 2, listenSlot.getY() + (listenSlot.getHeight() - 30) / 2, 78, 30);
    controlStrip.setBounds (controlRow);

    // The lockup's width at 20 pixels tall plus a 12-pixel gap. Without the lockup, the header
    // keeps an 8-pixel margin instead.
    lockupSlotWidth = lockup.isVisible() ? lockup.preferredWidth (20) + 12 : 0;

    if (lockup.isVisible())
        lockup.setBounds (header.getX(), header.getY() + 4, juce::jmax (0, lockupSlotWidth - 12), 20);

    header.removeFromLeft (juce::jmin (width, lockup.isVisible() ? lockupSlotWidth : 8));

    const auto advancedSlot = header.removeFromLeft (juce::jmin (header.getWidth(), 110));
    advancedButton.setBounds (advancedSlot.getX() + 4, controlY, juce::jmax (0, advancedSlot.getWidth() - 8), controlH);

    header.removeFromLeft (juce::jmin (header.getWidth(), 4));
    // The A/B strip gets 146 pixels after a 4-pixel gap from the Advanced button.
    const auto abSlot = header.removeFromLeft (juce::jmin (header.getWidth(), 146));
    abStrip.setBounds (abSlot.getX(), controlY, abSlot.getWidth(), controlH);

    // Taken whether or not the buttons show, so an embedded header keeps their gaps.
    for (auto* button : { &sizeButton, &tooltipsButton })
    {
        const auto slot = header.removeFromRight (juce::jmin (header.getWidth(), 24));
        button->setBounds (slot.getX() + 2, controlY, juce::jmax (0, slot.getWidth() - 4), controlH);
    }
}

} // namespace deess::ui
