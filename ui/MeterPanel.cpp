/*
 * Polls a meter source at 30 Hz while visible and active, turns its input and output peaks into
 * dB, feeds the four levels to peak holds, and paints In and Out bar groups over a dB scale.
 * resized caches the rectangles that paint reads. Retargeting the panel, or a disabled processing
 * display, returns everything to rest.
 */
#include "ui/MeterPanel.h"

#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/ProcessingDisplay.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

MeterPanel::MeterPanel (MeterSource& s, const Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), source (&s), theme (&t)
{
}

MeterPanel::~MeterPanel()
{
    stopTimer();
}

void MeterPanel::rest()
{
    // Levels at minDb and holds at restingDb draw empty bars with no peak line.
    inDb[0] = inDb[1] = outDb[0] = outDb[1] = minDb;
    holds.fill ({});
}

void MeterPanel::setTarget (MeterSource& s)
{
    source = &s;
    rest();
    repaint();
}

void MeterPanel::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    updateTimer();
}

void MeterPanel::visibilityChanged()
{
    updateTimer();
}

void MeterPanel::updateTimer()
{
    runMeterTimer (*this, isVisible() && active);
}

float MeterPanel::levelDb (int group, int channel) const noexcept
{
    // Channels outside 0..1 read as minDb, and any group other than 0 reads the output pair.
    if (! juce::isPositiveAndBelow (channel, 2))
        return minDb;

    return group == 0 ? inDb[channel] : outDb[channel];
}

float MeterPanel::shownPeakDb (int meter) const noexcept
{
    return juce::isPositiveAndBelow (meter, 4) ? holds[(size_t) meter].shown : MeterHold::restingDb;
}

void MeterPanel::timerCallback()
{
    if (! isProcessingDisplayEnabled (*this))
    {
        rest();
        repaint();
        return;
    }

    // One clock reading serves all four holds, so they age together.
    const auto now = clock();
    readPeakLevels (*source, inDb, outDb, minDb);

    // The order in 0, in 1, out 0, out 1 matches holds, so paint's second group takes its holds
    // from index 2.
    const std::array<float, 4> levels { inDb[0], inDb[1], outDb[0], outDb[1] };

    for (size_t i = 0; i < holds.size(); ++i)
        holds[i].follow (levels[i], now);

    repaint();
}

void MeterPanel::resized()
{
    const auto frame = meterPanelFrame (getLocalBounds());
    captionRow = frame.captionRow;
    scaleColumn = frame.scaleColumn;
    meterArea = frame.meterArea;

    auto bars = meterArea;
    // In gets half of the width left after a 4 px gap, and Out gets the rest: a width of 61 gives
    // 28 and 29.
    inBar = bars.removeFromLeft (juce::jmin ((meterArea.getWidth() - 4) / 2, meterArea.getWidth()));
    bars.removeFromLeft (juce::jmin (4, bars.getWidth()));
    outBar = bars;
}

void MeterPanel::paintGroup (juce::Graphics& g, juce::Rectangle<int> area, const float* levels, const MeterHold* groupHolds) const
{
    const auto& t = *theme;
    // Draws at least one bar and at most two; with one bar, only channel 0 is drawn.
    const auto n = juce::jlimit (1, 2, source->meterChannelCount());
    const auto slot = area.getWidth() / n;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) (area.getX() + i * slot);
        // Each bar leaves a 1 px gap before the next, but never shrinks below 1 px.
        const auto w = (float) juce::jmax (slot - 1, 1);
        const auto y = (float) area.getY();
        const auto h = (float) area.getHeight();

        g.setColour (t.raised);
        g.fillRoundedRectangle (x, y, w, h, 2.0f);
        g.setColour (t.hairline);
        // The half-pixel offset makes the 1 px outline cover whole pixels.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.0f, 1.0f);

        paintMeterBar (g, { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, t, levels[i], groupHolds[i].shown, minDb, maxDb);
    }
}

void MeterPanel::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.fillAll (t.panel);

    g.setFont (makeCaptionFont());
    g.setColour (t.textDim);
    for (const auto& [caption, bar] : { std::pair<const char*, juce::Rectangle<int>> { "In", inBar }, { "Out", outBar } })
    {
        const auto left = juce::jmax (bar.getX() - 4, 0);
        const auto right = juce::jmin (bar.getRight() + 4, getWidth());
        g.drawFittedText (juce::String (caption).toUpperCase(),
                          { left, captionRow.getY(), juce::jmax (right - left, 0), captionRow.getHeight() },
                          juce::Justification::centred,
                          1,
                          0.9f);
    }

    // The scale goes first so that the wells painted next cover its lines.
    paintMeterScale (g, scaleColumn, meterArea, getWidth(), t);

    paintGroup (g, inBar, inDb, holds.data());
    paintGroup (g, outBar, outDb, holds.data() + 2);

    g.setColour (t.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace qn::ui
