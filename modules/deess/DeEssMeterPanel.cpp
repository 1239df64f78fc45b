/*
 * Polls the de-esser processor on a timer for input and output peak levels and gain reduction,
 * passes each reading to a peak hold stamped with the panel's clock, and paints them as In, GR and
 * Out bars over a shared dB scale. resized works out the caption row, scale column and bar
 * rectangles that paint draws into. While the processing display is off, each timer tick drops
 * every reading to its floor and clears the holds.
 */
#include "modules/deess/DeEssMeterPanel.h"

#include "editor/ReductionBar.h"
#include "modules/common/MeterDrawing.h"
#include "modules/deess/DeEssProcessor.h"
#include "ui/ProcessingDisplay.h"

namespace deess::ui
{
namespace
{
// Indexes into holds, in the order that hold() documents (0..4).
enum HoldIndex
{
    in0,
    in1,
    out0,
    out1,
    gr
};
} // namespace

// The clock defaults to the high-resolution millisecond counter. The processor and theme are only
// pointed to, so both must outlive the panel.
MeterPanel::MeterPanel (DeEssProcessor& p, const qn::ui::Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), processor (&p), theme (&t)
{
}

MeterPanel::~MeterPanel()
{
    stopTimer();
}

void MeterPanel::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    // The timer runs only while the panel is both visible and active; visibilityChanged applies
    // the same rule.
    qn::ui::runTimerWhile (*this, isVisible() && active, qn::ui::meterPollHz);
}

void MeterPanel::visibilityChanged()
{
    qn::ui::runTimerWhile (*this, isVisible() && active, qn::ui::meterPollHz);
}

float MeterPanel::levelDb (int group, int channel) const noexcept
{
    // A channel outside 0..1 reads as the floor rather than indexing past the two-element arrays.
    if (! juce::isPositiveAndBelow (channel, 2))
        return minDb;

    // Group 0 is input; any other group reads output.
    return group == 0 ? inDb[channel] : outDb[channel];
}

void MeterPanel::rest()
{
    inDb[0] = inDb[1] = outDb[0] = outDb[1] = minDb;
    grDb = 0.0f;
    // Default holds show nothing from before the rest.
    holds.fill ({});
}

void MeterPanel::timerCallback()
{
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        rest();
        repaint();
        return;
    }

    // One timestamp serves all five holds, so they age in step.
    const auto now = clock();
    qn::ui::readPeakLevels (*processor, inDb, outDb, minDb);
    grDb = processor->gainReductionDb();

    holds[in0].update (inDb[0], now);
    holds[out0].update (outDb[0], now);
    holds[in1].update (inDb[1], now);
    holds[out1].update (outDb[1], now);
    holds[gr].update (grDb, now);

    repaint();
}

void MeterPanel::resized()
{
    const auto frame = qn::ui::MeterColumns::of (getLocalBounds());
    captionRow = frame.captionRow;
    scaleColumn = frame.scaleColumn;
    meterArea = frame.meterArea;

    const auto bars = qn::ui::ThreeBars::of (meterArea);
    inBar = bars.in;
    grBar = bars.gr;
    outBar = bars.out;
}

void MeterPanel::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.fillAll (t.panel);

    for (const auto& [caption, bar] : { std::pair<const char*, juce::Rectangle<int>> { "In", inBar }, { "GR", grBar }, { "Out", outBar } })
    {
        // Each caption spans its bar plus 4 px on either side, clamped to the component, with its
        // width kept from going negative.
        const auto left = juce::jmax (0, bar.getX() - 4);
        const auto right = juce::jmin (bar.getRight() + 4, getWidth());
        qn::ui::drawMeterCaption (g, caption, juce::Rectangle<int> (left, captionRow.getY(), juce::jmax (0, right - left), captionRow.getHeight()).toFloat(), t);
    }

    qn::ui::paintMeterScale (g, { captionRow, scaleColumn, meterArea }, getWidth(), t);

    const auto channels = processor->meterChannelCount();
    const float inPeaks[2] { holds[in0].shownDb, holds[in1].shownDb };
    const float outPeaks[2] { holds[out0].shownDb, holds[out1].shownDb };

    qn::ui::drawChannelBars (g, inBar, t, channels, inDb, inPeaks, minDb, 0.0f);
    // The GR bar is drawn one pixel narrower but at least 1 px wide, and its peak comes from the
    // GR hold.
    qn::vorn::ui::paintReductionBar (g,
                                     juce::Rectangle<int> (grBar.getX(), grBar.getY(), juce::jmax (1, grBar.getWidth() - 1), grBar.getHeight()).toFloat(),
                                     t,
                                     grDb,
                                     holds[gr].shownDb,
                                     maxReductionDb);
    qn::ui::drawChannelBars (g, outBar, t, channels, outDb, outPeaks, minDb, 0.0f);

    g.setColour (t.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace deess::ui
