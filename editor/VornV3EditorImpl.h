#pragma once

#include "editor/ModulePowerButton.h"
#include "editor/VornPrefs.h"
#include "editor/VornV3Editor.h"
#include "engine/EditorLease.h"
#include "engine/EmbedContext.h"
#include "engine/Identity.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qn::vorn::ui
{

/** A cached module editor and the lease that keeps its module alive (editor deleted first). */
struct EmbeddedEditorEntry
{
    EditorLease lease;
    bool dimmed = false;
};

/** The look-and-feel of the chain editor window and its menus: the studio look on the content's theme,
    with the interface typeface as the framework's default sans-serif face.
*/
class VornPopupLookAndFeel final : public qn::ui::StudioGlassLookAndFeel
{
public:
    explicit VornPopupLookAndFeel (const qn::ui::Theme& theme);
};

/** The "+ Add" tile at the end of the card row: a dashed outline, a plus and "ADD MODULE". */
class AddSlotButton final : public juce::TextButton
{
public:
    AddSlotButton (const juce::String& text, const qn::ui::Theme& theme);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qn::ui::Theme* theme;
};

/** The header's settings button, drawn as an eight-toothed gear. */
class GearButton final : public juce::Button
{
public:
    GearButton (const juce::String& name, const qn::ui::Theme& theme);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const qn::ui::Theme* theme;
};

/** Sets "qnQuiet" on a component. */
void markQuiet (juce::Component& component);
/** Sets "qnRound" on a component. */
void markRound (juce::Component& component);
/** Gives every rotary slider below the component the inactive-knob flag, repainting those that change. */
void setInactiveKnobs (juce::Component& component, bool inactive);

/** The module type names in type order, as menus and fallbacks show them. */
[[nodiscard]] juce::String moduleTypeName (int type);

/** What the chain editor shows for one chain instance: the header, the card row with "+ Add", the
    editor area, the status strip and the whole-chain A/B strip. Built for one processor, which it changes
    only through the processor's editing operations. Message thread only.
*/
class VornV3Editor::Impl
{
public:
    class Cell;

    /** Stores the analyzer background in the preferences. */
    struct AnalyzerBackgroundSaver final : juce::Value::Listener
    {
        explicit AnalyzerBackgroundSaver (VornPrefs& p) : prefs (&p) {}
        void valueChanged (juce::Value& value) override { prefs->setAnalyzerBackground (value.toString()); }
        VornPrefs* prefs;
    };

    /** Hands the band-dock flag to a function. */
    struct BandDockSaver final : juce::Value::Listener
    {
        void valueChanged (juce::Value& value) override
        {
            if (onChange)
                onChange ((bool) value.getValue());
        }
        std::function<void (bool)> onChange;
    };

    Impl (VornV3Editor& window, VornV3Processor& processor);

    /** Dismisses menus, deletes the cards, then the cached editors, each before the pin of its module. */
    ~Impl();

    /** The per-tick update against the chain. */
    void refresh();
    /** Places every component for the window's current size. */
    void layout();
    /** Sizes the editor content and the focused module's editor. */
    void fitEmbeddedEditor();
    /** Hides the bypass note when its text does not fit its width. */
    void updateBypassLabelVisibility();

    /** Starts dragging a card grabbed at grabX; refused (false) when a drag is under way, the revision
        read at the press or the publish generation is stale, or the cards no longer match the chain.
    */
    bool beginCardDrag (Cell& card, int grabX, int64_t revision);
    /** Moves the dragged card with the pointer (x in cardRow) and slides the others aside; a chain
        changed since the drag began cancels it without animation.
    */
    void updateCardDrag (int x);
    /** Ends the drag; commit is whether the release lies in the visible part of the row. */
    void endCardDrag (bool commit);
    void cancelCardDrag (bool animate);
    void animateCardsToSlots();
    void stopCardAnimations (bool moveToFinal);
    /** The slot whose centre is nearest to x, the first on a tie; 0 without cards. */
    [[nodiscard]] int slotIndexAt (int x) const;
    /** Moves one module to a chain index without card animation; false when the revision is stale, the
        module is not live or the index is outside the chain.
    */
    bool moveModuleTo (schema::Identity id, int index, int64_t revision);

    /** Deletes every card; each releases its module's pin after its controls. */
    void deleteCards();

    // Menus
    void addMenu();
    /** The add menu's content; `removed` receives the removed identities its restore items stand for. */
    [[nodiscard]] juce::PopupMenu buildAddMenu (std::vector<schema::Identity>& removed);
    /** Applies an add-menu result for the window, unless it is gone or shows another instance by now. */
    static void handleAddChoice (juce::Component::SafePointer<VornV3Editor> window,
                                 const juce::Uuid& openedFor,
                                 const std::vector<schema::Identity>& removed,
                                 int result);
    void settingsMenu();
    [[nodiscard]] juce::PopupMenu buildSettingsMenu();
    void handleSettingsChoice (int id);
    void reapplyTheme();
    void sizeBoxChanged();

    [[nodiscard]] juce::Rectangle<int> cardSlotBounds (int index) const;

    VornV3Editor& owner;
    VornV3Processor& processor;
    VornPrefs prefs;
    AnalyzerBackgroundSaver analyzerBackgroundSaver { prefs };
    juce::Value analyzerBackground;
    BandDockSaver bandDockSaver;
    juce::Value bandControlsDock;
    int64_t pendingSizeSaveAt = 0;
    qn::ui::Theme theme;
    VornPopupLookAndFeel lookAndFeel { theme };
    qn::ui::BrandLockup brand { theme, "VORN" };
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton tooltipsButton { "?" };
    juce::TextButton instancesButton { "Instances" };
    AddSlotButton addButton { "+ Add", theme };
    GearButton settingsButton { "Settings", theme };
    juce::ComboBox sizeBox;
    juce::Viewport editorViewport;
    juce::Viewport cardViewport;
    juce::Component editorContent;
    juce::Component cardRow;
    juce::Label statusLabel;
    juce::Label bypassLabel;
    ModulePowerButton powerButton { theme };
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;
    schema::Identity boundPowerId { 0, 1 };
    bool powerBound = false;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::map<int, EmbeddedEditorEntry> editors;
    std::vector<std::unique_ptr<Cell>> cards;
    int64_t lastGeneration = 0;
    int64_t lastLayoutRevision = 0;
    int64_t expectedRevision = 0;
    int64_t expectedGeneration = 0;
    Cell* dragCard = nullptr;
    int dragFrom = -1;
    int dragTo = -1;
    int dragGrabX = 0;
    std::vector<schema::Identity> dragOrder;
    int64_t dragRevision = 0;
    int64_t dragGeneration = 0;
    schema::Identity focused { 0, 1 };
    bool refreshedOnce = false;
    bool mutedColors = false;
    bool tooltipsEnabled = true;
    int cardPitch = 180;
    int lastCardScrollX = -1;
    int snapTicks = 0;
    int lastAlignedScrollX = 0;
    int themeId = 1;
    /** The shown instance's label in the instance list; empty when the directory does not know it. */
    juce::String instanceLabel;
    qn::ui::AbCompareStrip abStrip { theme };

private:
    // The steps of refresh(), in the order it takes them.
    /** Keeps or rebuilds the cards for a new publish and drops cached editors of departed modules;
        true when the row was rebuilt. */
    bool followChain (const std::vector<schema::Identity>& live, int64_t generation, int64_t revision);
    /** Whether the cards still match the chain as the last reorder announced it; `fresh` receives the
        leases taken while checking. */
    bool leaseMatchingCards (const std::vector<schema::Identity>& live, int64_t revision, int64_t generation,
                             std::vector<EditorLease>& fresh);
    void repinCards (std::vector<EditorLease>& fresh);
    void rebuildCards (const std::vector<schema::Identity>& live);
    void dropStaleEditors();
    /** Follows the chain's focus, hiding the other editors and making the focused one when missing. */
    void showFocusedEditor (bool anyLive);
    void followFocus();
    /** Makes and caches the focused module's editor; editors.end() when its module is gone. */
    std::map<int, EmbeddedEditorEntry>::iterator embedFocusedEditor();
    [[nodiscard]] qn::ui::EmbedContext embedContext();
    void relayoutRow();
    void scrollToFocusedCard();
    void dimEditorsNotProcessing (bool bypassed);
    /** Attaches the header's power switch to the focused module and names it. */
    void bindPowerButton (bool anyLive);
    void unbindPowerButton();
    void rebindPowerButton();
    void labelPowerButton();
    void showBypassNote (bool bypassed);
    void updateInstanceLabel();
    void updateStatus (bool bypassed);
    [[nodiscard]] juce::String chainStatus (bool bypassed) const;
    /** Settles a card row left still between two cards; see snapCardRowFrom. */
    void settleCardScroll();
    void snapCardRowFrom (int x);

    void toggleTooltips();
    void clearDragState();
    void snapCardsToSlots();
    void animateCard (Cell& card, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace qn::vorn::ui
