#include "ui/MeterPanel.h"

#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/ProcessingDisplay.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{
namespace
{
constexpr float restingHoldDb = PeakHold::restingDb;
constexpr std::array<int, 5> scaleMarksDb { 0, -6, -12, -24, -48 };

float toDb (float linear) noexcept
{
    return linear <= 0.0f ? MeterPanel::minDb : juce::jmax (MeterPanel::minDb, 20.0f * std::log10 (linear));
}
} // namespace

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
    runTimerWhile (*this, isVisible() && active, 30);
}

float MeterPanel::levelDb (int group, int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, 2))
        return minDb;

    return group == 0 ? inDb[channel] : outDb[channel];
}

float MeterPanel::shownPeakDb (int meter) const noexcept
{
    return juce::isPositiveAndBelow (meter, 4) ? holds[(size_t) meter].shownDb : restingHoldDb;
}

void MeterPanel::timerCallback()
{
    if (! isProcessingDisplayEnabled (*this))
    {
        rest();
        repaint();
        return;
    }

    const auto channels = source->meterChannelCount();
    const auto now = clock();

    for (int ch = 0; ch < 2; ++ch)
    {
        inDb[ch] = toDb (channels > ch ? source->inputPeak (ch) : 0.0f);
        outDb[ch] = toDb (channels > ch ? source->outputPeak (ch) : 0.0f);
    }

    const std::array<float, 4> levels { inDb[0], inDb[1], outDb[0], outDb[1] };

    for (size_t i = 0; i < holds.size(); ++i)
        holds[i].update (levels[i], now);

    repaint();
}

void MeterPanel::resized()
{
    auto area = getLocalBounds();
    const auto scaleWidth = juce::jlimit (14, 22, area.getWidth() / 4);

    captionRow = area.removeFromTop (juce::jmin (14, area.getHeight()));
    scaleColumn = area.removeFromLeft (juce::jmin (scaleWidth, area.getWidth()));
    meterArea = area;

    auto bars = meterArea;
    inBar = bars.removeFromLeft (juce::jmin ((meterArea.getWidth() - 4) / 2, meterArea.getWidth()));
    bars.removeFromLeft (juce::jmin (4, bars.getWidth()));
    outBar = bars;
}

void MeterPanel::paintGroup (juce::Graphics& g, juce::Rectangle<int> area, const float* levels, const PeakHold* groupHolds) const
{
    const auto& t = *theme;
    const auto n = juce::jlimit (1, 2, source->meterChannelCount());
    const auto slot = area.getWidth() / n;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) (area.getX() + i * slot);
        const auto w = (float) juce::jmax (slot - 1, 1);
        const auto y = (float) area.getY();
        const auto h = (float) area.getHeight();

        g.setColour (t.raised);
        g.fillRoundedRectangle (x, y, w, h, 2.0f);
        g.setColour (t.hairline);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.0f, 1.0f);

        paintMeterBar (g, { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, t, levels[i], groupHolds[i].shownDb, minDb, maxDb);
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

    g.setFont (makeUiFont (9.5f));
    auto lastLabel = -1000.0f;

    for (const auto mark : scaleMarksDb)
    {
        const auto y = (float) meterArea.getBottom() - (float) meterArea.getHeight() * juce::jlimit (0.0f, 1.0f, ((float) mark + 60.0f) / 60.0f);

        g.setColour (t.grid.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<int> (scaleColumn.getRight() - 3, juce::roundToInt (y), getWidth() - (scaleColumn.getRight() - 3), 1));

        // Labels closer than 11 pixels would overlap; the mark keeps its line.
        if (std::abs (y - lastLabel) >= 11.0f)
        {
            g.setColour (t.textDim.withMultipliedAlpha (0.85f));
            g.drawText (mark < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-mark) : juce::String (mark),
                        juce::Rectangle<float> ((float) scaleColumn.getX(), y - 6.0f, (float) scaleColumn.getWidth(), 12.0f),
                        juce::Justification::centredRight,
                        false);
            lastLabel = y;
        }
    }

    paintGroup (g, inBar, inDb, holds.data());
    paintGroup (g, outBar, outDb, holds.data() + 2);

    g.setColour (t.hairline);
    g.drawRect (getLocalBounds(), 1);
}

} // namespace qn::ui
