#pragma once

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qn::ui::test
{

/** The square of side 2 * radius + 1 around a point. */
inline juce::Rectangle<int> around (juce::Point<int> centre, int radius)
{
    return { centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1 };
}

/** The pixel at a point, or transparent black outside the image. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<int> at)
{
    return image.getBounds().contains (at) ? image.getPixelAt (at.x, at.y) : juce::Colours::transparentBlack;
}

/** Passes when the pixel lies within `tolerance` of `colour` (largest channel difference, alpha ignored). */
inline ::testing::AssertionResult paintedAs (const juce::Image& image, juce::Point<int> at, juce::Colour colour, int tolerance)
{
    const auto pixel = pixelAt (image, at);
    const auto distance = rgbDistance (pixel, colour);
    auto result = distance <= tolerance ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << "pixel " << at.toString() << " is " << pixel.toDisplayString (false) << ", " << distance << " from "
                  << colour.toDisplayString (false) << " (tolerance " << tolerance << ")";
}

/** How far a pixel lies along the way from `base` (0) to `tint` (1): a colour drawn over the base at
    alpha a gives a. */
inline float shareToward (juce::Colour pixel, juce::Colour base, juce::Colour tint)
{
    const float d[] { tint.getFloatRed() - base.getFloatRed(), tint.getFloatGreen() - base.getFloatGreen(), tint.getFloatBlue() - base.getFloatBlue() };
    const float p[] { pixel.getFloatRed() - base.getFloatRed(), pixel.getFloatGreen() - base.getFloatGreen(), pixel.getFloatBlue() - base.getFloatBlue() };
    const auto length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return length > 0.0f ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length : 0.0f;
}

/** Passes when the pixel lies at least `minShare` of the way from `base` toward `tint`. */
inline ::testing::AssertionResult tintedToward (const juce::Image& image, juce::Point<int> at, juce::Colour base, juce::Colour tint, float minShare)
{
    const auto pixel = pixelAt (image, at);
    const auto share = shareToward (pixel, base, tint);
    auto result = share >= minShare ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << "pixel " << at.toString() << " is " << pixel.toDisplayString (false) << ", " << share << " of the way from "
                  << base.toDisplayString (false) << " to " << tint.toDisplayString (false) << " (wanted " << minShare << ")";
}

/** The rows of column x, from top (included) to bottom (excluded), whose pixel passes the test. */
template <typename Test>
std::vector<int> rowsWhere (const juce::Image& image, int x, int top, int bottom, Test&& test)
{
    std::vector<int> rows;
    for (int y = juce::jmax (top, 0); y < juce::jmin (bottom, image.getHeight()); ++y)
        if (x >= 0 && x < image.getWidth() && test (image.getPixelAt (x, y)))
            rows.push_back (y);
    return rows;
}

/** The inside of channel bar `index` of `count` standing side by side in a meter column: each well takes
    the column's width divided by the count, less a pixel, and has a 1-pixel outline. */
inline juce::Rectangle<int> meterBarInside (juce::Rectangle<int> column, int count, int index)
{
    const auto slot = column.getWidth() / juce::jmax (1, count);
    const auto well = juce::jmax (1, slot - 1);
    return { column.getX() + index * slot + 1, column.getY() + 1, juce::jmax (0, well - 2), juce::jmax (0, column.getHeight() - 2) };
}

/** Passes when the middle column of a bar is lit within `tolerance` of `colour` in one run from its
    bottom edge (from its top edge when the bar hangs) over `share` of its height, give or take `slack`
    rows. A level meter, a reduction bar: the run's length is what the bar tells. */
inline ::testing::AssertionResult litOver (const juce::Image& image, juce::Rectangle<int> bar, juce::Colour colour, float share,
                                           bool hanging, int tolerance = 60, int slack = 3)
{
    const auto x = bar.getCentreX();
    const auto lit = [&] (int y) { return rgbDistance (pixelAt (image, { x, y }), colour) <= tolerance; };
    int run = 0;

    if (hanging)
        while (run < bar.getHeight() && lit (bar.getY() + run))
            ++run;
    else
        while (run < bar.getHeight() && lit (bar.getBottom() - 1 - run))
            ++run;

    const auto wanted = juce::roundToInt (juce::jlimit (0.0f, 1.0f, share) * (float) bar.getHeight());
    auto result = std::abs (run - wanted) <= slack ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << run << " rows of " << bar.toString() << " lit near " << colour.toDisplayString (false) << (hanging ? " from the top" : " from the bottom")
                  << ", wanted " << wanted << " +- " << slack;
}

/** Passes when every channel bar of a meter column, side by side, is lit from its bottom to its level on
    the -60..0 dB scale of the level meters. */
inline ::testing::AssertionResult levelBarsLit (const juce::Image& image, juce::Rectangle<int> column, juce::Colour colour, const std::vector<float>& levelsDb)
{
    const auto count = (int) levelsDb.size();

    for (int c = 0; c < count; ++c)
        if (auto lit = litOver (image, meterBarInside (column, count, c), colour, (levelsDb[(size_t) c] + 60.0f) / 60.0f, false); ! lit)
            return lit << " in channel " << c << "'s bar";

    return ::testing::AssertionSuccess();
}

} // namespace qn::ui::test
