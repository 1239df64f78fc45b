/*
 * Hosts one chain instance's content, its Impl, in a resizable plugin window together with the
 * instance panel and a 30 Hz timer. The constructor builds the Impl, sizes the window from the
 * saved preferences and subscribes to the instance directory; the destructor stops the timer and
 * unsubscribes before dropping the Impl. Each tick refreshes the content only when the chain lock
 * is free, and writes a pending size once its delay has passed. The grip drives beginWindowResize,
 * dragWindowResize and endWindowResize, and each step moves the top-level window so that the
 * editor stays where it was on screen. Most remaining public methods forward to the Impl or read
 * its components.
 */
#include "editor/VornV3Editor.h"

#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/InstanceDirectory.h"
#include "engine/VornV3Processor.h"
#include "ui/InterfaceFonts.h"

#include <stdexcept>

namespace qn::vorn::ui
{

juce::Point<int> presetWindowSize (int index)
{
    // The index is clamped to the three presets, so -1 gives Small and 9 gives Large; Medium gives
    // 1120 by 830.
    const auto& preset = sizePresets[juce::jlimit (0, 2, index)];
    return { preset.width + 20, preset.height + 230 };
}

namespace
{
    /** A pending instance switch; does nothing once the window is gone. */
    struct InstanceSwitchMessage final : juce::CallbackMessage
    {
        // The SafePointer lets a message that arrives after the editor is destroyed do nothing.
        InstanceSwitchMessage (juce::Component::SafePointer<VornV3Editor> target, juce::Uuid instance)
            : window (std::move (target)), id (instance)
        {
        }

        void messageCallback() override
        {
            if (window != nullptr)
                window->switchToInstance (id);
        }

        juce::Component::SafePointer<VornV3Editor> window;
        juce::Uuid id;
    };
} // namespace

//==============================================================================
VornV3Editor::WindowResizeGrip::WindowResizeGrip (VornV3Editor& owner)
    : editor (&owner)
{
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    // Kept on top so that content added later cannot cover the grip.
    setAlwaysOnTop (true);
}

void VornV3Editor::WindowResizeGrip::mouseDown (const juce::MouseEvent& e)
{
    // Only a left-button press starts a resize; the drag handler ignores moves while no resize is
    // running.
    if (e.mods.isLeftButtonDown())
        editor->beginWindowResize (e.getScreenPosition().toFloat());
}

void VornV3Editor::WindowResizeGrip::mouseDrag (const juce::MouseEvent& e)
{
    editor->dragWindowResize (e.getScreenPosition().toFloat());
}

void VornV3Editor::WindowResizeGrip::mouseUp (const juce::MouseEvent&)
{
    editor->endWindowResize();
}

void VornV3Editor::WindowResizeGrip::paint (juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer (g, getWidth(), getHeight(), isMouseOver(), isMouseButtonDown());
}

//==============================================================================
VornV3Editor::VornV3Editor (VornV3Processor& chain)
    : juce::AudioProcessorEditor (chain)
    , clock ([] { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); })
    , processor (chain)
    , shownInstance (chain.instanceId())
    , theme (qn::ui::themePalette (qn::ui::ThemeId::aqua))
{
    // The Impl is built first because the theme and the preferences read below come from it.
    impl = std::make_unique<Impl> (*this, processor);

    // Audio Unit hosts size the view themselves; everywhere else the window resizes by its own grip.
    if (! isAudioUnit())
        setResizable (true, false);

    grip = std::make_unique<WindowResizeGrip> (*this);
    addAndMakeVisible (*grip);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // The editor's own theme field, which instancePanel was constructed with, takes the content's
    // theme.
    theme = impl->theme;

    addChildComponent (instancePanel);
    instancePanel.setRowsProvider ([this] { return collectInstanceRows(); });

    // The switch waits for the panel's click handling to return: it rebuilds everything the click came from.
    instancePanel.onSelect = [safe = juce::Component::SafePointer<VornV3Editor> (this)] (juce::Uuid id)
    {
        // Posting defers the switch until the panel's click handling has returned.
        if (safe != nullptr)
            (new InstanceSwitchMessage (safe, id))->post();
    };
    instancePanel.onRename = [safe = juce::Component::SafePointer<VornV3Editor> (this)] (juce::Uuid id, juce::String text)
    {
        if (safe != nullptr)
            vornInstanceDirectory().rename (id, text);
    };

    auto& prefs = impl->prefs;
    auto size = presetWindowSize (prefs.sizePreset());
    const auto storedWidth = prefs.editorWidth();
    const auto storedHeight = prefs.editorHeight();

    // The stored size is used only outside Audio Units and only when both sides lie within the
    // panel-less limits; a stored width of 700 or -1 keeps the preset size.
    if (! isAudioUnit() && storedWidth >= minWidth && storedWidth <= maxWidth && storedHeight >= minHeight && storedHeight <= maxHeight)
        size = { storedWidth, storedHeight };

    setSize (size.x, size.y);
    // instancesVisible starts false, so a saved true widens the window by panelWidth here; a saved
    // false returns at once.
    setInstancesVisible (prefs.instancesVisible());

    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);

    // The returned id is kept so that the destructor can remove this listener.
    directoryListenerId = vornInstanceDirectory().addListener (
        [safe = juce::Component::SafePointer<VornV3Editor> (this)]
        {
            if (safe != nullptr)
                safe->onDirectoryChanged();
        });

    startTimerHz (30);
}

VornV3Editor::~VornV3Editor()
{
    // The timer stops and the listener goes before the Impl is released, so that no tick or
    // directory callback reaches the content while it is being destroyed.
    stopTimer();
    vornInstanceDirectory().removeListener (directoryListenerId);
    impl.reset();
    grip.reset();
}

bool VornV3Editor::isAudioUnit() const noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnit;
}

juce::int64 VornV3Editor::now() const
{
    // Reads the replaceable clock, so that the size-save delay can be driven without real time
    // passing.
    return clock();
}

void VornV3Editor::scheduleSizeSave()
{
    // Each call moves the deadline, so a burst of resize events saves once, sizeSaveDelayMs after
    // the last one.
    impl->pendingSizeSaveAt = now() + sizeSaveDelayMs;
}

void VornV3Editor::applyLimits()
{
    // With the panel shown the width limits become 1040 to 1820.
    const auto extra = instancesVisible ? panelWidth : 0;
    setResizeLimits (minWidth + extra, minHeight, maxWidth + extra, maxHeight);
}

void VornV3Editor::setInstancesVisible (bool show)
{
    // A repeated call would add or remove the panel width twice.
    if (show == instancesVisible)
        return;

    // Focus leaves the panel before it hides.
    if (! show && instancePanel.hasKeyboardFocus (true))
        instancePanel.giveAwayKeyboardFocus();

    // The width without the panel is taken before the new limits can clamp it.
    const auto coreWidth = juce::jlimit (minWidth, maxWidth, getWidth() - (instancesVisible ? panelWidth : 0));
    instancesVisible = show;
    instancePanel.setVisible (show);
    impl->prefs.setInstancesVisible (show);
    impl->instancesButton.setToggleState (show, juce::dontSendNotification);
    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);

    // The limits change before setSize so that the wider size is not clamped by the old maximum,
    // for example 1820 against 1600.
    applyLimits();
    setSize (coreWidth + (show ? panelWidth : 0), getHeight());

    impl->layout();
    scheduleSizeSave();

    // Focus can be grabbed only once the window is on screen.
    if (show && isShowing())
        instancePanel.grabKeyboardFocus();
}

void VornV3Editor::resized()
{
    // While no content exists, as during an instance switch or in the destructor, there is nothing
    // to lay out.
    if (impl == nullptr)
        return;

    impl->layout();
    scheduleSizeSave();
}

void VornV3Editor::timerCallback()
{
    // The window is re-anchored on every tick for as long as a grip drag lasts.
    if (resizing)
        keepWindowAnchored (resizeWindow, resizeAnchor);

    // Building and fitting module editors looks parameters up under the chain's lock, which a state load
    // on a host thread holds throughout: skip them this tick rather than stall the message thread.
    if (const auto chain = processor.tryLockChain(); chain.owns_lock())
    {
        impl->refresh();
        impl->fitEmbeddedEditor();
    }

    // A deadline of 0 means no size save is pending.
    if (impl->pendingSizeSaveAt > 0 && now() >= impl->pendingSizeSaveAt)
    {
        impl->pendingSizeSaveAt = 0;

        if (! isAudioUnit())
        {
            // The width is saved without the panel, which matches the panel-less limits the
            // constructor checks.
            impl->prefs.setEditorWidth (getWidth() - (instancesVisible ? panelWidth : 0));
            impl->prefs.setEditorHeight (getHeight());
        }
    }
}

void VornV3Editor::visibilityChanged()
{
    // Becoming visible restarts the timer and refreshes at once; hiding stops everything in
    // motion: the grip drag, card drags and animations, module editors and gestures.
    if (isVisible())
    {
        startTimerHz (30);
        impl->refresh();
        return;
    }

    repaint();
    stopTimer();
    endWindowResize();
    impl->cancelCardDrag (false);
    impl->stopCardAnimations (false);

    for (auto& [slot, entry] : impl->editors)
        if (entry.lease.editor != nullptr)
            entry.lease.editor->setVisible (false);

    for (auto& card : impl->cards)
        card->settleGestures();
}

bool VornV3Editor::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false, which leaves them to other key handlers.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape cancels a card drag before it hides the panel, and one press does one of the two.
    if (impl->dragCard != nullptr)
    {
        impl->cancelCardDrag (true);
        return true;
    }

    if (instancesVisible)
    {
        setInstancesVisible (false);
        return true;
    }

    return false;
}

void VornV3Editor::paint (juce::Graphics& g)
{
    g.fillAll (impl->theme.background);
    g.setColour (impl->theme.hairline);
    // This hairline sits directly above y = 48, where the editor area starts.
    g.fillRect (0, 47, getWidth(), 1);

    if (impl->cards.empty())
    {
        g.setColour (impl->theme.textDim);
        g.setFont (juce::Font (juce::FontOptions().withHeight (14.0f).withTypeface (qn::ui::archivoExtraBold())));
        g.drawText ("Add a module to start your vorn", impl->editorViewport.getBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
void VornV3Editor::beginWindowResize (juce::Point<float> screenPosition)
{
    auto* top = getTopLevelComponent();
    // Only a separate top-level component on the desktop is moved; when the editor is itself the
    // top level, the anchoring step does nothing.
    resizeWindow = top != nullptr && top != this && top->isOnDesktop() ? top : nullptr;
    resizing = true;
    resizeStartMouse = screenPosition;
    resizeStartSize = { getWidth(), getHeight() };
    // The editor's screen position at the start of the drag is the point it is kept at.
    resizeAnchor = getScreenPosition();
    resizeScale = (float) getApproximateScaleFactorForComponent (this);

    // The floor keeps the division in dragWindowResize away from zero.
    if (resizeScale <= 0.01f)
        resizeScale = 0.01f;
}

void VornV3Editor::dragWindowResize (juce::Point<float> screenPosition)
{
    if (! resizing)
        return;

    const auto extra = instancesVisible ? panelWidth : 0;
    // Mouse movement is converted to logical pixels: moving 100 screen pixels at scale 2 adds 50.
    const auto width = resizeStartSize.x + juce::roundToInt ((screenPosition.x - resizeStartMouse.x) / resizeScale);
    const auto height = resizeStartSize.y + juce::roundToInt ((screenPosition.y - resizeStartMouse.y) / resizeScale);
    // The clamp widens by the panel width while the panel is shown, the same limits that
    // applyLimits sets.
    setSize (juce::jlimit (minWidth + extra, maxWidth + extra, width), juce::jlimit (minHeight, maxHeight, height));
    keepWindowAnchored (resizeWindow, resizeAnchor);
}

void VornV3Editor::endWindowResize()
{
    if (resizing)
        keepWindowAnchored (resizeWindow, resizeAnchor);

    resizing = false;
    resizeWindow = nullptr;
}

bool VornV3Editor::keepWindowAnchored (juce::Component* window, juce::Point<int> anchor)
{
    if (window == nullptr || window != getTopLevelComponent() || ! window->isOnDesktop())
        return false;

    // If resizing shifted the editor by (-10, 0) on screen, the window moves by (+10, 0) to put it
    // back.
    const auto offset = anchor - getScreenPosition();
    window->setTopLeftPosition (window->getPosition() + offset);
    return true;
}

//==============================================================================
std::vector<qn::directory::InstanceRow> VornV3Editor::collectInstanceRows() const
{
    return vornInstanceDirectory().rows (&processor);
}

bool VornV3Editor::switchToInstance (const juce::Uuid& id)
{
    // The cast yields null for an id whose processor is not a chain, and false is returned then.
    auto* chain = dynamic_cast<VornV3Processor*> (vornInstanceDirectory().findProcessor (id));

    if (chain == nullptr)
        return false;

    // The registration check comes first, so even the shown id returns false once it has left the
    // directory.
    if (id == shownInstance)
        return true;

    // The timer is stopped so that no tick runs while no content exists.
    stopTimer();
    // The old content holds pins and attachments into its chain: it goes completely before the next is built.
    impl.reset();
    shownInstance = id;
    impl = std::make_unique<Impl> (*this, *chain);
    theme = impl->theme;
    // The panel is repainted because the theme may have changed with the new content.
    instancePanel.repaintAll();
    refreshInstancePanel();
    impl->layout();
    scheduleSizeSave();
    repaint();

    // A hidden window keeps its timer stopped, the same as visibilityChanged does.
    if (isVisible())
        startTimerHz (30);

    return true;
}

void VornV3Editor::onDirectoryChanged()
{
    // When the shown instance has gone, the window falls back to its own chain before anything is
    // refreshed.
    if (vornInstanceDirectory().findProcessor (shownInstance) == nullptr)
        switchToInstance (processor.instanceId());

    impl->refresh();
    refreshInstancePanel();
}

void VornV3Editor::refreshInstancePanel()
{
    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownInstance);
}

//==============================================================================
VornV3Processor& VornV3Editor::shownProcessor() const noexcept
{
    return impl->processor;
}

juce::Rectangle<int> VornV3Editor::editorAreaBounds() const
{
    return impl->editorViewport.getBounds();
}

juce::Rectangle<int> VornV3Editor::statusBounds() const
{
    return impl->statusLabel.getBounds();
}

juce::Rectangle<int> VornV3Editor::addButtonBounds() const
{
    return impl->addButton.getBounds();
}

juce::Rectangle<int> VornV3Editor::gripBounds() const
{
    return grip != nullptr ? grip->getBounds() : juce::Rectangle<int>();
}

int VornV3Editor::numCards() const noexcept
{
    return (int) impl->cards.size();
}

namespace
{
    const VornV3Editor::Impl::Cell& cardAt (const VornV3Editor::Impl& content, int index)
    {
        // Both drivers and queries use this check, so a bad index throws instead of reading out of
        // range.
        if (index < 0 || index >= (int) content.cards.size())
            throw std::out_of_range ("card index");

        return *content.cards[(size_t) index];
    }
} // namespace

bool VornV3Editor::beginCardDrag (int index)
{
    (void) cardAt (*impl, index);
    auto& card = *impl->cards[(size_t) index];
    // The card is grabbed at half its width, together with the chain's current layout revision.
    return impl->beginCardDrag (card, card.getWidth() / 2, impl->processor.layoutRevision());
}

void VornV3Editor::updateCardDrag (int x)
{
    impl->updateCardDrag (x);
}

void VornV3Editor::endCardDrag (bool commit)
{
    impl->endCardDrag (commit);
}

void VornV3Editor::cancelCardDrag (bool animate)
{
    impl->cancelCardDrag (animate);
}

void VornV3Editor::stopCardAnimations (bool moveToFinal)
{
    impl->stopCardAnimations (moveToFinal);
}

bool VornV3Editor::moveModuleTo (schema::Identity id, int index, int64_t revision)
{
    return impl->moveModuleTo (id, index, revision);
}

juce::Rectangle<int> VornV3Editor::cardBounds (int index) const
{
    return cardAt (*impl, index).getBounds();
}

juce::AudioProcessorEditor& VornV3Editor::focusedEditor() const
{
    // Cached editors are keyed by the slot of the focused identity.
    const auto entry = impl->editors.find (schema::slotIndex (impl->focused));

    if (entry == impl->editors.end() || entry->second.lease.editor == nullptr)
        throw std::out_of_range ("no cached editor for the focused module");

    return *entry->second.lease.editor;
}

schema::Identity VornV3Editor::cardIdentity (int index) const
{
    return cardAt (*impl, index).id;
}

juce::Rectangle<int> VornV3Editor::cardSlotBounds (int index) const
{
    return impl->cardSlotBounds (cardAt (*impl, index).chainIndex);
}

bool VornV3Editor::isCardDragActive() const noexcept
{
    return impl->dragCard != nullptr;
}

schema::Identity VornV3Editor::focusedIdentity() const noexcept
{
    return impl->focused;
}

int64_t VornV3Editor::publishGenerationSeen() const noexcept
{
    return impl->lastGeneration;
}

bool VornV3Editor::cardRowIsViewed() const
{
    // The row counts as viewed only when the viewport holds it and the row has exactly one child
    // per card.
    return impl->cardViewport.getViewedComponent() == &impl->cardRow && impl->cardRow.getNumChildComponents() == numCards();
}

bool VornV3Editor::headerFits() const
{
    // The header fits when the brand ends at or above y = 48 and the editor area starts exactly
    // there.
    return impl->brand.getBottom() <= 48 && impl->editorViewport.getY() == 48;
}

std::vector<juce::Component*> VornV3Editor::headerControls() const
{
    return { &impl->instancesButton, &impl->bypassButton, &impl->abStrip, &impl->tooltipsButton, &impl->settingsButton };
}

juce::String VornV3Editor::statusText() const
{
    return impl->statusLabel.getText();
}

juce::String VornV3Editor::bypassLabelText() const
{
    return impl->bypassLabel.getText();
}

juce::String VornV3Editor::bypassLabelTooltip() const
{
    return impl->bypassLabel.getTooltip();
}

bool VornV3Editor::isBypassLabelVisible() const
{
    return impl->bypassLabel.isVisible();
}

void VornV3Editor::performHeaderAction (int action)
{
    // Any action other than 0 or 1 toggles the panel.
    if (action == 0)
        impl->addMenu();
    else if (action == 1)
        impl->settingsMenu();
    else
        setInstancesVisible (! instancesVisible);
}

void VornV3Editor::setThemeForInspection (int themeId, bool muted)
{
    // The theme id is clamped to the same 0 to 4 range that VornPrefs accepts; nothing is saved.
    impl->themeId = juce::jlimit (0, 4, themeId);
    impl->mutedColors = muted;
    impl->reapplyTheme();
}

juce::PopupMenu VornV3Editor::buildSettingsMenu()
{
    return impl->buildSettingsMenu();
}

void VornV3Editor::applySettingsChoice (int id)
{
    impl->handleSettingsChoice (id);
}

} // namespace qn::vorn::ui
