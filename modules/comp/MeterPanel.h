#pragma once

#include "ui/MeterParts.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qn::comp
{
class QuarnelCompAudioProcessor;
}

namespace qn::comp::ui
{

/** The compressor editor's meter column: In, GR and Out bars over a −60..0 dB scale. Polls the
    processor's published meters at 30 Hz while visible and active; a falling level drops at most
    0.6666667 dB a tick (20 dB/s), and each bar keeps a 1.5 s peak hold. Rests while the processing
    display is off. Keeps pointers to the processor and the owner's Theme, neither owned.
*/
class MeterPanel final : public juce::Component, public juce::Timer
{
public:
    MeterPanel (QuarnelCompAudioProcessor& processor, const qn::ui::Theme& theme);
    ~MeterPanel() override;

    /** Meters another processor from an empty meter; the flag is not used here. */
    void setTarget (QuarnelCompAudioProcessor& processor, bool foreign);

    /** Switches polling on or off with the owner's live displays. */
    void setActive (bool shouldBeActive);

    /** Millisecond clock of the peak holds. */
    std::function<double()> clock;

    enum Bar
    {
        inBarIndex,
        outBarIndex,
        grBarIndex
    };

    /** Shown level of a bar in dB (the reduction as a positive number). */
    [[nodiscard]] float shownDb (Bar bar) const noexcept;
    [[nodiscard]] const qn::ui::PeakHold& hold (Bar bar) const noexcept { return holds[(size_t) bar]; }

    static constexpr float fallPerTickDb = 0.6666667f;
    static constexpr float reductionScaleDb = 24.0f;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    /** The three bars' bounds after the last layout: In, GR, Out. */
    [[nodiscard]] std::array<juce::Rectangle<int>, 3> barBounds() const { return { inBar, grBar, outBar }; }
    [[nodiscard]] const qn::ui::MeterColumns& layoutColumns() const noexcept { return columns; }

private:
    void rest();
    void paintReduction (juce::Graphics&) const;

    QuarnelCompAudioProcessor* processor;
    const qn::ui::Theme* theme;
    bool active = true;
    float inDb = -60.0f, outDb = -60.0f, grDb = 0.0f;
    std::array<qn::ui::PeakHold, 3> holds {}; // In, Out, GR
    qn::ui::MeterColumns columns;
    juce::Rectangle<int> inBar, grBar, outBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};

} // namespace qn::comp::ui
