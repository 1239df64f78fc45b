#pragma once

#include "modules/eq/view/DraggableValueRow.h"
#include "modules/eq/view/PlainMenuField.h"
#include "modules/eq/view/ThresholdLevelSlider.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** The floating panel beside the selected band's handle, a rectangle with a point towards the handle,
    holding every control of one band: value rows by band type, type and placement, bypass, delta solo,
    proportional Q, remove, and a foldable dynamics section. Controls are re-bound, not re-created, when
    the band changes. Message thread only.
*/
class PennantHud final : public juce::Component
{
public:
    /** Where the curve view puts the pennant, and the handle it points at, in the parent's coordinates. */
    struct Placement
    {
        float x = 0, y = 0, width = 0, height = 0;
        float anchorX = 0, anchorY = 0;
        bool flipped = false;
    };

    static constexpr int width = 176;
    static constexpr float pointDepth = 18.0f;

    PennantHud (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& theme);
    ~PennantHud() override;

    /** True when a press at this point (pennant coordinates) belongs to the component below. */
    std::function<bool (juce::Point<int>)> passThroughAt;
    std::function<void (int)> onDeltaSolo;
    std::function<void()> onRemove;
    /** After any edit made here and after the dynamics section opens or closes. */
    std::function<void()> onEdited;

    /** Shows a band (-1 hides); the band already shown acts as a refresh. */
    void setBand (int band);
    void refresh();
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote);
    void place (const Placement& placement);

    /** Width 176; the height follows the band's rows and the dynamics section. */
    [[nodiscard]] juce::Rectangle<int> preferredSize() const;

    /** The pennant's rounded shape in the parent's coordinates, for its drop shadow. */
    [[nodiscard]] juce::Path outlineInParent() const;

    void setAnalyzerGround (int ground);
    void setDeltaSolo (bool soloed);
    void applyTheme();

    /** Runs the dynamics toggle on the band shown, then re-lays out and reports the edit. */
    void toggleDynamics();

    [[nodiscard]] int getBand() const noexcept { return band; }
    [[nodiscard]] bool isHovered() const noexcept { return hovered; }
    [[nodiscard]] bool isDynamicsOpen() const noexcept;
    [[nodiscard]] juce::Rectangle<int> dynamicsHeader() const noexcept { return dynHeader; }
    [[nodiscard]] juce::String dynamicsHeaderText() const;

    /** The row of a value kind, for the owner's tests and layout checks. */
    [[nodiscard]] DraggableValueRow& row (DraggableValueRow::ValueKind kind) noexcept;
    [[nodiscard]] PlainMenuField& typeMenu() noexcept { return typeField; }
    [[nodiscard]] PlainMenuField& placementMenu() noexcept { return placementField; }
    [[nodiscard]] ThresholdLevelSlider& threshold() noexcept { return thresholdSlider; }

    juce::ShapeButton bypassButton { "bypass", {}, {}, {} };
    juce::ShapeButton deltaSoloButton { "headphone", {}, {}, {} };
    juce::TextButton propQButton { "PQ" };
    juce::TextButton removeButton;
    juce::TextButton dynButton { "Dyn" };
    juce::TextButton autoButton { "Auto" };

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void visibilityChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct MainRow
    {
        const char* key;
        DraggableValueRow::ValueKind kind;
        std::unique_ptr<DraggableValueRow> row;
        bool visible = false;
    };

    struct DynRow
    {
        const char* key;
        std::unique_ptr<DraggableValueRow> row;
        bool visible = false;
    };

    void rebind();
    void refreshLayout();
    void recolourGain();
    [[nodiscard]] float readBand (const char* key) const;
    [[nodiscard]] juce::Path shape (float cornerSize) const;
    void repaintParentAround (juce::Rectangle<int> area);

    qn::plugin::QuarnelEqAudioProcessor* processor;
    const Theme& theme;
    int analyzerGround = 0;
    int band = -1;
    bool deltaSolo = false;
    bool flipped = false;
    float anchorX = 0.0f, anchorY = 0.0f;
    bool hovered = false;
    std::array<bool, 24> dynExpanded {};
    juce::Rectangle<int> dynHeader;
    PlainMenuField typeField, placementField;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, propQAttachment;
    std::array<MainRow, 5> mainRows;
    std::unique_ptr<juce::ButtonParameterAttachment> dynActiveAttachment, dynAutoAttachment;
    std::array<DynRow, 4> dynRows;
    ThresholdLevelSlider thresholdSlider;
    bool dynAvailable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PennantHud)
};

} // namespace qn::ui
