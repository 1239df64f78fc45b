#pragma once

#include "ui/PeakHold.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Meters poll this often, and only while shown and switched on. */
inline constexpr int meterPollHz = 30;

/** The caption row, dB scale column and bar area shared by the module meter panels. */
struct MeterColumns
{
    juce::Rectangle<int> captionRow, scaleColumn, meterArea;

    /** Caption row on top (14 px), then a scale of a quarter of the width (14..22 px) at the left. */
    static MeterColumns of (juce::Rectangle<int> bounds);
};

/** The In, GR and Out bars of a three-bar meter panel: side by side in the meter area, 3 px apart, Out
    taking what the division leaves over. */
struct ThreeBars
{
    juce::Rectangle<int> in, gr, out;

    static ThreeBars of (juce::Rectangle<int> meterArea);
};

/** A linear peak in dB, never below floorDb (0 or less reads as floorDb). */
[[nodiscard]] float meterDbFromLinear (float linear, float floorDb) noexcept;

/** Reads the linear input and output peaks of up to two channels as dB (floorDb for a channel the
    source does not meter). */
template <typename PeakSource>
void readPeakLevels (const PeakSource& source, float (&inDb)[2], float (&outDb)[2], float floorDb)
{
    const auto channels = source.meterChannelCount();

    for (int ch = 0; ch < 2; ++ch)
    {
        inDb[ch] = meterDbFromLinear (channels > ch ? source.inputPeak (ch) : 0.0f, floorDb);
        outDb[ch] = meterDbFromLinear (channels > ch ? source.outputPeak (ch) : 0.0f, floorDb);
    }
}

/** The −60..0 dB scale: a line per mark from the scale column across to `right`, and its label unless
    the previous label is closer than 11 px. */
void paintMeterScale (juce::Graphics& g, const MeterColumns& columns, int right, const Theme& theme);

} // namespace qn::ui
