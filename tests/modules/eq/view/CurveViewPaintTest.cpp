/*
 * Paints a curve view into offscreen images and checks its pixels. The checks cover band curve
 * colours and opacity before and after a handle is hovered, the main curve's glow while a band is
 * listened to, the bypass cover, and grid row alphas for two display ranges. They also check that
 * repeated paints of an unchanged scene match, while a parameter change shows on the next paint.
 * PaintRig builds four cancelling bells on a ViewRig and maps a band's stored curve samples to
 * pixels. strongestNear and expectHue read colours back and compare them within tolerances.
 */
#include "modules/eq/view/CurveView.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/view/CurveViewRig.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::setPlain;
using test::setBand;
using test::ViewRig;

juce::Image snapshot (CurveView& view)
{
    // The image is cleared and sized to the view, and paint is called directly, so no window is
    // needed and each snapshot is a fresh full repaint.
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

/** The most opaque pixel of a column within two pixels of y. */
juce::Colour strongestNear (const juce::Image& image, int x, float y)
{
    juce::Colour best = juce::Colours::transparentBlack;

    // Scans five rows centred on the rounded y, so a curve that antialiases across neighbouring
    // rows is still found. For example, y 99.6 checks rows 98 to 102.
    for (auto row = juce::roundToInt (y) - 2; row <= juce::roundToInt (y) + 2; ++row)
        if (const auto c = image.getPixelAt (x, row); c.getAlpha() > best.getAlpha())
            best = c;

    return best;
}

void expectHue (juce::Colour seen, juce::Colour expected, const char* what)
{
    // The alpha floor of 20 out of 255 comes first, so a nearly transparent pixel cannot pass on
    // its colour channels alone. Each channel may then differ by up to 25.
    EXPECT_GT (seen.getAlpha(), 20) << what;
    EXPECT_NEAR (seen.getRed(), expected.getRed(), 25) << what;
    EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 25) << what;
    EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 25) << what;
}

/** A left bell at 200 Hz +6 dB cancelled by a right bell -6 dB at the same place, so that the sum stays
    away from the band curves; two stereo bells at 8 kHz that cancel as well. */
struct PaintRig : ViewRig
{
    // Bands 0 and 1 get placements 1 and 2, and bands 2 and 3 keep their default placement.
    // refreshAt then sets the clock and rebuilds the curves, so later reads see all four bands.
    PaintRig()
    {
        setBand (eq, 0, 200.0, 6.0);
        setPlain (eq, bandParameterId (0, "placement"), 1.0f);
        setBand (eq, 1, 200.0, -6.0);
        setPlain (eq, bandParameterId (1, "placement"), 2.0f);
        setBand (eq, 2, 8000.0, 4.0);
        setBand (eq, 3, 8000.0, -4.0);
        refreshAt (101.0);
    }

    /** The point of band b's curve a little off its peak, clear of its handle. */
    juce::Point<float> curvePoint (int band, double hz)
    {
        // Maps hz onto the 1024 stored curve samples (proportion times 1023), then steps 25
        // samples right to land beside the peak. For example, proportion 0.5 gives sample 512 + 25
        // = 537.
        const auto k = (int) std::lround (plugin::eqDisplayProportionOf (hz, 48000.0) * 1023.0) + 25;
        const auto db = view->staticCurve().bandDb[(size_t) band][(size_t) k];
        // Sample k maps to x across the 1000 px width. The dB value maps to y on the default 12 dB
        // range over 400 px: 0 dB at y 200, +12 dB at y 0, and +3 dB at 200 − 50 = 150.
        return { (float) k / 1023.0f * 1000.0f, 200.0f - db / 12.0f * 200.0f };
    }

    juce::Colour at (const juce::Image& image, juce::Point<float> p) { return strongestNear (image, juce::roundToInt (p.x), p.y); }
};

TEST (CurveViewPaint, BandCurvesAreGreyUntilABandIsHoveredThenTakeTheirPlacementColours)
{
    PaintRig rig;
    const auto grey = placementColours (0);
    const auto p0 = rig.curvePoint (0, 200.0), p1 = rig.curvePoint (1, 200.0), p2 = rig.curvePoint (2, 8000.0);

    auto image = snapshot (*rig.view);
    expectHue (rig.at (image, p0), grey, "left band, nothing in focus");
    expectHue (rig.at (image, p1), grey, "right band, nothing in focus");
    // Unhovered band curves must be faint as well as grey.
    EXPECT_LE (rig.at (image, p0).getFloatAlpha(), 0.32f);

    // Hovering band 0's handle. The assert stops the test before pixel checks if the hover did not
    // land on that band.
    rig.view->mouseMove (test::mouseAt (*rig.view, rig.view->handlePosition (0), juce::ModifierKeys()));
    ASSERT_EQ (rig.view->getHoverBand(), 0);
    image = snapshot (*rig.view);
    expectHue (rig.at (image, p0), juce::Colour (0xffff9838), "hovered left band");
    EXPECT_GT (rig.at (image, p0).getFloatAlpha(), 0.9f);
    expectHue (rig.at (image, p1), juce::Colour (0xff29b6ff), "right band beside it");
    // The other bands are drawn more weakly than the hovered one: the right band at most 0.47
    // alpha, and the stereo band grey at most 0.24.
    EXPECT_LE (rig.at (image, p1).getFloatAlpha(), 0.47f);
    expectHue (rig.at (image, p2), grey, "stereo band beside it");
    EXPECT_LE (rig.at (image, p2).getFloatAlpha(), 0.24f);

    // The fill reaches down to the 0 dB line.
    EXPECT_GT (image.getPixelAt (juce::roundToInt (p0.x), 190).getAlpha(), 0);
}

TEST (CurveViewPaint, ListeningDimsTheMainCurveAndDropsItsGlow)
{
    PaintRig rig;
    // The cancelling bells leave the main curve flat on the 0 dB line at y 200. Row 201 lies just
    // past its stroke, so any alpha there comes from the glow. x 20 is far from every band.
    const auto glowAlpha = [&] { return snapshot (*rig.view).getPixelAt (20, 201).getFloatAlpha(); };
    EXPECT_GT (glowAlpha(), 0.12f) << "the glow reaches a pixel beyond the stroke of the flat main curve";

    rig.eq.setDeltaListenBand (2);
    // The view shows the EQ's delta band only after its timer callback polls it, so the callback
    // runs before the checks.
    rig.view->timerCallback();
    EXPECT_EQ (rig.view->getShownDeltaBand(), 2);
    EXPECT_LT (glowAlpha(), 0.05f);

    rig.eq.setDeltaListenBand (-1);
    setPlain (rig.eq, "global_bypass", 1.0f);
    rig.view->timerCallback();
    // Pixel (3, 397), near a corner, must carry the theme background at 0.65 of its alpha once
    // bypass is on.
    EXPECT_NEAR (snapshot (*rig.view).getPixelAt (3, 397).getFloatAlpha(), 0.65f * rig.theme.background.getFloatAlpha(), 0.02f)
        << "the bypass notice covers the whole view";
}

TEST (CurveViewPaint, GridRowsFollowTheStepTableWithMajorLinesAtHalfTheRange)
{
    struct Row
    {
        int y;
        float alpha;
    };

    struct Case
    {
        float range;
        std::vector<Row> rows;
    };

    // Alphas are fractions of the theme's grid alpha: 0.22 for a major line, 0.1 for a minor one
    // and 0 where no line falls. At 12 dB a 3 dB step is 50 px, and rows 0, 100 and 300 (+12, +6
    // and −6 dB) are major. At 30 dB a 10 dB step is about 66.7 px. Half the range, 15 dB, is not
    // on a step, so row 100 stays empty.
    const std::vector<Case> cases {
        { 12.0f, { { 0, 0.22f }, { 50, 0.1f }, { 100, 0.22f }, { 150, 0.1f }, { 125, 0.0f }, { 250, 0.1f }, { 300, 0.22f }, { 350, 0.1f } } },
        { 30.0f, { { 0, 0.22f }, { 67, 0.1f }, { 133, 0.1f }, { 100, 0.0f }, { 150, 0.0f }, { 267, 0.1f }, { 333, 0.1f } } },
    };

    for (const auto& c : cases)
    {
        ViewRig rig (c.range);
        const auto image = snapshot (*rig.view);

        for (const auto& row : c.rows)
            EXPECT_NEAR (image.getPixelAt (20, row.y).getFloatAlpha(), row.alpha * rig.theme.grid.getFloatAlpha(), 0.01f)
                << "range " << c.range << ", row " << row.y;
    }

    // Includes ranges that are not display options, such as 7, 24 and 40, to pin the step table
    // between its entries.
    EXPECT_EQ (CurveView::gridStep (3.0f), 1.0f);
    EXPECT_EQ (CurveView::gridStep (6.0f), 1.0f);
    EXPECT_EQ (CurveView::gridStep (12.0f), 3.0f);
    EXPECT_EQ (CurveView::gridStep (30.0f), 10.0f);
    EXPECT_EQ (CurveView::gridStep (24.0f), 6.0f);
    EXPECT_EQ (CurveView::gridStep (7.0f), 1.0f);
    EXPECT_EQ (CurveView::gridStep (40.0f), 10.0f);
}

/** The largest difference of a premultiplied channel between two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // getPixelARGB gives premultiplied channels, so colour differences under low alpha
            // count for less.
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();

            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                largest = std::max (largest, std::abs (d));
        }

    return largest;
}

TEST (CurveViewPaint, ARepaintOfAnUnchangedSceneLooksAsDrawnAndAChangeShowsAtOnce)
{
    PaintRig rig;
    const auto p0 = rig.curvePoint (0, 200.0);
    const auto drawn = snapshot (*rig.view);
    // A tolerance of 6 per channel allows for rounding between the first paint and later repaints
    // of the kept curves.
    EXPECT_LE (largestDifference (drawn, snapshot (*rig.view)), 6) << "the kept curves match the drawn ones, to rounding";

    rig.view->mouseMove (test::mouseAt (*rig.view, rig.view->handlePosition (0), juce::ModifierKeys()));
    ASSERT_EQ (rig.view->getHoverBand(), 0);
    const auto hovered = snapshot (*rig.view);
    expectHue (rig.at (hovered, p0), juce::Colour (0xffff9838), "hovered left band, first paint");
    EXPECT_LE (largestDifference (hovered, snapshot (*rig.view)), 6);

    // p0 was taken from the +6 dB curve. After the gain moves to −6 dB and the view refreshes,
    // that point must no longer carry a strong hovered stroke, which shows the curve was
    // recomputed.
    setPlain (rig.eq, bandParameterId (0, "gain"), -6.0f);
    rig.refreshAt (102.0);
    EXPECT_LT (rig.at (snapshot (*rig.view), p0).getFloatAlpha(), 0.5f) << "the band's new curve is drawn, not the kept one";
}

} // namespace
} // namespace qn::ui
