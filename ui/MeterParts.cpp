/*
 * Layout and scale helpers for the module meter panels: a caption, scale and bar frame, a split of
 * the bar area into In, GR and Out bars, dB conversion, and drawing of the dB scale.
 */
#include "ui/MeterParts.h"

#include "ui/InterfaceFonts.h"

#include <array>

namespace qn::ui
{
namespace
{
constexpr std::array<int, 5> scaleMarksDb { 0, -6, -12, -24, -48 };
} // namespace

ThreeBars ThreeBars::of (juce::Rectangle<int> bars)
{
    // The two 3 px gaps come off before the width is split into thirds: a width of 60 gives three
    // bars of 18, and a width of 61 leaves Out with 19.
    const auto barWidth = (bars.getWidth() - 6) / 3;
    ThreeBars b;
    b.in = bars.removeFromLeft (juce::jmin (barWidth, bars.getWidth()));
    bars.removeFromLeft (juce::jmin (3, bars.getWidth()));
    b.gr = bars.removeFromLeft (juce::jmin (barWidth, bars.getWidth()));
    bars.removeFromLeft (juce::jmin (3, bars.getWidth()));
    b.out = bars;
    return b;
}

float meterDbFromLinear (float linear, float floorDb) noexcept
{
    // Non-positive input reads as the floor instead of reaching log10.
    return linear <= 0.0f ? floorDb : juce::jmax (floorDb, 20.0f * std::log10 (linear));
}

MeterColumns MeterColumns::of (juce::Rectangle<int> area)
{
    // A width of 100 gives a 22 px scale and a width of 40 gives 14; every cut is capped by what
    // remains.
    const auto scaleWidth = juce::jlimit (14, 22, area.getWidth() / 4);
    MeterColumns c;
    c.captionRow = area.removeFromTop (juce::jmin (14, area.getHeight()));
    c.scaleColumn = area.removeFromLeft (juce::jmin (scaleWidth, area.getWidth()));
    c.meterArea = area;
    return c;
}

void paintMeterScale (juce::Graphics& g, const MeterColumns& columns, int right, const Theme& theme)
{
    const auto& meterArea = columns.meterArea;
    const auto& scaleColumn = columns.scaleColumn;
    g.setFont (makeUiFont (9.5f));
    auto lastLabel = -1000.0f;

    for (const auto mark : scaleMarksDb)
    {
        // -60 dB maps to the bottom and 0 dB to the top, so -12 dB in a 120 px area sits 96 px up.
        const auto y = (float) meterArea.getBottom() - (float) meterArea.getHeight() * juce::jlimit (0.0f, 1.0f, ((float) mark + 60.0f) / 60.0f);

        g.setColour (theme.grid.withAlpha (0.35f));
        // The line starts 3 px inside the scale column and runs across to `right`.
        g.fillRect (juce::Rectangle<int> (scaleColumn.getRight() - 3, juce::roundToInt (y), right - (scaleColumn.getRight() - 3), 1));

        // Labels closer than 11 pixels would overlap; the mark keeps its line.
        if (std::abs (y - lastLabel) >= 11.0f)
        {
            g.setColour (theme.textDim.withMultipliedAlpha (0.85f));
            // A narrow column squeezes the label rather than cutting its digits off.
            g.drawFittedText (mark < 0 ? juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-mark) : juce::String (mark),
                              juce::Rectangle<float> ((float) scaleColumn.getX(), y - 6.0f, (float) scaleColumn.getWidth(), 12.0f).toNearestInt(),
                              juce::Justification::centredRight,
                              1,
                              0.6f);
            lastLabel = y;
        }
    }
}

} // namespace qn::ui
