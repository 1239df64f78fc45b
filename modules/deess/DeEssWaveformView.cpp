/*
 * Turns the processor's history FIFO into a scrolling four-second display. A 30 Hz timer drains
 * the FIFO in scratch-sized chunks and folds samples into columns (largest absolute input, largest
 * reduction). Each finished column is shifted in at the right end of two histories that always
 * share one length. Resizing sets that length from the width and keeps the newest columns. paint
 * draws the peak envelope mirrored about the centre and shades each pair of neighbouring columns
 * by its larger reduction.
 */
#include "modules/deess/DeEssWaveformView.h"

#include "modules/deess/DeEssProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <algorithm>

namespace deess::ui
{
namespace
{
constexpr int initialColumns = 100;

// Copies right-aligned: shrinking drops the oldest columns at the front, and growing pads zeros at
// the front, so 100 to 150 columns gives 50 zeros followed by the old 100.
void keepNewest (std::vector<float>& history, size_t columns)
{
    std::vector<float> resized (columns, 0.0f);
    const auto kept = std::min (history.size(), columns);
    std::copy (history.end() - (std::ptrdiff_t) kept, history.end(), resized.end() - (std::ptrdiff_t) kept);
    history = std::move (resized);
}

void advance (std::vector<float>& history, float newest)
{
    // Drops the oldest column at index 0 by rotating the whole vector, which is linear in the
    // column count for each new column.
    std::rotate (history.begin(), history.begin() + 1, history.end());
    history.back() = newest;
}
} // namespace

WaveformView::WaveformView (DeEssProcessor& p, const qn::ui::Theme& t)
    : processor (p), theme (t), peakHistory (initialColumns, 0.0f), reductionHistory (initialColumns, 0.0f)
{
    setWantsKeyboardFocus (false);
    processor.history().open();
    startTimerHz (30);
}

WaveformView::~WaveformView()
{
    stopTimer();
}

float WaveformView::shadingAlpha (float reductionDb) noexcept
{
    // The ramp runs from 0.15 dB to 8 dB; for example, 4.075 dB gives (3.925 / 7.85) x 0.95 =
    // 0.475, and 8 dB or more gives 0.95.
    if (reductionDb <= 0.15f)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (reductionDb - 0.15f) / 7.85f) * 0.95f;
}

void WaveformView::resized()
{
    // Widths below 100 still use 100 columns and widths above 2000 use 2000; both histories are
    // resized together, so their lengths stay equal.
    const auto columns = (size_t) juce::jlimit (100, 2000, getWidth());

    // The newest columns stay at the right edge.
    if (columns != peakHistory.size())
    {
        keepNewest (peakHistory, columns);
        keepNewest (reductionHistory, columns);
    }

    repaint();
}

void WaveformView::clearHistory()
{
    std::fill (peakHistory.begin(), peakHistory.end(), 0.0f);
    std::fill (reductionHistory.begin(), reductionHistory.end(), 0.0f);
    // Also discards the partly built column, so no old samples leak into the next one.
    columnPeak = columnReduction = 0.0f;
    sampleCounter = 0.0;
}

void WaveformView::drain()
{
    auto rate = processor.getSampleRate();

    // Falls back to 48000 Hz before the host has given a rate.
    if (rate <= 0.0)
        rate = 48000.0;

    // Spreads four seconds over the columns; for example, 48000 Hz and 400 columns gives 480
    // samples per column, never fewer than 1.
    samplesPerColumn = juce::jmax (4.0 * rate / (double) peakHistory.size(), 1.0);

    // Holds 0.3 s of samples with a minimum of 256 (14400 at 48000 Hz); it is reallocated only
    // when that length changes.
    const auto scratchLength = (size_t) juce::jmax (rate * 0.3, 256.0);

    if (scratchLength != laneAScratch.size())
    {
        laneAScratch.assign (scratchLength, 0.0f);
        laneBScratch.assign (scratchLength, 0.0f);
    }

    for (;;)
    {
        const auto n = processor.history().pop (laneAScratch.data(), laneBScratch.data(), (int) scratchLength);

        if (n <= 0)
            break;

        for (int i = 0; i < n; ++i)
        {
            columnPeak = juce::jmax (columnPeak, std::abs (laneAScratch[(size_t) i]));
            columnReduction = juce::jmax (columnReduction, laneBScratch[(size_t) i]);
            sampleCounter += 1.0;

            if (sampleCounter >= samplesPerColumn)
            {
                advance (peakHistory, columnPeak);
                advance (reductionHistory, columnReduction);
                columnPeak = columnReduction = 0.0f;
                // Subtracting keeps the fractional remainder, so columns average exactly
                // samplesPerColumn even when it is not a whole number.
                sampleCounter -= samplesPerColumn;
            }
        }

        // A short pop means the FIFO is empty; a full one may have more waiting, so the loop pops
        // again.
        if ((size_t) n < scratchLength)
            break;
    }
}

void WaveformView::timerCallback()
{
    drain();

    // Drained all the same, so nothing stale is waiting when the display comes back.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
        clearHistory();

    repaint();
}

void WaveformView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto n = peakHistory.size();
    // The column count is at least 100, so this never divides by zero.
    const auto colW = w / (float) n;
    const auto half = h * 0.5f;
    const auto centre = y + half;
    const auto cx = [&] (size_t i) { return x + ((float) i + 0.5f) * colW; };
    const auto peak = [&] (size_t i) { return juce::jlimit (0.0f, 1.0f, peakHistory[i]); };
    // Reductions stay in dB: clamping them like the peaks would cap the shading near alpha 0.1.
    const auto reduction = [&] (size_t i) { return juce::jmax (0.0f, reductionHistory[i]); };

    g.fillAll (theme.panel);

    juce::Path envelope;
    // Traces the top edge left to right and then the bottom edge right to left, forming one
    // closed, mirrored polygon.
    envelope.startNewSubPath (cx (0), centre - half * peak (0));

    for (size_t i = 1; i < n; ++i)
        envelope.lineTo (cx (i), centre - half * peak (i));

    for (size_t i = n; i-- > 0;)
        envelope.lineTo (cx (i), centre + half * peak (i));

    envelope.closeSubPath();
    g.setColour (theme.textDim.withAlpha (0.3f));
    g.fillPath (envelope);

    for (size_t j = 0; j + 1 < n; ++j)
    {
        // The larger of the two neighbours is used, so a reduction at either end shades the whole
        // segment.
        const auto alpha = shadingAlpha (juce::jmax (reduction (j), reduction (j + 1)));

        if (alpha <= 0.0f)
            continue;

        juce::Path quad;
        quad.startNewSubPath (cx (j), centre - half * peak (j));
        quad.lineTo (cx (j + 1), centre - half * peak (j + 1));
        quad.lineTo (cx (j + 1), centre + half * peak (j + 1));
        quad.lineTo (cx (j), centre + half * peak (j));
        quad.closeSubPath();
        g.setColour (theme.accent.withAlpha (alpha));
        g.fillPath (quad);
    }

    g.setColour (theme.hairline);
    // The quarter-height lines mark a linear peak of 0.5 above and below the centre line.
    g.fillRect (juce::Rectangle<float> (x, y + h / 2.0f, w, 1.0f));
    g.fillRect (juce::Rectangle<float> (x, y + h / 4.0f, w, 1.0f));
    g.fillRect (juce::Rectangle<float> (x, y + h - h / 4.0f, w, 1.0f));
    g.drawRect (bounds, 1.0f);

    if (! qn::ui::isProcessingDisplayEnabled (*this))
        return;

    // Below 0.0001 linear in every column counts as silence.
    const auto silent = std::all_of (peakHistory.begin(), peakHistory.end(), [] (float v) { return v < 0.0001f; });

    if (silent)
    {
        g.setColour (theme.textDim);
        g.setFont (qn::ui::makeUiFont (12.5f));
        // The label sits in the upper half of the view.
        g.drawText ("No signal", juce::Rectangle<float> (x, y, w, juce::jmax (half, 0.0f)), juce::Justification::centred, false);
    }
}

} // namespace deess::ui
