/*
 * Renders KnobLookAndFeel's rotary slider and value label into images and probes single pixels.
 * The fixture owns one slider whose properties and enabled state steer drawing. draw sizes the
 * slider and paints it across a fixed sweep, and pointAt turns a radius fraction and an angle into
 * pixel coordinates. The tests cover the size threshold for decorations, pixel snapping on small
 * knobs, the value arc and pointer colours, and the dimmed drawing used when a knob is disabled or
 * flagged inactive.
 */
#include "ui/KnobLookAndFeel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::renderImage;
using test::rgbDistance;

struct KnobFixture : ::testing::Test
{
    Theme theme = makeTheme (ThemeId::verdant, false);
    KnobLookAndFeel lf { theme };
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    // Angles run clockwise from twelve o'clock, so the sweep goes from 216 to 504 degrees. That is
    // 1.6 pi, with the gap centred at the bottom.
    static constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    static constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

    juce::Image draw (int size, float sliderPos)
    {
        slider.setSize (size, size);
        return renderImage (size, size, [&] (juce::Graphics& g)
                            { lf.drawRotarySlider (g, 0, 0, size, size, sliderPos, startAngle, endAngle, slider); });
    }

    // Angle 0 points straight up: x uses sin and y subtracts cos, then both are floored. For
    // example, size 80 with fraction 0.5 at angle 0 gives centre 40 and radius 40, so the point is
    // (40, 0).
    static juce::Point<int> pointAt (int size, float radiusFraction, float angle)
    {
        const auto c = (float) size * 0.5f;
        const auto r = (float) size * radiusFraction;
        return { (int) std::floor (c + r * std::sin (angle)), (int) std::floor (c - r * std::cos (angle)) };
    }

    /** Number of the eleven tick positions that show a light mark between the ring and the track. */
    static int ticksShown (const juce::Image& image, int size)
    {
        // Checks 11 evenly spaced angles at radius 0.378. A position counts when its pixel is both
        // visible (alpha above 10) and bright (perceived brightness above 0.5).
        int count = 0;

        for (int i = 0; i <= 10; ++i)
        {
            const auto p = pointAt (size, 0.378f, startAngle + (endAngle - startAngle) * (float) i / 10.0f);
            const auto c = image.getPixelAt (p.x, p.y);
            count += c.getAlpha() > 10 && c.getPerceivedBrightness() > 0.5f ? 1 : 0;
        }

        return count;
    }
};

// Tick marks switch on exactly at 40 pixels: a 39-pixel knob shows none, while 40 and 80 show all
// eleven.
TEST_F (KnobFixture, DecorationStartsAtFortyPixels)
{
    EXPECT_EQ (ticksShown (draw (39, 0.0f), 39), 0);
    EXPECT_EQ (ticksShown (draw (40, 0.0f), 40), 11);
    EXPECT_EQ (ticksShown (draw (80, 0.0f), 80), 11);
}

TEST_F (KnobFixture, SmallKnobSnapsItsGeometryToWholePixels)
{
    // A 31-pixel knob has its centre rounded to (16, 16) and its radius to 9, so its body covers
    // whole pixels 7..24 across its middle row, with nothing outside.
    const auto image = draw (31, 0.0f);
    EXPECT_EQ (image.getPixelAt (6, 16).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (7, 16).getAlpha(), 225);
    EXPECT_GT (image.getPixelAt (24, 16).getAlpha(), 225);
    EXPECT_EQ (image.getPixelAt (25, 16).getAlpha(), 0);
}

TEST_F (KnobFixture, ValueArcAppearsAboveATinyThreshold)
{
    // The detection level moves only the arc, so the pointer stays put between the images.
    const auto drawArc = [this] (int size, float shown)
    {
        // The detection level is read from the slider's properties, not from its value.
        slider.getProperties().set (detectionLevelNormProperty, shown);
        return draw (size, 0.5f);
    };

    for (const auto size : { 30, 80 })
    {
        const auto atZero = drawArc (size, 0.0f);
        // At both sizes a level of 0.001 draws the same image as 0, while 0.002 changes it.
        EXPECT_TRUE (test::sameImage (atZero, drawArc (size, 0.001f))) << size;
        EXPECT_FALSE (test::sameImage (atZero, drawArc (size, 0.002f))) << size;
    }
}

TEST_F (KnobFixture, DetectionLevelDrivesTheArcAndLightsThePointer)
{
    constexpr int size = 80;
    const auto valueAngle = startAngle + 0.5f * (endAngle - startAngle);
    // The arc probe sits at 45% of the sweep at radius 0.42. With the value at 50%, only the
    // detection level decides whether the arc reaches it.
    const auto arcProbe = pointAt (size, 0.42f, startAngle + 0.45f * (endAngle - startAngle));
    const auto pointerProbe = pointAt (size, 0.3f * 0.6f, valueAngle);

    struct Case
    {
        float detection;
        bool arcAtProbe;
        juce::Colour pointer;
    };

    // A level of 0.3 stops short of the probe and leaves the pointer in the text colour. Levels of
    // 0.6 and 1.4 cover the probe and light the pointer in the accent colour, so values above 1
    // behave like a full arc.
    const std::vector<Case> cases {
        { 0.3f, false, theme.text },
        { 0.6f, true, theme.accent },
        { 1.4f, true, theme.accent },
    };

    for (const auto& c : cases)
    {
        slider.getProperties().set (detectionLevelNormProperty, c.detection);
        const auto image = draw (size, 0.5f);
        const auto arc = image.getPixelAt (arcProbe.x, arcProbe.y);

        EXPECT_EQ (rgbDistance (arc, theme.accent) < 40 && arc.getAlpha() > 150, c.arcAtProbe) << c.detection;
        EXPECT_LE (rgbDistance (image.getPixelAt (pointerProbe.x, pointerProbe.y), c.pointer), 40) << c.detection;
    }

    // A disabled knob keeps the inactive pointer even when the level is reached.
    slider.getProperties().set (detectionLevelNormProperty, 0.6f);
    // When disabled, the pointer is at least 60 away from both the lit colour and the unlit
    // colour.
    slider.setEnabled (false);
    const auto pointer = draw (size, 0.5f).getPixelAt (pointerProbe.x, pointerProbe.y);
    EXPECT_GT (rgbDistance (pointer, theme.accent), 60);
    EXPECT_GT (rgbDistance (pointer, theme.text), 60);
}

TEST_F (KnobFixture, InactiveKnobUsesDimColours)
{
    constexpr int size = 80;
    // With the value at 0.8, the probe at 30% of the sweep lies inside the value arc.
    const auto probe = pointAt (size, 0.42f, startAngle + 0.3f * (endAngle - startAngle));

    const auto active = draw (size, 0.8f).getPixelAt (probe.x, probe.y);
    EXPECT_LE (rgbDistance (active, theme.accent), 20);

    // The inactive flag redraws the arc in textDim at about 0.58 alpha while the slider stays
    // enabled, so it is separate from the enabled state.
    slider.getProperties().set (styleFlags::inactiveKnob, true);
    const auto inactive = draw (size, 0.8f).getPixelAt (probe.x, probe.y);
    EXPECT_LE (rgbDistance (inactive, theme.textDim), 20);
    EXPECT_NEAR (inactive.getFloatAlpha(), 0.58f, 0.08f);
    EXPECT_TRUE (slider.isEnabled());
}

TEST_F (KnobFixture, DisabledValueLabelDrawsAtSeventyTwoPercent)
{
    juce::Label label ("value", "-12.0 dB");
    label.setSize (80, 24);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);
    label.setFont (juce::FontOptions (30.0f));

    const auto render = [&]
    {
        return renderImage (80, 24, [&] (juce::Graphics& g)
                            { lf.drawLabel (g, label); });
    };

    // Column 0 lies on the white outline and the interior holds white text, so both are fully
    // opaque while the label is enabled.
    EXPECT_EQ (render().getPixelAt (0, 12).getAlpha(), 255);
    EXPECT_EQ (test::mostOpaquePixel (render(), { 2, 2, 76, 20 }).getAlpha(), 255);

    label.setEnabled (false);
    EXPECT_NEAR (render().getPixelAt (0, 12).getFloatAlpha(), 0.72f, 0.01f);
    EXPECT_NEAR (test::mostOpaquePixel (render(), { 2, 2, 76, 20 }).getFloatAlpha(), 0.72f, 0.01f);
    // The label font is 11.5 high even though the label was given a 30-point font.
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 11.5f);
}

} // namespace
} // namespace qn::ui
