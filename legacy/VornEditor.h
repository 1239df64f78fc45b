/*
 * Declares the older chain window and its parts. VornEditor owns and lays out a header, a
 * FocusedSlot holding every module's embedded editor, a DockRow of DockCell tiles and a
 * VornFooter. The header keeps no state and reaches the editor only through its std::function
 * members. ParameterButtonLink ties a toggle button to a bool parameter; the header's bypass
 * button uses one. Module indices are shared by the slot, the dock and the editor, and callbacks
 * on the processor are claimed through counter tokens.
 */
#pragma once

#include "editor/GuardedSliderAttachment.h"
#include "editor/KnobPair.h"
#include "editor/LinkCoupler.h"
#include "editor/ReductionBar.h"
#include "editor/ValueChip.h"
#include "editor/VornPrefs.h"
#include "legacy/VornProcessor.h"
#include "ui/BrandLockup.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qn::vorn::ui
{

using qn::ui::Theme;
using qn::ui::ThemeId;

/** Keeps a toggle button and a bool parameter in step; parameter changes reach the button one message-loop
    turn later, so automation never echoes back as a click. */
class ParameterButtonLink final : private juce::AudioProcessorParameter::Listener,
                                  private juce::AsyncUpdater,
                                  private juce::Button::Listener
{
public:
    ParameterButtonLink (juce::Button& button, juce::AudioParameterBool& parameter);
    ~ParameterButtonLink() override;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    // Referenced, not owned: both must outlive the link, whose destructor unregisters from each.
    juce::Button& button;
    juce::AudioParameterBool& parameter;
    // True only while the async update writes the toggle state; clicks seen then are not sent back
    // to the parameter.
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterButtonLink)
};

/** The older chain window's header: brand, bypass, Color, sizes, tooltips and theme. It holds no editor
    state: it asks and tells its owner through the callbacks. */
class VornHeader final : public juce::Component
{
public:
    VornHeader (VornProcessor& processor, Theme& theme);
    ~VornHeader() override;

    // Filled in by the owner. Each one is checked before use, so an unset getter falls back to a
    // default and an unset setter does nothing.
    std::function<int()> getSizePreset;
    std::function<void (int)> setSizePreset;
    std::function<bool()> getTooltipsEnabled;
    std::function<void (bool)> setTooltipsEnabled;
    std::function<ThemeId()> getThemeId;
    std::function<void (ThemeId)> setThemeId;
    std::function<bool()> getMutedColors;
    std::function<void (bool)> setMutedColors;
    std::function<bool()> hasColor;
    std::function<void()> toggleColor;

    void applyTheme (const Theme& theme, int themeId);
    void setBypassTooltip (bool on);
    void refreshTooltipsToggle();
    void refreshColorButton();
    [[nodiscard]] juce::PopupMenu sizeMenu();
    [[nodiscard]] juce::PopupMenu settingsMenu();

    void resized() override;

    qn::ui::BrandLockup lockup;
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton colorButton { "Add Color" };
    juce::TextButton sizeButton;
    juce::TextButton helpButton { "?" };
    juce::TextButton settingsButton;

private:
    void recolourBypass (const Theme& theme);

    // Ties the bypass button to the processor's bypass parameter.
    std::unique_ptr<ParameterButtonLink> bypassLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornHeader)
};

/** Owns one embedded editor per module and shows the focused one. */
class FocusedSlot final : public juce::Component, private juce::ComponentListener
{
public:
    FocusedSlot (VornProcessor& processor, int moduleIndex, int themeId, bool muted, bool tooltipsEnabled);
    ~FocusedSlot() override;

    void show (int moduleIndex);
    void fitEditors (juce::Point<int> size);
    void applyTheme (int themeId, bool muted);
    void setTooltipsEnabled (bool enabled);
    [[nodiscard]] juce::AudioProcessorEditor* editor (int moduleIndex) const;
    [[nodiscard]] int shownModule() const noexcept { return shown; }

    // Per editor, the size last chosen by place(), without any open drawer's extra height; indexed
    // like the modules.
    std::vector<juce::Point<int>> baseSizes;
    // The box the editors are fitted into; fitEditors() replaces it and place() chooses sizes
    // within it.
    juce::Point<int> fitSize { 800, 480 };

private:
    void place (int index);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    VornProcessor& processor;
    // Owned editors, in module order.
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    // Stays -1 until show() receives a valid index.
    int shown = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusedSlot)
};

/** The focused module's name and the chain latency. */
class VornFooter final : public juce::Component
{
public:
    VornFooter (VornProcessor& processor, Theme& theme);
    ~VornFooter() override;

    void setModuleName (const juce::String& name);
    void refreshLatency();
    void setThemeId (int id);
    void paint (juce::Graphics& g) override;

    [[nodiscard]] const juce::String& latency() const noexcept { return latencyText; }
    [[nodiscard]] const juce::String& name() const noexcept { return moduleName; }

    // Token taken when this footer claimed the processor's latency callback.
    int latencyCallbackId = 0;

private:
    VornProcessor& processor;
    // A reference to the owner's theme, so a theme change shows at the next repaint.
    const Theme& theme;
    juce::String moduleName;
    juce::String latencyText;
    int themeId = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornFooter)
};

/** A tile's power switch: a filled dot when on. */
class PowerDot final : public juce::ToggleButton
{
public:
    PowerDot (const Theme& theme, std::function<juce::Colour()> ringColour);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const Theme& theme;
    std::function<juce::Colour()> ringColour;
};

/** Reductions are positive dB shown as negative numbers, one decimal; zero stays "0.0". */
[[nodiscard]] juce::String formatReduction (float reductionDb);

// Forward declaration: a tile keeps a pointer back to its row.
class DockRow;

/** One module's tile in the dock: position, name, power, its knob pair and, for dynamics, gain reduction. */
class DockCell final : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    DockCell (VornProcessor& processor, Theme& theme, DockRow* row);
    ~DockCell() override;

    std::function<void (int)> onClick;

    void bind (int moduleIndex, int position, juce::AudioProcessorEditor* moduleEditor);
    void unbind();
    void setFocused (bool shouldBeFocused);
    void applyTheme();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    [[nodiscard]] int boundModule() const noexcept { return moduleIndex; }
    [[nodiscard]] bool isFocused() const noexcept { return focused; }
    [[nodiscard]] const KnobPair& knobPair() const noexcept { return pair; }

    qn::ui::SuiteSlider knob;
    ValueChip chip;
    GrBar reductionBar;
    juce::Label reductionLabel;
    PowerDot powerDot;
    juce::Label primaryCaption, secondaryCaption;

private:
    [[nodiscard]] Module* module() const;
    void endGestures();
    void applyKnobColours();
    void updateTimer();
    void updateReduction();

    VornProcessor& processor;
    Theme& theme;
    // The owning row, which names DockCell as a friend.
    DockRow* row;
    bool headerPressed = false;
    bool cellDragging = false;
    juce::uint64 dragSerial = 0;
    qn::ui::KnobLookAndFeel knobLookAndFeel;
    bool primaryGuard = false, secondaryGuard = false;
    bool primaryResync = false, secondaryResync = false;
    std::unique_ptr<GuardedSliderAttachment> primaryAttachment, secondaryAttachment;
    std::unique_ptr<ParameterButtonLink> powerLink;
    std::unique_ptr<LinkCoupler> primaryCoupler, secondaryCoupler;
    // Starts at -1, before any bind().
    int moduleIndex = -1;
    int position = 0;
    int selectedBand = -1;
    juce::AudioProcessorEditor* moduleEditor = nullptr;
    KnobPair pair;
    bool focused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockCell)
};

/** The row of module tiles in chain order; a tile dragged by its header reorders the chain. */
class DockRow final : public juce::Component
{
public:
    DockRow (VornProcessor& processor, Theme& theme, FocusedSlot& focusedSlot);
    ~DockRow() override;

    // VornEditor sets this to its focusModule, passing a module index.
    std::function<void (int)> onFocus;
    std::function<void()> onOrderChanged;

    void refresh();
    void resized() override;
    void setFocusedModule (int moduleIndex);
    void setThemeId (int id);
    // The editor calls this when it stops showing.
    void cancelDrag();

    juce::uint64 requestDrag (int moduleIndex);
    bool beginDrag();
    void dragTo (int x);
    void dropAt (juce::Point<int> point);
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;

    [[nodiscard]] DockCell* cellAt (int position) const;
    // Indexed by module index, not by chain position; cellAt takes a position.
    [[nodiscard]] DockCell& cell (int moduleIndex) const { return *cells[(size_t) moduleIndex]; }
    [[nodiscard]] bool isCellVisible (int moduleIndex) const;
    bool requestAndBeginDrag (int position);
    static void cancelAllAnimations();
    void tickCells (int times);

    juce::Viewport viewport;
    juce::Component content;
    bool dragging = false;

private:
    friend class DockCell;
    void bindCells();
    void drop();
    void endDrag();
    void animateBack();
    void settleCells();
    void animateTo (DockCell& c, juce::Rectangle<int> target);
    void colourScrollBar();
    [[nodiscard]] juce::Rectangle<int> slot (int position, int count) const;
    [[nodiscard]] int cellPositionOf (int moduleIndex) const;

    VornProcessor& processor;
    Theme& theme;
    FocusedSlot& focusedSlot;
    std::vector<std::unique_ptr<DockCell>> cells;
    int themeId = 1;
    int fromIndex = -1, toIndex = -1;
    int draggedModule = -1;
    std::vector<int> workingOrder;
    int64_t dragRevision = 0;
    juce::uint64 requestSerial = 1;
    int pendingModule = -1;
    int64_t pendingRevision = 0;
    std::vector<int> pendingOrder;
    std::vector<int> shownOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockRow)
};

/** The older chain's editor window: header, the focused module's editor, the dock and the footer. */
class VornEditor final : public juce::AudioProcessorEditor, private juce::ChangeListener, private juce::Timer
{
public:
    /** No value: fixed-size exactly under an Audio Unit wrapper. */
    VornEditor (VornProcessor& processor, std::optional<bool> fixedSize);
    ~VornEditor() override;

    // Called with the clamped preset after applySizePreset has stored it in the preferences.
    std::function<void (int)> onSizePresetChanged;

    void focusModule (int moduleIndex);
    void applySizePreset (int preset);
    void setThemeId (ThemeId id);
    void setMutedColors (bool muted);
    void setTooltipsEnabled (bool enabled);
    void toggleColor();
    void refreshBypass();
    void refreshColorControls();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    [[nodiscard]] VornHeader& getHeader() noexcept { return *header; }
    [[nodiscard]] DockRow& getDock() noexcept { return *dockRow; }
    [[nodiscard]] VornFooter& getFooter() noexcept { return *footer; }
    [[nodiscard]] FocusedSlot& getSlot() noexcept { return focusedSlot; }
    [[nodiscard]] int currentSizePreset() const;
    [[nodiscard]] int currentThemeId() const noexcept { return themeId; }
    [[nodiscard]] bool isMuted() const noexcept { return muted; }
    [[nodiscard]] juce::Rectangle<int> veilArea() const;

    // 700 ms, or the largest int while tooltips are off.
    int tooltipDelayMs = 700;
    // Clamped to 0..2; in a resizable window it may not match the current size, which
    // currentSizePreset checks separately.
    int sizePreset = 0;
    // Stays -1 until focusModule first runs, which the constructor does.
    int focusedModule = -1;
    // Set by resized(); paint, paintOverChildren and veilArea read them.
    juce::Rectangle<int> headerArea, bodyArea, dockArea, footerArea;
    // Decided once, in the constructor.
    bool fixedSize = false;
    // Last bypass state seen, so repaints happen only when it changes.
    bool bypassed = false;
    // Token for ownership of processor.onStateChanged.
    int stateCallbackId = 0;

private:
    void applyTheme (int newThemeId, bool newMuted);
    void focusFromProcessor();
    void saveWindowSize();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    VornProcessor& processor;
    // Read at construction and written by every setter; the window size is saved when resizing
    // pauses and when the editor closes.
    std::unique_ptr<VornPrefs> prefs;
    // Rebuilt in place on a theme change; children holding a reference to it see the new value.
    Theme theme;
    int themeId = 1;
    bool muted = false;
    std::unique_ptr<qn::ui::StudioGlassLookAndFeel> lookAndFeel;
    // A direct member built in the initialiser list, before the header, dock and footer exist,
    // with theme 1, unmuted and tooltips on; the constructor then applies the saved settings.
    FocusedSlot focusedSlot;
    // Created in the constructor body and released explicitly in the destructor.
    std::unique_ptr<VornHeader> header;
    std::unique_ptr<DockRow> dockRow;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<VornFooter> footer;
    bool tooltipsEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornEditor)
};

} // namespace qn::vorn::ui
