/*
 * Helpers for level meters: dB conversion, a decaying peak hold, the panel frame, the dB scale,
 * bar drawing and the poll timer. Every position maps dB linearly, from a minimum at the bottom to
 * a maximum at the top.
 */
#include "ui/MeterBar.h"

#include "ui/InterfaceFonts.h"

#include <array>

namespace qn::ui
{

void paintMeterBar (juce::Graphics& g,
                    juce::Rectangle<float> bar,
                    const Theme& theme,
                    float levelDb,
                    float peakDb,
                    float minDb,
                    float maxDb)
{
    const auto x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    const auto span = maxDb - minDb;

    if (span > 0.0f)
    {
        // At -60..0 dB, a -30 dB level gives f 0.5, which fills the lower half of the bar.
        const auto f = juce::jlimit (0.0f, 1.0f, (levelDb - minDb) / span);

        if (f > 0.0f)
        {
            const auto fill = juce::jmin (h, h * f);
            g.setGradientFill (juce::ColourGradient::vertical (theme.meter.brighter (0.2f), y, theme.meter.darker (0.25f), y + h));
            g.fillRoundedRectangle (x, y + h - fill, w, fill, 1.5f);
        }
    }

    if (levelDb >= maxDb)
    {
        g.setColour (theme.clip);
        g.fillRoundedRectangle (x, y, w, 3.0f, 1.0f);
    }

    if (peakDb > minDb)
    {
        const auto p = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (peakDb - minDb) / span) : 0.0f;
        // The line sits 1 px above the level's height and is clamped so its 2 px stay inside the
        // bar: a -6 dB peak in a 100 px bar gives top y + 9.
        const auto top = juce::jlimit (y, juce::jmax (y, y + h - 2.0f), y + h - h * p - 1.0f);
        g.setColour (peakDb >= maxDb ? theme.clip : theme.meter.brighter (0.45f));
        g.fillRect (juce::Rectangle<float> (x, top, w, 2.0f));
    }
}

void MeterHold::follow (float value, double nowMs) noexcept
{
    constexpr double holdTimeMs = 1500.0;
    constexpr double fallDbPerSecond = 20.0;

    auto decayed = (double) held;

    // A peak held at -6 dB at 0 ms reads -16 dB at 2000 ms, because it has spent 500 ms past the
    // hold falling at 20 dB/s.
    if (nowMs - heldAtMs > holdTimeMs)
        decayed = held - (nowMs - heldAtMs - holdTimeMs) / 1000.0 * fallDbPerSecond;

    if ((double) value >= decayed)
    {
        held = value;
        heldAtMs = nowMs;
        shown = value;
    }
    else
    {
        shown = (float) decayed;
    }
}

float meterDbFromLinear (float linear, float floorDb) noexcept
{
    // Non-positive input never reaches log10, where it would give minus infinity; 0.0001 reads -80
    // dB and is raised to a -60 floor.
    return linear <= 0.0f ? floorDb : juce::jmax (floorDb, 20.0f * std::log10 (linear));
}

void paintMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleColumn, juce::Rectangle<int> meterArea, int panelWidth, const Theme& theme)
{
    constexpr std::array<int, 5> marksDb { 0, -6, -12, -24, -48 };

    g.setFont (makeUiFont (9.5f));
    auto lastLabel = -1000.0f;

    for (const auto mark : marksDb)
    {
        // In a 100 px area, the -24 mark sits 60 px up, and the 0 and -6 marks are 10 px apart, so
        // -6 gets no label.
        const auto y = (float) meterArea.getBottom() - (float) meterArea.getHeight() * juce::jlimit (0.0f, 1.0f, ((float) mark + 60.0f) / 60.0f);

        g.setColour (theme.grid.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<int> (scaleColumn.getRight() - 3, juce::roundToInt (y), panelWidth - (scaleColumn.getRight() - 3), 1));

        // Labels closer than 11 pixels would overlap; the mark keeps its line.
        if (std::abs (y - lastLabel) >= 11.0f)
        {
            g.setColour (theme.textDim.withMultipliedAlpha (0.85f));
            g.drawText (mark < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-mark) : juce::String (mark),
                        juce::Rectangle<float> ((float) scaleColumn.getX(), y - 6.0f, (float) scaleColumn.getWidth(), 12.0f),
                        juce::Justification::centredRight,
                        false);
            lastLabel = y;
        }
    }
}

MeterPanelFrame meterPanelFrame (juce::Rectangle<int> area)
{
    MeterPanelFrame frame;
    // A width of 100 gives a 22 px scale and a width of 40 gives 14; each cut is capped by what
    // remains.
    const auto scaleWidth = juce::jlimit (14, 22, area.getWidth() / 4);
    frame.captionRow = area.removeFromTop (juce::jmin (14, area.getHeight()));
    frame.scaleColumn = area.removeFromLeft (juce::jmin (scaleWidth, area.getWidth()));
    frame.meterArea = area;
    return frame;
}

void runMeterTimer (juce::Timer& timer, bool shouldRun)
{
    if (! shouldRun)
        timer.stopTimer();
    else if (! timer.isTimerRunning())
        timer.startTimerHz (30);
}

} // namespace qn::ui
