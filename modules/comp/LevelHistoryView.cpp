/*
 * Draws the compressor's scrolling level history, its static transfer curve and a threshold line
 * the user can drag. A 30 Hz timer drains the processor's level-history ring into a row of columns
 * spanning four seconds, smooths the marker level toward the detector level and repaints. Each
 * record raises the newest column's maxima until that column's time is used up; the row then
 * rotates left and a fresh column starts at the right. Painting reads the threshold, knee, ratio
 * and range parameters live; a threshold drag is wrapped in one change gesture that endDrag closes
 * before rebinding or destruction.
 */
#include "modules/comp/LevelHistoryView.h"

#include "modules/comp/CompDetector.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qn::comp::ui
{
namespace
{
// Bottom of the plot and left end of the transfer curve's input axis; 0 dB is the top.
constexpr float floorDb = -60.0f;
// Gain reduction hangs from the top: 0 dB at the top edge, 24 dB or more at the bottom.
constexpr float reductionScaleDb = 24.0f;
// The transfer curve uses the left 45% of the plot width.
constexpr float transferShare = 0.45f;
// One timer period at startTimerHz (30), used by the marker smoothing.
constexpr double tickSeconds = 1.0 / 30.0;
constexpr double epsilonSeconds = 1.0e-12;
constexpr int initialColumns = 240;
// The transfer curve is sampled at curveSteps + 1 = 97 input levels.
constexpr int curveSteps = 96;

/** A path through the points: a quadratic segment to each midpoint with the point between as control. */
void addSmoothCurve (juce::Path& path, const std::vector<juce::Point<float>>& points)
{
    // With points A, B, C, D the path runs from its current point with B as control to midway
    // between B and C, with C as control to midway between C and D, then straight to D. One point
    // adds nothing; two add only the final line.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        path.quadraticTo (points[i], (points[i] + points[i + 1]) * 0.5f);

    if (points.size() > 1)
        path.lineTo (points.back());
}

/** Continues the path from its current point through the points, smoothly or in straight segments. */
void addThrough (juce::Path& path, const std::vector<juce::Point<float>>& points, bool smooth)
{
    if (smooth)
        addSmoothCurve (path, points);
    else
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
}

// A closed shape from the base at startX up to the first point, along the points and back down at
// endX; baseY is the bottom for levels and the top for the reduction trace.
juce::Path areaUnder (const std::vector<juce::Point<float>>& points, float startX, float endX, float baseY, bool smooth)
{
    juce::Path path;
    path.startNewSubPath (startX, baseY);
    path.lineTo (points.front());
    addThrough (path, points, smooth);
    path.lineTo (endX, baseY);
    path.closeSubPath();
    return path;
}

// points must not be empty, as front() is read.
juce::Path polyline (const std::vector<juce::Point<float>>& points, bool smooth)
{
    juce::Path path;
    path.startNewSubPath (points.front());
    addThrough (path, points, smooth);
    return path;
}

/** Each channel c becomes 255 − (255 − c) / 1.5. */
juce::Colour brightenedByHalf (juce::Colour c)
{
    // For example 0 becomes 255 − 170 = 85 and 255 stays 255; alpha is kept.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.5f)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

LevelHistoryView::LevelHistoryView (QuarnelCompAudioProcessor& p, const qn::ui::Theme& t)
    : processor (&p), theme (&t), columns ((size_t) initialColumns), secondsPerColumn (4.0 / initialColumns)
{
    bind (p);
    setTooltip ("Drag the threshold line to set threshold_db; the shaded band around it is the knee.");
    startTimerHz (30);
}

LevelHistoryView::~LevelHistoryView()
{
    // Closes a gesture still open on the threshold parameter.
    endDrag();
    stopTimer();
}

void LevelHistoryView::bind (QuarnelCompAudioProcessor& p)
{
    // Every parameter read elsewhere goes through these cached readers and this pointer, so they
    // are renewed whenever the processor changes; thresholdParameter may be null, which disables
    // dragging.
    processor = &p;
    thresholdParameter = p.findParameter ("threshold_db");
    thresholdRead = p.rawParameter ("threshold_db");
    kneeRead = p.rawParameter ("knee_db");
    ratioRead = p.rawParameter ("ratio");
    rangeRead = p.rawParameter ("range_db");
}

void LevelHistoryView::setTarget (QuarnelCompAudioProcessor& p)
{
    // The drag ends on the old parameter before the readers move; the history columns are kept.
    endDrag();
    bind (p);
    repaint();
}

void LevelHistoryView::endDrag()
{
    // A second call does nothing, as dragging is already false.
    if (dragging && thresholdParameter != nullptr)
        thresholdParameter->endChangeGesture();

    dragging = false;
}

float LevelHistoryView::readOr (const qn::parameters::RawParameterRead& reader, float fallback) const
{
    return reader.isValid() ? reader() : fallback;
}

float LevelHistoryView::yOf (float db) const noexcept
{
    // Linear from floorDb at the bottom to 0 dB at the top, clamped to the plot; for example −20
    // dB on a 200-px plot sits 133.3 px above the bottom.
    return juce::jlimit (plot.getY(), plot.getBottom(), plot.getBottom() - ((db - floorDb) / -floorDb) * plot.getHeight());
}

float LevelHistoryView::xOfTransfer (float inDb) const noexcept
{
    // For example −30 dB lands at 22.5% of the plot width.
    return plot.getX() + transferShare * plot.getWidth() * juce::jlimit (0.0f, 1.0f, (inDb - floorDb) / -floorDb);
}

float LevelHistoryView::thresholdY() const
{
    return yOf (readOr (thresholdRead, -20.0f));
}

// The curve of the knobs as set, with the detector's unscaled knee and the makeup the processor applies.
float LevelHistoryView::transferOutput (float x) const
{
    // A non-finite threshold becomes 0 dB and a non-finite input −200 dB.
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    const auto threshold = finiteOr (readOr (thresholdRead, -20.0f), 0.0f);
    const auto ratio = readOr (ratioRead, 3.0f);
    const auto knee = readOr (kneeRead, 6.0f);
    const auto range = readOr (rangeRead, 60.0f);
    const auto level = finiteOr (x, -200.0f);

    // A ratio that is not above 1 falls back to 1, and a knee or range that is not positive to 0,
    // before the static gain is computed.
    const auto gain = staticGainDb (level,
                                    threshold,
                                    std::isfinite (ratio) && ratio > 1.0f ? ratio : 1.0f,
                                    std::isfinite (knee) && knee > 0.0f ? knee : 0.0f,
                                    std::isfinite (range) && range > 0.0f ? range : 0.0f);
    return x + gain + processor->makeupDb();
}

void LevelHistoryView::resized()
{
    const auto b = getLocalBounds().toFloat();
    // The plot is inset 6 px at left, top and bottom and leaves 34 px at the right for the dB
    // labels drawn at its right edge.
    plot = { b.getX() + 6.0f, b.getY() + 6.0f, juce::jmax (0.0f, juce::jmax (0.0f, b.getWidth() - 6.0f) - 34.0f), juce::jmax (0.0f, juce::jmax (0.0f, b.getHeight() - 6.0f) - 6.0f) };

    // About one column per plot pixel, clamped to 60–2000; for example a 500-px plot gives 500
    // columns of 8 ms each, keeping the span at four seconds.
    const auto count = (size_t) juce::jlimit (60, 2000, (int) plot.getWidth());

    if (count != columns.size())
    {
        // The newest history stays at the right edge.
        std::vector<HistoryColumn> resizedColumns (count);
        const auto kept = std::min (columns.size(), count);
        // When shrinking the oldest columns are dropped; when growing the new columns on the left
        // start at the defaults.
        std::copy (columns.end() - (std::ptrdiff_t) kept, columns.end(), resizedColumns.end() - (std::ptrdiff_t) kept);
        columns = std::move (resizedColumns);
        secondsPerColumn = 4.0 / (double) count;
    }

    // The point buffers follow the column count; paintHistory draws nothing while they differ.
    for (auto* points : { &inputPoints, &outputPoints, &reductionPoints, &detectorPoints })
        points->resize (count);
}

void LevelHistoryView::resetColumns()
{
    std::fill (columns.begin(), columns.end(), HistoryColumn {});
    columnElapsed = 0.0;
}

void LevelHistoryView::drainHistory()
{
    // `! (rate > 0.0)` also returns on NaN.
    const auto rate = processor->historySampleRate();

    if (! (rate > 0.0))
        return;

    const auto& ring = processor->levelHistory();
    auto& readCount = processor->historyReadCount();
    std::array<LevelHistoryRecord, batchSize> batch;

    // Reads and writes are counted by two running totals shared with the processor; each pass
    // copies up to batchSize records, publishes the new read count, then folds the copies into the
    // columns, for at most maxBatchesPerTick passes per tick.
    for (int b = 0; b < maxBatchesPerTick; ++b)
    {
        const auto written = processor->historyWriteCount();
        auto read = readCount.load (std::memory_order_relaxed);
        // A write count behind the read count is treated as nothing pending.
        auto pending = written > read ? written - read : 0;

        // Older records may already be overwritten: only the newest ring's worth is trustworthy.
        if (pending > (std::uint64_t) maxPending)
        {
            // For example written = 10000 and read = 1000 moves read to 1808 with 8192 pending.
            read = written - (std::uint64_t) maxPending;
            pending = (std::uint64_t) maxPending;
        }

        const auto n = (size_t) std::min<std::uint64_t> (pending, batchSize);

        for (size_t i = 0; i < n; ++i)
            batch[i] = ring[(size_t) ((read + i) & (QuarnelCompAudioProcessor::historySize - 1))];

        // The read count is published before folding, and a pass that copied nothing ends the
        // drain.
        readCount.store (read + n, std::memory_order_release);

        if (n == 0)
            return;

        for (size_t i = 0; i < n && ! columns.empty(); ++i)
        {
            const auto& record = batch[i];

            if (record.numSamples == 0)
                continue;

            // A record longer than one column marks every column it spans.
            auto remaining = (double) record.numSamples / rate;

            while (remaining > epsilonSeconds)
            {
                auto& c = columns.back();
                c.inputDb = std::max (c.inputDb, record.inputDb);
                c.outputDb = std::max (c.outputDb, record.outputDb);
                c.gainReductionDb = std::max (c.gainReductionDb, record.gainReductionDb);
                c.detectorDb = std::max (c.detectorDb, record.detectorDb);

                // The rest of the current column's time, capped at what the record has left; max
                // guards a column already past its time, which then closes with a zero step.
                const auto step = std::min (std::max (0.0, secondsPerColumn - columnElapsed), remaining);
                columnElapsed += step;
                remaining -= step;

                // The epsilon lets float rounding still close a column.
                if (columnElapsed >= secondsPerColumn - epsilonSeconds)
                {
                    // The oldest column moves to the back and is cleared to the defaults as the
                    // new column.
                    std::rotate (columns.begin(), columns.begin() + 1, columns.end());
                    columns.back() = {};
                    columnElapsed = 0.0;
                }
            }
        }
    }
}

void LevelHistoryView::timerCallback()
{
    // The ring is drained even while the display is off; those records are then discarded by the
    // reset.
    drainHistory();

    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        resetColumns();
        markerLevelDb = floorDb;
        repaint();
        return;
    }

    const auto target = juce::jlimit (floorDb, 0.0f, processor->detectorLevelDb());
    const auto timeConstant = target > markerLevelDb ? markerAttackSeconds : markerReleaseSeconds;
    // One-pole smoothing: rising uses 20 ms, so each tick closes about 81% of the gap (exp(−1.67)
    // ≈ 0.19 left); falling uses 250 ms, closing about 12.5%. A zero time constant jumps to the
    // target.
    markerLevelDb = timeConstant > 0.0f ? target + (markerLevelDb - target) * (float) std::exp (-tickSeconds / timeConstant) : target;
    repaint();
}

void LevelHistoryView::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press away from the line never continues an earlier drag.
    dragging = false;

    if (thresholdParameter == nullptr)
        return;

    const auto p = e.position;

    // A grab needs the press within 4 px of the threshold line and inside the plot horizontally;
    // only then does the gesture begin.
    if (std::abs (p.y - thresholdY()) <= 4.0f && p.x >= plot.getX() && p.x <= plot.getRight())
    {
        dragging = true;
        thresholdParameter->beginChangeGesture();
    }
}

void LevelHistoryView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // The inverse of yOf: the bottom edge gives −60 dB and the top 0 dB, clamped; a zero-height
    // plot gives the floor.
    const auto value = plot.getHeight() > 0.0f
                           ? juce::jlimit (floorDb, 0.0f, (plot.getBottom() - e.position.y) / plot.getHeight() * -floorDb + floorDb)
                           : floorDb;
    thresholdParameter->setValueNotifyingHost (thresholdParameter->convertTo0to1 (value));
}

void LevelHistoryView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

//==============================================================================
void LevelHistoryView::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.fillAll (t.panel);

    // With an empty plot only the background is filled.
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    g.setFont (qn::ui::makeUiFont (9.5f));

    for (const auto db : { -60, -48, -36, -24, -12, 0 })
    {
        const auto y = (float) juce::roundToInt (yOf ((float) db));
        g.setColour (t.grid.withAlpha (0.3f));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour (t.textDim.withAlpha (0.75f));
        g.drawText (juce::String (db), juce::Rectangle<float> (plot.getRight() + 3.0f, y - 7.0f, 28.0f, 14.0f), juce::Justification::centredLeft, false);
    }

    const auto threshold = readOr (thresholdRead, -20.0f);

    // The band spans threshold ± knee/2; for example −20 dB with a 6 dB knee shades −23 to −17 dB.
    if (const auto knee = readOr (kneeRead, 6.0f); knee > 0.0f)
    {
        const auto top = yOf (threshold + knee / 2.0f);
        const auto bottom = yOf (threshold - knee / 2.0f);
        g.setColour (t.text.withAlpha (0.08f));
        g.fillRect (plot.getX(), top, plot.getWidth(), bottom - top);
    }

    paintHistory (g);

    // The line where output equals input on the transfer axes: from (−60, −60) at the bottom-left
    // to (0, 0) at the top, 45% across.
    juce::Path unity;
    unity.startNewSubPath (plot.getX(), plot.getBottom());
    unity.lineTo (plot.getX() + transferShare * plot.getWidth(), plot.getY());
    juce::Path dashed;
    const float dashes[] { 3.0f, 3.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, unity, dashes, 2);
    g.setColour (t.hairline.withAlpha (0.7f));
    g.fillPath (dashed);

    paintTransfer (g);

    g.setColour (t.text.withAlpha (0.75f));
    g.fillRect (plot.getX(), (float) juce::roundToInt (yOf (threshold)), plot.getWidth(), 1.0f);

    g.setColour (t.hairline);
    g.drawRect (getLocalBounds(), 1);
}

void LevelHistoryView::paintHistory (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto n = columns.size();

    // Also requires resized to have sized the point buffers to the column count.
    if (n == 0 || inputPoints.size() != n)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plot.getSmallestIntegerContainer());

    const auto colW = plot.getWidth() / (float) n;
    const auto f = juce::jlimit (0.0f, 1.0f, (float) (columnElapsed / secondsPerColumn));
    // The columns move left as the newest fills, one column per column's time, so that the history scrolls
    // steadily and never steps back when a column starts.
    const auto offset = f * colW;

    // A column that has just started holds no record yet: its fresh floor values would pull every trace
    // to the floor (the reduction to 0 dB) at the right edge, so until its first record the previous
    // column's levels are drawn there. Once it holds anything, it shows that.
    const auto newestHoldsNothing = columnElapsed <= 0.0 && n > 1;

    for (size_t i = 0; i < n; ++i)
    {
        const auto x = plot.getX() + (float) i * colW - offset;
        // Only the newest slot borrows the previous column's levels, and only while it holds no
        // record.
        const auto& c = columns[i + 1 == n && newestHoldsNothing ? i - 1 : i];
        inputPoints[i] = { x, yOf (c.inputDb) };
        outputPoints[i] = { x, yOf (c.outputDb) };
        // For example 6 dB of reduction sits a quarter of the way down from the top.
        reductionPoints[i] = { x, plot.getY() + juce::jlimit (0.0f, 1.0f, c.gainReductionDb / reductionScaleDb) * plot.getHeight() };
        detectorPoints[i] = { x, yOf (c.detectorDb) };
    }

    // The filled areas run from one offset left of the plot to one column past the last point, so
    // they reach both edges while scrolling; the clip region trims the overhang.
    const auto startX = plot.getX() - offset;
    const auto endX = inputPoints.back().x + colW;

    g.setColour (t.textDim.withAlpha (0.1f));
    g.fillPath (areaUnder (inputPoints, startX, endX, plot.getBottom(), true));
    g.setColour (t.accent.withAlpha (0.32f));
    g.fillPath (areaUnder (outputPoints, startX, endX, plot.getBottom(), true));
    g.setColour (t.text.withAlpha (0.14f));
    g.fillPath (areaUnder (detectorPoints, startX, endX, plot.getBottom(), true));

    g.setColour (t.text.withAlpha (0.62f));
    g.strokePath (polyline (detectorPoints, false), juce::PathStrokeType (1.2f));

    g.setColour (t.accent);
    g.strokePath (polyline (outputPoints, true), juce::PathStrokeType (1.5f));

    g.setColour (t.clip.withAlpha (0.08f));
    g.fillPath (areaUnder (reductionPoints, startX, endX, plot.getY(), false));
    g.setColour (t.clip);
    g.strokePath (polyline (reductionPoints, false), juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LevelHistoryView::paintTransfer (juce::Graphics& g) const
{
    const auto& t = *theme;
    const auto marker = juce::jlimit (floorDb, 0.0f, markerLevelDb);
    const auto markerPoint = juce::Point<float> (xOfTransfer (marker), yOf (transferOutput (marker)));
    // Samples before split form the passed part; for example a marker at −30 dB gives split =
    // lround(96 × 30 / 60) = 48.
    const auto split = juce::jlimit (0, curveSteps, (int) std::lround ((float) curveSteps * (marker - floorDb) / -floorDb));

    juce::Path passed, rest;
    // The remaining part begins at the marker so the two parts meet there.
    rest.startNewSubPath (markerPoint);

    for (int k = 0; k <= curveSteps; ++k)
    {
        const auto x = (float) k / (float) curveSteps * -floorDb + floorDb;
        const juce::Point<float> point (xOfTransfer (x), yOf (transferOutput (x)));

        if (k < split)
        {
            if (k == 0)
                passed.startNewSubPath (point);
            else
                passed.lineTo (point);
        }
        else
        {
            rest.lineTo (point);
        }
    }

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    g.setColour (t.accent.withAlpha (0.55f));
    g.strokePath (rest, juce::PathStrokeType (1.8f, joint, juce::PathStrokeType::rounded));

    // With the marker at the floor, split is 0 and only the remaining part is drawn; otherwise the
    // passed part ends at the marker and is drawn brighter and thicker.
    if (split > 0)
    {
        passed.lineTo (markerPoint);
        g.setColour (brightenedByHalf (t.accent));
        g.strokePath (passed, juce::PathStrokeType (2.2f, joint, juce::PathStrokeType::rounded));
    }
}

} // namespace qn::comp::ui
