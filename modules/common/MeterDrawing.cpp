/*
 * Draws the shared parts of a module meter panel: a fitted caption, a recessed well, and a row of
 * channel bars. drawChannelBars splits its area into columns and, for each channel, draws a well
 * with drawMeterWell and then a level bar from paintMeterBar one pixel inside it. The bar
 * therefore sits on top of the well's fill and outline.
 */
#include "modules/common/MeterDrawing.h"

#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"

namespace qn::ui
{

void drawMeterCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Theme& theme)
{
    g.setFont (makeUiFont (10.5f).withExtraKerningFactor (0.06f));
    g.setColour (theme.textDim);

    // drawFittedText takes an integer rectangle, so each edge of the float area is rounded
    // separately. The 0.9 lets the one line squeeze to 90% width before it is cut short.
    const juce::Rectangle<int> box (juce::roundToInt (area.getX()),
                                    juce::roundToInt (area.getY()),
                                    juce::roundToInt (area.getWidth()),
                                    juce::roundToInt (area.getHeight()));
    g.drawFittedText (text.toUpperCase(), box, juce::Justification::centred, 1, 0.9f);
}

void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme)
{
    g.setColour (theme.raised);
    g.fillRoundedRectangle (area, 2.0f);

    g.setColour (theme.hairline);
    // The half-pixel offset and the one-pixel shrink put a 1-pixel stroke on pixel centres. jmax
    // keeps the size from going negative for an area under one pixel.
    g.drawRoundedRectangle (area.getX() + 0.5f,
                            area.getY() + 0.5f,
                            juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f),
                            2.0f,
                            1.0f);
}

void drawChannelBars (juce::Graphics& g,
                      juce::Rectangle<int> area,
                      const Theme& theme,
                      int channelCount,
                      const float* levelsDb,
                      const float* peaksDb,
                      float minDb,
                      float maxDb)
{
    // Worked example: a width of 21 with two channels gives columns of 10 and bars of 9. That
    // leaves a one-pixel gap after each bar and one spare pixel at the right.
    const auto count = juce::jlimit (1, 2, channelCount);
    const auto column = area.getWidth() / count;
    const auto barWidth = juce::jmax (1, column - 1);

    for (int i = 0; i < count; ++i)
    {
        const auto left = area.getX() + i * column;
        drawMeterWell (g, juce::Rectangle<int> (left, area.getY(), barWidth, area.getHeight()).toFloat(), theme);
        // The bar is inset one pixel on every side of its well, so a well 9 wide holds a bar 7
        // wide.
        paintMeterBar (g,
                       juce::Rectangle<int> (left + 1, area.getY() + 1, juce::jmax (0, barWidth - 2), juce::jmax (0, area.getHeight() - 2)).toFloat(),
                       theme,
                       levelsDb[i],
                       peaksDb[i],
                       minDb,
                       maxDb);
    }
}

} // namespace qn::ui
