#include "ui/MeterBar.h"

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
        const auto top = juce::jlimit (y, juce::jmax (y, y + h - 2.0f), y + h - h * p - 1.0f);
        g.setColour (peakDb >= maxDb ? theme.clip : theme.meter.brighter (0.45f));
        g.fillRect (juce::Rectangle<float> (x, top, w, 2.0f));
    }
}

} // namespace qn::ui
