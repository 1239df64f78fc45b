/*
 * Checks that a meter well fills its area with the theme's raised colour and edges it with the
 * hairline laid over that colour, that a zero-size area draws nothing, and that a caption draws
 * the same pixels for lower and upper case and never outside its area widened by one pixel.
 */
#include "modules/common/MeterDrawing.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::renderImage;
using test::rgbDistance;

// One theme shared by both tests, so every expected colour comes from the same theme the drawing
// is given.
const Theme theme = makeTheme (ThemeId::aqua, false);

TEST (MeterDrawing, WellIsRaisedWithAHairlineEdge)
{
    const auto image = renderImage (20, 40, [] (juce::Graphics& g) { drawMeterWell (g, { 0.0f, 0.0f, 20.0f, 40.0f }, theme); });

    // The centre pixel of the 20 by 40 image is fill, so it must match the raised colour within 2.
    EXPECT_LE (rgbDistance (image.getPixelAt (10, 20), theme.raised), 2);
    const auto edge = image.getPixelAt (10, 0), blended = theme.raised.overlaidWith (theme.hairline);
    EXPECT_LE (rgbDistance (edge, blended), 3);

    // a degenerate area draws nothing and does not assert
    const auto empty = renderImage (4, 4, [] (juce::Graphics& g) { drawMeterWell (g, { 1.0f, 1.0f, 0.0f, 0.0f }, theme); });
    // A zero-width, zero-height area must leave this pixel fully transparent.
    EXPECT_EQ (empty.getPixelAt (1, 1).getAlpha(), 0);
}

TEST (MeterDrawing, CaptionIsUpperCasedAndStaysInItsArea)
{
    // The fractional origin puts the caption off the pixel grid; the check below widens the area
    // by one pixel to allow for edges that cover part of a pixel.
    const juce::Rectangle<float> area { 10.2f, 10.4f, 40.0f, 14.0f };
    auto draw = [&] (const juce::String& text)
    { return renderImage (60, 34, [&] (juce::Graphics& g) { drawMeterCaption (g, text, area, theme); }); };

    const auto lower = draw ("gr"), upper = draw ("GR");
    int inside = 0, outside = 0;

    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 60; ++x)
        {
            // Every pixel must match between "gr" and "GR", which holds only if the text is
            // upper-cased before drawing.
            EXPECT_EQ (lower.getPixelAt (x, y), upper.getPixelAt (x, y));
            const auto drawn = lower.getPixelAt (x, y).getAlpha() > 0;
            (area.expanded (1.0f).contains ((float) x, (float) y) ? inside : outside) += drawn ? 1 : 0;
        }

    EXPECT_GT (inside, 10);
    EXPECT_EQ (outside, 0);
}

} // namespace
} // namespace qn::ui
