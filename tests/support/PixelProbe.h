#pragma once

#include "tests/ui/UiTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn::test
{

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
    const auto found = qn::ui::test::countPixels (image, area, [&] (juce::Colour pixel)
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
            if (qn::ui::test::rgbDistance (image.getPixelAt (x, y), ground) > tolerance)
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

} // namespace qn::test
