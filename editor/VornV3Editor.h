#pragma once

#include "engine/Identity.h"
#include "engine/InstanceRow.h"
#include "ui/InstancePanel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace qn::vorn
{
class VornV3Processor;
}

namespace qn::vorn::ui
{

/** One row of the window size presets. */
struct SizePreset
{
    const char* name;
    int width;
    int height;
};

/** "Small", "Medium" and "Large"; the window is 20 wider and 230 higher than the preset. */
inline constexpr SizePreset sizePresets[] { { "Small", 800, 480 }, { "Medium", 1100, 600 }, { "Large", 1300, 720 } };

/** The window size of a preset index, clamped to the table, without the instance panel. */
[[nodiscard]] juce::Point<int> presetWindowSize (int index);

/** The chain's editor window: its size, the size presets, the corner grip, the saving of the size, the
    30 Hz timer that drives the content and the list of the chain instances. What it shows for the chain
    lives in its Impl. Message thread only.
*/
class VornV3Editor final : public juce::AudioProcessorEditor,
                           private juce::Timer
{
public:
    /** What the window shows for one chain instance. */
    class Impl;

    /** The corner grip that resizes the window. */
    class WindowResizeGrip final : public juce::Component
    {
    public:
        explicit WindowResizeGrip (VornV3Editor& editor);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        VornV3Editor* editor;
    };

    static constexpr int panelWidth = 220;
    static constexpr int minWidth = 820, maxWidth = 1600, minHeight = 710, maxHeight = 1100;
    static constexpr int sizeSaveDelayMs = 500;

    explicit VornV3Editor (VornV3Processor& processor);
    ~VornV3Editor() override;

    void setInstancesVisible (bool show);
    [[nodiscard]] bool areInstancesVisible() const noexcept { return instancesVisible; }

    void beginWindowResize (juce::Point<float> screenPosition);
    void dragWindowResize (juce::Point<float> screenPosition);
    void endWindowResize();
    bool keepWindowAnchored (juce::Component* window, juce::Point<int> anchor);

    /** The instance panel's rows: one per registered chain instance. */
    [[nodiscard]] std::vector<qn::directory::InstanceRow> collectInstanceRows() const;
    /** Shows another registered chain instance, rebuilding the content for it; false when the id is not
        registered or has no processor.
    */
    bool switchToInstance (const juce::Uuid& id);
    /** The directory's listener: falls back to the own instance when the shown one is gone. */
    void onDirectoryChanged();
    [[nodiscard]] const juce::Uuid& shownInstanceId() const noexcept { return shownInstance; }
    [[nodiscard]] qn::ui::InstancePanel& instanceList() noexcept { return instancePanel; }

    /** Monotonic milliseconds used to time the size save; tests may replace it. */
    std::function<juce::int64()> clock;

    /** Runs one timer tick at once. */
    void tick() { timerCallback(); }

    // Queries and drivers, for inspection.
    [[nodiscard]] Impl& content() noexcept { return *impl; }
    [[nodiscard]] VornV3Processor& shownProcessor() const noexcept;
    /** The focused module's cached editor; std::out_of_range when there is none. */
    [[nodiscard]] juce::AudioProcessorEditor& focusedEditor() const;
    [[nodiscard]] juce::Rectangle<int> editorAreaBounds() const;
    [[nodiscard]] juce::Rectangle<int> statusBounds() const;
    [[nodiscard]] juce::Rectangle<int> addButtonBounds() const;
    [[nodiscard]] juce::Rectangle<int> gripBounds() const;
    [[nodiscard]] int numCards() const noexcept;
    /** The bounds of card i; std::out_of_range for an index out of range. */
    [[nodiscard]] juce::Rectangle<int> cardBounds (int index) const;
    /** The identity and slot bounds of card i; std::out_of_range for an index out of range. */
    [[nodiscard]] schema::Identity cardIdentity (int index) const;
    [[nodiscard]] juce::Rectangle<int> cardSlotBounds (int index) const;
    [[nodiscard]] bool isCardDragActive() const noexcept;
    [[nodiscard]] schema::Identity focusedIdentity() const noexcept;
    [[nodiscard]] int64_t publishGenerationSeen() const noexcept;
    [[nodiscard]] bool cardRowIsViewed() const;
    [[nodiscard]] bool headerFits() const;
    [[nodiscard]] std::vector<juce::Component*> headerControls() const;
    [[nodiscard]] juce::String statusText() const;
    [[nodiscard]] juce::String bypassLabelText() const;
    [[nodiscard]] juce::String bypassLabelTooltip() const;
    [[nodiscard]] bool isBypassLabelVisible() const;
    /** 0 opens the add menu, 1 the settings menu, anything else toggles the instance panel. */
    void performHeaderAction (int action);
    void refreshInstancePanel();
    /** Drag drivers: card i grabbed at its middle with the current layout revision, then the content's
        own operations.
    */
    bool beginCardDrag (int index);
    void updateCardDrag (int x);
    void endCardDrag (bool commit);
    void cancelCardDrag (bool animate);
    void stopCardAnimations (bool moveToFinal);
    bool moveModuleTo (schema::Identity id, int index, int64_t revision);
    /** Sets theme and muted colours without saving them, then re-themes. */
    void setThemeForInspection (int themeId, bool muted);
    [[nodiscard]] juce::PopupMenu buildSettingsMenu();
    void applySettingsChoice (int id);

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    friend class Impl;

    void timerCallback() override;
    [[nodiscard]] bool isAudioUnit() const noexcept;
    [[nodiscard]] juce::int64 now() const;
    void scheduleSizeSave();
    void applyLimits();

    VornV3Processor& processor;
    juce::Uuid shownInstance;
    int directoryListenerId = 0;
    qn::ui::Theme theme;
    qn::ui::InstancePanel instancePanel { theme };
    bool instancesVisible = false;
    std::unique_ptr<WindowResizeGrip> grip;
    bool resizing = false;
    juce::Point<float> resizeStartMouse;
    juce::Point<int> resizeStartSize;
    juce::Point<int> resizeAnchor;
    float resizeScale = 1.0f;
    juce::Component* resizeWindow = nullptr;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornV3Editor)
};

} // namespace qn::vorn::ui
