#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Draws one vertical level bar in `bar`: the level as a gradient fill from the bottom, a clip cap
    when the level reaches maxDb and a 2-pixel peak-hold line while the peak is above minDb. */
void paintMeterBar (juce::Graphics& g,
                    juce::Rectangle<float> bar,
                    const Theme& theme,
                    float levelDb,
                    float peakDb,
                    float minDb,
                    float maxDb);

/** A meter's peak hold: a value is held for 1.5 s, then falls at 20 dB per second of elapsed time
    until the level meets it again. */
struct MeterHold
{
    static constexpr float restingDb = -100.0f;

    float shown = restingDb;
    float held = restingDb;
    double heldAtMs = 0.0;

    /** Follows the current value at the millisecond time nowMs. */
    void follow (float value, double nowMs) noexcept;
};

/** A linear peak in dB, never below floorDb (0 or less reads as floorDb). */
[[nodiscard]] float meterDbFromLinear (float linear, float floorDb) noexcept;

/** The level panels' dB scale over -60..0 dB: marks 0, -6, -12, -24, -48 as faint lines from the scale
    column's right edge (less 3 px) across the panel, labelled in the scale column unless a label would
    come within 11 px of the previous one. Drawn before the bars, whose wells cover the lines. */
void paintMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleColumn, juce::Rectangle<int> meterArea, int panelWidth, const Theme& theme);

/** The frame of a level panel: a caption row of up to 14 px on top, below it a scale column of a quarter
    of the width (14..22 px) at the left and the meter area beside it. */
struct MeterPanelFrame
{
    juce::Rectangle<int> captionRow, scaleColumn, meterArea;
};

[[nodiscard]] MeterPanelFrame meterPanelFrame (juce::Rectangle<int> bounds);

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

/** Runs a meter panel's timer at 30 Hz while it should (never restarting a running one), else stops it. */
void runMeterTimer (juce::Timer& timer, bool shouldRun);

} // namespace qn::ui
