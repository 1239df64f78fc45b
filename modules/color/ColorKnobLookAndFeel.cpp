/*
 * Draws the shared rotary knob, then overlays a glow ring along its value arc in the theme's
 * accent colour. The ring only appears when the slider is enabled, its position is above zero and
 * its "colorActivity" property holds a finite positive value. The ring's strength follows that
 * activity, scaled by 1.12 and clamped to 0..1.
 */
#include "modules/color/ColorKnobLookAndFeel.h"

#include <cmath>

namespace qn::color
{

ColorKnobLookAndFeel::ColorKnobLookAndFeel (const qn::ui::Theme& theme)
    : qn::ui::KnobLookAndFeel (theme)
    , ringTheme (&theme)
{
}

void ColorKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    qn::ui::KnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);

    const auto value = (float) slider.getProperties().getWithDefault (colorActivityProperty, 0.0f);

    if (! std::isfinite (value))
        return;

    // The 1.12 factor makes an activity of about 0.893 already reach full strength; for example,
    // 0.5 gives t = 0.56.
    const auto t = juce::jlimit (0.0f, 1.0f, 1.12f * value);

    if (t <= 0.001f || sliderPos <= 0.001f || ! slider.isEnabled())
        return;

    const auto side = (float) juce::jmin (width, height);
    const auto radius = 0.42f * side;
    juce::Path ring;
    ring.addCentredArc ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f, radius, radius, 0.0f,
                        startAngle, startAngle + (endAngle - startAngle) * sliderPos, true);

    const auto accent = ringTheme->accent;
    const auto stroke = [&] (juce::Colour colour, float thickness)
    {
        g.setColour (colour);
        g.strokePath (ring, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    // Three strokes go from wide and faint to thin and bright. At side 100 and t = 1 their widths
    // are 11, 6.5 and 2.7 px, and the last is never under 1 px.
    stroke (accent.withAlpha (0.16f * t), 0.11f * side);
    stroke (accent.withAlpha (0.34f * t), 0.065f * side);
    stroke (accent.interpolatedWith (juce::Colours::white, 0.65f * t), juce::jmax (1.0f, 0.027f * side));
}

} // namespace qn::color
