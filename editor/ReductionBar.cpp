/*
 * Draws a gain-reduction meter as a rounded track whose accent bar hangs from the top in
 * proportion to reductionDb over maximumDb, with an optional two-pixel hold line. GrBar lets mouse
 * clicks pass through and shows one value on a fixed 24 dB scale, repainting only when that value
 * changes.
 */
#include "editor/ReductionBar.h"

#include <cmath>

namespace qn::vorn::ui
{
namespace
{
    /** value / maximum within 0..1; 0 for a scale of 0 or less and for NaN. */
    float fractionOf (float value, float maximumDb)
    {
        // The negated comparison also sends a NaN scale to 0.
        if (! (maximumDb > 0.0f) || std::isnan (value))
            return 0.0f;

        return juce::jlimit (0.0f, 1.0f, value / maximumDb);
    }
} // namespace

void paintReductionBar (juce::Graphics& g,
                        juce::Rectangle<float> bounds,
                        const qn::ui::Theme& theme,
                        float reductionDb,
                        float holdDb,
                        float maximumDb)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (theme.raised);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (theme.hairline);
    // Inset by half a pixel so the one-pixel outline sits inside the bounds; jmax keeps tiny
    // bounds from a negative size.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.0f, 1.0f);

    const auto innerTop = y + 1.0f;
    const auto iw = juce::jmax (w - 2.0f, 0.0f);
    const auto ih = juce::jmax (h - 2.0f, 0.0f);

    const auto f = fractionOf (reductionDb, maximumDb);
    // Example: ih 40, reductionDb 6, maximumDb 24 gives f 0.25 and a 10-pixel bar from the top
    // edge.
    const auto barHeight = juce::jmin (ih, ih * f);

    // A bar without area would also give the gradient two equal end points.
    if (f > 0.0f && barHeight > 0.0f && iw > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient::vertical (theme.accent.brighter (0.15f), innerTop, theme.accent.darker (0.2f), innerTop + ih));
        g.fillRoundedRectangle (x + 1.0f, innerTop, iw, barHeight, 1.5f);
    }

    // A hold under 0.05 dB draws nothing; the line sits one pixel above its fraction and is kept
    // inside the inner area.
    if (holdDb > 0.05f)
    {
        auto top = innerTop + ih * fractionOf (holdDb, maximumDb) - 1.0f;

        if (top < innerTop)
            top = innerTop;
        else if (top > innerTop + ih - 2.0f)
            top = innerTop + ih - 2.0f;

        g.setColour (theme.accent.brighter (0.4f));
        g.fillRect (juce::Rectangle<float> (x + 1.0f, top, iw, 2.0f));
    }
}

GrBar::GrBar (const qn::ui::Theme& themeToUse)
    : theme (&themeToUse)
{
    setInterceptsMouseClicks (false, false);
}

void GrBar::paint (juce::Graphics& g)
{
    paintReductionBar (g, getLocalBounds().toFloat(), *theme, value, 0.0f, 24.0f);
}

void GrBar::setReductionDb (float reductionDb)
{
    // Non-finite input shows as 0, and other values are clamped to the 0..24 scale paint uses, so
    // a repeated value causes no repaint.
    const auto next = std::isfinite (reductionDb) ? juce::jlimit (0.0f, 24.0f, reductionDb) : 0.0f;

    if (next != value)
    {
        value = next;
        repaint();
    }
}

} // namespace qn::vorn::ui
