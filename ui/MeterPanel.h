#pragma once

#include "engine/MeterSource.h"
#include "ui/MeterBar.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qn::ui
{

/** The EQ editor's input and output meters: two groups of one or two bars over a −60..0 dB scale,
    refreshed at 30 Hz from the metered processor's linear peaks, with a 1.5 s peak hold that then
    falls at 20 dB/s. Rests (empty bars) while the nearest ancestor carrying the processing-display
    property holds false. Keeps pointers to the source and the owner's Theme, neither owned. */
class MeterPanel : public juce::Component, public juce::Timer
{
public:
    MeterPanel (MeterSource& source, const Theme& theme);
    ~MeterPanel() override;

    /** Meters another processor: levels and holds start over. */
    void setTarget (MeterSource& source);

    /** Switches metering on or off as the owner's live displays go on or off. */
    void setActive (bool shouldBeActive);

    /** Millisecond clock of the peak hold. */
    std::function<double()> clock;

    /** Input (0) or output (1) level of a channel, in dB, as last read. */
    [[nodiscard]] float levelDb (int group, int channel) const noexcept;

    /** The shown peak hold of meter 0..3 (in 0, in 1, out 0, out 1), in dB. */
    [[nodiscard]] float shownPeakDb (int meter) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    static constexpr float minDb = -60.0f;
    static constexpr float maxDb = 0.0f;

private:
    void updateTimer();
    void rest();
    void paintGroup (juce::Graphics&, juce::Rectangle<int> area, const float* levels, const MeterHold* groupHolds) const;

    MeterSource* source;
    const Theme* theme;
    bool active = true;
    float inDb[2] { minDb, minDb };
    float outDb[2] { minDb, minDb };
    std::array<MeterHold, 4> holds {};
    juce::Rectangle<int> captionRow, scaleColumn, meterArea, inBar, outBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};

} // namespace qn::ui
