/*
 * Tests the gate's transfer function and its curve view. gateTransferDb is checked against
 * hand-worked points of expansion, knee and range. CurveView gets synthetic mouse events: a grab
 * near the knee edits the threshold and a grab just under the curve's low end edits the range.
 * Each edit is one host gesture closed by mouse-up, cancel or destruction. The level dot is driven
 * by feeding tone and ticking a hand clock, so its fall can be checked against an exponential.
 */
#include "modules/gate/GateCurveView.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace gate::ui
{
namespace
{
using namespace gate::test;

TEST (GateTransfer, MapsInputLevelsThroughExpansionKneeAndRange)
{
    // NaN stands for a parameter that could not be read, in the last two cases.
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        GateCurveParams params;
        float inputDb;
        float expectedDb;
        const char* what;
    };

    // The params order is threshold, ratio, knee, range. With knee 0 and ratio 2, an input of -46
    // dB sits 1 dB under -45, so the output drops 2 dB to -47. With knee 6 the corner is
    // -(2-1)*6/8 = -0.75 dB, so -45 goes out at -45.75. At -48 the straight line gives -45 - 2*3 =
    // -51. The range floors -60 in at -60 - 40 = -100, or -160 with range 100.
    const Case cases[] {
        { { -45.0f, 100.0f, 3.0f, 40.0f }, -60.0f, -100.0f, "the range floor holds the reduction at 40 dB" },
        { { -45.0f, 100.0f, 3.0f, 40.0f }, -20.0f, -20.0f, "above the threshold nothing changes" },
        { { -45.0f, 100.0f, 3.0f, 0.0f }, -60.0f, -60.0f, "range 0 is the unity line" },
        { { -45.0f, 100.0f, 3.0f, 0.0f }, -45.5f, -45.5f, "range 0 is the unity line inside the knee too" },
        { { -45.0f, 2.0f, 0.0f, 40.0f }, -45.0f, -45.0f, "knee 0: untouched at the corner" },
        { { -45.0f, 2.0f, 0.0f, 40.0f }, -46.0f, -47.0f, "knee 0: the full slope right below it" },
        { { -45.0f, 2.0f, 6.0f, 40.0f }, -45.0f, -45.75f, "knee 6 at ratio 2 starts at -(R-1)K/8" },
        { { -45.0f, 2.0f, 6.0f, 40.0f }, -48.0f, -51.0f, "the knee meets the straight line at T - K/2" },
        { { -45.0f, 2.0f, 6.0f, 40.0f }, -41.0f, -41.0f, "the upper half of the knee is flat" },
        { { -45.0f, 1.0f, 3.0f, 40.0f }, -60.0f, -60.0f, "ratio 1 never attenuates" },
        { { -45.0f, 100.0f, 3.0f, 100.0f }, -60.0f, -160.0f, "range 100 lets the expansion go deeper" },
        { { nan, 2.0f, 0.0f, 40.0f }, -10.0f, -20.0f, "a missing threshold reads as 0 dB" },
        { { -45.0f, nan, 0.0f, 40.0f }, -50.0f, -50.0f, "a missing ratio reads as 1" },
    };

    // A 1e-4 dB tolerance, so the knee values must match the formulas, not just come near.
    for (const auto& c : cases)
        EXPECT_NEAR (gateTransferDb (c.inputDb, c.params), c.expectedDb, 1e-4f) << c.what;
}

/** A curve view laid out at 400 x 300: a plot of 360 x 272 pixels from (6, 8). */
struct CurveRig : DisplayRig<CurveView>
{
    // DisplayRig stops the view's own timer and installs the hand clock, so only tick() moves the
    // display.
    CurveRig() : DisplayRig (400, 300) {}
    // A reference to the rig's display, so view.reset() destroys the view the rig holds.
    std::unique_ptr<CurveView>& view = display;
};

TEST (GateCurveView, AKneeDragMovesTheThresholdInOneGesture)
{
    CurveRig rig;
    GestureLog threshold (rig.parameter ("threshold_db")), range (rig.parameter ("range_db"));
    auto& view = *rig.view;
    // The knee position is computed from the current parameters, so the grab follows the default
    // threshold.
    const auto knee = view.kneePoint (view.readCurveParams());

    // Grabbed a little off the point, within the 16 pixels.
    const auto start = knee + juce::Point<float> (6.0f, -8.0f);
    view.mouseDown (mouseAt (view, start));
    EXPECT_EQ (view.dragMode(), CurveView::Drag::threshold);

    // Three drags at the start height to the x of -40, -35 and -30 dB, one threshold value change
    // each.
    for (const auto db : { -40.0f, -35.0f, -30.0f })
        view.mouseDrag (mouseAt (view, { view.xForDb (db), start.y }, start));

    // Releasing at the last drag point adds no fourth value change.
    view.mouseUp (mouseAt (view, { view.xForDb (-30.0f), start.y }, start));

    EXPECT_NEAR (plainValue (rig.parameter ("threshold_db")), -30.0f, 0.05f);
    EXPECT_EQ (threshold.begins, 1);
    EXPECT_EQ (threshold.ends, 1);
    EXPECT_EQ (threshold.values, 3);
    // The threshold grab must leave the range parameter untouched.
    EXPECT_EQ (range.begins + range.values, 0);
    EXPECT_EQ (view.dragMode(), CurveView::Drag::none);
}

TEST (GateCurveView, AShelfDragDownwardDeepensTheRange)
{
    CurveRig rig;
    auto& view = *rig.view;
    setPlain (rig.parameter ("range_db"), 20.0f); // the shelf sits at -80..-65 dB out: on the plot's bottom edge
    setPlain (rig.parameter ("threshold_db"), -30.0f);
    GestureLog threshold (rig.parameter ("threshold_db")), range (rig.parameter ("range_db"));

    // This point is 10 pixels above the plot's -60 dB edge, at -55 dB in and left of the -30
    // threshold. That counts as grabbing the shelf.
    const juce::Point<float> start { view.xForDb (-55.0f), view.yForDb (-60.0f) - 10.0f };
    view.mouseDown (mouseAt (view, start));
    ASSERT_EQ (view.dragMode(), CurveView::Drag::range);

    // 30 pixels of a 272-pixel plot are 6.6 dB of the 60 dB scale.
    const juce::Point<float> end = start + juce::Point<float> (5.0f, 30.0f);
    view.mouseDrag (mouseAt (view, end, start));
    view.mouseUp (mouseAt (view, end, start));

    // 30 * 60 / 272 is about 6.62 dB, so the range goes from 20 to about 26.62. The 5-pixel
    // sideways move adds nothing.
    EXPECT_NEAR (plainValue (rig.parameter ("range_db")), 20.0f + 30.0f * 60.0f / 272.0f, 0.05f);
    EXPECT_EQ (range.begins, 1);
    EXPECT_EQ (range.ends, 1);
    EXPECT_EQ (threshold.begins + threshold.values, 0);
}

TEST (GateCurveView, AMouseDownRightOfTheKneeOrOffTheCurveStartsNothing)
{
    CurveRig rig;
    auto& view = *rig.view;
    GestureLog threshold (rig.parameter ("threshold_db")), range (rig.parameter ("range_db"));
    const auto knee = view.kneePoint (view.readCurveParams());

    // Forty pixels right of the knee at the top, the middle, the -60 dB edge and near the bottom.
    for (const auto y : { 10.0f, 150.0f, view.yForDb (-60.0f), 270.0f })
    {
        view.mouseDown (mouseAt (view, { knee.x + 40.0f, y }));
        EXPECT_EQ (view.dragMode(), CurveView::Drag::none) << y;
        view.mouseUp (mouseAt (view, { knee.x + 40.0f, y }));
    }

    // Left of the knee but far above the shelf.
    view.mouseDown (mouseAt (view, { view.xForDb (-58.0f), 20.0f }));
    EXPECT_EQ (view.dragMode(), CurveView::Drag::none);
    view.mouseUp (mouseAt (view, { view.xForDb (-58.0f), 20.0f }));

    EXPECT_EQ (threshold.begins + threshold.ends + range.begins + range.ends, 0);
}

TEST (GateCurveView, AnOpenDragEndsItsGestureOnCancelAndOnDestruction)
{
    CurveRig rig;
    GestureLog threshold (rig.parameter ("threshold_db"));
    const auto knee = rig.view->kneePoint (rig.view->readCurveParams());

    rig.view->mouseDown (mouseAt (*rig.view, knee));
    // Cancel closes the threshold gesture without waiting for a mouse-up.
    rig.view->cancelDrag();
    EXPECT_EQ (threshold.ends, 1);
    rig.view->mouseUp (mouseAt (*rig.view, knee));
    EXPECT_EQ (threshold.ends, 1) << "the mouse-up after a cancel ends nothing more";

    rig.view->mouseDown (mouseAt (*rig.view, knee));
    // Destroying the view in a second open drag ends it too, bringing begins and ends to two each.
    rig.view.reset();
    EXPECT_EQ (threshold.begins, 2);
    EXPECT_EQ (threshold.ends, 2);
}

TEST (GateCurveView, TheDotFollowsTheDetectorAndFallsAwayWhenBlocksStop)
{
    CurveRig rig;
    auto& view = *rig.view;

    // Sixty ticks of 1600 samples each are two seconds at 48 kHz, so the dot settles on the
    // detector.
    for (int i = 0; i < 60; ++i)
    {
        feedTone (rig.processor, 1600, 0.1f); // -20 dBFS peak
        rig.tick();
    }

    const auto level = rig.processor.detectorLevelDb.load();
    ASSERT_GT (level, -30.0f);
    EXPECT_NEAR (view.dotLevelDb(), level, 0.5f);

    // No block for a second: the dot falls to -60 with the 0.25 s release.
    const auto before = view.dotLevelDb();
    // The one-second gap with no block is what tells the view that audio has stopped.
    rig.clock.now += 1000;
    rig.tick();
    // The fall moves one 1/30 s step per tick, not by the 1033 ms elapsed. The distance above -60
    // shrinks by exp(-0.1333), about 0.875, so from -20 the dot ends near -25.
    EXPECT_NEAR (view.dotLevelDb(), -60.0f + std::exp (-(1.0f / 30.0f) / 0.25f) * (before + 60.0f), 0.01f);
    // 120 more ticks are 4 s, about 16 time constants, which leaves less than 0.5 dB above -60.
    rig.tick (120);
    EXPECT_LT (view.dotLevelDb(), -59.5f);

    // While the chain pauses the displays the dot rests at once, audio or not.
    juce::Component host;
    host.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    host.addChildComponent (view);
    feedTone (rig.processor, 1600, 0.5f);
    rig.tick();
    // A 0.5-peak tone was just fed, yet the dot reads exactly -60.
    EXPECT_EQ (view.dotLevelDb(), -60.0f);
    host.removeChildComponent (&view);
}

} // namespace
} // namespace gate::ui
