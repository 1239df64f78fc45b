/*
 * Builds and lays out the compressor's editor: a header row of controls, the history view and
 * meters, the control strip and color cluster, plus an optional advanced drawer below and an
 * optional instance panel on the left. On its own it reads and saves size, theme, drawer, panel
 * and tooltip state through prefs; embedded, theme and tooltips come from the context and
 * setTheme/setTooltipsEnabled, and the controls of an editor on its own are hidden. Selecting
 * another instance from the directory retargets every view to that processor, and targetProcessor
 * falls back to the editor's own processor when that instance is gone. The window is the core size
 * plus panelWidth while the panel shows and drawerHeight while the drawer shows, so visibility
 * must change before applyResizeLimits and setSize.
 */
#include "modules/comp/CompEditor.h"

#include "engine/InstanceDirectory.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"

#include <climits>
#include <cmath>

namespace qn::comp::ui
{
namespace
{
// Hover delay used while tooltips are switched on.
constexpr int tooltipsOnDelayMs = 700;
// Switching tooltips off keeps the tooltip window and only sets this delay, so a tip would need
// INT_MAX ms of hovering to appear.
constexpr int tooltipsOffDelayMs = INT_MAX;

// Advanced button texts for the closed and open drawer, chosen by drawer visibility in addDrawer
// and setAdvancedOpen.
const juce::String advancedClosedText = juce::String::fromUTF8 ("Advanced \xe2\x96\xbe");
const juce::String advancedOpenText = juce::String::fromUTF8 ("Advanced \xe2\x96\xb4");

// Default-constructed context, used by the one-argument constructor.
qn::ui::EmbedContext standaloneContext()
{
    return {};
}

// Casts the id straight to ThemeId with no range check; the callers pass ids from prefs or
// themeBoxChanged's selected - 1, which lies in 0..4.
qn::ui::ThemeChoice choiceOf (int id, bool muted)
{
    return { static_cast<qn::ui::ThemeId> (id), muted };
}

qn::ui::Theme themeOf (qn::ui::ThemeChoice choice)
{
    return qn::ui::makeTheme (choice.id, choice.muted);
}

/** The label the instance list shows for a directory entry. */
juce::String labelOf (const juce::Uuid& id)
{
    // Linear scan over a directory snapshot; an unknown id gives an empty label, so the editing
    // label then reads only "EDITING: ".
    for (const auto& entry : compInstanceDirectory().snapshot())
        if (entry.id == id)
            return qn::directory::InstanceDirectory::rowLabel (entry);

    return {};
}

/** Takes a strip of up to `size` px from the right; never more than remains. */
juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int size)
{
    // With 10 px left and a request of 22, this takes 10 px and leaves area empty instead of a
    // negative width.
    return area.removeFromRight (juce::jmin (size, area.getWidth()));
}
} // namespace

CompEditor::CompEditor (QuarnelCompAudioProcessor& p) : CompEditor (p, standaloneContext())
{
}

// The theme is read from the context when embedded and from prefs otherwise, so prefs is built
// before theme, and every child then takes that theme.
CompEditor::CompEditor (QuarnelCompAudioProcessor& p, const qn::ui::EmbedContext& contextToUse)
    : juce::AudioProcessorEditor (p),
      processor (p),
      context (contextToUse),
      prefs (qn::ui::ModulePrefs::defaultFolder(), ! contextToUse.embedded),
      theme (themeOf (contextToUse.embedded ? choiceOf (contextToUse.themeId, contextToUse.mutedColors) : choiceOf (prefs.themeId(), prefs.mutedColors()))),
      lookAndFeel (theme),
      lockup (theme, "COMP"),
      abStrip (theme),
      historyView (p, theme),
      meterPanel (p, theme),
      controlStrip (p, theme),
      colorCluster (p, theme),
      instancePanel (theme),
      drawer (p, theme),
      currentInstance (p.instanceId())
{
    // Sets the typeface on the global default look and feel, so it reaches every component that
    // draws with it, not just this editor.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    // Theme colours go into the look and feel before it is installed on the editor and its
    // children.
    lookAndFeel.applyThemeColours();
    setLookAndFeel (&lookAndFeel);
    // Needed for keyPressed to receive Escape.
    setWantsKeyboardFocus (true);

    // Children in z-order, bottom to top.
    addAndMakeVisible (lockup);
    lockup.setVersion ("1.0.0");

    // The order of these calls is the z-order: each child added later paints above the earlier
    // ones.
    addHqChoice (p);
    addAndMakeVisible (historyView);
    addAndMakeVisible (meterPanel);
    addAndMakeVisible (controlStrip);
    addAndMakeVisible (colorCluster);
    addDrawer();
    addThemeBox();
    addInstancePanel();
    addInstancesButton();
    addAbStrip();
    addEditingLabel();
    addSizeButton();
    addTooltipControls();
    // Runs before applySavedSize so that an embedded editor has already hidden its instance panel
    // and no panelWidth is added to its size.
    applyWindowMode();

    // Embedded, the saved size is ignored and the editor opens at the minimum size.
    applySavedSize();

    // Embedded editors run their timers only while visible; visibilityChanged keeps this in step
    // later.
    if (context.embedded)
        setLiveDisplaysActive (isVisible());
}

void CompEditor::addHqChoice (QuarnelCompAudioProcessor& target)
{
    // Item IDs start at 1, so Off, 2x and 4x are IDs 1, 2 and 3.
    hqBox.addItemList ({ "Off", "2x", "4x" }, 1);
    hqBox.setTooltip ("Oversamples the saturation stage to reduce aliasing at high Drive. It costs CPU, so it is off by default.");
    bindHq (target);
    addAndMakeVisible (hqBox);

    styleCaption (hqCaption);
    hqCaption.setJustificationType (juce::Justification::centredRight);
    hqCaption.setColour (juce::Label::textColourId, theme.textDim);
    addAndMakeVisible (hqCaption);
}

void CompEditor::addDrawer()
{
    // addChildComponent leaves it hidden; the saved drawer state then decides.
    addChildComponent (drawer);
    drawer.setVisible (prefs.drawerOpen());
    advancedButton.setButtonText (prefs.drawerOpen() ? advancedOpenText : advancedClosedText);
    advancedButton.setTooltip ("Show or hide the sidechain, range, detector blend and stereo link controls.");
    // Flips the drawer through setAdvancedOpen, which also resizes the window and saves the state.
    advancedButton.onClick = [this] { setAdvancedOpen (! drawer.isVisible()); };
    addAndMakeVisible (advancedButton);
}

void CompEditor::addThemeBox()
{
    // Filled from prefs even when embedded, where the box is hidden.
    qn::ui::fillThemeCombo (themeBox, choiceOf (prefs.themeId(), prefs.mutedColors()));
    themeBox.setTooltip ("Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
    themeBox.onChange = [this] { themeBoxChanged(); };
    addAndMakeVisible (themeBox);
}

void CompEditor::addInstancePanel()
{
    addChildComponent (instancePanel);
    instancePanel.setVisible (prefs.panelVisible());
    instancePanel.onSelect = [this] (juce::Uuid id) { selectInstance (id); };
    instancePanel.onRename = [this] (juce::Uuid id, juce::String text) { renameInstance (id, text); };
    instancePanel.setRowsProvider ([this] { return collectInstanceRows(); });
    instancePanel.refresh();
    instancePanel.setCurrentInstance (currentInstance);
    // The SafePointer makes a directory callback a no-op once the editor is deleted; the
    // destructor also removes this listener.
    directoryListenerId = compInstanceDirectory().addListener ([safe = juce::Component::SafePointer<CompEditor> (this)]
                                                               {
                                                                   if (safe != nullptr)
                                                                       safe->directoryChanged();
                                                               });
}

void CompEditor::addInstancesButton()
{
    instancesButton.setClickingTogglesState (true);
    // Mirrors the saved panel state without firing onClick.
    instancesButton.setToggleState (prefs.panelVisible(), juce::dontSendNotification);
    instancesButton.setTooltip ("Show or hide the instance list.");
    instancesButton.onClick = [this]
    {
        // The toggle has already flipped when onClick runs, so its state is the requested
        // visibility.
        prefs.setPanelVisible (instancesButton.getToggleState());
        setInstancePanelVisible (instancesButton.getToggleState());
    };
    addAndMakeVisible (instancesButton);
}

void CompEditor::addAbStrip()
{
    // The A/B callbacks go through targetProcessor, so they act on whichever instance is being
    // edited.
    abStrip.isA = [this] { return targetProcessor().isAActive(); };
    abStrip.onFlip = [this] { targetProcessor().toggleAB(); };
    abStrip.onCopy = [this] { targetProcessor().copyAB(); };
    addAndMakeVisible (abStrip);
    // Refresh only after isA is wired, since it reads the A/B state through it.
    abStrip.refresh();
}

void CompEditor::addEditingLabel()
{
    editingLabel.setFont (juce::Font (juce::FontOptions (qn::ui::archivoExtraBold()).withHeight (12.5f)));
    editingLabel.setColour (juce::Label::textColourId, theme.clip);
    editingLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (editingLabel);
}

void CompEditor::addSizeButton()
{
    sizeButton.setButtonText (juce::String::fromUTF8 ("\xe2\xa4\xa2"));
    sizeButton.setTooltip ("Pick a preset window size, or drag the corner to resize freely.");
    sizeButton.onClick = [this] { showSizeMenu(); };
    addAndMakeVisible (sizeButton);
}

/** The tooltip switch, and on its own the tooltip window with the delay the switch gives. */
void CompEditor::addTooltipControls()
{
    // Embedded, the host context's setting wins over the saved preference.
    const auto tooltipsOn = context.embedded ? context.tooltipsEnabled : prefs.tooltipsEnabled();
    tooltipsButton.setClickingTogglesState (true);
    tooltipsButton.setToggleState (tooltipsOn, juce::dontSendNotification);
    // The delay is stored even when embedded, where there is no tooltip window to use it.
    tooltipDelayMs = tooltipsOn ? tooltipsOnDelayMs : tooltipsOffDelayMs;

    if (! context.embedded)
    {
        // Only an editor on its own owns a TooltipWindow; it is built with the on delay and then
        // set to the current one.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipsOnDelayMs);
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    }

    tooltipsButton.setTooltip ("Toggle hover tooltips on every control.");
    tooltipsButton.onClick = [this]
    {
        prefs.setTooltipsEnabled (tooltipsButton.getToggleState());
        tooltipDelayMs = tooltipsButton.getToggleState() ? tooltipsOnDelayMs : tooltipsOffDelayMs;
        // Null when embedded, where only the button and stored delay change.
        if (tooltipWindow != nullptr)
            tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    };
    addAndMakeVisible (tooltipsButton);
}

/** On its own the window resizes within its limits; embedded, the controls of an editor on its own hide
    (their places stay). */
void CompEditor::applyWindowMode()
{
    // This build has no Audio Unit wrapper, so only embedding decides.
    if (isStandaloneResizable())
    {
        // Resizable with a corner resizer, limited by applyResizeLimits.
        setResizable (true, true);
        applyResizeLimits();
    }

    if (context.embedded)
    {
        // Hidden controls still get bounds in resized, so their header slots stay empty rather
        // than closing up.
        instancesButton.setToggleState (false, juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { &instancesButton, &themeBox, &sizeButton, &tooltipsButton, &instancePanel, &lockup })
            c->setVisible (false);
    }
}

CompEditor::~CompEditor()
{
    // Closes any open size menu before the editor goes; its actions check a SafePointer as well.
    juce::PopupMenu::dismissAllActiveMenus();
    compInstanceDirectory().removeListener (directoryListenerId);
    // Detaches the look and feel before the lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
    // Saves the core size, without the panel and drawer extras, so the next editor restores the
    // same core whatever was open.
    prefs.setEditorSize (getWidth() - (instancePanel.isVisible() ? panelWidth : 0), getHeight() - (drawer.isVisible() ? drawerHeight : 0));
    tooltipWindow.reset();
}

//==============================================================================
void CompEditor::bindHq (QuarnelCompAudioProcessor& target)
{
    // Drops the old attachment first so only one attachment drives hqBox; if the target has no
    // "hq" parameter, the box is left unbound.
    hqAttachment.reset();
    if (auto* parameter = target.findParameter ("hq"))
        hqAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, hqBox, target.undoManager());
}

bool CompEditor::standaloneControlsHidden() const noexcept
{
    // True only when all four of these header controls are hidden.
    return ! instancesButton.isVisible() && ! themeBox.isVisible() && ! sizeButton.isVisible() && ! tooltipsButton.isVisible();
}

bool CompEditor::liveDisplayRunning() const noexcept
{
    return historyView.isTimerRunning() || meterPanel.isTimerRunning() || controlStrip.isTimerRunning() || colorCluster.isTimerRunning();
}

void CompEditor::applyResizeLimits()
{
    // A no-op when the window is not resizable.
    if (! isStandaloneResizable())
        return;

    // Minimums grow by the panel and drawer extras while they show; the maximum stays maximumSize
    // both ways.
    setResizeLimits (minimumWidth + (instancePanel.isVisible() ? panelWidth : 0),
                     minimumHeight + (drawer.isVisible() ? drawerHeight : 0),
                     maximumSize,
                     maximumSize);
}

void CompEditor::applySavedSize()
{
    // Embedded, 0 x 0 is used, which the jmax calls below raise to the minimum size.
    const auto [w, h] = context.embedded ? std::pair<int, int> { 0, 0 } : prefs.editorSize();
    setSize (juce::jmax (minimumWidth, w) + (instancePanel.isVisible() ? panelWidth : 0),
             juce::jmax (minimumHeight, h) + (drawer.isVisible() ? drawerHeight : 0));
}

juce::PopupMenu CompEditor::buildSizeMenu()
{
    // Core size: the window minus the panel and drawer extras.
    const auto coreWidth = getWidth() - (instancePanel.isVisible() ? panelWidth : 0);
    const auto coreHeight = getHeight() - (drawer.isVisible() ? drawerHeight : 0);
    const SizePreset* current = nullptr;

    // Presets are compared after clamping to the minimum; if two presets clamp to the same size,
    // only the first is ticked.
    for (const auto& preset : sizePresets)
        if (current == nullptr && juce::jmax (preset.width, minimumWidth) == coreWidth && juce::jmax (preset.height, minimumHeight) == coreHeight)
            current = &preset;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // The disabled Custom Size entry is ticked when no preset matches the current core size.
    menu.addItem (juce::PopupMenu::Item ("Custom Size").setEnabled (false).setTicked (current == nullptr));
    menu.addSeparator();

    for (const auto& preset : sizePresets)
    {
        juce::PopupMenu::Item item (preset.name);
        item.setTicked (&preset == current);
        // The preset is captured by value and the editor by SafePointer, since the async menu can
        // fire after the editor is deleted.
        item.setAction ([safe = juce::Component::SafePointer<CompEditor> (this), preset]
                        {
                            if (safe == nullptr)
                                return;
                            // Stores the preset's size as the core size; applySavedSize clamps it
                            // to the minimum and adds the open extras.
                            safe->prefs.setEditorSize (preset.width, preset.height);
                            safe->applySavedSize();
                        });
        menu.addItem (std::move (item));
    }

    return menu;
}

void CompEditor::showSizeMenu()
{
    buildSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton));
}

void CompEditor::setAdvancedOpen (bool open)
{
    // Asking for the state the drawer already has must not grow or shrink the window.
    if (open == drawer.isVisible())
        return;

    // Height is taken before the drawer's visibility changes.
    const auto h = getHeight();
    drawer.setVisible (open);
    prefs.setDrawerOpen (open);
    advancedButton.setButtonText (open ? advancedOpenText : advancedClosedText);
    // Limits are updated before setSize so the new height is not clamped by the old limits.
    applyResizeLimits();
    // Opening from height h gives max(h + drawerHeight, minimumHeight + drawerHeight); closing
    // from minimumHeight + drawerHeight + 50 gives minimumHeight + 50.
    setSize (getWidth(), juce::jmax (open ? h + drawerHeight : h - drawerHeight, minimumHeight + (open ? drawerHeight : 0)));
    // Called explicitly because when setSize leaves the size unchanged no resize callback follows,
    // yet the drawer's area has changed.
    resized();
}

void CompEditor::setInstancePanelVisible (bool show)
{
    // Embedded editors never show the panel, though hiding it is still allowed.
    if (context.embedded && show)
        return;

    // Width is computed before the panel's visibility changes.
    const auto w = getWidth() + (show ? panelWidth : -panelWidth);
    instancePanel.setVisible (show);
    instancesButton.setToggleState (show, juce::dontSendNotification);

    // Focus in the panel lets keyPressed close it on Escape.
    if (show)
        instancePanel.grabKeyboardFocus();

    applyResizeLimits();
    setSize (juce::jmax (w, minimumWidth + (show ? panelWidth : 0)), getHeight());
    resized();
}

void CompEditor::setLiveDisplaysActive (bool active)
{
    if (active)
    {
        // Only stopped timers are started, so a repeated call does not restart running ones; the
        // meter panel is switched through setActive instead.
        for (auto* timer : std::initializer_list<juce::Timer*> { &historyView, &controlStrip, &colorCluster })
            if (! timer->isTimerRunning())
                timer->startTimerHz (30);

        meterPanel.setActive (true);
        return;
    }

    // Drags are ended before the timers stop, so no gesture is left open while the displays are
    // inactive.
    historyView.endDrag();
    historyView.stopTimer();
    controlStrip.endKnobDrags();
    colorCluster.endKnobDrags();
    drawer.endKnobDrags();
    controlStrip.stopTimer();
    colorCluster.stopTimer();
    meterPanel.setActive (false);
}

void CompEditor::setTheme (qn::ui::ThemeChoice choice)
{
    // Only embedded editors take a theme from outside; on its own the theme box decides.
    if (context.embedded)
        applyTheme (choice);
}

void CompEditor::setTooltipsEnabled (bool on)
{
    // Ignored on its own, where the button and prefs decide; embedded there is no tooltip window,
    // so only the button and stored delay change.
    if (! context.embedded)
        return;

    tooltipsButton.setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = on ? tooltipsOnDelayMs : tooltipsOffDelayMs;
}

void CompEditor::applyTheme (qn::ui::ThemeChoice choice)
{
    // Replaces the theme, reapplies the colours and sends a look-and-feel change so the child
    // components pick up the new palette.
    theme = themeOf (choice);
    lookAndFeel.applyThemeColours();
    sendLookAndFeelChange();
    repaint();
}

void CompEditor::themeBoxChanged()
{
    // Starts from the saved choice so that only the picked item changes it.
    auto id = prefs.themeId();
    auto muted = prefs.mutedColors();
    const auto selected = themeBox.getSelectedId();

    // The muted item flips the muted flag; items 1..5 select theme ids 0..4; any other id leaves
    // both unchanged.
    if (selected == qn::ui::mutedColoursItemId)
        muted = ! muted;
    else if (selected >= 1 && selected <= 5)
        id = selected - 1;

    // Refills the combo so it shows the resulting choice rather than the item just picked.
    qn::ui::fillThemeCombo (themeBox, choiceOf (id, muted));
    prefs.setThemeId (id);
    prefs.setMutedColors (muted);
    applyTheme (choiceOf (id, muted));
}

//==============================================================================
QuarnelCompAudioProcessor& CompEditor::targetProcessor()
{
    // Falls back to the own processor when the current id is not in the directory or is not a comp
    // processor.
    if (auto* other = dynamic_cast<QuarnelCompAudioProcessor*> (compInstanceDirectory().findProcessor (currentInstance)))
        return *other;

    return processor;
}

std::vector<qn::directory::InstanceRow> CompEditor::collectInstanceRows() const
{
    // Rows are built relative to this editor's own processor.
    return compInstanceDirectory().rows (&processor);
}

void CompEditor::retarget (QuarnelCompAudioProcessor& target, bool isOther)
{
    // directoryChanged reads this flag to decide whether to fall back to the own processor.
    editingOther = isOther;
    historyView.setTarget (target);
    controlStrip.setTarget (target, isOther);
    colorCluster.setTarget (target, isOther);
    meterPanel.setTarget (target, isOther);
    drawer.setTarget (target, isOther);
    bindHq (target);
    // Disarms any pending copy so it cannot act on the new target.
    abStrip.disarmCopy();
    abStrip.refresh();
    // Cleared here; selectInstance sets it again when the target is another instance.
    editingLabel.setText ({}, juce::dontSendNotification);
    // Relayout because an empty label gives up its 16 px row.
    resized();
    repaint();
}

void CompEditor::selectInstance (juce::Uuid id)
{
    // Reselecting the current instance changes nothing.
    if (id == currentInstance)
        return;

    auto* target = dynamic_cast<QuarnelCompAudioProcessor*> (compInstanceDirectory().findProcessor (id));

    // Unknown or non-comp ids are ignored and the current instance stays.
    if (target == nullptr)
        return;

    currentInstance = id;
    // Picking the own processor clears editingOther and leaves the label empty.
    const auto own = target == &processor;
    retarget (*target, ! own);

    if (! own)
        editingLabel.setText ("EDITING: " + labelOf (id), juce::dontSendNotification);

    instancePanel.refresh();
    instancePanel.setCurrentInstance (currentInstance);
    // Lays out again after the label text is set, so its row appears.
    resized();
}

void CompEditor::renameInstance (juce::Uuid id, const juce::String& text)
{
    compInstanceDirectory().rename (id, text);

    // The label is updated only when the renamed instance is the current one and is another, still
    // registered processor.
    if (id == currentInstance && compInstanceDirectory().findProcessor (id) != &processor && compInstanceDirectory().findProcessor (id) != nullptr)
    {
        editingLabel.setText ("EDITING: " + labelOf (id), juce::dontSendNotification);
        resized();
    }
}

void CompEditor::directoryChanged()
{
    // The edited instance left: back to this editor's own processor, registered or not.
    if (compInstanceDirectory().findProcessor (currentInstance) == nullptr && editingOther)
    {
        currentInstance = processor.instanceId();
        retarget (processor, false);
    }

    instancePanel.refresh();
    instancePanel.setCurrentInstance (currentInstance);
}

//==============================================================================
juce::Component* CompEditor::controlForParameter (const juce::String& id)
{
    // Static because it holds only names and enum values; the second table holds member addresses,
    // so it is built on every call.
    static const std::pair<const char*, ControlStrip::Knob> stripKnobs[] {
        { "threshold_db", ControlStrip::threshold }, { "ratio", ControlStrip::ratio }, { "attack_ms", ControlStrip::attack }, { "release_ms", ControlStrip::release },
        { "knee_db", ControlStrip::knee }, { "makeup_db", ControlStrip::makeup }, { "mix", ControlStrip::mix }, { "lookahead_ms", ControlStrip::lookahead },
    };

    for (const auto& [name, knob] : stripKnobs)
        if (id == name)
            return &controlStrip.knobAt (knob);

    const std::pair<const char*, juce::Component*> others[] {
        { "release_auto", &controlStrip.releaseAutoButton() }, { "makeup_auto", &controlStrip.makeupAutoButton() }, { "style", &controlStrip.styleBox() },
        { "color_amount", &colorCluster.saturationKnob() }, { "color_character", &colorCluster.characterSlider() }, { "hq", &hqBox },
        { "sc_hp_hz", &drawer.hpKnob }, { "sc_lp_hz", &drawer.lpKnob }, { "range_db", &drawer.rangeKnob }, { "stereo_link", &drawer.stereoLinkKnob },
        { "detector_blend", &drawer.detectorSlider }, { "sc_external", &drawer.extButton }, { "sc_listen", &drawer.listenButton },
    };

    for (const auto& [name, control] : others)
        if (id == name)
            return control;

    // Unknown parameter ids give nullptr.
    return nullptr;
}

//==============================================================================
void CompEditor::setDeltaHeld (bool held)
{
    // Repaints only on a change, but always passes the state to the target, so a newly retargeted
    // processor still hears it.
    if (deltaHeld != held)
    {
        deltaHeld = held;
        repaint();
    }

    targetProcessor().setDeltaListen (held);
}

void CompEditor::mouseDown (const juce::MouseEvent& e)
{
    // Holding the right button turns delta listening on.
    if (e.mods.isRightButtonDown())
        setDeltaHeld (true);
}

void CompEditor::mouseUp (const juce::MouseEvent&)
{
    // Any mouse-up releases it, whichever button went up.
    if (deltaHeld)
        setDeltaHeld (false);
}

void CompEditor::visibilityChanged()
{
    if (context.embedded)
        setLiveDisplaysActive (isVisible());
}

bool CompEditor::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is handled; every other key is passed on.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // With focus in the visible panel, Escape closes it the way the instances button does;
    // otherwise it releases delta listening.
    if (instancePanel.isVisible() && instancePanel.hasKeyboardFocus (true))
    {
        prefs.setPanelVisible (false);
        const auto w = getWidth() - panelWidth;
        instancePanel.setVisible (false);
        instancesButton.setToggleState (false, juce::dontSendNotification);
        applyResizeLimits();
        setSize (juce::jmax (w, minimumWidth), getHeight());
        resized();
        return true;
    }

    // Escape is consumed even when delta listening was not held.
    setDeltaHeld (false);
    return true;
}

void CompEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);

    if (deltaHeld)
    {
        // A 2 px accent frame marks the history view while delta listening is held.
        const auto frame = historyView.getBounds().expanded (2);
        g.setColour (theme.accent);
        g.drawRect (frame.getX(), frame.getY(), juce::jmax (0, frame.getWidth()), juce::jmax (0, frame.getHeight()), 2);
    }
}

void CompEditor::resized()
{
    auto area = getLocalBounds();
    // The header never takes more than the component's height.
    auto header = area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));
    const auto rowTop = header.getY() + 2;
    // Header controls sit 2 px inside the header at top and bottom.
    const auto rowHeight = headerHeight - 4;

    auto margin = 8;
    // With the lockup shown the header starts 22 px past its width; hidden, an 8 px margin stays.
    if (lockup.isVisible())
    {
        lockup.setBounds (8, rowTop, lockup.preferredWidth (20), 20);
        margin = lockup.preferredWidth (20) + 22;
    }
    header.removeFromLeft (juce::jmin (margin, header.getWidth()));

    if (instancesButton.isVisible())
    {
        // A 76 px slot with the button inset 3 px on each side, then a 6 px gap.
        const auto slot = header.removeFromLeft (juce::jmin (76, header.getWidth()));
        instancesButton.setBounds (slot.getX() + 3, rowTop, juce::jmax (0, slot.getWidth() - 6), rowHeight);
        header.removeFromLeft (juce::jmin (6, header.getWidth()));
    }

    const auto abSlot = header.removeFromLeft (juce::jmin (146, header.getWidth()));
    abStrip.setBounds (abSlot.getX(), rowTop, abSlot.getWidth(), rowHeight);

    // These slots are taken whether or not their controls show, so an embedded editor keeps the gaps.
    const auto inset = [rowTop, rowHeight] (juce::Rectangle<int> slot, int by)
    { return juce::Rectangle<int> (slot.getX() + by, rowTop, juce::jmax (0, slot.getWidth() - 2 * by), rowHeight); };

    // Slots are taken from the right: size, tooltips, advanced, a 4 px gap, theme, HQ box, then
    // the HQ caption.
    sizeButton.setBounds (inset (takeRight (header, 22), 2));
    tooltipsButton.setBounds (inset (takeRight (header, 24), 2));
    advancedButton.setBounds (inset (takeRight (header, 88), 3));
    takeRight (header, 4);
    themeBox.setBounds (inset (takeRight (header, 90), 2));
    hqBox.setBounds (inset (takeRight (header, 96), 2));
    const auto hqSlot = takeRight (header, 24);
    hqCaption.setBounds (hqSlot.getX(), header.getY() + 4, hqSlot.getWidth(), headerHeight - 8);

    // The editing label gets a 16 px row only while it has text; otherwise its bounds are empty.
    editingLabel.setBounds (editingLabel.getText().isNotEmpty() ? area.removeFromTop (juce::jmin (16, area.getHeight())) : juce::Rectangle<int>());
    // The panel takes the left strip of the body when shown.
    instancePanel.setBounds (instancePanel.isVisible() ? area.removeFromLeft (juce::jmin (panelWidth, area.getWidth())) : juce::Rectangle<int>());

    if (drawer.isVisible())
        drawer.setBounds (area.removeFromBottom (juce::jmin (drawerHeight, area.getHeight())));

    const auto h = area.getHeight();
    // Controls get 32% of the remaining height, clamped to 120..220 but never more than the
    // height: 500 gives 160, 800 gives 220, and 100 gives 100.
    const auto c = juce::jmin (h, juce::jlimit (120, 220, (int) std::lround ((double) h * 0.32)));
    controlsArea = area.removeFromBottom (c);

    // The meters take a 108 px strip on the right of the space above the controls; the history
    // view fills the rest.
    const auto meterSlot = takeRight (area, 108);
    meterPanel.setBounds (meterSlot.getX() + 2, meterSlot.getY() + 4, juce::jmax (0, meterSlot.getWidth() - 4), juce::jmax (0, meterSlot.getHeight() - 8));
    historyView.setBounds (area.reduced (4));

    auto controls = controlsArea;
    // The color cluster takes 170 px on the right of the controls row; the strip gets the rest
    // with a 2 px margin.
    const auto clusterSlot = takeRight (controls, 170);
    colorCluster.setBounds (clusterSlot.reduced (2));
    controlStrip.setBounds (controlsArea.getX() + 2, controlsArea.getY() + 2, juce::jmax (0, controlsArea.getWidth() - clusterSlot.getWidth() - 4), juce::jmax (0, controlsArea.getHeight() - 4));
}

} // namespace qn::comp::ui
