/*
 * Builds and runs the limiter's editor. The constructor sets up prefs, theme, parameter
 * attachments and child components through its add… steps. It then restores the size and starts a
 * 30 Hz timer that reads atomic levels from the shown processor and pushes them to the fader
 * columns and the GR meter. All controls live on a 560 × 466 content component, which resized
 * scales to the window height and shifts right by the instance list's width. Holding the right
 * mouse button sets the shown processor's deltaSolo flag, and deltaOwner remembers which processor
 * to clear later. Embedded editors take their theme and tooltip switch from the host context and
 * hide the standalone controls.
 */
#include "modules/limit/LimitEditor.h"

#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"

#include <cmath>
#include <limits>

namespace qn::limit::ui
{
namespace
{
    constexpr int tooltipsOnMs = 700;
    // "Off" is an int-max delay, so a tooltip window can stay in place while tips effectively
    // never appear.
    constexpr int tooltipsOffMs = std::numeric_limits<int>::max();
    // The meter step in seconds matches the 30 Hz rate used by startTimerHz.
    constexpr double meterStepSeconds = 1.0 / 30.0;

    int delayFor (bool on) noexcept { return on ? tooltipsOnMs : tooltipsOffMs; }

    // An embedded editor takes the host context's theme; only a standalone editor reads the stored
    // prefs.
    qn::ui::Theme startingTheme (const qn::ui::EmbedContext& context, const LimitPrefs& prefs)
    {
        if (context.embedded)
            return qn::ui::makeTheme ((qn::ui::ThemeId) context.themeId, context.mutedColors);

        return qn::ui::makeTheme ((qn::ui::ThemeId) prefs.themeId(), prefs.mutedColors());
    }

    juce::String middleDot() { return juce::String::charToString (0x00b7); }
} // namespace

LimitEditor::LimitEditor (QuarnelLimitAudioProcessor& processor)
    : LimitEditor (processor, qn::ui::EmbedContext {})
{
}

// Members initialise in declaration order: prefs comes before theme because startingTheme reads
// it, and theme comes before lookAndFeel and the views that take it.
LimitEditor::LimitEditor (QuarnelLimitAudioProcessor& processor, const qn::ui::EmbedContext& contextToUse)
    : juce::AudioProcessorEditor (processor),
      ownProcessor (processor),
      context (contextToUse),
      prefs (qn::ui::ModulePrefs::defaultFolder(), ! contextToUse.embedded),
      theme (startingTheme (contextToUse, prefs)),
      lookAndFeel (theme),
      lockup (theme, "LIMIT"),
      abStrip (theme),
      inColumn (processor, "in_gain", theme, "In", true, true),
      thresholdColumn (processor, "threshold", theme, "Threshold", false, true),
      outColumn (processor, "out_ceiling", theme, "Out", false, true),
      grMeter (theme),
      cluster (processor, theme),
      instancePanel (theme),
      shownId (processor.instanceId())
{
    // The default look-and-feel is shared across the process, so this typeface reaches components
    // beyond this editor.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    lookAndFeel.applyThemeColours();

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    // content ignores clicks on itself but lets its children receive them.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);

    addMeterColumns (processor);
    addLinkButton();
    addInstancesButton();
    addAbStrip();
    addInstancePanel();
    addHeader (processor);
    addTooltipControls();
    addSizeButton();
    describeColumns();
    // applyWindowMode runs after the earlier steps because it hides some of their controls and
    // overrides the Instances toggle they set.
    applyWindowMode();

    restoreSize();
    // The editor listens to its own mouse events and to those of all nested children. A right
    // press anywhere therefore reaches mouseDown.
    addMouseListener (this, true);
    startTimerHz (30);

    // An embedded editor built while hidden stops its timers at once.
    if (context.embedded)
        setProcessingDisplayActive (isVisible());
}

/** The lockup, the three fader columns (Thresh and Out ganged while "link" is on), the meter and the
    cluster. */
void LimitEditor::addMeterColumns (QuarnelLimitAudioProcessor& processor)
{
    lockup.setVersion ("1.0.0");
    for (auto* c : std::initializer_list<juce::Component*> { &lockup, &inColumn, &thresholdColumn, &outColumn, &grMeter, &cluster })
        content.addAndMakeVisible (c);

    // The stereo-link control is hidden only for a one-channel main input.
    cluster.setStereoLinkVisible (processor.getMainBusNumInputChannels() != 1);

    const auto linked = [this]
    {
        const auto link = shownProcessor().rawParameter ("link");
        // A missing "link" parameter counts as linked. Otherwise a value of 0.5 or more gangs the
        // two columns.
        return ! link.isValid() || link() >= 0.5f;
    };
    // The lambda checks shownProcessor at each call, so the gang follows the link setting of
    // whichever instance is shown.
    thresholdColumn.setPartner (&outColumn, linked);
    outColumn.setPartner (&thresholdColumn, linked);
}

void LimitEditor::addLinkButton()
{
    linkButton.getProperties().set (qn::ui::styleFlags::toggle, true);
    linkButton.setClickingTogglesState (true);
    linkButton.setMouseClickGrabsKeyboardFocus (false);
    linkButton.setTooltip ("Gang Thresh and Out so a drag on either preserves their dB offset.");
    content.addAndMakeVisible (linkButton);
}

void LimitEditor::addInstancesButton()
{
    instancesButton.setClickingTogglesState (true);
    instancesButton.setMouseClickGrabsKeyboardFocus (false);
    // The toggle is set without notification, so onClick, and with it the prefs write, does not
    // run during construction.
    instancesButton.setToggleState (prefs.panelVisible(), juce::dontSendNotification);
    instancesButton.setTooltip ("Show or hide the instance list.");
    instancesButton.onClick = [this]
    {
        const auto on = instancesButton.getToggleState();
        prefs.setPanelVisible (on);
        setInstancePanelVisible (on);
    };
    content.addAndMakeVisible (instancesButton);
}

void LimitEditor::addAbStrip()
{
    // Each callback resolves shownProcessor when it fires, so A/B acts on the instance shown at
    // that moment.
    abStrip.isA = [this] { return shownProcessor().isAActive(); };
    abStrip.onFlip = [this] { shownProcessor().toggleAB(); };
    abStrip.onCopy = [this] { shownProcessor().copyAB(); };
    content.addAndMakeVisible (abStrip);
    abStrip.refresh();
}

void LimitEditor::addInstancePanel()
{
    // The panel is a child of the editor, not of content, so it is not scaled. It starts hidden
    // until prefs decide.
    addChildComponent (instancePanel);
    instancePanel.setVisible (prefs.panelVisible());
    instancePanel.onSelect = [this] (juce::Uuid id) { showInstance (id); };
    instancePanel.onRename = [this] (juce::Uuid id, juce::String label) { renameInstance (id, std::move (label)); };
    instancePanel.setRowsProvider ([this] { return collectInstanceRows(); });
    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownId);
    // The listener id is kept so the destructor can unregister from the directory.
    directoryListenerId = limitInstanceDirectory().addListener ([this] { directoryChanged(); });
}

/** The title, the HQ choice and the theme box. */
void LimitEditor::addHeader (QuarnelLimitAudioProcessor& processor)
{
    titleLabel.setFont (juce::Font (juce::FontOptions (qn::ui::archivoExtraBold()).withHeight (12.5f)));
    titleLabel.setColour (juce::Label::textColourId, theme.clip);
    titleLabel.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (titleLabel);

    // Item ids start at 1: Off is 1, 2x is 2 and 4x is 3. The attachment maps a parameter value v
    // to id v + 1.
    hqBox.addItemList ({ "Off", "2x", "4x" }, 1);
    hqBox.setTooltip ("Oversamples the limiting stage to reduce aliasing. It costs CPU, so it is off by default.");
    // The HQ items must exist before this call, because the initial update selects one of them by
    // id.
    rebuildControlAttachments (processor);
    content.addAndMakeVisible (hqBox);
    hqCaption.setJustificationType (juce::Justification::centredRight);
    hqCaption.setColour (juce::Label::textColourId, theme.textDim);
    content.addAndMakeVisible (hqCaption);

    qn::ui::fillThemeCombo (themeBox, { (qn::ui::ThemeId) prefs.themeId(), prefs.mutedColors() });
    themeBox.setTooltip ("Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
    themeBox.onChange = [this] { themeBoxChanged(); };
    content.addAndMakeVisible (themeBox);
}

/** The tooltip switch, and on its own the tooltip window with the delay the switch gives. */
void LimitEditor::addTooltipControls()
{
    tooltipButton.setClickingTogglesState (true);
    tooltipButton.setMouseClickGrabsKeyboardFocus (false);
    // An embedded editor takes the host's tooltip switch; a standalone editor takes its prefs.
    const auto tooltipsOn = context.embedded ? context.tooltipsEnabled : prefs.tooltipsEnabled();
    tooltipButton.setToggleState (tooltipsOn, juce::dontSendNotification);
    tooltipDelayMs = delayFor (tooltipsOn);

    // Only a standalone editor owns a TooltipWindow; ownsTooltipWindow reports whether one exists.
    if (! context.embedded)
    {
        // The window is created with the on-delay and then given the delay for the current switch,
        // which may be the off value.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipsOnMs);
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    }

    tooltipButton.setTooltip ("Toggle hover tooltips on every control.");
    tooltipButton.onClick = [this] { tooltipButtonClicked(); };
    content.addAndMakeVisible (tooltipButton);
}

void LimitEditor::addSizeButton()
{
    sizeButton.setButtonText (juce::String::charToString (0x2922));
    sizeButton.setMouseClickGrabsKeyboardFocus (false);
    sizeButton.setTooltip ("Pick a preset window size, or drag the corner to resize freely.");
    sizeButton.onClick = [this] { showSizeMenu(); };
    content.addAndMakeVisible (sizeButton);
}

void LimitEditor::describeColumns()
{
    inColumn.setTooltip ("Trim applied before the limiter. The input meter shown here is after the trim.");
    thresholdColumn.setTooltip ("The level above which the limiter starts holding the ceiling.");
    outColumn.setTooltip ("The hard output ceiling. The limiter's output never exceeds it.");
    grMeter.setTooltip ("Gain reduction, left and right channels.");
}

/** On its own the window resizes at the design aspect; embedded, the controls of an editor on its own
    hide (their places stay). */
void LimitEditor::applyWindowMode()
{
    // The aspect constrainer is fitted to the list width when the panel is visible, and to 0 when
    // it is hidden.
    if (! context.embedded)
    {
        if (usesAspectConstrainer())
        {
            setResizable (true, true);
            aspectConstrainer.update (prefs.panelVisible() ? listWidthPixels : 0, getWidth(), getHeight());
            setConstrainer (&aspectConstrainer);
        }
    }
    else
    {
        // The Instances toggle is forced off without notification, so the stored panel preference
        // is left untouched.
        instancesButton.setToggleState (false, juce::dontSendNotification);

        // These controls are hidden but still get bounds in resized, so the header slots stay
        // where they are.
        for (auto* c : std::initializer_list<juce::Component*> { &instancesButton, &themeBox, &sizeButton, &tooltipButton, &instancePanel, &lockup })
            c->setVisible (false);
    }
}

LimitEditor::~LimitEditor()
{
    // The timer stops first, so no meter push runs while the editor is being torn down.
    stopTimer();
    // This clears any deltaSolo flag this editor set on a processor.
    releaseOwnDelta();
    limitInstanceDirectory().removeListener (directoryListenerId);
    removeMouseListener (this);
    // The look-and-feel is detached before the lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
    // The stored size excludes the list width; restoredEditorSize adds that width back.
    prefs.setEditorSize (getWidth() - listWidth(), getHeight());
}

//==============================================================================
QuarnelLimitAudioProcessor& LimitEditor::shownProcessor() const
{
    // If shownId is no longer registered, or does not belong to a limiter, the editor falls back
    // to its own processor.
    if (auto* p = dynamic_cast<QuarnelLimitAudioProcessor*> (limitInstanceDirectory().findProcessor (shownId)))
        return *p;

    return ownProcessor;
}

void LimitEditor::rebuildControlAttachments (QuarnelLimitAudioProcessor& processor)
{
    // The old attachments are dropped first, since they hold callbacks into this editor and are
    // bound to the previous processor's parameters.
    linkAttachment.reset();
    hqAttachment.reset();

    auto* undo = processor.undoManager();

    // A link value of 0.5 or more shows the button as on. If the parameter is absent, no
    // attachment is made and the button is not driven.
    if (auto* p = processor.findParameter ("link"))
        linkAttachment = std::make_unique<juce::ParameterAttachment> (
            *p, [this] (float v) { linkButton.setToggleState (v >= 0.5f, juce::dontSendNotification); }, undo);

    if (auto* p = processor.findParameter ("hq"))
        hqAttachment = std::make_unique<juce::ParameterAttachment> (
            *p, [this] (float v) { hqBox.setSelectedId (juce::roundToInt (v) + 1, juce::dontSendNotification); }, undo);

    // sendInitialUpdate pushes the current parameter values into the button and the box straight
    // away.
    for (auto* attachment : { linkAttachment.get(), hqAttachment.get() })
        if (attachment != nullptr)
            attachment->sendInitialUpdate();

    // Each click or change goes back as one complete gesture with undo. The null checks cover
    // parameters that were not found.
    linkButton.onClick = [this]
    {
        if (linkAttachment != nullptr)
            linkAttachment->setValueAsCompleteGesture (linkButton.getToggleState() ? 1.0f : 0.0f);
    };

    // The selected id maps back to a value; for example, id 3 becomes 2.0.
    hqBox.onChange = [this]
    {
        if (hqAttachment != nullptr)
            hqAttachment->setValueAsCompleteGesture ((float) (hqBox.getSelectedId() - 1));
    };
}

//==============================================================================
void LimitEditor::setTheme (qn::ui::ThemeChoice choice)
{
    // A standalone editor ignores this call and takes its theme from the theme box.
    if (context.embedded)
        applyTheme (choice);
}

void LimitEditor::setTooltipsEnabled (bool on)
{
    if (! context.embedded)
        return;

    tooltipButton.setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = delayFor (on);
    // The repaint matters because paint draws the help line only while the toggle is on.
    repaint();
}

void LimitEditor::applyTheme (qn::ui::ThemeChoice choice)
{
    theme = qn::ui::makeTheme (choice.id, choice.muted);
    lookAndFeel.applyThemeColours();
    // The two labels took their colours from the theme at construction.
    titleLabel.setColour (juce::Label::textColourId, theme.clip);
    hqCaption.setColour (juce::Label::textColourId, theme.textDim);
    // sendLookAndFeelChange makes the child components pick up the new colours.
    sendLookAndFeelChange();
    repaint();
}

void LimitEditor::themeBoxChanged()
{
    // The choice starts from the stored prefs, not from the theme currently applied.
    qn::ui::ThemeChoice choice { (qn::ui::ThemeId) prefs.themeId(), prefs.mutedColors() };
    const auto selected = themeBox.getSelectedId();

    // The muted item flips the muted flag. Theme items 1..N map to ThemeId 0..N−1, so id 3 becomes
    // ThemeId 2. Any other id keeps the stored theme.
    if (selected == qn::ui::mutedColoursItemId)
        choice.muted = ! choice.muted;
    else if (selected >= 1 && selected <= (int) qn::ui::themeNames.size())
        choice.id = (qn::ui::ThemeId) (selected - 1);

    // The combo is refilled so that it reflects the new choice.
    qn::ui::fillThemeCombo (themeBox, choice);
    prefs.setThemeId ((int) choice.id);
    prefs.setMutedColors (choice.muted);
    applyTheme (choice);
}

void LimitEditor::tooltipButtonClicked()
{
    const auto on = tooltipButton.getToggleState();
    prefs.setTooltipsEnabled (on);
    tooltipDelayMs = delayFor (on);

    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);

    repaint();
}

bool LimitEditor::standaloneControlsHidden() const noexcept
{
    // This is true only when all four standalone controls are hidden.
    return ! (themeBox.isVisible() || tooltipButton.isVisible() || sizeButton.isVisible() || instancesButton.isVisible());
}

//==============================================================================
void LimitEditor::setProcessingDisplayActive (bool active)
{
    if (active)
    {
        // Each timer is started only if it is stopped, so repeated calls do not restart them.
        if (! isTimerRunning())
            startTimerHz (30);

        if (! cluster.isTimerRunning())
            cluster.startTimerHz (30);

        return;
    }

    stopTimer();

    // Stopping ends any drag in progress, so no column or cluster control is left mid-drag.
    for (auto* column : { &inColumn, &thresholdColumn, &outColumn })
        column->endDrag();

    cluster.stopTimer();
    cluster.endDrags();
    releaseOwnDelta();
}

void LimitEditor::visibilityChanged()
{
    if (context.embedded)
        setProcessingDisplayActive (isVisible());
}

void LimitEditor::timerCallback()
{
    auto& p = shownProcessor();
    // Relaxed loads read each atomic on its own, with no ordering between them. The columns show
    // the louder channel.
    const auto larger = [] (const std::array<std::atomic<float>, 2>& pair)
    { return juce::jmax (pair[0].load (std::memory_order_relaxed), pair[1].load (std::memory_order_relaxed)); };

    inColumn.pushLevel (larger (p.inputLevelDb), meterStepSeconds);
    outColumn.pushLevel (larger (p.outputLevelDb), meterStepSeconds);
    // The threshold column shows the detector's level.
    thresholdColumn.pushLevel (larger (p.detectorLevelDb), meterStepSeconds);
    grMeter.pushReduction (p.reductionDb[0].load (std::memory_order_relaxed), p.reductionDb[1].load (std::memory_order_relaxed), meterStepSeconds);
}

//==============================================================================
void LimitEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only a right press starts the delta hold. mouseUp ends it whatever button is released.
    if (! e.mods.isRightButtonDown())
        return;

    if (! deltaListening)
    {
        deltaListening = true;
        repaint();
    }

    auto& p = shownProcessor();
    // deltaOwner records which processor got the flag, so releaseOwnDelta can clear it later.
    p.deltaSolo.store (true, std::memory_order_relaxed);
    deltaOwner = &p;
}

void LimitEditor::mouseUp (const juce::MouseEvent&)
{
    endDeltaListening();
}

void LimitEditor::endDeltaListening()
{
    if (deltaListening)
    {
        deltaListening = false;
        repaint();
    }

    // The flag is cleared on the processor shown now, and deltaOwner is dropped.
    shownProcessor().deltaSolo.store (false, std::memory_order_relaxed);
    deltaOwner = nullptr;
}

void LimitEditor::releaseOwnDelta()
{
    // The early return happens when this editor has set no flag, so a delta it did not start is
    // left alone.
    if (deltaOwner == nullptr)
        return;

    deltaOwner->deltaSolo.store (false, std::memory_order_relaxed);
    deltaOwner = nullptr;

    if (deltaListening)
    {
        deltaListening = false;
        repaint();
    }
}

bool LimitEditor::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false and go on to the parent.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape closes the instance panel when focus is inside it, and otherwise ends the delta hold.
    // Either way the key is consumed.
    if (instancePanel.isVisible() && instancePanel.hasKeyboardFocus (true))
    {
        prefs.setPanelVisible (false);
        setInstancePanelVisible (false);
    }
    else
    {
        endDeltaListening();
    }

    return true;
}

//==============================================================================
juce::String LimitEditor::helpLine() const
{
    return "Right click: delta solo " + middleDot() + " " + "Ctrl + click" + " or double click: reset to default " + middleDot()
           + " With Link on, Threshold and Out move together";
}

void LimitEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);

    if (deltaListening)
    {
        g.setColour (theme.accent);
        // The 2-pixel accent frame is inset by 1; jmax keeps the size non-negative in tiny
        // windows.
        g.drawRect (juce::Rectangle<int> (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2)), 2);
    }

    if (tooltipButton.getToggleState())
    {
        // The help line spans only the area to the right of the instance list.
        const auto w = listWidth();
        g.setColour (theme.textDim.withAlpha (0.7f));
        g.setFont (qn::ui::makeUiFont (9.5f));
        // Squeezed rather than cut off when a small embedded editor is narrower than the line.
        g.drawFittedText (helpLine(), w, getHeight() - 20, getWidth() - w, 14, juce::Justification::centred, 1, 0.5f);
    }
}

void LimitEditor::resized()
{
    const auto w = listWidth();

    // The constrainer is given the current list width, so a drag keeps the content part at the
    // design aspect.
    if (usesAspectConstrainer())
        aspectConstrainer.update (w, getWidth(), getHeight());

    // A hidden panel gets empty bounds.
    instancePanel.setBounds (instancePanel.isVisible() ? juce::Rectangle<int> (0, 0, listWidthPixels, getHeight()) : juce::Rectangle<int>());

    // The scale comes from the height alone, and the content's width follows from it. For example,
    // a height of 699 gives a scale of 1.5 and content 840 pixels wide.
    scale = (float) getHeight() / (float) designHeight;
    content.setBounds (0, 0, designWidth, designHeight);
    // The translation is applied after scaling, in window pixels, so the content starts right of
    // the list.
    content.setTransform (juce::AffineTransform::scale (scale).translated ((float) w, 0.0f));

    // The header row: the lockup and Instances from the left, the window controls from the right.
    auto x = 8;

    // The header starts at 8 when the lockup is hidden, which is the embedded case.
    if (lockup.isVisible())
    {
        const auto lw = lockup.preferredWidth (20);
        lockup.setBounds (8, 2, lw, 20);
        x = lw + 22;
    }

    // x is the left cursor and r the width still free to its right.
    x = juce::jmin (x, designWidth);
    auto r = designWidth - x;

    // Instances gets a slot of up to 76 units, with a 3-unit margin on each side.
    const auto instancesSlot = juce::jmin (76, r);
    instancesButton.setBounds (x + 3, 2, juce::jmax (0, instancesSlot - 6), 20);
    x += instancesSlot;
    r -= instancesSlot;

    // Embedded, the A/B strip takes the header row at y 2; standalone, it sits below at y 30.
    abStrip.setBounds (8, context.embedded ? 2 : 30, 146, 20);

    // takeRight cuts a slot from the right end of the free width. Without the lockup, x = 84 and r
    // = 476 after Instances, so the size button lands at 84 + 454 + 2 = 540 with width 18.
    const auto takeRight = [&x, &r] (juce::Component& c, int slot)
    {
        const auto s = juce::jmin (slot, r);
        r -= s;
        c.setBounds (x + r + 2, 2, juce::jmax (0, s - 4), 20);
    };

    takeRight (sizeButton, 22);
    takeRight (tooltipButton, 24);
    // A 4-unit gap separates the tooltip button from the theme box.
    r -= juce::jmin (4, r);
    takeRight (themeBox, 90);
    takeRight (hqBox, 96);

    const auto captionSlot = juce::jmin (24, r);
    r -= captionSlot;
    hqCaption.setBounds (x + r, 4, juce::jmax (0, captionSlot), 16);

    // The title is centred between the A/B strip and its mirror: a = 8 + 146 + 8 = 162, leaving a
    // width of 560 − 324 = 236.
    if (titleLabel.getText().isNotEmpty())
    {
        const auto a = abStrip.getRight() + 8;
        titleLabel.setBounds (a, 32, juce::jmax (0, designWidth - 2 * a), 16);
    }
    else
    {
        titleLabel.setBounds ({});
    }

    // The columns sit at fixed design coordinates, each 72 wide, matching GrMeterView's internal
    // layout.
    inColumn.setBounds (54, 0, 72, 420);
    thresholdColumn.setBounds (144, 0, 72, 420);
    outColumn.setBounds (234, 0, 72, 420);
    grMeter.setBounds (316, 0, 72, 420);
    cluster.setBounds (390, 0, 166, 420);

    // Link's width comes from its text at a 20-unit height, rounded up, and the button is centred
    // on x 219.
    const auto linkWidth = (int) std::ceil (qn::ui::toggleButtonWidth ("Link", 20.0f));
    linkButton.setBounds (219 - linkWidth / 2, 398, linkWidth, 20);
}

} // namespace qn::limit::ui
