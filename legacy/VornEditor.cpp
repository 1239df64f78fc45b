/*
 * Builds the older chain's editor window: a header strip, a body showing one embedded module
 * editor at a time, a dock of module tiles and a footer with the focused module's name and
 * latency. FocusedSlot creates every module's editor up front and swaps their visibility on focus,
 * fitting each into the body by picking the largest size the module lists that fits. VornEditor
 * wires the header's callbacks to its own setters, which apply a change, push it to the slot, dock
 * and footer, then write it to the preferences. Processor callbacks are claimed through
 * incrementing tokens, so a closing window clears a callback only while it still owns it.
 */
#include "legacy/VornEditor.h"

#include "engine/EditorSizeTable.h"
#include "engine/ParameterCatalogue.h"
#include "ui/InterfaceFonts.h"

#include <limits>

namespace qn::vorn::ui
{

namespace
{
    // Fixed chrome heights: a preset window is a size-table row plus their 212-pixel sum, and
    // resized() carves these same bands off the window.
    constexpr int headerHeight = 48;
    constexpr int dockHeight = 136;
    constexpr int footerHeight = 28;
    constexpr int chromeHeight = headerHeight + dockHeight + footerHeight;

    // Turns a size preset into a whole window. The index is clamped to 0..2, then the chrome is
    // added to the row's height, so a row of 800 by 480 yields a window of 800 by 692.
    juce::Point<int> presetWindow (int preset)
    {
        const auto& row = qn::ui::editorSizeTable[(size_t) juce::jlimit (0, 2, preset)];
        return { row.width, row.height + chromeHeight };
    }

    // Resize limits for a freely sized window, taken from the first and last table rows; the
    // constructor also rejects saved sizes outside them.
    const auto minWindow = presetWindow (0);
    const auto maxWindow = presetWindow ((int) qn::ui::editorSizeTable.size() - 1);

    /** The largest listed size within the limit (the first of equal areas), else the smallest. */
    juce::Point<int> chooseSize (const std::array<Module::Size, 3>& sizes, juce::Point<int> limit)
    {
        const Module::Size* best = nullptr;
        const Module::Size* smallest = nullptr;
        const auto area = [] (const Module::Size& s) { return (juce::int64) s.width * s.height; };

        for (const auto& s : sizes)
        {
            // A size fits only if both sides fit; the strict greater-than keeps the earlier of two
            // equal areas. Example: sizes 600x400, 800x480 and 1000x600 with a limit of 850 by 500
            // choose 800x480; with a limit of 500 by 300 none fits, and the smallest, 600x400, is
            // returned.
            if (s.width <= limit.x && s.height <= limit.y && (best == nullptr || area (s) > area (*best)))
                best = &s;

            if (smallest == nullptr || area (s) < area (*smallest))
                smallest = &s;
        }

        const auto& chosen = best != nullptr ? *best : *smallest;
        return { chosen.width, chosen.height };
    }
} // namespace

//==============================================================================
FocusedSlot::FocusedSlot (VornProcessor& p, int moduleIndex, int themeId, bool muted, bool tooltipsEnabled)
    : processor (p)
{
    // One editor is built per module, in module order, so editors[i] and baseSizes[i] pair with
    // processor.modules[i]; applyTheme and setTooltipsEnabled index both with the same i.
    for (auto& module : processor.modules)
    {
        qn::ui::EmbedContext context;
        context.embedded = true;
        context.themeId = themeId;
        context.mutedColors = muted;
        context.tooltipsEnabled = tooltipsEnabled;
        context.analyzerBackground = juce::Value (juce::var ("dark"));

        std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEditor (context));
        // Added hidden; show() keeps at most one visible. The slot listens to each editor so that
        // a self-resize, such as an opening drawer, can be re-centred.
        addChildComponent (*editor);
        editor->addComponentListener (this);
        // The base size leaves out any drawer height, so place() can later tell how much of an
        // editor's height belongs to the drawer.
        baseSizes.push_back ({ editor->getWidth(), editor->getHeight() - module->drawerExtraHeight (*editor) });
        editors.push_back (std::move (editor));
    }

    // Because shown starts at -1, any valid index is placed and shown here; an invalid one leaves
    // every editor hidden.
    show (moduleIndex);
}

FocusedSlot::~FocusedSlot()
{
    // Listeners are detached before the editors are destroyed, so no resize callback reaches the
    // slot while it is being torn down.
    for (auto& editor : editors)
        editor->removeComponentListener (this);

    editors.clear();
}

juce::AudioProcessorEditor* FocusedSlot::editor (int moduleIndex) const
{
    // Out-of-range indices, including the -1 meaning nothing is shown, give null.
    return moduleIndex >= 0 && moduleIndex < (int) editors.size() ? editors[(size_t) moduleIndex].get() : nullptr;
}

void FocusedSlot::show (int moduleIndex)
{
    // Re-showing the current editor, or asking for one that does not exist, changes nothing.
    if (moduleIndex == shown || editor (moduleIndex) == nullptr)
        return;

    if (auto* old = editor (shown))
        old->setVisible (false);

    shown = moduleIndex;
    // Placed before becoming visible, so the editor first appears already fitted and centred.
    place (shown);
    editors[(size_t) shown]->setVisible (true);
}

void FocusedSlot::fitEditors (juce::Point<int> size)
{
    // Stored so that later show() calls place newly shown editors in the same box; every editor is
    // re-placed now, hidden ones included.
    fitSize = size;

    for (int i = 0; i < (int) editors.size(); ++i)
        place (i);
}

void FocusedSlot::place (int index)
{
    auto& ed = *editors[(size_t) index];
    const auto chosen = chooseSize (processor.modules[(size_t) index]->editorSizes(), fitSize);
    // An open drawer keeps its extra height across size changes.
    const auto extra = juce::jmax (0, ed.getHeight() - baseSizes[(size_t) index].y);
    // This must come after the extra-height read above, which compares against the old base.
    // Example: base height 480, editor 600 tall with a drawer open, new choice 1000x600: extra is
    // 120, so the editor becomes 1000 by 720.
    baseSizes[(size_t) index] = chosen;
    ed.setSize (chosen.x, chosen.y + extra);
    // Centred horizontally at the slot's top; x goes negative when the editor is wider than the
    // slot.
    ed.setTopLeftPosition ((getWidth() - ed.getWidth()) / 2, 0);
}

void FocusedSlot::applyTheme (int themeId, bool muted)
{
    for (size_t i = 0; i < editors.size(); ++i)
        processor.modules[i]->applyTheme (*editors[i], themeId, muted);
}

void FocusedSlot::setTooltipsEnabled (bool enabled)
{
    for (size_t i = 0; i < editors.size(); ++i)
        processor.modules[i]->setEditorTooltips (*editors[i], enabled);
}

// Only resizes matter: an editor that changes its own size is re-centred horizontally while its
// vertical position is kept.
void FocusedSlot::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized)
        c.setTopLeftPosition ((getWidth() - c.getWidth()) / 2, c.getY());
}

//==============================================================================
VornFooter::VornFooter (VornProcessor& p, Theme& t)
    : processor (p), theme (t)
{
    // Whichever footer registered last owns the processor's latency callback; the token it takes
    // here lets its destructor tell whether it still does.
    processor.onLatencyChanged = [this] { refreshLatency(); };
    latencyCallbackId = ++processor.latencyCallbackToken;
    refreshLatency();
}

VornFooter::~VornFooter()
{
    // Clears the callback only if no newer footer has claimed it since.
    if (processor.latencyCallbackToken == latencyCallbackId)
        processor.onLatencyChanged = nullptr;
}

void VornFooter::setModuleName (const juce::String& name)
{
    moduleName = name;
    repaint();
}

void VornFooter::refreshLatency()
{
    const auto samples = processor.getLatencySamples();
    // Samples are always shown; the millisecond figure, with one decimal, is added only once a
    // sample rate is known. Example: 512 samples at 48000 Hz read 10.7 ms.
    latencyText = juce::String (samples) + " smp";
    const auto rate = processor.getSampleRate();

    if (rate > 0.0)
        latencyText << juce::String::fromUTF8 (" \xc2\xb7 ") << juce::String (samples * 1000.0 / rate, 1) << " ms";

    repaint();
}

void VornFooter::setThemeId (int id)
{
    themeId = id;
    repaint();
}

void VornFooter::paint (juce::Graphics& g)
{
    g.setColour (theme.textDim);
    g.setFont (juce::Font (juce::FontOptions (12.5f)));
    const auto area = getLocalBounds().reduced (12, 0);
    // Name and latency share one row inset 12 pixels, one left-justified and one right-justified.
    g.drawText (moduleName, area, juce::Justification::centredLeft, true);
    g.drawText (latencyText, area, juce::Justification::centredRight, true);
}

//==============================================================================
VornEditor::VornEditor (VornProcessor& p, std::optional<bool> fixed)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , prefs (std::make_unique<VornPrefs> (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel")))
    , theme (qn::ui::makeTheme (ThemeId::aqua, false))
    , lookAndFeel (std::make_unique<qn::ui::StudioGlassLookAndFeel> (theme))
    , focusedSlot (p, [&p] { const auto order = p.orderSnapshot(); return order.empty() ? 0 : order.front(); }(), 1, false, true)
{
    // Sets the typeface on the global default look-and-feel, so it reaches components outside this
    // window too.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    lookAndFeel->applyThemeColours();
    setLookAndFeel (lookAndFeel.get());

    header = std::make_unique<VornHeader> (processor, theme);
    // The header keeps no state of its own: every get and set goes through these lambdas into this
    // editor, so they are assigned before the refresh calls below read them.
    header->getSizePreset = [this] { return currentSizePreset(); };
    header->setSizePreset = [this] (int preset) { applySizePreset (preset); };
    header->getTooltipsEnabled = [this] { return tooltipsEnabled; };
    header->setTooltipsEnabled = [this] (bool on) { setTooltipsEnabled (on); };
    header->getThemeId = [this] { return (ThemeId) themeId; };
    header->setThemeId = [this] (ThemeId id) { setThemeId (id); };
    header->getMutedColors = [this] { return muted; };
    header->setMutedColors = [this] (bool on) { setMutedColors (on); };
    header->hasColor = [this] { return processor.isInOrder (VornProcessor::colorIndex); };
    header->toggleColor = [this] { toggleColor(); };
    header->refreshTooltipsToggle();
    header->refreshColorButton();
    addAndMakeVisible (*header);

    footer = std::make_unique<VornFooter> (processor, theme);
    addAndMakeVisible (*footer);
    addAndMakeVisible (focusedSlot);

    dockRow = std::make_unique<DockRow> (processor, theme, focusedSlot);
    dockRow->onFocus = [this] (int m) { focusModule (m); };
    addAndMakeVisible (*dockRow);

    // The slot spans the dock too (an open drawer reaches over it), so clicks beside its editor fall through.
    focusedSlot.toFront (false);
    focusedSlot.setInterceptsMouseClicks (false, true);

    // Needs the dock and footer built above, since focusModule updates both.
    focusFromProcessor();

    // Created before setTooltipsEnabled below, which dereferences it.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);

    // An explicit argument wins; otherwise only the Audio Unit and Audio Unit v3 wrappers get a
    // fixed-size window.
    fixedSize = fixed.has_value() ? *fixed
                                  : (processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnit
                                     || processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnitv3);

    if (fixedSize)
    {
        setResizable (false, false);
    }
    else
    {
        setResizable (true, true);
        setResizeLimits (minWindow.x, minWindow.y, maxWindow.x, maxWindow.y);
    }

    // Theme and muted state come from the preferences and are written straight back after being
    // applied.
    applyTheme (prefs->themeId(), prefs->mutedColors());
    prefs->setThemeId (themeId);
    prefs->setMutedColors (muted);

    setTooltipsEnabled (prefs->tooltipsEnabled());

    // A fixed window always takes a preset size. A resizable one reopens at its saved size when
    // both sides lie within the resize limits, otherwise at the saved preset's window; the preset
    // index is clamped either way.
    if (fixedSize)
    {
        applySizePreset (prefs->sizePreset());
    }
    else
    {
        sizePreset = juce::jlimit (0, 2, prefs->sizePreset());
        const auto w = prefs->editorWidth();
        const auto h = prefs->editorHeight();
        const auto size = (w >= minWindow.x && w <= maxWindow.x && h >= minWindow.y && h <= maxWindow.y)
                              ? juce::Point<int> (w, h)
                              : presetWindow (sizePreset);
        setSize (size.x, size.y);
    }

    // Registered once every child exists, since both callbacks reach into the header or the dock.
    processor.layoutBroadcaster.addChangeListener (this);
    processor.onStateChanged = [this] { refreshBypass(); };
    // Same token scheme as the footer's latency callback.
    stateCallbackId = ++processor.stateCallbackToken;

    refreshBypass();
}

VornEditor::~VornEditor()
{
    // Any pending debounced save is cancelled and the size is saved at once, so the last resize is
    // kept.
    if (! fixedSize)
    {
        stopTimer();
        saveWindowSize();
    }

    processor.layoutBroadcaster.removeChangeListener (this);

    // A newer window's callback stays.
    if (processor.stateCallbackToken == stateCallbackId)
        processor.onStateChanged = nullptr;

    // Detaches this editor's look-and-feel, then releases the owned parts explicitly; the footer's
    // destructor clears the latency callback if it still owns it.
    setLookAndFeel (nullptr);
    footer.reset();
    tooltipWindow.reset();
    dockRow.reset();
    header.reset();
}

int VornEditor::currentSizePreset() const
{
    // A fixed window reports its stored preset. A resizable one reports a preset only when the
    // window matches that preset's size exactly, else -1, which leaves every item in the header's
    // size menu unticked.
    if (fixedSize)
        return sizePreset;

    for (int i = 0; i < (int) qn::ui::editorSizeTable.size(); ++i)
        if (presetWindow (i) == juce::Point<int> (getWidth(), getHeight()))
            return i;

    return -1;
}

void VornEditor::saveWindowSize()
{
    prefs->setEditorWidth (getWidth());
    prefs->setEditorHeight (getHeight());
}

void VornEditor::focusFromProcessor()
{
    // The processor's focus is read atomically and turned into a module key through that module's
    // type, then back into an index; an out-of-range index gives an empty key, and focusModule
    // falls back on any invalid result.
    const auto index = processor.focusedModule.load();
    const auto key = index >= 0 && index < (int) processor.modules.size()
                         ? moduleKeyForType (processor.modules[(size_t) index]->typeIndex())
                         : juce::String();
    focusModule (schema::findModuleIndexByKey (processor.modules, key));
}

void VornEditor::focusModule (int m)
{
    // Accepted only if it is in range and in the chain; otherwise the first module in chain order
    // is used, or 0 when the order is empty.
    if (m >= 0 && m < (int) processor.modules.size() && processor.isInOrder (m))
    {
        focusedModule = m;
    }
    else
    {
        const auto order = processor.orderSnapshot();
        focusedModule = order.empty() ? 0 : order.front();
    }

    auto& module = *processor.modules[(size_t) focusedModule];
    // The processor's focus is written as the index it maps this module's key to.
    processor.focusedModule = processor.moduleIndexForKey (moduleKeyForType (module.typeIndex()));
    dockRow->setFocusedModule (focusedModule);
    focusedSlot.show (focusedModule);
    footer->setModuleName (module.displayName());
    // Latency is refreshed as well, since it reads the processor's current values.
    footer->refreshLatency();
}

void VornEditor::applySizePreset (int preset)
{
    sizePreset = juce::jlimit (0, 2, preset);
    const auto window = presetWindow (sizePreset);

    // A fixed window's limits pin it to exactly this preset's size.
    if (fixedSize)
        setResizeLimits (window.x, window.y, window.x, window.y);

    setSize (window.x, window.y);

    if (fixedSize)
    {
        const auto& row = qn::ui::editorSizeTable[(size_t) sizePreset];
        // resized() skips fitting in fixed mode, so the editors are fitted here to the table row,
        // which is the body once the chrome bands are removed.
        focusedSlot.fitEditors ({ row.width, row.height });
    }
    else
    {
        // A preset choice is saved immediately, and any pending debounced save is dropped.
        stopTimer();
        saveWindowSize();
    }

    prefs->setSizePreset (sizePreset);

    // Notified after the preference has been written.
    if (onSizePresetChanged)
        onSizePresetChanged (sizePreset);
}

void VornEditor::applyTheme (int newThemeId, bool newMuted)
{
    themeId = newThemeId;
    muted = newMuted;
    // Assigned in place: the footer and dock hold references to this member, so they draw with the
    // new colours; the look-and-feel colours are then reapplied and the change is broadcast to the
    // children.
    theme = qn::ui::makeTheme ((ThemeId) themeId, muted);
    lookAndFeel->applyThemeColours();
    sendLookAndFeelChange();
    header->applyTheme (theme, themeId);
    dockRow->setThemeId (themeId);
    footer->setThemeId (themeId);
    focusedSlot.applyTheme (themeId, muted);
    repaint();
}

void VornEditor::setThemeId (ThemeId id)
{
    // The preference is written after applying, from the stored value.
    applyTheme ((int) id, muted);
    prefs->setThemeId (themeId);
}

void VornEditor::setMutedColors (bool shouldBeMuted)
{
    applyTheme (themeId, shouldBeMuted);
    prefs->setMutedColors (muted);
}

void VornEditor::setTooltipsEnabled (bool on)
{
    tooltipsEnabled = on;
    // Switching off keeps the tooltip window but holds tips back for the largest int of
    // milliseconds.
    tooltipDelayMs = on ? 700 : std::numeric_limits<int>::max();
    tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    header->refreshTooltipsToggle();
    focusedSlot.setTooltipsEnabled (on);
    prefs->setTooltipsEnabled (on);
}

void VornEditor::toggleColor()
{
    // Which way to toggle follows the processor's chain; if the add or remove reports failure,
    // nothing here changes.
    const auto hadColor = processor.isInOrder (VornProcessor::colorIndex);

    if (! (hadColor ? processor.removeColorExtension() : processor.addColorExtension()))
        return;

    refreshColorControls();

    // After a removal, focus moves to the first module in the chain, or 0 if it is empty; after an
    // addition, the new Color module is focused.
    if (hadColor)
    {
        const auto order = processor.orderSnapshot();
        focusModule (order.empty() ? 0 : order.front());
    }
    else
    {
        focusModule (processor.indexOfModuleType (VornProcessor::colorIndex));
    }
}

void VornEditor::refreshColorControls()
{
    header->refreshColorButton();
    dockRow->refresh();
    // Called directly so the tiles are laid out again for the changed module count, even though
    // the dock's bounds did not change.
    dockRow->resized();
}

void VornEditor::refreshBypass()
{
    const auto on = processor.bypassParameter->get();
    // The tooltip is always rewritten, but the window repaints only when the state flips, since
    // the veil is drawn in paintOverChildren.
    header->setBypassTooltip (on);

    if (on != bypassed)
    {
        bypassed = on;
        repaint();
    }
}

void VornEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A layout broadcast can change the chain or the focus, so the Color button, the dock tiles
    // and the focused module are all taken from the processor again.
    header->refreshColorButton();
    dockRow->refresh();
    focusFromProcessor();
}

void VornEditor::timerCallback()
{
    // Debounce: resized() restarts a 500 ms timer on every change, so dragging the window edge
    // saves once, half a second after it stops.
    stopTimer();
    saveWindowSize();
}

juce::Rectangle<int> VornEditor::veilArea() const
{
    // Union of body and dock; if either is empty, the other is returned alone.
    if (dockArea.isEmpty())
        return bodyArea;

    return bodyArea.isEmpty() ? dockArea : bodyArea.getUnion (dockArea);
}

void VornEditor::resized()
{
    auto area = getLocalBounds();
    // Bands come off in a fixed order: the header from the top, the footer from the bottom, the
    // dock above the footer, and the rest is body. Example: 800 by 692 gives a body of 800 by 480
    // at y 48.
    headerArea = area.removeFromTop (headerHeight);
    footerArea = area.removeFromBottom (footerHeight);
    dockArea = area.removeFromBottom (dockHeight);
    bodyArea = area;

    header->setBounds (headerArea);
    footer->setBounds (footerArea);
    dockRow->setBounds (dockArea);
    // The slot covers the dock too, the same area the bypass veil covers.
    focusedSlot.setBounds (veilArea());

    if (! fixedSize)
    {
        // Only a resizable window refits here; fixed windows are fitted in applySizePreset.
        focusedSlot.fitEditors ({ bodyArea.getWidth(), bodyArea.getHeight() });
        startTimer (500);
    }
}

void VornEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
    g.setColour (theme.hairline);
    // Hairlines on the header's last pixel row and the footer's first.
    g.fillRect (0, headerArea.getBottom() - 1, getWidth(), 1);
    g.fillRect (0, footerArea.getY(), getWidth(), 1);
}

void VornEditor::paintOverChildren (juce::Graphics& g)
{
    if (bypassed)
    {
        // A 30 percent wash of the background colour over body and dock while bypassed; header and
        // footer stay clear.
        g.setColour (theme.background.withAlpha (0.3f));
        g.fillRect (veilArea());
    }
}

void VornEditor::visibilityChanged()
{
    // A window that is no longer showing cannot finish a dock drag, so the drag is cancelled.
    if (! isShowing())
        dockRow->cancelDrag();
}

} // namespace qn::vorn::ui
