/*
 * Builds the EQ editor window. The analyzer and the curve share the content area, with a bar on
 * top, an optional instance panel on the left, meters on the right and a band dock at the bottom,
 * all placed by computeEditorLayout. The constructor wires these in a fixed order, and the saved
 * size counts the content only, so it is applied last, once the panel and dock visibility is
 * known. Embedded, the editor takes theme, tooltips, dock placement and analyzer ground from its
 * EmbedContext and hides its standalone controls; on its own it reads and writes them through
 * Prefs. The instance directory lets every view switch to another registered EQ, and back when
 * that one goes away.
 */
#include "modules/eq/QuarnelEqEditor.h"

#include "engine/EditorSizeTable.h"
#include "modules/eq/view/PopoverPanel.h"
#include "ui/InterfaceFonts.h"

#include <cmath>
#include <utility>

namespace qn::ui
{

using model::AnalyzerGround;
using qn::plugin::QuarnelEqAudioProcessor;

// Regions are cut off in order: bar, panel, meters, dock, and content gets what is left. The
// meters take 7 % of the width without the panel, limited to 56..84: width 1100 with no panel
// gives 77, width 600 gives 42, which is raised to 56.
EditorLayout computeEditorLayout (int width, int height, bool metersVisible, int panelWidth, int dockHeight)
{
    EditorLayout l;
    const auto barH = juce::jmin (height, QuarnelEqEditor::barHeight);
    l.bar = { 0, 0, width, barH };
    juce::Rectangle<int> rest (0, barH, width, height - barH);

    // The panel never takes more than the full width, and the meters and dock never more than what
    // remains.
    if (panelWidth > 0)
        l.panel = rest.removeFromLeft (juce::jmin (width, panelWidth));

    if (metersVisible)
    {
        const auto wanted = juce::jlimit (56, 84, (int) std::lround ((width - panelWidth) * 0.07));
        l.meters = rest.removeFromRight (juce::jmin (wanted, rest.getWidth()));
    }

    if (dockHeight > 0)
        l.dock = rest.removeFromBottom (juce::jmin (dockHeight, rest.getHeight()));

    l.content = rest;
    return l;
}

namespace
{
    EmbedContext standaloneContext()
    {
        return {};
    }

    int tooltipDelayFor (bool on)
    {
        return on ? QuarnelEqEditor::tooltipDelayOnMs : QuarnelEqEditor::tooltipDelayNeverMs;
    }

    Theme initialTheme (const EmbedContext& context, const Prefs& prefs)
    {
        return context.embedded ? makeTheme ((ThemeId) context.themeId, context.mutedColors)
                                : makeTheme ((ThemeId) prefs.themeId(), prefs.mutedColors());
    }

    // Only "lighter" and "dark" are ever written, and showGround maps any other text to dark.
    juce::String groundText (AnalyzerGround ground)
    {
        return ground == AnalyzerGround::lighter ? "lighter" : "dark";
    }
} // namespace

QuarnelEqEditor::QuarnelEqEditor (QuarnelEqAudioProcessor& p)
    : QuarnelEqEditor (p, standaloneContext())
{
}

// Prefs is writable only when the editor is not embedded, so an embedded editor changes
// preferences in memory only.
QuarnelEqEditor::QuarnelEqEditor (QuarnelEqAudioProcessor& p, const EmbedContext& c)
    : juce::AudioProcessorEditor (p),
      eq (p),
      context (c),
      prefs (Prefs::defaultFolder(), ! c.embedded),
      theme (initialTheme (c, prefs)),
      lookAndFeel (theme),
      analyzer (p, theme),
      curve (p, theme),
      bar (p, theme, prefs),
      meters (p, theme),
      instancePanel (theme),
      dock (p, theme),
      shownInstance (p.instanceId()),
      shown (&p),
      sizeButton (juce::String::fromUTF8 ("\xe2\xa4\xa2"))
{
    applyLookAndFeel();
    addDisplays();
    addBarMetersAndInstancePanel();
    connectInstancePanel();

    // The dock placement is read before the dock is added, because addDock and the resize limits
    // depend on its visibility.
    const auto docked = takeDockPlacement();
    addDock (docked);
    connectDockAndCurve();
    followDockPlacement (docked);

    followAnalyzerGround();
    connectBar();
    setUpTooltips();
    setUpWindowSize();

    if (context.embedded)
        hideStandaloneControls();

    // This must follow the panel, dock and resize-limit setup, since the window size adds their
    // extents to the saved content size.
    applySavedSize();

    // Embedded, the live displays run only while the editor is visible; visibilityChanged keeps
    // them in step afterwards.
    if (context.embedded)
        setDisplaysActive (isVisible());
}

void QuarnelEqEditor::applyLookAndFeel()
{
    // This sets the sans-serif typeface of the process-wide default look and feel, not only this
    // editor's.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (archivoSemiBold());
    lookAndFeel.applyThemeColours();
    setLookAndFeel (&lookAndFeel);
}

// The curve lies over the analyzer and leaves it the points the analyzer owns.
void QuarnelEqEditor::addDisplays()
{
    addAndMakeVisible (analyzer);
    addAndMakeVisible (curve);

    // The curve ignores points that the analyzer claims, so clicks there reach the analyzer below
    // it.
    curve.hitFilter = [this] (juce::Point<int> point) { return analyzer.ownsPoint (point); };
    curve.readoutProvider = [this] (float x) { return analyzer.readoutAt (x); };
}

void QuarnelEqEditor::addBarMetersAndInstancePanel()
{
    addAndMakeVisible (bar);
    // Meters and panel start hidden: resized decides the meters' visibility, and the panel follows
    // its preference.
    addChildComponent (meters);
    addChildComponent (instancePanel);
    instancePanel.setVisible (prefs.panelVisible());
}

void QuarnelEqEditor::connectInstancePanel()
{
    instancePanel.onSelect = [this] (juce::Uuid id) { showInstance (id); };
    instancePanel.onRename = [this] (juce::Uuid id, juce::String text) { renameInstance (id, text); };
    instancePanel.setRowsProvider ([this] { return instanceRows(); });
    bar.onInstancesToggled = [this] (bool show) { setInstancePanelVisible (show); };
    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);

    // The id is kept so the destructor can remove the listener before the editor goes away.
    directoryListenerId = qn::plugin::eqInstanceDirectory().addListener ([this] { directoryChanged(); });
}

// The preferences' placement, or the chain's shared one when the editor follows it.
bool QuarnelEqEditor::takeDockPlacement()
{
    if (! usesSharedDockValue())
        return prefs.bandControlsDock();

    // Referring to the shared value means a change made in the chain reaches this editor through
    // dockCallback.
    dockValue.referTo (context.bandControlsDock);
    return (bool) dockValue.getValue();
}

void QuarnelEqEditor::addDock (bool docked)
{
    addChildComponent (dock);
    dock.setVisible (docked);

    // Added to the editor so that it floats above the curve, the meters and the dock.
    addChildComponent (analyzer.settingsPanel());

    // The floating pennant is off while the dock shows the band controls, so the same band is
    // never edited in two places.
    curve.pennantEnabled = ! docked;

    if (docked)
        curve.getPennant().setVisible (false);
}

void QuarnelEqEditor::connectDockAndCurve()
{
    dock.onDeltaSolo = [this] (int band) { curve.toggleDeltaListening (band); };
    dock.onEdited = [this]
    {
        curve.refreshFromParameters();
        curve.syncPennant();
    };
    dock.onRemoveBand = [this] (int band) { curve.deleteBands (band); };
    dock.onInvertGain = [this] (int band) { curve.invertBandGain (band); };
    dock.onStepBand = [this] (int direction) { curve.selectRelative (direction); };

    curve.onFocusBandChanged = [this] (int band)
    {
        dock.setBand (band);
        // The dock's delta-solo toggle is lit only when its band is the one the curve auditions.
        dock.setDeltaSolo (band >= 0 && band == curve.getShownDeltaBand());
    };
}

void QuarnelEqEditor::followDockPlacement (bool docked)
{
    analyzer.setBandControlsDocked (docked);
    analyzer.onDockToggleRequest = [this] { toggleDock(); };

    if (! usesSharedDockValue())
        return;

    // Writes made by toggleDock come back through this listener too; setBandControlsDock then
    // finds the dock already in place and returns.
    dockCallback.onChange = [this]
    {
        const auto d = (bool) dockValue.getValue();
        analyzer.setBandControlsDocked (d);
        setBandControlsDock (d);
    };
    dockValue.addListener (&dockCallback);
}

// Embedded, the chain's ground; on its own, the preferences'.
void QuarnelEqEditor::followAnalyzerGround()
{
    if (context.embedded)
        backgroundValue.referTo (context.analyzerBackground);
    else
        backgroundValue = groundText (prefs.analyzerBackground());

    showGround();
    backgroundCallback.onChange = [this] { showGround(); };
    // The listener also catches the value that chooseGround writes, which shows the same ground
    // again.
    backgroundValue.addListener (&backgroundCallback);

    analyzer.onGroundChosen = [this] (AnalyzerGround ground) { chooseGround (ground); };
}

void QuarnelEqEditor::connectBar()
{
    bar.setExplicitFocusOrder (1);
    curve.setExplicitFocusOrder (2);
    analyzer.setExplicitFocusOrder (3);

    bar.onAnalyzerSettings = [this] { analyzer.showSettings (! analyzer.settingsPanel().isVisible()); };
    bar.onThemeChanged = [this] { retheme(); };
    // resized re-reads the meters preference, so the toggled state shows at once.
    bar.onMetersToggled = [this] (bool) { resized(); };
    bar.onTooltipsToggled = [this] (bool on)
    {
        tooltipDelayMs = tooltipDelayFor (on);

        if (tooltipWindow != nullptr)
            tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    };
}

// Embedded, the chain's tooltips (its window shows them); on its own, a window of its own.
void QuarnelEqEditor::setUpTooltips()
{
    if (context.embedded)
    {
        tooltipDelayMs = tooltipDelayFor (context.tooltipsEnabled);
    }
    else
    {
        tooltipDelayMs = tooltipDelayFor (prefs.tooltipsEnabled());
        // The window is created with the "on" delay and then set to the delay chosen from the
        // preference.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayOnMs);
    }

    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
}

void QuarnelEqEditor::setUpWindowSize()
{
    // Only the standalone editor resizes itself, and not when hosted as an Audio Unit.
    if (isResizableOnItsOwn())
    {
        setResizable (true, true);
        applyResizeLimits();
    }

    sizeButton.setTooltip ("Window size");
    sizeButton.onClick = [this] { showSizeMenu(); };
    addAndMakeVisible (sizeButton);
}

// The chain window offers these itself.
void QuarnelEqEditor::hideStandaloneControls()
{
    bar.setStandaloneControls (false);
    bar.tooltipButton.setToggleState (context.tooltipsEnabled, juce::dontSendNotification);
    bar.setInstancesToggle (false);
    instancePanel.setVisible (false);
    sizeButton.setVisible (false);
    bar.setLockupAllowed (false);
}

QuarnelEqEditor::~QuarnelEqEditor()
{
    // Open menus are closed and the directory listener removed, so neither calls into this editor
    // afterwards. Clearing the look and feel comes before lookAndFeel is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    qn::plugin::eqInstanceDirectory().removeListener (directoryListenerId);
    setLookAndFeel (nullptr);

    const auto content = contentSize();
    // The content size, without panel and dock, is saved; embedded prefs keep it in memory only.
    prefs.setEditorSize (content.getWidth(), content.getHeight());
}

//==============================================================================
void QuarnelEqEditor::applyTheme (ThemeChoice choice)
{
    // Only an embedded editor takes its theme from outside; on its own the bar's theme choice and
    // retheme apply.
    if (! context.embedded)
        return;

    theme = makeTheme (choice.id, choice.muted);
    retheme();
}

void QuarnelEqEditor::setTooltipsEnabled (bool on)
{
    if (! context.embedded)
        return;

    bar.tooltipButton.setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = tooltipDelayFor (on);
}

void QuarnelEqEditor::retheme()
{
    curve.getPennant().applyTheme();
    curve.repaint();
    lookAndFeel.applyThemeColours();
    sendLookAndFeelChange();
    repaint();
}

void QuarnelEqEditor::showGround()
{
    const auto ground = backgroundValue.toString() == "lighter" ? AnalyzerGround::lighter : AnalyzerGround::dark;
    analyzer.setGround (ground);
    curve.getPennant().setAnalyzerGround ((int) ground);
}

void QuarnelEqEditor::chooseGround (AnalyzerGround ground)
{
    analyzer.setGround (ground);
    curve.getPennant().setAnalyzerGround ((int) ground);

    // Only the standalone editor writes the preference. Embedded, the assignment below writes the
    // chain's shared value instead.
    if (! context.embedded)
        prefs.setAnalyzerBackground (ground);

    backgroundValue = groundText (ground);
}

//==============================================================================
void QuarnelEqEditor::setDisplaysActive (bool active)
{
    // Deactivating ends knob drags before stopping the bar's 15 Hz timer, so no drag stays open
    // while the displays are stopped.
    analyzer.setLiveDisplay (active);
    curve.setLiveDisplay (active);

    if (active)
    {
        if (! bar.isTimerRunning())
            bar.startTimerHz (15);
    }
    else
    {
        bar.endKnobDrags();
        bar.stopTimer();
    }

    meters.setActive (active);
}

void QuarnelEqEditor::visibilityChanged()
{
    if (context.embedded)
        setDisplaysActive (isVisible());
}

bool QuarnelEqEditor::liveDisplayRunning() const
{
    return analyzer.isLiveTimerRunning() || curve.isLiveTimerRunning() || bar.isTimerRunning() || meters.isTimerRunning();
}

bool QuarnelEqEditor::standaloneControlsHidden() const
{
    return ! sizeButton.isVisible() && ! bar.tooltipButton.isVisible() && ! bar.instancesButton.isVisible() && ! bar.themeBox.isVisible();
}

//==============================================================================
void QuarnelEqEditor::showInstance (const juce::Uuid& id)
{
    // Nothing happens for the shown id, or for an id the directory does not resolve to an EQ
    // processor.
    if (id == shownInstance)
        return;

    auto* target = dynamic_cast<QuarnelEqAudioProcessor*> (qn::plugin::eqInstanceDirectory().findProcessor (id));

    if (target == nullptr)
        return;

    shownInstance = id;
    showProcessor (*target);
}

void QuarnelEqEditor::showProcessor (QuarnelEqAudioProcessor& target)
{
    // remote is true for any processor other than this editor's own; the views get it with the new
    // target.
    const auto remote = &target != &eq;
    shown = &target;

    curve.setTarget (target, remote);
    bar.setTarget (target, remote);
    meters.setTarget (target);
    analyzer.setTarget (target, remote);
    dock.setTarget (target, remote);

    // The label is cleared for every switch and set again only for a remote target, so our own EQ
    // shows no editing label.
    bar.setEditingLabel ({});
    repaint();

    if (remote)
        bar.setEditingLabel (editingLabelOf (shownInstance));

    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);
}

void QuarnelEqEditor::directoryChanged()
{
    auto& directory = qn::plugin::eqInstanceDirectory();

    // While the shown EQ is still registered, only the panel's rows are refreshed.
    if (directory.findProcessor (shownInstance) != nullptr)
    {
        instancePanel.refresh();
        instancePanel.setCurrentInstance (shownInstance);
        return;
    }

    // The shown EQ went away: back to our own, registered or not, before the views touch it again.
    shownInstance = eq.instanceId();

    // If the views already show our own EQ there is nothing to retarget, only the panel to
    // refresh.
    if (shown != &eq)
    {
        showProcessor (eq);
        return;
    }

    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);
}

void QuarnelEqEditor::renameInstance (const juce::Uuid& id, const juce::String& text)
{
    qn::plugin::eqInstanceDirectory().rename (id, text);

    // Only a remote shown EQ's label is updated here; our own shows no editing label.
    if (id == shownInstance && shown != &eq)
        bar.setEditingLabel (editingLabelOf (id));
}

juce::String QuarnelEqEditor::editingLabelOf (const juce::Uuid& id) const
{
    // The label of the matching entry, or empty when the id is no longer listed.
    for (const auto& entry : qn::plugin::eqInstanceDirectory().snapshot())
        if (entry.id == id)
            return qn::directory::InstanceDirectory::rowLabel (entry);

    return {};
}

std::vector<qn::directory::InstanceRow> QuarnelEqEditor::instanceRows() const
{
    return qn::plugin::eqInstanceDirectory().rows (&eq);
}

bool QuarnelEqEditor::usesSharedDockValue() const
{
    // Only when embedded and the chain supplied a non-void value; otherwise the preferences decide
    // the dock.
    return context.embedded && ! context.bandControlsDock.getValue().isVoid();
}

//==============================================================================
bool QuarnelEqEditor::isResizableOnItsOwn() const
{
    return ! context.embedded && eq.wrapperType != juce::AudioProcessor::wrapperType_AudioUnit;
}

int QuarnelEqEditor::minimumWidth() const
{
    return minContentWidth + (instancePanel.isVisible() ? panelWidth : 0);
}

int QuarnelEqEditor::minimumHeight() const
{
    return minContentHeight + (dock.isVisible() ? dockHeight : 0);
}

void QuarnelEqEditor::applyResizeLimits()
{
    if (isResizableOnItsOwn())
        setResizeLimits (minimumWidth(), minimumHeight(), maxEditorSize, maxEditorSize);
}

juce::Rectangle<int> QuarnelEqEditor::contentSize() const
{
    return { getWidth() - (instancePanel.isVisible() ? panelWidth : 0), getHeight() - (dock.isVisible() ? dockHeight : 0) };
}

void QuarnelEqEditor::applySavedSize()
{
    // Embedded uses 0 by 0, which the limits raise to the minimum content size. A saved width of
    // 3000 with the panel shown is cut to maxEditorSize minus the panel width.
    const auto saved = context.embedded ? std::pair<int, int> { 0, 0 } : prefs.editorSize();
    const auto extraWidth = instancePanel.isVisible() ? panelWidth : 0;
    const auto extraHeight = dock.isVisible() ? dockHeight : 0;

    // A hand-edited size must not open the window past its resize limits.
    const auto width = juce::jlimit (minContentWidth, maxEditorSize - extraWidth, saved.first);
    const auto height = juce::jlimit (minContentHeight, maxEditorSize - extraHeight, saved.second);
    setSize (width + extraWidth, height + extraHeight);
}

juce::PopupMenu QuarnelEqEditor::sizeMenu()
{
    const auto current = contentSize();
    int match = -1;

    // Table sizes below the minimum compare as the minimum, and the first matching row wins.
    for (size_t i = 0; i < editorSizeTable.size() && match < 0; ++i)
        if (juce::jmax (editorSizeTable[i].width, minContentWidth) == current.getWidth()
            && juce::jmax (editorSizeTable[i].height, minContentHeight) == current.getHeight())
            match = (int) i;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // The disabled "Custom Size" entry is ticked when no row matches; table rows take IDs from 2
    // up.
    menu.addItem (juce::PopupMenu::Item ("Custom Size").setID (1).setEnabled (false).setTicked (match < 0));
    menu.addSeparator();
    const juce::Component::SafePointer<QuarnelEqEditor> safe (this);

    for (size_t i = 0; i < editorSizeTable.size(); ++i)
    {
        const auto& row = editorSizeTable[i];
        // The menu runs asynchronously, so the action checks the SafePointer and does nothing once
        // the editor is gone. It stores the row's size, and applySavedSize reads it back.
        menu.addItem (juce::PopupMenu::Item (row.name).setID (2 + (int) i).setTicked ((int) i == match).setAction ([safe, row]
        {
            if (safe == nullptr)
                return;

            safe->prefs.setEditorSize (row.width, row.height);
            safe->applySavedSize();
        }));
    }

    return menu;
}

void QuarnelEqEditor::showSizeMenu()
{
    sizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton));
}

// Embedded, the panel may be hidden but never shown.
void QuarnelEqEditor::setInstancePanelVisible (bool show)
{
    // Also nothing when nothing changes, so that the window never drifts by the panel's width.
    if ((context.embedded && show) || instancePanel.isVisible() == show)
        return;

    if (show)
    {
        instancePanel.setVisible (true);
        instancePanel.grabKeyboardFocus();
    }
    else
    {
        if (instancePanel.hasKeyboardFocus (true))
            instancePanel.giveAwayKeyboardFocus();

        instancePanel.setVisible (false);
    }

    applyResizeLimits();
    // The width grows or shrinks by the panel's width, but never below the new minimum.
    setSize (juce::jmax (getWidth() + (show ? panelWidth : -panelWidth), minimumWidth()), getHeight());
    resized();
}

// Unlike setInstancePanelVisible, this also stores the hidden state in the preferences and resets
// the bar's toggle.
void QuarnelEqEditor::hideInstancePanel()
{
    prefs.setPanelVisible (false);
    instancePanel.giveAwayKeyboardFocus();
    instancePanel.setVisible (false);
    applyResizeLimits();
    setSize (juce::jmax (getWidth() - panelWidth, minimumWidth()), getHeight());
    resized();
    bar.setInstancesToggle (false);
}

void QuarnelEqEditor::setBandControlsDock (bool docked)
{
    // A call that matches the current state does nothing, so repeated calls never grow or shrink
    // the window twice.
    if (dock.isVisible() == docked)
        return;

    curve.pennantEnabled = ! docked;

    if (docked)
        curve.getPennant().setVisible (false);

    dock.setVisible (docked);

    // With the chain's shared value the chain owns the size; the dock takes its height from the content.
    if (! usesSharedDockValue())
    {
        applyResizeLimits();
        setSize (juce::jmax (getWidth(), minimumWidth()),
                 juce::jmax (getHeight() + (docked ? dockHeight : -dockHeight), minimumHeight()));
    }

    resized();
}

// The new state comes from the dock's visibility with a shared value, and from the preference
// otherwise; both paths then apply it directly.
void QuarnelEqEditor::toggleDock()
{
    bool docked;

    if (usesSharedDockValue())
    {
        docked = ! dock.isVisible();
        dockValue = docked;
    }
    else
    {
        docked = ! prefs.bandControlsDock();
        prefs.setBandControlsDock (docked);
    }

    analyzer.setBandControlsDocked (docked);
    setBandControlsDock (docked);
}

//==============================================================================
bool QuarnelEqEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the instance panel only while it has focus; otherwise it ends any listening
    // mode on the curve. Either way the key is consumed.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    if (instancePanel.isVisible() && instancePanel.hasKeyboardFocus (true))
        hideInstancePanel();
    else
        curve.exitListening();

    return true;
}

void QuarnelEqEditor::resized()
{
    const auto metersVisible = prefs.metersVisible();
    layout = computeEditorLayout (getWidth(), getHeight(), metersVisible,
                                  instancePanel.isVisible() ? panelWidth : 0, dock.isVisible() ? dockHeight : 0);

    bar.setBounds (layout.bar);
    analyzer.setBounds (layout.content);
    curve.setBounds (layout.content);

    meters.setVisible (metersVisible);

    if (metersVisible)
        meters.setBounds (layout.meters);

    instancePanel.setBounds (layout.panel);

    if (dock.isVisible())
    {
        const auto area = layout.dock;
        // r is the share of the natural width that fits; r of 0 (no width) or 1 and up uses plain
        // bounds. With r = 0.5, the bounds are given in unscaled units (area / r), so after the
        // transform the dock covers the area's x and width, and its scaled height is centred.
        const auto r = juce::jmin ((double) area.getWidth() / dockNaturalWidth, 1.0);

        if (r > 0.0 && r < 1.0)
        {
            // Too narrow: the dock keeps its natural size, scaled down and centred vertically.
            dock.setTransform (juce::AffineTransform::scale ((float) r));
            dock.setBounds ((int) std::lround (area.getX() / r),
                            (int) std::lround ((area.getY() + (area.getHeight() - dockHeight * r) * 0.5) / r),
                            (int) std::lround (area.getWidth() / r),
                            dockHeight);
        }
        else
        {
            dock.setTransform ({});
            dock.setBounds (area);
        }
    }

    // A self-resizable window moves the size button 16 px up from the bottom edge.
    const auto cornerOffset = isResizableOnItsOwn() ? 16 : 0;
    sizeButton.setBounds (getWidth() - 18, getHeight() - cornerOffset - 18, 16, 16);
}

void QuarnelEqEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
    g.setColour (theme.hairline);
    // The half-pixel offset makes the 1 px line fill the bar's last pixel row.
    const auto y = (float) layout.bar.getBottom() - 0.5f;
    g.drawLine ((float) layout.bar.getX(), y, (float) layout.bar.getRight(), y, 1.0f);
    g.drawRect (layout.content, 1);
}

} // namespace qn::ui
