/*
 * Builds the gate's editor, lays out the header, the curve beside its meters, the activity lane,
 * the control strip and the optional drawer, and routes theme, tooltip and size choices. On its
 * own it reads and writes its prefs, owns a tooltip window and is resizable except under the
 * AudioUnit wrapper. Embedded, it takes theme and tooltips from the EmbedContext, hides every
 * header control but the A/B strip, and ties its live displays' timers to its visibility. The
 * stored size never includes the drawer: applySavedSize and setDrawerOpen add its 60 px, and the
 * destructor and currentPresetIndex take it off again.
 */
#include "modules/gate/GateEditor.h"

#include "ui/ModulePrefs.h"
#include "modules/gate/GateProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/ProcessingDisplay.h"

#include <climits>
#include <cmath>

namespace gate::ui
{

namespace
{
constexpr int tooltipsOnDelayMs = 700;
// ID of the disabled "Custom Size" entry, kept clear of the preset IDs 1..3.
constexpr int customSizeItemId = 100;

int delayFor (bool tooltipsOn) noexcept
{
    // Tooltips off is expressed as a delay of INT_MAX, so the tooltip window stays in place.
    return tooltipsOn ? tooltipsOnDelayMs : INT_MAX;
}

qn::ui::ThemeChoice choiceOf (int id, bool muted) noexcept
{
    return { static_cast<qn::ui::ThemeId> (id), muted };
}
} // namespace

GateEditor::GateEditor (GateProcessor& p) : GateEditor (p, qn::ui::EmbedContext {}) {}

GateEditor::GateEditor (GateProcessor& p, const qn::ui::EmbedContext& contextToUse)
    : juce::AudioProcessorEditor (p),
      processor (p),
      context (contextToUse),
      prefs (qn::ui::ModulePrefs::defaultFolder(), ! contextToUse.embedded),
      theme (contextToUse.embedded ? qn::ui::makeTheme (static_cast<qn::ui::ThemeId> (contextToUse.themeId), contextToUse.mutedColors)
                                   : qn::ui::makeTheme (static_cast<qn::ui::ThemeId> (prefs.themeId()), prefs.mutedColors())),
      lookAndFeel (theme),
      lockup (theme, "GATE"),
      abStrip (theme),
      curve (p, theme),
      lane (p, theme),
      strip (p, theme),
      meters (p, theme),
      drawer (theme),
      sizeButton (juce::String::fromUTF8 ("\xe2\xa4\xa2"))
{
    // Sets the typeface on the global default LookAndFeel, not just on this editor's.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    lookAndFeel.applyThemeColours();

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    for (auto* child : std::initializer_list<juce::Component*> { &curve, &lane, &strip, &meters, &lockup })
        addAndMakeVisible (*child);

    lockup.setVersion ("1.0.0");
    // The drawer starts hidden, so the first size excludes it.
    addChildComponent (drawer);

    qn::ui::fillThemeCombo (themeCombo, choiceOf (prefs.themeId(), prefs.mutedColors()));
    themeCombo.setTooltip ("Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
    themeCombo.onChange = [this] { themePicked(); };
    addAndMakeVisible (themeCombo);

    abStrip.onFlip = [this] { processor.toggleAB(); };
    abStrip.onCopy = [this] { processor.copyAB(); };
    abStrip.isA = [this] { return processor.isAActive(); };
    addAndMakeVisible (abStrip);
    // Reads isA once so the strip shows the active slot from the start.
    abStrip.refresh();

    helpButton.setClickingTogglesState (true);
    const auto tooltipsOn = context.embedded ? context.tooltipsEnabled : prefs.tooltipsEnabled();
    helpButton.setToggleState (tooltipsOn, juce::dontSendNotification);
    tooltipDelayMs = delayFor (tooltipsOn);

    // Only the standalone editor owns a window; embedded, the delay is only recorded for
    // tooltipDelay().
    if (! context.embedded)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipsOnDelayMs);

    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);

    helpButton.setTooltip ("Toggle hover tooltips on every control.");
    helpButton.onClick = [this] { tooltipsToggled(); };
    addAndMakeVisible (helpButton);

    sizeButton.setTooltip ("Pick a preset window size, or drag the corner to resize freely.");
    sizeButton.onClick = [this] { showSizeMenu(); };
    addAndMakeVisible (sizeButton);

    if (canResize())
    {
        setResizable (true, true);
        setResizeLimits (minWidth, minHeight, maxSize, maxSize);
    }

    // Embedded, the header keeps only the A/B strip.
    if (context.embedded)
        for (auto* hidden : std::initializer_list<juce::Component*> { &themeCombo, &sizeButton, &helpButton, &lockup })
            hidden->setVisible (false);

    applySavedSize();

    // Embedded, the live displays run only while the editor is visible.
    if (context.embedded)
        setProcessingActive (isVisible());
}

GateEditor::~GateEditor()
{
    // Open menus use lookAndFeel, so they are closed before it is detached.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
    // Saves the body size without the drawer, matching what applySavedSize adds back.
    prefs.setEditorSize (getWidth(), getHeight() - (drawer.isVisible() ? drawerHeight : 0));
    tooltipWindow.reset();
}

bool GateEditor::canResize() const noexcept
{
    return ! context.embedded && processor.wrapperType != juce::AudioProcessor::wrapperType_AudioUnit;
}

void GateEditor::applySavedSize()
{
    // Embedded, 0 × 0 makes the minimums apply: 760 × 480, plus the drawer when open.
    const auto [w, h] = context.embedded ? std::pair<int, int> { 0, 0 } : prefs.editorSize();
    setSize (juce::jmax (w, minWidth), juce::jmax (h, minHeight) + (drawer.isVisible() ? drawerHeight : 0));
}

void GateEditor::setTheme (qn::ui::ThemeChoice choice)
{
    // Embedded only; on its own the editor follows its theme combo.
    if (context.embedded)
        applyTheme (choice);
}

void GateEditor::setTooltips (bool on)
{
    if (! context.embedded)
        return;

    helpButton.setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = delayFor (on);
}

void GateEditor::applyTheme (qn::ui::ThemeChoice choice)
{
    // Rebuilt in place, so every view holding the reference sees the new colours once the change
    // is broadcast.
    theme = qn::ui::makeTheme (choice.id, choice.muted);
    lookAndFeel.applyThemeColours();
    sendLookAndFeelChange();
    repaint();
}

void GateEditor::themePicked()
{
    const auto stored = prefs.themeId();
    const auto muted = prefs.mutedColors();
    const auto picked = themeCombo.getSelectedId();
    const auto mutedEntry = picked == qn::ui::mutedColoursItemId;
    // IDs 1..5 pick themes 0..4. Any other ID, including the muted entry, keeps the stored theme,
    // and the muted entry flips the muted flag: picking ID 3 gives theme 2 with the current muted
    // state.
    const auto id = juce::isPositiveAndBelow (picked - 1, 5) ? picked - 1 : stored;
    const auto choice = choiceOf (id, mutedEntry ? ! muted : muted);

    // Refilled so the combo shows the new choice, including the muted state.
    qn::ui::fillThemeCombo (themeCombo, choice);
    prefs.setThemeId (id);
    prefs.setMutedColors (choice.muted);
    applyTheme (choice);
}

void GateEditor::tooltipsToggled()
{
    const auto on = helpButton.getToggleState();
    prefs.setTooltipsEnabled (on);
    tooltipDelayMs = delayFor (on);

    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
}

void GateEditor::setDrawerOpen (bool open)
{
    // Closing a closed drawer would take 60 pixels off the editor itself.
    if (open == drawer.isVisible())
        return;

    const auto oldHeight = getHeight();
    drawer.setVisible (open);
    prefs.setDrawerOpen (open);

    // While the drawer is open, the minimum height includes it.
    const auto minH = drawer.isVisible() ? minHeight + drawerHeight : minHeight;

    if (canResize())
        setResizeLimits (minWidth, minH, maxSize, maxSize);

    // Grows or shrinks by the drawer's 60 px without going below the minimum: 500 becomes 560 when
    // opening, and 540 becomes 480 when closing.
    setSize (getWidth(), juce::jmax (oldHeight + (open ? drawerHeight : -drawerHeight), minH));
    // Called directly so the drawer is laid out even when setSize leaves the size unchanged.
    resized();
}

void GateEditor::setProcessingActive (bool on)
{
    // Stopping the displays also ends any curve drag, so its gesture doesn't stay open.
    if (! on)
        curve.cancelDrag();

    qn::ui::runTimerWhile (lane, on, 30);
    qn::ui::runTimerWhile (curve, on, 30);

    strip.setActive (on);
    meters.setActive (on);
}

bool GateEditor::liveDisplayRunning() const noexcept
{
    return curve.isTimerRunning() || lane.isTimerRunning() || strip.isTimerRunning() || meters.isTimerRunning();
}

bool GateEditor::standaloneControlsHidden() const noexcept
{
    return ! themeCombo.isVisible() && ! helpButton.isVisible() && ! sizeButton.isVisible();
}

void GateEditor::visibilityChanged()
{
    if (context.embedded)
        setProcessingActive (isVisible());
}

int GateEditor::currentPresetIndex() const
{
    // Compared with the body height and with each preset clamped to the minimums as applySavedSize
    // does: a 900 × 648 editor with the drawer open matches Medium (index 1).
    const auto bodyHeight = getHeight() - (drawer.isVisible() ? drawerHeight : 0);

    for (size_t i = 0; i < gateSizePresets.size(); ++i)
        if (juce::jmax (gateSizePresets[i].width, minWidth) == getWidth() && juce::jmax (gateSizePresets[i].height, minHeight) == bodyHeight)
            return (int) i;

    return -1;
}

juce::PopupMenu GateEditor::buildSizeMenu()
{
    const auto current = currentPresetIndex();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // "Custom Size" can't be picked and is ticked only when no preset matches.
    menu.addItem (juce::PopupMenu::Item ("Custom Size").setID (customSizeItemId).setEnabled (false).setTicked (current < 0));
    menu.addSeparator();

    for (size_t i = 0; i < gateSizePresets.size(); ++i)
        menu.addItem (juce::PopupMenu::Item (gateSizePresets[i].label).setID ((int) i + 1).setTicked ((int) i == current));

    return menu;
}

void GateEditor::showSizeMenu()
{
    buildSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton),
                                   [safe = juce::Component::SafePointer<GateEditor> (this)] (int result)
                                   {
                                       // The SafePointer covers an editor deleted while the menu
                                       // is open, and 0 means the menu was dismissed.
                                       if (safe != nullptr && result > 0)
                                           safe->choosePreset (result - 1);
                                   });
}

void GateEditor::choosePreset (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) gateSizePresets.size()))
        return;

    // The preset is stored first and then applied through applySavedSize, which adds the drawer
    // when open.
    prefs.setEditorSize (gateSizePresets[(size_t) index].width, gateSizePresets[(size_t) index].height);
    applySavedSize();
}

void GateEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
}

void GateEditor::resized()
{
    const auto x = 0, y = 0, w = getWidth(), h = getHeight();
    // The header is at most 24 px. remaining() keeps every slot within the width left, so a narrow
    // editor gets zero-width controls instead of negative ones.
    const auto hh = juce::jmin (h, 24);
    const auto controlH = juce::jmax (0, hh - 4);
    auto cursor = x;
    auto right = x + w;
    const auto remaining = [&] { return juce::jmax (0, right - cursor); };

    if (lockup.isVisible())
    {
        // Preferred lockup width plus 12 px of padding.
        lockupSlotWidth = lockup.preferredWidth (20) + 12;
        lockup.setBounds (x + 8, y + 2, lockupSlotWidth - 12, 20);
    }
    else
    {
        lockupSlotWidth = 0;
    }

    cursor += juce::jmin (lockupSlotWidth, remaining());

    if (themeCombo.isVisible())
    {
        const auto slot = juce::jmin (remaining(), 96);
        themeCombo.setBounds (cursor + 4, y + 2, juce::jmax (0, slot - 8), controlH);
        cursor += slot;
    }

    // The gap before the A/B strip is 4 px after the theme combo and 8 px without it.
    cursor += juce::jmin (remaining(), themeCombo.isVisible() ? 4 : 8);
    const auto abWidth = juce::jmin (remaining(), 146);
    abStrip.setBounds (cursor, y + 2, abWidth, controlH);
    cursor += abWidth;

    // Laid out from the right: the size button takes the far corner, then help sits to its left.
    for (auto* button : { &sizeButton, &helpButton })
    {
        const auto slot = juce::jmin (remaining(), 24);
        right -= slot;
        button->setBounds (right + 2, y + 2, juce::jmax (0, slot - 4), controlH);
    }

    auto bodyY = y + hh;
    auto bodyH = h - hh;

    if (drawer.isVisible())
    {
        // The drawer takes up to 60 px from the bottom of the body.
        const auto dh = juce::jmin (bodyH, drawerHeight);
        drawer.setBounds (x, bodyY + bodyH - dh, w, dh);
        bodyH -= dh;
    }

    const auto nearest = [] (double v) { return (int) std::round (v); };
    // The strip gets 36 % of the body, clamped to 160..260, and the lane 14 %, clamped to 60..110;
    // the curve gets the rest. A 456-px body gives 164, 64 and 228.
    const auto stripH = juce::jmin (bodyH, juce::jlimit (160, 260, nearest (0.36 * bodyH)));
    const auto laneH = juce::jmin (bodyH - stripH, juce::jlimit (60, 110, nearest (0.14 * bodyH)));
    const auto curveAreaH = bodyH - stripH - laneH;
    // The meters take up to 108 px at the right of the curve area.
    const auto meterW = juce::jmin (w, 108);

    meters.setBounds (x + w - meterW + 2, bodyY + 4, juce::jmax (0, meterW - 4), juce::jmax (0, curveAreaH - 8));
    curve.setBounds (x + 4, bodyY + 4, juce::jmax (0, w - meterW - 8), juce::jmax (0, curveAreaH - 8));
    lane.setBounds (x + 4, bodyY + curveAreaH + 2, juce::jmax (0, w - 8), juce::jmax (0, laneH - 4));
    strip.setBounds (x, bodyY + bodyH - stripH, w, stripH);
}

} // namespace gate::ui
