/*
 * Checks that drawOpaqueImageAt leaves a target image with the same pixels as the framework's
 * drawImageAt. It draws one fixed noise source into two identical noise targets, once each way,
 * and compares every pixel. It repeats this for each listed Graphics state (origin, clips,
 * opacity, scale, transparency layer) and for both ARGB and RGB targets. A fixed random seed keeps
 * every run identical.
 */
#include "modules/eq/view/OpaqueImageCopy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qn::ui
{
namespace
{
/** Random colours, opaque or all at the alpha of alphaOf. */
juce::Image noiseImage (int width, int height, juce::Image::PixelFormat format, juce::Colour alphaOf)
{
    juce::Image image (format, width, height, true, juce::SoftwareImageType());
    // The fixed seed 7 makes the source and both targets the same noise on every run, so a failing
    // pixel can be reproduced.
    juce::Random random (7);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (format == juce::Image::RGB ? (juce::uint8) 0xff : alphaOf.getAlpha()));

    return image;
}

// The plain row copies must leave every pixel as the framework's own draw does, whatever
// state they meet: where the fast path does not apply they must fall back, not draw wrongly.
TEST (OpaqueImageCopy, MatchesTheFrameworkDrawInEveryState)
{
    // Because the source is RGB, the empty colour passed as alphaOf is never read and every source
    // pixel is opaque.
    const auto source = noiseImage (37, 23, juce::Image::RGB, {});
    // The copy is built once and reused for every state and format. drawOpaqueImageAt receives
    // both the source and this copy.
    const auto argb = makeOpaqueArgbCopy (source);
    const juce::Point<int> at { 5, 9 };

    // Each state runs its setup on both Graphics contexts in the same way, so the two draws meet
    // the same origin, clip, opacity, transform or layer.
    const std::pair<const char*, std::function<void (juce::Graphics&)>> states[] = {
        { "plain", [] (juce::Graphics&) {} },
        { "origin moved", [] (juce::Graphics& g) { g.setOrigin ({ 11, -4 }); } },
        { "clip of two rectangles", [] (juce::Graphics& g) { g.excludeClipRegion ({ 10, 12, 8, 30 }); } },
        { "clip cutting the image", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 20, 15); } },
        { "half opacity", [] (juce::Graphics& g) { g.setOpacity (0.5f); } },
        { "path clip", [] (juce::Graphics& g) { juce::Path p; p.addEllipse (3.0f, 4.0f, 30.0f, 25.0f); g.reduceClipRegion (p); } },
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); } },
        { "transparency layer", [] (juce::Graphics& g) { g.beginTransparencyLayer (0.6f); } },
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const auto& [name, prepare] : states)
        {
            // The trace names the state and target format, so a failed pixel assertion says which
            // combination broke.
            SCOPED_TRACE (std::string (name) + (format == juce::Image::RGB ? ", RGB target" : ", ARGB target"));
            auto expected = noiseImage (60, 50, format, juce::Colour (0x80204060));
            // Both targets start as the same pixels, so any difference after drawing comes only
            // from the two draw calls.
            auto actual = expected.createCopy();
            {
                // The braces end each Graphics before the pixels are read back.
                juce::Graphics g (expected);
                prepare (g);
                g.drawImageAt (source, at.x, at.y);
            }
            {
                juce::Graphics g (actual);
                prepare (g);
                drawOpaqueImageAt (g, source, argb, at);
            }

            // ASSERT_EQ stops at the first differing pixel and reports its x,y instead of flooding
            // the output.
            for (int y = 0; y < expected.getHeight(); ++y)
                for (int x = 0; x < expected.getWidth(); ++x)
                    ASSERT_EQ (expected.getPixelAt (x, y).getARGB(), actual.getPixelAt (x, y).getARGB()) << x << "," << y;
        }
    }
}
} // namespace
} // namespace qn::ui
