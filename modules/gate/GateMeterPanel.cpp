/*
 * Draws the gate's input, gain-reduction and output meters and refreshes them from a timer that
 * reads the processor's peaks, reduction and block counter. On each tick, if the block counter
 * shows blocks still arriving, the panel takes fresh levels; otherwise the shown levels and the
 * reduction fall toward their floors. The peak holds follow the shown levels in both cases.
 * resized() lays out a caption row, a scale column and three meter columns, and paint() and
 * columnBounds() read those rectangles afterwards. While processing display is disabled, every
 * level is parked at the floor.
 */
#include "modules/gate/GateMeterPanel.h"

#include "editor/ReductionBar.h"
#include "modules/common/MeterDrawing.h"
#include "modules/gate/GateProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/ProcessingDisplay.h"

#include <array>
#include <cmath>

namespace gate::ui
{

namespace
{
// The bottom of the scale: toDb clamps to it, idle decay stops at it, and the disabled display
// parks every level here.
constexpr float floorDb = -60.0f;
// dB taken off each shown level and off the reduction on every timer tick once blocks stop
// arriving.
constexpr float idleFallDb = 3.0f;
// Passed as the top of the reduction bar's range, so 60 dB of reduction fills the GR column.
constexpr float reductionFullScaleDb = 60.0f;
// Ticks drawn on the scale; paintScale places each one on the -60..0 dB span.
constexpr std::array<int, 5> scaleMarksDb { 0, -6, -12, -24, -48 };

float toDb (float linear) noexcept
{
    // Zero or negative input goes straight to the floor instead of through the logarithm; 0.5
    // gives about -6 dB, and 0.0001 gives -80, which clamps to -60.
    return linear > 0.0f ? juce::jmax (20.0f * std::log10 (linear), floorDb) : floorDb;
}
} // namespace

MeterPanel::MeterPanel (GateProcessor& p, const qn::ui::Theme& t) : processor (p), theme (t) {}

MeterPanel::~MeterPanel()
{
    // Stopping here keeps a pending tick from running against a panel that is being destroyed.
    stopTimer();
}

void MeterPanel::setActive (bool on)
{
    active = on;
    // Polling depends on both the active flag and visibility, so a change to either re-evaluates
    // the timer.
    updateTimer();
}

void MeterPanel::visibilityChanged()
{
    updateTimer();
}

void MeterPanel::updateTimer()
{
    // The timer runs only while the panel is visible and active; otherwise polling stops entirely.
    qn::ui::runTimerWhile (*this, isVisible() && active, 30);
}

void MeterPanel::timerCallback()
{
    // With the display off, the meters sit at the floor and the holds reset, so turning it back on
    // starts empty instead of from stale values.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            inLevelDb[ch] = outLevelDb[ch] = floorDb;
            inHold[ch] = outHold[ch] = {};
        }

        reductionDb = 0.0f;
        repaint();
        return;
    }

    // Compares the processor's block counter against the panel's clock; when blocks have stopped,
    // the branch below decays instead of reading.
    const auto running = activity.isRunning (processor.blockCounter.load (std::memory_order_relaxed), clock());
    const auto t = holdClock();
    // A channel at or beyond this count reads as 0 linear, which is the floor, so a mono processor
    // shows its second bar at -60.
    const auto n = processor.meterChannelCount();

    for (int ch = 0; ch < 2; ++ch)
    {
        if (running)
        {
            inLevelDb[ch] = toDb (n > ch ? processor.inputPeak (ch) : 0.0f);
            outLevelDb[ch] = toDb (n > ch ? processor.outputPeak (ch) : 0.0f);
        }
        else
        {
            // Idle decay: a level at -12 dB reaches the -60 floor after 16 ticks of 3 dB.
            inLevelDb[ch] = juce::jmax (inLevelDb[ch] - idleFallDb, floorDb);
            outLevelDb[ch] = juce::jmax (outLevelDb[ch] - idleFallDb, floorDb);
        }

        // Holds are fed the shown level whether it was read or decayed, and are timed by
        // holdClock.
        inHold[ch].update (inLevelDb[ch], t);
        outHold[ch].update (outLevelDb[ch], t);
    }

    // Reduction decays toward 0 dB rather than toward the floor, because 0 means no reduction.
    reductionDb = running ? processor.gainReductionDb.load (std::memory_order_relaxed) : juce::jmax (reductionDb - idleFallDb, 0.0f);
    repaint();
}

juce::Rectangle<int> MeterPanel::columnBounds (int index) const noexcept
{
    // Index 0 is In, 1 is GR, and any other value returns Out.
    return index == 0 ? inColumn : index == 1 ? grColumn : outColumn;
}

void MeterPanel::resized()
{
    auto area = getLocalBounds();
    auto scaleW = area.getWidth() / 4;
    // A quarter of the width, then at least 14 and at most 22 pixels: 40 px gives 10, raised to
    // 14; 200 px gives 50, cut to 22.
    scaleW = scaleW <= 13 ? 14 : juce::jmin (scaleW, 22);

    // Each removal is clamped to what remains, so a tiny panel yields empty rectangles rather than
    // negative sizes.
    captionRow = area.removeFromTop (juce::jmin (area.getHeight(), 14));
    scaleColumn = area.removeFromLeft (juce::jmin (area.getWidth(), scaleW));
    meterArea = area;

    // Three equal columns share what is left after two 3-pixel gaps; with 106 px, In and GR get 33
    // each and Out takes the rest, 34.
    const auto colW = juce::jmax (0, (meterArea.getWidth() - 6) / 3);
    inColumn = area.removeFromLeft (juce::jmin (meterArea.getWidth(), colW));
    area.removeFromLeft (juce::jmin (area.getWidth(), 3));
    grColumn = area.removeFromLeft (juce::jmin (area.getWidth(), colW));
    area.removeFromLeft (juce::jmin (area.getWidth(), 3));
    outColumn = area;
}

void MeterPanel::paintScale (juce::Graphics& g) const
{
    g.setFont (qn::ui::makeUiFont (9.5f));
    auto lastLabel = 0.0f;
    auto first = true;

    for (const auto d : scaleMarksDb)
    {
        // 0 dB maps to the top and -60 to the bottom; -12 gives (48/60) = 0.8, so y lies 20% of
        // the height below the top.
        const auto y = (float) meterArea.getY() + (float) meterArea.getHeight() * (1.0f - juce::jlimit (0.0f, 1.0f, ((float) d + 60.0f) / 60.0f));
        const auto lineY = juce::roundToInt (y);

        g.setColour (theme.grid.withAlpha (0.35f));
        // Each tick runs from 3 pixels inside the scale column to the panel's right edge, under
        // the bars drawn later.
        g.drawHorizontalLine (lineY, (float) (scaleColumn.getRight() - 3), (float) getWidth());

        // Labels closer than 11 pixels would overlap; the tick stays.
        if (first || std::abs (y - lastLabel) >= 11.0f)
        {
            g.setColour (theme.textDim.withMultipliedAlpha (0.85f));
            g.drawText (juce::String (d), juce::Rectangle<float> ((float) scaleColumn.getX(), y - 6.0f, (float) scaleColumn.getWidth(), 12.0f),
                        juce::Justification::centredRight, false);
            lastLabel = y;
            first = false;
        }
    }
}

void MeterPanel::paintBars (juce::Graphics& g, juce::Rectangle<int> column, const float* levels, const PeakHold* holds) const
{
    // One bar per channel, clamped to one or two, so a mono processor draws a single bar across
    // the column.
    const auto k = juce::jlimit (1, 2, processor.meterChannelCount());
    const auto slot = column.getWidth() / k;
    // Each bar leaves a 1-pixel gap before the next, but is never narrower than 1 pixel.
    const auto ww = juce::jmax (slot - 1, 1);

    for (int i = 0; i < k; ++i)
    {
        const auto x = column.getX() + i * slot;
        qn::ui::drawMeterWell (g, juce::Rectangle<int> (x, column.getY(), ww, column.getHeight()).toFloat(), theme);
        // The bar sits 1 pixel inside its well on every side; its width and height are clamped to
        // zero.
        qn::ui::paintMeterBar (g,
                               { (float) x + 1.0f, (float) column.getY() + 1.0f, (float) juce::jmax (ww - 2, 0), (float) juce::jmax (column.getHeight() - 2, 0) },
                               theme, levels[i], holds[i].shownDb, floorDb, 0.0f);
    }
}

void MeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme.panel);

    {
        // The saved state drops the clip again once the captions are drawn.
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (getLocalBounds());

        for (const auto& [caption, column] : { std::pair<const char*, juce::Rectangle<int>> { "In", inColumn }, { "GR", grColumn }, { "Out", outColumn } })
        {
            // Captions are widened by 4 pixels on each side, and the clip above keeps the outer
            // ones inside the panel.
            const juce::Rectangle<int> widened (column.getX() - 4, captionRow.getY(), column.getWidth() + 8, captionRow.getHeight());
            qn::ui::drawMeterCaption (g, caption, widened.toFloat(), theme);
        }
    }

    // The scale goes first so the bars paint over its ticks, and the border is drawn last on top
    // of everything.
    paintScale (g);
    paintBars (g, inColumn, inLevelDb, inHold);
    qn::vorn::ui::paintReductionBar (g, grColumn.toFloat(), theme, reductionDb, 0.0f, reductionFullScaleDb);
    paintBars (g, outColumn, outLevelDb, outHold);

    g.setColour (theme.hairline);
    g.drawRect (getLocalBounds(), 1);
}

Drawer::Drawer (const qn::ui::Theme& t) : theme (t) {}

void Drawer::paint (juce::Graphics& g)
{
    g.fillAll (theme.panel);
    g.setColour (theme.hairline);
    // The half-pixel offsets put the 1-pixel hairlines exactly on the top and bottom pixel rows.
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
    g.drawLine (0.0f, (float) getHeight() - 0.5f, (float) getWidth(), (float) getHeight() - 0.5f, 1.0f);
}

} // namespace gate::ui
