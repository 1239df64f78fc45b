#pragma once

#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/AnalyzerView.h"
#include "modules/eq/view/CurveView.h"
#include "tests/support/PixelProbe.h"

namespace qn::ui::test
{

/** The curve view's level axis as the view itself puts it: a pass band's handle sits on the 0 dB line
    and a gain band's handle at its gain. */
struct CurveAxis
{
    CurveAxis (const CurveView& curve, int bandOnZeroLine, int gainBand, float gainDb)
        : zeroY (curve.handlePosition (bandOnZeroLine).y), pixelsPerDb ((zeroY - curve.handlePosition (gainBand).y) / gainDb)
    {
    }

    [[nodiscard]] float y (float db) const noexcept { return zeroY - db * pixelsPerDb; }

    float zeroY, pixelsPerDb;
};

/** A box of the curve view where its main curve crosses a frequency: at the live sum's level there, or
    (mirrored) where the opposite level would put it. The analyzer view below shares the frequency axis. */
inline juce::Rectangle<int> mainCurveBox (const CurveView& curve, const AnalyzerView& analyzer, const CurveAxis& axis, double hz, double rate, bool mirrored)
{
    const auto k = (size_t) juce::roundToInt (qn::plugin::eqDisplayProportionOf (hz, rate) * 1023.0);
    const auto db = curve.liveCurve().sumDb[k];
    return { juce::roundToInt (analyzer.xForFrequency (hz)) - 1, juce::roundToInt (axis.y (mirrored ? -db : db)) - 3, 3, 7 };
}

/** The box of a band's handle in the curve view. */
inline juce::Rectangle<int> handleBox (const CurveView& curve, int band)
{
    return juce::Rectangle<int> (11, 11).withCentre (curve.handlePosition (band).roundToInt());
}

/** Passes when a handle's box shows its band's colour at full strength: not missing, not dimmed. */
inline ::testing::AssertionResult showsHandle (const juce::Image& image, juce::Rectangle<int> box, juce::Colour bandColour)
{
    return qn::ui::test::showsHue (image, box, bandColour, 40);
}

} // namespace qn::ui::test
