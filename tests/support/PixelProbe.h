#pragma once

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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


/** True when a pixel has the hue of `colour` (within hueTolerance, a fraction of the colour circle) and
    is at least this saturated and bright. A hue survives what a picture does to a colour: a gradient
    between its lighter and darker shades, a white highlight or a blend over a dark neutral ground. */
inline bool hasHueOf (juce::Colour pixel, juce::Colour colour, float hueTolerance, float minSaturation, float minBrightness)
{
    if (pixel.getSaturation() < minSaturation || pixel.getBrightness() < minBrightness)
        return false;

    const auto distance = std::abs (pixel.getHue() - colour.getHue());
    return std::min (distance, 1.0f - distance) <= hueTolerance;
}

/** Passes when at least `minPixels` pixels of the area (clipped to the image) have the hue of `colour`,
    as hasHueOf says. For a part drawn in its own colour among neighbours of other hues; the brightness
    floor tells it from the same part dimmed under an overlay. */
inline ::testing::AssertionResult showsHue (const juce::Image& image,
                                            juce::Rectangle<int> area,
                                            juce::Colour colour,
                                            int minPixels,
                                            float minBrightness = 0.5f,
                                            float minSaturation = 0.2f,
                                            float hueTolerance = 0.015f)
{
    const auto found = countPixels (image, area, [&] (juce::Colour pixel)
                                                  { return hasHueOf (pixel, colour, hueTolerance, minSaturation, minBrightness); });
    auto result = found >= minPixels ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << found << " pixels of the hue of " << colour.toDisplayString (false) << " in " << area.toString()
                  << ", wanted at least " << minPixels;
}

/** Passes when at least `minPixels` pixels of the area differ by more than `tolerance` (on any of red,
    green and blue) from the ground on their row, the pixel of that row in column `groundX` outside the
    area: text on a graph, told apart from the lines and gradients that cross the whole graph. */
inline ::testing::AssertionResult standsOutOnItsRows (const juce::Image& image, juce::Rectangle<int> area, int groundX, int minPixels, int tolerance = 20)
{
    area = area.getIntersection (image.getBounds());
    int found = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto ground = image.getPixelAt (groundX, y);

        for (int x = area.getX(); x < area.getRight(); ++x)
            if (rgbDistance (image.getPixelAt (x, y), ground) > tolerance)
                ++found;
    }

    auto result = found >= minPixels ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << found << " pixels in " << area.toString() << " stand out from the ground in column " << groundX << ", wanted at least " << minPixels;
}

/** The topmost row of the area (clipped to the image) holding a pixel that passes the test, or -1:
    where a stroked curve crosses a column. */
template <typename Test>
int topRowWhere (const juce::Image& image, juce::Rectangle<int> area, Test&& test)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return y;

    return -1;
}

} // namespace qn::ui::test
