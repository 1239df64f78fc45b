#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** A meter's peak hold: a peak stays 1.5 s, then falls 20 dB per second of elapsed time until the level
    meets it. Times are milliseconds of the owner's clock. */
struct PeakHold
{
    static constexpr float restingDb = -100.0f;

    float shown = restingDb;
    float held = restingDb;
    double heldAtMs = 0.0;

    void update (float levelDb, double nowMs) noexcept;
    void reset() noexcept { *this = {}; }
};

/** The caption row, dB scale column and bar area shared by the module meter panels. */
struct MeterColumns
{
    juce::Rectangle<int> captionRow, scaleColumn, meterArea;

    /** Caption row on top (14 px), then a scale of a quarter of the width (14..22 px) at the left. */
    static MeterColumns of (juce::Rectangle<int> bounds);
};

/** The −60..0 dB scale: a line per mark from the scale column across to `right`, and its label unless
    the previous label is closer than 11 px. */
void paintMeterScale (juce::Graphics& g, const MeterColumns& columns, int right, const Theme& theme);

/** Meters poll at 30 Hz only while shown and switched on; never a second timer. */
void applyMeterTimerRule (juce::Timer& timer, bool visibleAndActive);

} // namespace qn::ui
