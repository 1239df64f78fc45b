/*
 * Keeps a scrolling picture of the gate's detector and gated levels. A 30 Hz timer sizes columns
 * so the lane spans four seconds at the current sample rate. It drains the history FIFO in
 * scratch-sized batches and reduces each column's worth of samples to its maximum before shifting
 * that in at the right. While no blocks arrive, it pushes floor columns at the rate samples would
 * have filled them, carrying the remainder from one tick to the next. paint draws both histories
 * as areas over a dB grid, with the threshold line on top.
 */
#include "modules/gate/GateActivityLane.h"

#include "modules/gate/GateProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <algorithm>
#include <array>

namespace gate::ui
{

namespace
{
// Silence level. Histories start here, idle columns are filled with it, and yFor puts it at the
// bottom edge.
constexpr float floorDb = -60.0f;
constexpr std::array<int, 6> gridMarksDb { -60, -48, -36, -24, -12, 0 };
} // namespace

ActivityLane::ActivityLane (GateProcessor& p, const qn::ui::Theme& t)
    : processor (p),
      theme (t),
      thresholdRead (p.rawParameter ("threshold_db")),
      historyA ((size_t) minColumns, floorDb),
      historyB ((size_t) minColumns, floorDb)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    // The FIFO is opened here because this lane is its reader.
    processor.historyFifo.open();
    startTimerHz (30);
}

ActivityLane::~ActivityLane()
{
    stopTimer();
}

void ActivityLane::resized()
{
    // One column per pixel, within 100 to 2000 columns.
    const auto columns = (size_t) juce::jlimit (minColumns, maxColumns, getWidth());

    if (columns != historyA.size())
    {
        for (auto* history : { &historyA, &historyB })
        {
            std::vector<float> resizedHistory (columns, floorDb);
            const auto kept = std::min (history->size(), columns);
            // Keeps the newest values at the right. Shrinking from 300 to 200 columns keeps the
            // newest 200; growing from 200 to 300 pads the left with the floor.
            std::copy (history->end() - (std::ptrdiff_t) kept, history->end(), resizedHistory.end() - (std::ptrdiff_t) kept);
            *history = std::move (resizedHistory);
        }
    }

    repaint();
}

void ActivityLane::push (float a, float b)
{
    // Rotating left by one drops the oldest value; the new value then overwrites the freed last
    // slot.
    std::rotate (historyA.begin(), historyA.begin() + 1, historyA.end());
    std::rotate (historyB.begin(), historyB.begin() + 1, historyB.end());
    historyA.back() = a;
    historyB.back() = b;
}

void ActivityLane::clearColumns()
{
    samplesInColumn = 0.0;
    columnMaxA = columnMaxB = floorDb;
}

void ActivityLane::timerCallback()
{
    auto fs = processor.getSampleRate();

    // Falls back to 48 kHz when the sample rate is not yet known.
    if (fs <= 0.0)
        fs = 48000.0;

    // At 48 kHz on a 400-pixel lane this gives 48000 * 4 / 400 = 480 samples per column, never
    // fewer than 1.
    samplesPerColumn = juce::jmax (fs * 4.0 / (double) historyA.size(), 1.0);

    // The scratch buffers hold 0.3 s, at least 256 samples; that is 14400 samples at 48 kHz. They
    // are reallocated only when the size changes.
    if (const auto scratchSize = (size_t) juce::jmax (fs * 0.3, 256.0); scratchSize != scratchA.size())
    {
        scratchA.assign (scratchSize, floorDb);
        scratchB.assign (scratchSize, floorDb);
    }

    if (activity.isRunning (processor.blockCounter.load (std::memory_order_relaxed), clock()))
    {
        idleCarry = 0.0;
        drainHistory();
    }
    else
    {
        // One tick stands for fs / 30 samples. At 48 kHz and 480 samples per column that is 3.33
        // columns: 3 are pushed and 0.33 is carried to the next tick.
        auto owed = fs / 30.0 / samplesPerColumn + idleCarry;

        for (; owed >= 1.0; owed -= 1.0)
            push (floorDb, floorDb);

        idleCarry = owed;
        // Drops any partly filled column so that stale samples do not join the first column after
        // blocks resume.
        clearColumns();
    }

    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        // Keep reading so that the FIFO never fills while the picture rests.
        drainHistory();
        // With the display off, the histories stay at the floor and no "No signal" text is shown.
        std::fill (historyA.begin(), historyA.end(), floorDb);
        std::fill (historyB.begin(), historyB.end(), floorDb);
        clearColumns();
        idleCarry = 0.0;
    }

    repaint();
}

void ActivityLane::drainHistory()
{
    if (scratchA.empty())
        return;

    const auto capacity = (int) scratchA.size();

    for (;;)
    {
        const auto n = processor.historyFifo.pop (scratchA.data(), scratchB.data(), capacity);

        for (int i = 0; i < n; ++i)
        {
            columnMaxA = juce::jmax (columnMaxA, scratchA[(size_t) i]);
            columnMaxB = juce::jmax (columnMaxB, scratchB[(size_t) i]);
            samplesInColumn += 1.0;

            // Subtracting instead of resetting keeps a fractional column width right on average;
            // 480.5 samples per column alternates between 480 and 481.
            if (samplesInColumn >= samplesPerColumn)
            {
                push (columnMaxA, columnMaxB);
                columnMaxA = columnMaxB = floorDb;
                samplesInColumn -= samplesPerColumn;
            }
        }

        // A batch shorter than the buffer means the FIFO is empty, while a full batch may leave
        // more behind.
        if (n < capacity)
            return;
    }
}

bool ActivityLane::showsNoSignal() const
{
    // Allows half a dB of tolerance around the floor.
    return std::all_of (historyA.begin(), historyA.end(), [] (float v) { return std::abs (v - floorDb) <= 0.5f; });
}

void ActivityLane::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto columns = (float) historyA.size();
    const auto cw = w / columns;
    // Maps -60..0 dB onto h..0, clamped to the component.
    const auto yFor = [h] (float d) { return h - h * juce::jlimit (0.0f, 1.0f, (d + 60.0f) / 60.0f); };

    g.fillAll (theme.panel);

    g.setColour (theme.hairline.withMultipliedAlpha (0.5f));
    for (const auto d : gridMarksDb)
        g.drawHorizontalLine (juce::roundToInt (yFor ((float) d)), 0.0f, w);

    const auto tall = h >= 130.0f;

    if (tall)
    {
        g.setFont (qn::ui::makeUiFont (9.5f));
        g.setColour (theme.textDim.withAlpha (0.65f));

        for (const auto d : { -48, -36, -24, -12 })
            g.drawText (juce::String (d), juce::Rectangle<float> (3.0f, yFor ((float) d) - 6.0f, 26.0f, 12.0f), juce::Justification::centredLeft, false);
    }

    // Each area is closed from the bottom-left corner through every column point to the
    // bottom-right corner.
    const auto area = [&] (const std::vector<float>& history)
    {
        juce::Path path;
        path.startNewSubPath (0.0f, h);

        for (size_t i = 0; i < history.size(); ++i)
            path.lineTo ((float) i * cw, yFor (history[i]));

        path.lineTo (columns * cw, h);
        path.closeSubPath();
        return path;
    };

    g.setColour (theme.textDim.withAlpha (0.2f));
    g.fillPath (area (historyA));
    g.setColour (theme.accent.withAlpha (0.32f));
    g.fillPath (area (historyB));

    juce::Path outline;
    for (size_t i = 0; i < historyB.size(); ++i)
    {
        const juce::Point<float> p { (float) i * cw, yFor (historyB[i]) };

        if (i == 0)
            outline.startNewSubPath (p);
        else
            outline.lineTo (p);
    }

    g.setColour (theme.accent);
    g.strokePath (outline, juce::PathStrokeType (1.6f));

    // Falls back to -45 dB when the parameter cannot be read.
    const auto threshold = thresholdRead.isValid() ? thresholdRead() : -45.0f;
    // Rounded to a whole pixel so the dark band and the light line stay centred on the same row.
    const auto yT = (float) juce::roundToInt (yFor (threshold));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (juce::Rectangle<float> (0.0f, yT - 2.0f, w, 4.0f));
    g.setColour (theme.text.withAlpha (0.95f));
    g.fillRect (juce::Rectangle<float> (0.0f, yT - 0.5f, w, 1.2f));

    if (tall)
    {
        const juce::Rectangle<float> box (w - 57.0f, yT - 13.0f, 52.0f, 12.0f);
        g.setColour (theme.panel.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 2.0f);
        g.setFont (qn::ui::makeUiFont (11.5f));
        g.setColour (theme.text.withAlpha (0.9f));
        g.drawText (juce::String (threshold, 1) + " dB", box, juce::Justification::centredRight, false);
    }

    if (showsNoSignal() && qn::ui::isProcessingDisplayEnabled (*this))
    {
        g.setFont (qn::ui::makeUiFont (12.5f));
        g.setColour (theme.textDim);
        g.drawText ("No signal", bounds, juce::Justification::centred, false);
    }

    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace gate::ui
