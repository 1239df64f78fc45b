#pragma once

#include "ui/MeterBar.h"
#include "ui/MeterParts.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The de-esser editor's meter column: input bars ("In", one per metered channel), a gain-reduction bar
    ("GR", 60 dB scale) and output bars ("Out"), with peak holds, over the level panels' dB scale. Polls
    the processor at 30 Hz while visible and active; rests while the processing display is off. */
class MeterPanel final : public juce::Component, public juce::Timer
{
public:
    MeterPanel (DeEssProcessor& processor, const qn::ui::Theme& theme);
    ~MeterPanel() override;

    void setActive (bool shouldBeActive);

    /** Millisecond clock of the peak holds. */
    std::function<double()> clock;

    /** Input (0) or output (1) level of a channel, in dB, as last read. */
    [[nodiscard]] float levelDb (int group, int channel) const noexcept;
    [[nodiscard]] float reductionDb() const noexcept { return grDb; }
    /** The hold of In 0, In 1, Out 0, Out 1 or GR (0..4). */
    [[nodiscard]] const qn::ui::PeakHold& hold (int index) const noexcept { return holds[(size_t) index]; }

    [[nodiscard]] juce::Rectangle<int> inBarBounds() const noexcept { return inBar; }
    [[nodiscard]] juce::Rectangle<int> grBarBounds() const noexcept { return grBar; }
    [[nodiscard]] juce::Rectangle<int> outBarBounds() const noexcept { return outBar; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    static constexpr float minDb = -60.0f;
    static constexpr float maxReductionDb = 60.0f;

private:
    void rest();

    DeEssProcessor* processor;
    const qn::ui::Theme* theme;
    bool active = true;
    float inDb[2] { minDb, minDb };
    float outDb[2] { minDb, minDb };
    float grDb = 0.0f;
    std::array<qn::ui::PeakHold, 5> holds {};
    juce::Rectangle<int> captionRow, scaleColumn, meterArea, inBar, grBar, outBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};

} // namespace deess::ui
