#pragma once

#include "modules/eq/view/DraggableValueRow.h"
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

/** The band controls as one strip along the editor's bottom edge, in place of the floating pennant:
    the pennant's control set for the selected band in one row, plus previous and next band, invert gain
    and a large band number. Controls are re-bound, not re-created, when the band changes. Message thread
    only.
*/
class BandDock final : public juce::Component
{
public:
    BandDock (qn::plugin::QuarnelEqAudioProcessor& processor, const Theme& theme);
    ~BandDock() override;

    /** The band's delta-solo latch (the owner toggles it on the curve). */
    std::function<void (int)> onDeltaSolo;
    std::function<void (int)> onRemoveBand;
    std::function<void (int)> onInvertGain;
    /** After any edit made in the dock. */
    std::function<void()> onEdited;
    /** Previous (-1) or next (+1) band. */
    std::function<void (int)> onStepBand;

    /** Binds a band (-1 for none); the band already shown acts as a refresh. */
    void setBand (int band);
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& processor, bool remote);
    void setDeltaSolo (bool soloed);

    [[nodiscard]] int getBand() const noexcept { return band; }
    [[nodiscard]] DraggableValueRow& row (DraggableValueRow::ValueKind kind) noexcept;
    [[nodiscard]] ThresholdLevelSlider& threshold() noexcept { return thresholdSlider; }
    [[nodiscard]] juce::Rectangle<int> bandNumberArea() const noexcept { return bandNumberBox; }

    juce::ComboBox typeBox, placementBox;
    juce::ShapeButton deltaSoloButton { "headphone", {}, {}, {} };
    juce::TextButton onButton { "On" };
    juce::TextButton removeButton, previousButton, nextButton;
    juce::TextButton propQButton { "Q" };
    juce::TextButton invertGainButton;
    juce::TextButton dynButton { "Dyn" }, autoButton { "Auto" };

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    /** Takes the theme's colours again (the editor sends this after a theme change). */
    void lookAndFeelChanged() override;

private:
    struct Row
    {
        const char* key;
        const char* label;
        DraggableValueRow::ValueKind kind;
        std::unique_ptr<DraggableValueRow> row;
    };

    template <typename Function>
    void forEachRow (Function&& f);
    void applyColours();
    void rebind();
    void refreshLayout();
    [[nodiscard]] float readBand (const char* key) const;

    qn::plugin::QuarnelEqAudioProcessor* processor;
    const Theme& theme;
    int band = -1;
    bool deltaSolo = false;
    ThresholdLevelSlider thresholdSlider;
    std::unique_ptr<juce::ComboBoxParameterAttachment> typeAttachment, placementAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, propQAttachment, dynAutoAttachment;
    std::array<Row, 5> mainRows;
    std::array<Row, 4> dynRows;
    juce::Rectangle<int> bandNumberBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDock)
};

} // namespace qn::ui
