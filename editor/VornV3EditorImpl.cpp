/*
 * Implements the Vorn window body: header controls, the focused module's embedded editor, the row
 * of module cards and the status strip. refresh is the periodic step; it compares the processor's
 * publish generation and layout revision with the last ones seen, keeps or rebuilds the cards
 * through followChain, shows the focused editor from a cache keyed by slot, lays out again when
 * needed, then updates dimming, the shared power button, the bypass note and the status. Card
 * drags run through beginCardDrag, updateCardDrag and endCardDrag or cancelCardDrag, and each
 * stage checks the revision and generation captured at the start, so a chain changed elsewhere
 * aborts the move. Leases pin modules, and the pins are renewed each time the chain is followed.
 */
#include "editor/VornV3EditorImpl.h"

#include "editor/StatusText.h"
#include "editor/VornV3EditorCell.h"
#include "engine/InstanceDirectory.h"
#include "engine/VornV3Processor.h"
#include "ui/InterfaceFonts.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qn::vorn::ui
{
namespace
{
    // Heights of the window's horizontal bands; layout trims them from the window height.
    constexpr int headerHeight = 48;
    constexpr int statusHeight = 23;
    constexpr int cardRowHeight = 147;
    constexpr int cardHeight = 130;
    constexpr int addSlotWidth = 88;
    constexpr int tooltipDelayMs = 700;
    // Type index whose editor fitEmbeddedEditor keeps at a fixed 560:466 aspect; it is the "Limit"
    // entry of moduleTypeName.
    constexpr int limiterType = 4;
    // Duration of every card slide in milliseconds.
    constexpr int cardAnimationMs = 120;

    int tooltipDelay (bool enabled)
    {
        // Turning tooltips off sets the delay to the largest int, so no tip appears.
        return enabled ? tooltipDelayMs : std::numeric_limits<int>::max();
    }

    juce::File prefsFolder()
    {
        // Preferences live in a folder under the user application-data directory.
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
    }

    /** The name a chain shows for a module: its display name and, above instance 1, the instance. */
    juce::String withInstance (const juce::String& name, schema::Identity id)
    {
        // Example: "Comp" at instance 2 becomes "Comp 2"; instance 1 stays "Comp".
        return id.instance > 1 ? name + " " + juce::String (id.instance) : name;
    }
} // namespace

juce::String moduleTypeName (int type)
{
    static const char* const names[] { "EQ", "Comp", "De-Ess", "Gate", "Limit", "Color" };
    // Indices outside 0..5 give an empty string.
    return type >= 0 && type < 6 ? juce::String (names[type]) : juce::String();
}

void markQuiet (juce::Component& component)
{
    // The flag is only a component property, for the look and feel to read.
    component.getProperties().set (qn::ui::styleFlags::quiet, true);
}

void markRound (juce::Component& component)
{
    component.getProperties().set (qn::ui::styleFlags::round, true);
}

void setInactiveKnobs (juce::Component& component, bool inactive)
{
    // Walks the whole child tree; only rotary sliders whose flag differs are written and
    // repainted, so repeated calls with the same value repaint nothing.
    for (auto* child : component.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child);
            slider != nullptr && slider->isRotary() && qn::ui::hasTrueProperty (*slider, qn::ui::styleFlags::inactiveKnob) != inactive)
        {
            slider->getProperties().set (qn::ui::styleFlags::inactiveKnob, inactive);
            slider->repaint();
        }

        setInactiveKnobs (*child, inactive);
    }
}

//==============================================================================
VornV3Editor::Impl::Impl (VornV3Editor& window, VornV3Processor& chain)
    : owner (window)
    , processor (chain)
    , prefs (prefsFolder())
    , theme (qn::ui::themePalette (qn::ui::ThemeId::aqua))
{
    // Shared values from preferences; embedContext hands them to every embedded editor.
    analyzerBackground = prefs.analyzerBackground();
    bandControlsDock = prefs.eqBandControlsDock();

    markRound (settingsButton);
    markQuiet (settingsButton);

    themeId = prefs.themeId();
    mutedColors = prefs.mutedColors();
    tooltipsEnabled = prefs.tooltipsEnabled();
    // Replaces the default theme from the initializer with the saved theme and muted setting.
    theme = qn::ui::makeTheme ((qn::ui::ThemeId) themeId, mutedColors);
    lookAndFeel.applyThemeColours();
    // Undone in the destructor before the look and feel member goes.
    owner.setLookAndFeel (&lookAndFeel);

    brand.setVersion ("1.0.0");

    for (auto* child : std::initializer_list<juce::Component*> { &brand, &bypassButton, &addButton, &tooltipsButton, &settingsButton,
                                                                 &instancesButton, &sizeBox, &statusLabel, &bypassLabel, &powerButton,
                                                                 &editorViewport, &cardViewport })
        owner.addAndMakeVisible (child);

    // false: the viewports do not own their content, which lives in Impl, and the destructor
    // detaches it.
    editorViewport.setViewedComponent (&editorContent, false);
    editorViewport.setScrollBarsShown (true, true);
    cardViewport.setViewedComponent (&cardRow, false);
    cardViewport.setScrollBarsShown (false, true);
    cardViewport.setScrollBarThickness (8);

    bypassButton.setClickingTogglesState (true);

    // Without the host parameter the button only toggles itself, and refresh still reads its state
    // as the bypass.
    if (auto* bypass = processor.hostParameterForId ("vorn.bypass"))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassButton, nullptr);

    bypassButton.setTooltip ("Bypass the complete Vorn.");

    addButton.setTooltip ("Add a module or restore a removed module.");
    addButton.onClick = [this] { addMenu(); };

    markQuiet (instancesButton);
    markQuiet (bypassButton);
    markQuiet (sizeBox);
    markRound (tooltipsButton);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.clip.withAlpha (0.2f));

    settingsButton.setTooltip ("Open the settings: color theme and muted colors.");
    settingsButton.setTitle ("Settings");
    settingsButton.onClick = [this] { settingsMenu(); };

    tooltipsButton.setClickingTogglesState (true);
    tooltipsButton.setToggleState (tooltipsEnabled, juce::dontSendNotification);
    tooltipsButton.onClick = [this] { toggleTooltips(); };
    tooltipWindow = std::make_unique<juce::TooltipWindow> (&owner, tooltipDelay (tooltipsEnabled));

    // Combo ids start at 1 because id 0 means no selection; preset i gets id i + 1.
    for (int i = 0; i < 3; ++i)
        sizeBox.addItem (sizePresets[i].name, i + 1);

    // A saved preset outside 0..2 is clamped, e.g. 7 selects id 3.
    sizeBox.setSelectedId (juce::jlimit (0, 2, prefs.sizePreset()) + 1, juce::dontSendNotification);
    sizeBox.onChange = [this] { sizeBoxChanged(); };

    abStrip.setCaption ("Vorn");
    abStrip.setFlipTooltip ("Flip the whole vorn between A and B: its modules, their order and all settings. Each side keeps its own.");
    abStrip.getCopyButton().setTooltip ("Copy the whole vorn onto the other side. Click again to confirm.");
    markQuiet (abStrip.getFlipButton());
    markQuiet (abStrip.getCopyButton());
    abStrip.isA = [this] { return processor.isA(); };
    abStrip.onFlip = [this] { processor.toggleAB(); };
    abStrip.onCopy = [this] { processor.copyABToOtherSide(); };
    owner.addAndMakeVisible (abStrip);
    abStrip.refresh();

    // Only flips the owner's flag; layout and refresh then follow it.
    instancesButton.onClick = [this] { owner.setInstancesVisible (! owner.instancesVisible); };
    instancesButton.setMouseClickGrabsKeyboardFocus (false);
    instancesButton.setTooltip ("View and edit QN Vorns on other tracks.");

    for (auto* label : { &statusLabel, &bypassLabel })
    {
        label->setFont (qn::ui::makeUiFont (12.5f));
        label->setColour (juce::Label::textColourId, theme.textDim);
    }

    powerButton.setTooltip ("Turn the selected module on or off. It is the same switch as the power button on its card below. "
                            "Settings stay editable while off.");
    powerButton.warnWhenOff = true;
    powerButton.setMouseClickGrabsKeyboardFocus (false);

    // Both savers are removed in the destructor before the values go.
    analyzerBackground.addListener (&analyzerBackgroundSaver);
    // A changed dock setting is saved and the editor refitted, since the docked controls change
    // its size.
    bandDockSaver.onChange = [this] (bool docked)
    {
        prefs.setEqBandControlsDock (docked);
        fitEmbeddedEditor();
    };
    bandControlsDock.addListener (&bandDockSaver);

    // The first refresh always follows the chain because refreshedOnce is still false.
    refresh();
}

VornV3Editor::Impl::~Impl()
{
    // Menus, the held card and running animations are stopped before the viewports let go of their
    // content.
    juce::PopupMenu::dismissAllActiveMenus();
    cancelCardDrag (false);
    stopCardAnimations (false);
    editorViewport.setViewedComponent (nullptr, false);
    cardViewport.setViewedComponent (nullptr, false);

    // Cached editors are hidden before cards and cache are deleted.
    for (auto& [slot, entry] : editors)
        if (entry.lease.editor != nullptr)
            entry.lease.editor->setVisible (false);

    deleteCards();
    editors.clear();
    owner.setLookAndFeel (nullptr);
    bandControlsDock.removeListener (&bandDockSaver);
    analyzerBackground.removeListener (&analyzerBackgroundSaver);
}

void VornV3Editor::Impl::toggleTooltips()
{
    // Reads the toggle state that the click has already flipped.
    tooltipsEnabled = tooltipsButton.getToggleState();
    prefs.setTooltipsEnabled (tooltipsEnabled);
    tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelay (tooltipsEnabled));

    // Existing editors are updated here; new ones get the setting through embedContext.
    for (auto& [slot, entry] : editors)
        if (entry.lease.editor != nullptr)
            entry.lease.module->setEditorTooltips (*entry.lease.editor, tooltipsEnabled);
}

//==============================================================================
void VornV3Editor::Impl::layout()
{
    // Layout sets every card's bounds, so a held card or a running slide would fight it.
    cancelCardDrag (false);
    stopCardAnimations (false);

    const auto width = owner.getWidth();
    const auto height = owner.getHeight();
    // The size presets match the core width, without the instances panel.
    const auto coreWidth = width - (owner.instancesVisible ? VornV3Editor::panelWidth : 0);
    auto preset = 0;

    // A preset is shown only for an exact size match; any other size reads "Custom".
    for (int i = 0; i < 3; ++i)
        if (presetWindowSize (i) == juce::Point<int> (coreWidth, height))
            preset = i + 1;

    if (preset > 0)
        sizeBox.setSelectedId (preset, juce::dontSendNotification);
    else
        sizeBox.setText ("Custom", juce::dontSendNotification);

    // Header: from the right end leftwards, each control and then its gap.
    const auto usable = juce::jmax (0, width - 24);
    // If the brand is wider than the usable width it is centred on what remains; lockup 200 with
    // usable 150 gives x 12 - 25 = -13.
    const auto lockupWidth = brand.preferredWidth (24);
    const auto usedLockup = juce::jmin (usable, lockupWidth);
    brand.setBounds (12 + (usedLockup - lockupWidth) / 2, 12, lockupWidth, 24);

    auto remaining = usable - usedLockup;
    auto x0 = 12 + usedLockup;

    // Each control is placed at the right end of what remains; with remaining 500 the settings
    // button lands at x0 + 474, then its 6 px gap leaves 468.
    const auto take = [&] (juce::Component* component, int w, int gap)
    {
        const auto used = juce::jmin (remaining, w);
        remaining -= used;

        if (component != nullptr)
            component->setBounds (x0 + remaining, 11, used, 26);

        // Widths and gaps are clamped, so remaining never goes negative and late controls shrink
        // to zero.
        remaining -= juce::jmin (remaining, gap);
    };

    take (&settingsButton, 26, 6);
    take (&tooltipsButton, 26, 8);
    take (&bypassButton, 70, 6);
    take (&instancesButton, 68, 8);
    take (&abStrip, 146, 0);

    const auto lockupGap = juce::jmin (remaining, 12);
    x0 += lockupGap;
    remaining -= lockupGap;

    // Below 218 px the button gets 110; otherwise it takes the rest minus 108, at most 150, e.g.
    // 240 gives 132.
    const auto powerWidth = remaining < 218 ? 110 : juce::jmin (remaining - 108, 150);
    const auto powerUsed = juce::jmin (remaining, powerWidth);
    // A button wider than the space is centred on it.
    powerButton.setBounds (x0 + (powerUsed - powerWidth) / 2, 12, powerWidth, 24);
    bypassLabel.setBounds (x0 + powerUsed + 6, 11, juce::jmax (0, remaining - powerUsed - 12), 26);
    updateBypassLabelVisibility();

    auto body = juce::Rectangle<int> (0, 0, width, height).withTrimmedTop (juce::jmin (height, headerHeight));

    if (owner.instancesVisible)
        owner.instancePanel.setBounds (body.removeFromLeft (juce::jmin (VornV3Editor::panelWidth, body.getWidth())));

    instancesButton.setToggleState (owner.instancesVisible, juce::dontSendNotification);

    // The size box sits 24 px from the right edge; the status label takes the rest of the strip.
    auto strip = body.removeFromBottom (juce::jmin (body.getHeight(), statusHeight));
    sizeBox.setBounds (strip.getRight() - 24 - 85, strip.getY() + (statusHeight - 20) / 2, 85, 20);
    statusLabel.setBounds (strip.getX() + 12, strip.getY(), juce::jmax (0, strip.getWidth() - 24 - 85 - 8 - 12), strip.getHeight());

    auto row = body.removeFromBottom (juce::jmin (body.getHeight(), cardRowHeight));
    const auto addWidth = juce::jmin (row.getWidth(), addSlotWidth);
    // The add button keeps its fixed 80 by 126 size at the row's right end, even when the row is
    // narrower.
    addButton.setBounds (row.getRight() - addSlotWidth + 4, row.getY() + 2, 80, 126);

    auto stripWidth = row.getWidth() - addWidth;
    // At least one card fits, each at least 180 px wide. Example: strip 700 fits 3; five cards
    // give pitch 233, a 699 px viewport and a 1165 px row to scroll, while two cards give pitch
    // 350 each.
    const auto fit = juce::jmax (1, stripWidth / 180);
    const auto n = (int) cards.size();

    if (n > fit)
    {
        cardPitch = stripWidth / fit;
        stripWidth = fit * cardPitch;
    }
    else
    {
        // With no cards the pitch is the whole strip, so settleCardScroll never divides by zero.
        cardPitch = n == 0 ? stripWidth : stripWidth / n;
    }

    cardViewport.setBounds (row.getX(), row.getY(), stripWidth, row.getHeight());
    // cardSlotBounds divides this width by the card count, which gives back cardPitch in both
    // branches.
    cardRow.setSize (n > fit ? n * cardPitch : stripWidth, cardHeight);

    for (int i = 0; i < n; ++i)
        cards[(size_t) i]->setBounds (cardSlotBounds (i));

    editorViewport.setBounds (body);
    fitEmbeddedEditor();

    if (owner.grip != nullptr)
        owner.grip->setBounds (width - 18, height - 18, 18, 18);
}

juce::Rectangle<int> VornV3Editor::Impl::cardSlotBounds (int index) const
{
    const auto q = cardRow.getWidth() / juce::jmax (1, (int) cards.size());
    return { index * q, 0, q, cardHeight };
}

void VornV3Editor::Impl::fitEmbeddedEditor()
{
    // With no cached editor for the focus, the content simply fills the viewport.
    const auto found = editors.find (schema::slotIndex (focused));

    if (found == editors.end() || found->second.lease.editor == nullptr)
    {
        editorContent.setSize (editorViewport.getWidth(), editorViewport.getHeight());
        return;
    }

    auto& module = *found->second.lease.module;
    auto& editor = *found->second.lease.editor;
    const auto sizes = module.editorSizes();
    // The first listed size is the base that the viewport grows around.
    auto w0 = sizes[0].width;
    auto h0 = sizes[0].height;

    // Every type but type 0 adds its drawer height.
    if (module.typeIndex() != 0)
        h0 += module.drawerExtraHeight (editor);

    // The editor's constrainer minimums win over the listed size.
    if (auto* constrainer = editor.getConstrainer())
    {
        w0 = juce::jmax (w0, constrainer->getMinimumWidth());
        h0 = juce::jmax (h0, constrainer->getMinimumHeight());
    }

    // Each scrollbar can force the other, so the checks alternate. Example: view 600 by 400, bar
    // 8, editor 590 by 420: a 8, b 0, c 8, d 0, giving content 592 by 420.
    const auto vw = editorViewport.getWidth();
    const auto vh = editorViewport.getHeight();
    const auto t = editorViewport.getScrollBarThickness();
    const auto a = h0 > vh ? t : 0;
    const auto b = w0 > vw - a ? t : 0;
    const auto c = h0 > vh - b ? t : 0;
    const auto d = w0 > vw - c ? t : 0;
    const auto contentWidth = juce::jmax (w0, vw - c);
    const auto contentHeight = juce::jmax (h0, vh - d);
    editorContent.setSize (contentWidth, contentHeight);

    if (module.typeIndex() == limiterType)
    {
        // The limiter keeps 560:466 inside the content, centred. Example: content 700 by 500 gives
        // h min(582, 500) = 500 and w ceil(600.86) = 601 at x 49.
        const auto h = juce::jmin ((int) std::floor (contentWidth * 466.0 / 560.0), contentHeight);
        const auto w = (int) std::ceil (h * 560.0 / 466.0);
        editor.setBounds ((contentWidth - w) / 2, (contentHeight - h) / 2, w, h);
    }
    else
    {
        // Every other editor fills the content.
        editor.setBounds (0, 0, contentWidth, contentHeight);
    }
}

void VornV3Editor::Impl::updateBypassLabelVisibility()
{
    const auto text = bypassLabel.getText();
    const auto border = bypassLabel.getBorderSize();
    // The note is hidden when its text does not fit; empty text leaves it visible.
    const auto textWidth = std::ceil (juce::GlyphArrangement::getStringWidth (bypassLabel.getFont(), text));
    bypassLabel.setVisible (text.isEmpty() || textWidth <= (float) (bypassLabel.getWidth() - border.getLeftAndRight()));
}

//==============================================================================
void VornV3Editor::Impl::refresh()
{
    // Generation, revision and live list are read once, so every step of this refresh sees the
    // same state.
    const auto generation = processor.publishGeneration();
    const auto revision = processor.layoutRevision();
    const auto live = processor.liveModules();
    auto rebuilt = false;

    // The chain is followed on the first refresh and after each new publish generation.
    if (! refreshedOnce || generation != lastGeneration)
        rebuilt = followChain (live, generation, revision);

    // The editor is embedded before any relayout, so fitEmbeddedEditor can size it in the same
    // pass.
    showFocusedEditor (! live.empty());

    // lastLayoutRevision is updated only after this check, so a revision change triggers one
    // relayout.
    if (rebuilt || revision != lastLayoutRevision)
        relayoutRow();

    lastLayoutRevision = revision;

    const auto bypassed = bypassButton.getToggleState();
    dimEditorsNotProcessing (bypassed);
    bindPowerButton (! live.empty());
    showBypassNote (bypassed);

    for (auto& card : cards)
        card->refresh();

    updateInstanceLabel();
    instancesButton.setToggleState (owner.instancesVisible, juce::dontSendNotification);
    updateStatus (bypassed);
    // Scroll snapping runs last, after the row has its final size.
    settleCardScroll();
}

bool VornV3Editor::Impl::followChain (const std::vector<schema::Identity>& live, int64_t generation, int64_t revision)
{
    // Held until the row and the cache are settled, so no frame they pin is released in between.
    std::vector<EditorLease> fresh;
    // fresh holds leases for the live modules so they stay pinned while the cards are kept or
    // rebuilt.
    const auto keep = leaseMatchingCards (live, revision, generation, fresh);

    if (keep)
        repinCards (fresh);
    else
        rebuildCards (live);

    dropStaleEditors();
    lastGeneration = generation;
    refreshedOnce = true;
    // The announced outcome from endCardDrag is used only once.
    expectedRevision = expectedGeneration = 0;
    // Returns true when the row was rebuilt, so refresh relays it out.
    return ! keep;
}

bool VornV3Editor::Impl::leaseMatchingCards (const std::vector<schema::Identity>& live, int64_t revision, int64_t generation,
                                             std::vector<EditorLease>& fresh)
{
    // Cards are kept only when the chain is at exactly the revision and generation a committed
    // drag announced, with the same count.
    auto keep = revision == expectedRevision && generation == expectedGeneration && live.size() == cards.size();

    // The loop stops at the first mismatch; a partial fresh list is then only released.
    for (size_t i = 0; keep && i < live.size(); ++i)
    {
        fresh.push_back (processor.leaseEditor (live[i]));
        // A card matches only with the same id and the same module object, not just an equal id.
        keep = cards[i]->id == live[i] && fresh.back().module == cards[i]->lease.module;
    }

    return keep;
}

void VornV3Editor::Impl::repinCards (std::vector<EditorLease>& fresh)
{
    // Only the pins change; each card keeps its module and bound controls.
    for (size_t i = 0; i < fresh.size(); ++i)
        cards[i]->lease.pin = std::move (fresh[i].pin);
}

void VornV3Editor::Impl::rebuildCards (const std::vector<schema::Identity>& live)
{
    // Any held card or running slide refers to cards that are about to go.
    cancelCardDrag (false);
    stopCardAnimations (false);
    deleteCards();

    for (const auto& id : live)
    {
        auto lease = processor.leaseEditor (id);

        // A slot that yields no lease gets no card, so chainIndex counts only cards created.
        if (! lease)
            continue;

        cards.push_back (std::make_unique<Cell> (*this, id, (int) cards.size(), std::move (lease)));
        cardRow.addAndMakeVisible (*cards.back());
    }
}

void VornV3Editor::Impl::dropStaleEditors()
{
    // A cached editor stays only while its slot still holds the module it was made for.
    for (auto entry = editors.begin(); entry != editors.end();)
    {
        // A fresh lease for the slot tells whether it still holds the cached module.
        auto fresh = processor.leaseEditor (schema::identityOfSlot (entry->first));

        if (fresh.module != nullptr && fresh.module == entry->second.lease.module)
        {
            entry->second.lease.pin = std::move (fresh.pin);
            ++entry;
            continue;
        }

        // The editor is hidden before erase destroys the entry and its lease.
        if (entry->second.lease.editor != nullptr)
            entry->second.lease.editor->setVisible (false);

        entry = editors.erase (entry);
    }
}

void VornV3Editor::Impl::showFocusedEditor (bool anyLive)
{
    followFocus();
    const auto focusedSlot = schema::slotIndex (focused);
    auto focusedEntry = editors.find (focusedSlot);

    // An editor is created only when something is live and no entry exists for the focused slot.
    if (anyLive && focusedEntry == editors.end())
        focusedEntry = embedFocusedEditor();

    // The focused editor follows the window's own visibility.
    if (focusedEntry != editors.end() && focusedEntry->second.lease.editor != nullptr)
        focusedEntry->second.lease.editor->setVisible (owner.isVisible());
}

void VornV3Editor::Impl::followFocus()
{
    const auto nowFocused = processor.focusedModule();

    // A new focus starts its editor scrolled to the top.
    if (nowFocused != focused)
        editorViewport.setViewPosition (0, 0);

    focused = nowFocused;
    const auto focusedSlot = schema::slotIndex (focused);

    // Every cached editor except the focused one is hidden.
    for (auto& [slot, entry] : editors)
        if (entry.lease.editor != nullptr && slot != focusedSlot)
            entry.lease.editor->setVisible (false);
}

std::map<int, EmbeddedEditorEntry>::iterator VornV3Editor::Impl::embedFocusedEditor()
{
    auto lease = processor.leaseEditor (focused);

    if (! lease)
        return editors.end();

    // createEditor may return null; the entry is stored anyway, so a failed slot is not retried
    // until dropStaleEditors removes it.
    lease.editor.reset (lease.module->createEditor (embedContext()));

    if (lease.editor != nullptr)
        editorContent.addChildComponent (*lease.editor);

    return editors.emplace (schema::slotIndex (focused), EmbeddedEditorEntry { std::move (lease), false }).first;
}

qn::ui::EmbedContext VornV3Editor::Impl::embedContext()
{
    qn::ui::EmbedContext context;
    context.embedded = true;
    context.themeId = themeId;
    context.mutedColors = mutedColors;
    context.tooltipsEnabled = tooltipsEnabled;
    // Shared sources: the editor's changes reach the savers.
    context.analyzerBackground.referTo (analyzerBackground);
    context.bandControlsDock.referTo (bandControlsDock);
    return context;
}

void VornV3Editor::Impl::relayoutRow()
{
    // Layout also cancels any held card before the scroll is corrected.
    layout();
    scrollToFocusedCard();
    owner.repaint();
}

void VornV3Editor::Impl::scrollToFocusedCard()
{
    // The view moves as little as needed to show the focused card fully, left edge first.
    for (auto& card : cards)
    {
        if (card->id != focused)
            continue;

        auto view = cardViewport.getViewPosition();

        if (card->getX() < view.x)
            view.x = card->getX();
        else if (card->getRight() > view.x + cardViewport.getViewWidth())
            view.x = card->getRight() - cardViewport.getViewWidth();

        cardViewport.setViewPosition (view);
    }
}

void VornV3Editor::Impl::dimEditorsNotProcessing (bool bypassed)
{
    // Editors of modules that do not process are drawn dimmed, with inactive knobs.
    for (auto& [slot, entry] : editors)
    {
        auto* editor = entry.lease.editor.get();

        if (editor == nullptr)
            continue;

        // An editor counts as processing only when its module is powered and the whole Vorn is not
        // bypassed.
        const auto enabled = processor.isModulePowered (schema::identityOfSlot (slot)) && ! bypassed;
        editor->getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, enabled);
        editor->setAlpha (enabled ? 1.0f : 0.5f);

        // Knobs are marked inactive while dimmed, and restored only once after being dimmed;
        // undimmed editors are not walked again.
        if (! enabled || entry.dimmed)
            setInactiveKnobs (*editor, ! enabled);

        entry.dimmed = ! enabled;
    }
}

void VornV3Editor::Impl::bindPowerButton (bool anyLive)
{
    // With nothing live the button is unbound; it is rebound only when focus moves to another
    // module.
    if (! anyLive)
        unbindPowerButton();
    else if (! powerBound || boundPowerId != focused)
        rebindPowerButton();

    powerButton.setVisible (powerBound);

    if (powerBound)
        labelPowerButton();
}

void VornV3Editor::Impl::unbindPowerButton()
{
    powerAttachment.reset();
    powerBound = false;
}

void VornV3Editor::Impl::rebindPowerButton()
{
    unbindPowerButton();

    // With no host power parameter the button stays unbound and refresh hides it.
    if (auto* power = processor.hostParameterForId (schema::powerParameterId (focused)))
    {
        powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*power, powerButton, nullptr);
        boundPowerId = focused;
        powerBound = true;
    }
}

void VornV3Editor::Impl::labelPowerButton()
{
    const auto cached = editors.find (schema::slotIndex (focused));
    // The name comes from the cached module, else from the type name of the focused identity.
    const auto base = cached != editors.end() && cached->second.lease.module != nullptr ? cached->second.lease.module->displayName()
                                                                                          : moduleTypeName (focused.type);
    const auto name = withInstance (base, focused);
    const auto on = processor.isModulePowered (focused);
    // Two spaces separate the name from the state, e.g. "Comp 2  ON".
    powerButton.setButtonText (name + (on ? "  ON" : "  OFF"));
    powerButton.setTitle (name + (on ? " on" : " off"));
}

void VornV3Editor::Impl::showBypassNote (bool bypassed)
{
    bypassLabel.setColour (juce::Label::textColourId, theme.textDim);
    // Without bypass the note is empty, which keeps it visible but blank.
    bypassLabel.setText (bypassed ? "Vorn bypassed" : "", juce::dontSendNotification);
    updateBypassLabelVisibility();
    bypassLabel.setTooltip (bypassed ? "The whole Vorn is bypassed: audio passes through unchanged." : "");
}

void VornV3Editor::Impl::updateInstanceLabel()
{
    // The label stays empty when the shown instance is not in the directory.
    instanceLabel = {};

    for (const auto& entry : vornInstanceDirectory().snapshot())
        if (entry.id == owner.shownInstance)
            instanceLabel = qn::directory::InstanceDirectory::rowLabel (entry);
}

void VornV3Editor::Impl::updateStatus (bool bypassed)
{
    // The processor differs from the owner's own when editing a Vorn on another track; the status
    // then names it, in accent colour.
    const auto foreign = &processor != &owner.processor;
    statusLabel.setColour (juce::Label::textColourId, foreign ? theme.accent : theme.textDim);
    auto status = chainStatus (bypassed);

    if (foreign)
        status = "Editing: " + instanceLabel + juce::String::fromUTF8 (" \xc2\xb7 ") + status;

    statusLabel.setText (status, juce::dontSendNotification);
}

juce::String VornV3Editor::Impl::chainStatus (bool bypassed) const
{
    juce::StringArray powered;
    auto offCount = 0;

    for (auto& card : cards)
    {
        // Powered modules are listed by name; switched-off ones are only counted.
        if (processor.isModulePowered (card->id))
            powered.add (withInstance (card->lease.module->displayName(), card->id));
        else
            ++offCount;
    }

    return qn::vorn::ui::statusText (powered, offCount, cards.empty(), bypassed, processor.getLatencySamples(), processor.getSampleRate());
}

void VornV3Editor::Impl::settleCardScroll()
{
    // A row left still between two cards settles on the nearer side of the scroll.
    const auto x = cardViewport.getViewPositionX();
    // The view is aligned when it sits at a multiple of the pitch.
    const auto aligned = cardPitch > 0 && x % cardPitch == 0;

    // The count restarts while a card is held, a mouse button is down, the row is aligned or the
    // view moved; four still refreshes in a row trigger the snap.
    if (dragCard != nullptr || cardPitch <= 0 || aligned || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || x != lastCardScrollX)
        snapTicks = 0;
    else if (++snapTicks >= 4)
        snapCardRowFrom (x);

    lastCardScrollX = x;

    if (aligned)
        lastAlignedScrollX = x;
}

void VornV3Editor::Impl::snapCardRowFrom (int x)
{
    // The snap goes away from the last aligned position. Example: pitch 200 at x 250 goes to 400
    // after 200, and to 200 after 400.
    const auto target = x > lastAlignedScrollX ? (x / cardPitch + 1) * cardPitch : (x / cardPitch) * cardPitch;
    // The target is clamped to the row's furthest scroll position.
    cardViewport.setViewPosition (juce::jmin (target, juce::jmax (0, cardRow.getWidth() - cardViewport.getViewWidth())), 0);
    snapTicks = 0;
}

//==============================================================================
bool VornV3Editor::Impl::beginCardDrag (Cell& card, int grabX, int64_t revision)
{
    // A drag starts only from the state the cards were built for: no other card held, same
    // revision as at press, no unseen generation.
    if (dragCard != nullptr || cards.empty() || revision != processor.layoutRevision() || processor.publishGeneration() != lastGeneration)
        return false;

    const auto live = processor.liveModules();

    // The cards must match the live chain one to one, and the pressed card must be among them.
    if (live.size() != cards.size())
        return false;

    auto index = -1;

    for (size_t i = 0; i < cards.size(); ++i)
    {
        if (cards[i]->id != live[i])
            return false;

        if (cards[i].get() == &card)
            index = (int) i;
    }

    if (index < 0)
        return false;

    // Running slides jump to their end so the held card starts from its slot.
    stopCardAnimations (true);

    lastLayoutRevision = revision;
    dragCard = &card;
    dragFrom = dragTo = index;
    dragOrder = live;
    dragRevision = revision;
    dragGeneration = lastGeneration;
    // The grab offset is clamped to the card, so the card keeps its offset from the pointer.
    dragGrabX = juce::jlimit (0, card.getWidth(), grabX);

    card.dragging = true;
    card.toFront (false);
    card.repaint();

    // Escape must reach the window while the card is held.
    owner.setWantsKeyboardFocus (true);

    // Focus is grabbed only while the window is on screen.
    if (owner.isShowing())
        owner.grabKeyboardFocus();
    return true;
}

void VornV3Editor::Impl::updateCardDrag (int x)
{
    if (dragCard == nullptr)
        return;

    // A chain changed during the drag cancels it.
    if (processor.layoutRevision() != dragRevision || processor.publishGeneration() != dragGeneration)
    {
        cancelCardDrag (false);
        return;
    }

    // The held card follows the pointer but stays inside the row.
    const auto maxX = juce::jmax (cardRow.getWidth() - dragCard->getWidth(), 0);
    dragCard->setTopLeftPosition (juce::jlimit (0, maxX, x - dragGrabX), dragCard->getY());

    // The pointer, not the card, picks the slot.
    const auto target = slotIndexAt (x);

    if (target == dragTo)
        return;

    dragTo = target;

    // The cards between origin and target shift one slot toward the origin. Example: from 1 to 3,
    // cards 2 and 3 slide to slots 1 and 2, card 0 stays.
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        if (i == dragFrom)
            continue;

        auto slot = i;

        if (dragFrom < dragTo && i > dragFrom && i <= dragTo)
            slot = i - 1;
        else if (dragTo < dragFrom && i >= dragTo && i < dragFrom)
            slot = i + 1;

        animateCard (*cards[(size_t) i], cardSlotBounds (slot));
    }
}

void VornV3Editor::Impl::endCardDrag (bool commit)
{
    if (dragCard == nullptr)
        return;

    // Commit needs the release inside the view and an unchanged chain since the drag began.
    const auto applicable = commit && processor.layoutRevision() == dragRevision && processor.publishGeneration() == dragGeneration
                            && processor.liveModules() == dragOrder;

    if (! applicable)
    {
        clearDragState();
        snapCardsToSlots();
        return;
    }

    // A drop on its own slot only slides the card back.
    if (dragFrom == dragTo)
    {
        clearDragState();
        animateCardsToSlots();
        return;
    }

    const auto from = dragFrom, to = dragTo;
    const auto revision = dragRevision, generation = dragGeneration;
    auto order = dragOrder;
    // Example: order A B C D from 0 to 2 becomes B C A D.
    const auto moved = order[(size_t) from];
    order.erase (order.begin() + from);
    order.insert (order.begin() + to, moved);

    clearDragState();

    // The processor refuses stale revisions; the cards then snap back to their old slots.
    if (! processor.reorderModules (order, revision))
    {
        snapCardsToSlots();
        return;
    }

    // The reorder must be exactly one step in revision and generation with the expected order;
    // otherwise someone else changed the chain too.
    const auto confirmed = processor.layoutRevision() == revision + 1 && processor.publishGeneration() == generation + 1
                           && processor.liveModules() == order;

    if (! confirmed)
    {
        // Something else changed the chain in between; the next refresh rebuilds the row.
        snapCardsToSlots();
        return;
    }

    // The cards are reordered locally to match, with chainIndex renumbered.
    auto card = std::move (cards[(size_t) from]);
    cards.erase (cards.begin() + from);
    cards.insert (cards.begin() + to, std::move (card));

    for (int i = 0; i < (int) cards.size(); ++i)
        cards[(size_t) i]->chainIndex = i;

    const auto before = processor.layoutRevision();

    // Announcing the outcome lets the next refresh keep these cards instead of rebuilding the row.
    if (processor.setFocus (moved) && processor.layoutRevision() == before + 1 && processor.liveModules() == order)
    {
        // The next refresh sees these values in leaseMatchingCards and keeps the cards.
        expectedRevision = processor.layoutRevision();
        expectedGeneration = processor.publishGeneration();
        lastLayoutRevision = expectedRevision;
    }

    // Every card slides from where it stands into its new slot.
    animateCardsToSlots();
}

void VornV3Editor::Impl::cancelCardDrag (bool animate)
{
    if (dragCard == nullptr)
        return;

    clearDragState();

    if (animate)
        animateCardsToSlots();
    else
        snapCardsToSlots();
}

void VornV3Editor::Impl::clearDragState()
{
    // clearDragState dereferences dragCard; every caller checks it first.
    dragCard->dragging = false;
    dragCard->dragArmed = false;
    dragCard->repaint();
    dragCard = nullptr;
    dragOrder.clear();
    dragFrom = dragTo = -1;
    dragRevision = dragGeneration = 0;
    // Keyboard focus is only needed while a card is held.
    owner.giveAwayKeyboardFocus();
    owner.setWantsKeyboardFocus (false);
}

void VornV3Editor::Impl::animateCard (Cell& card, juce::Rectangle<int> bounds)
{
    // Slides to bounds, ends fully opaque, no proxy, even speed throughout.
    juce::Desktop::getInstance().getAnimator().animateComponent (&card, bounds, 1.0f, cardAnimationMs, false, 1.0, 1.0);
}

void VornV3Editor::Impl::animateCardsToSlots()
{
    for (int i = 0; i < (int) cards.size(); ++i)
        animateCard (*cards[(size_t) i], cardSlotBounds (i));
}

void VornV3Editor::Impl::stopCardAnimations (bool moveToFinal)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // moveToFinal decides whether cards jump to their targets or stay where they are.
    for (auto& card : cards)
        animator.cancelAnimation (card.get(), moveToFinal);
}

void VornV3Editor::Impl::snapCardsToSlots()
{
    // Slides are stopped first so none of them moves a card after it is placed.
    stopCardAnimations (false);

    for (int i = 0; i < (int) cards.size(); ++i)
        cards[(size_t) i]->setBounds (cardSlotBounds (i));
}

int VornV3Editor::Impl::slotIndexAt (int x) const
{
    const auto n = (int) cards.size();

    // An empty row always answers slot 0.
    if (n == 0)
        return 0;

    const auto w = cardRow.getWidth() / n;
    auto best = 0;

    // The slot whose centre is nearest wins; ties keep the lower index. Example: row 600 with
    // three cards has centres 100, 300 and 500, so x 200 gives slot 0.
    for (int i = 1; i < n; ++i)
        if (std::abs (x - (i * w + w / 2)) < std::abs (x - (best * w + w / 2)))
            best = i;

    return best;
}

bool VornV3Editor::Impl::moveModuleTo (schema::Identity id, int index, int64_t revision)
{
    // Refuses a stale revision, an id not in the chain and an index outside the chain.
    if (revision != processor.layoutRevision())
        return false;

    auto order = processor.liveModules();
    const auto found = std::find (order.begin(), order.end(), id);

    if (found == order.end() || index < 0 || index >= (int) order.size())
        return false;

    order.erase (found);
    // The id is removed then inserted at index, e.g. A B C moving A to 2 gives B C A.
    order.insert (order.begin() + index, id);
    return processor.reorderModules (order, revision);
}

void VornV3Editor::Impl::deleteCards()
{
    // A held card or running slide must not outlive the cards it points to.
    cancelCardDrag (false);
    stopCardAnimations (false);
    cards.clear();
}

} // namespace qn::vorn::ui
