/*
 * Drives CurveView through ViewRig and checks its logic without painting. The checks cover
 * display-range glide, snapping and picking, and handle and range-handle hit tests. They also
 * cover the live and range curves under band dynamics and the live refresh timer. The rest covers
 * keyboard stepping through bands, accessibility texts, retargeting to a second EQ, and the
 * EqBandText formatters. Times passed to refreshAt are absolute clock values, starting from the
 * rig's 100 s.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/CurveView.h"
#include "modules/eq/view/EqBandText.h"
#include "modules/eq/view/ResponseCurveModel.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/view/CurveViewRig.h"
#include "tests/support/MessageLoop.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::QuarnelEqAudioProcessor;
using plugin::test::setPlain;
using test::setBand;
using test::storeLevelRange;
using test::ViewRig;

// A grid point, so the drawn peak is the bell's gain itself.
const double peakHz = model::ResponseCurveModel::gridFrequency (512, 48000.0);

TEST (CurveView, DisplayRangeExpandsAtOnceAndContractsOnlyBelowNinetyPercent)
{
    ViewRig rig;
    ASSERT_EQ (rig.view->getShownRange(), 12.0f);
    setBand (rig.eq, 0, peakHz, 13.0);

    // 0.16 s after 100 s is one time constant, so the shown range is 12 + 18·(1 − e^−1) ≈ 23.38.
    // The text already names the target.
    rig.refreshAt (100.16);
    EXPECT_EQ (rig.view->getRangeText(), juce::String::fromUTF8 ("\xc2\xb1") + "30 dB") << "the label shows the target at once";
    EXPECT_NEAR (rig.view->getShownRange(), 12.0 + 18.0 * (1.0 - std::exp (-1.0)), 1.0e-4) << "the drawing glides with 0.16 s";

    // 10.9 dB exceeds 0.9 × 12 = 10.8, so the 30 dB target holds. At exactly 10.8 it contracts to
    // 12, while the drawn range is still gliding down.
    setPlain (rig.eq, bandParameterId (0, "gain"), 10.9f);
    rig.refreshAt (100.5);
    EXPECT_EQ (rig.view->getTargetRange(), 30.0f) << "10.9 dB does not fit 90 % of 12";

    setPlain (rig.eq, bandParameterId (0, "gain"), 10.8f);
    rig.refreshAt (101.0);
    EXPECT_EQ (rig.view->getTargetRange(), 12.0f);
    EXPECT_GT (rig.view->getShownRange(), 12.0f) << "and glides back";

    setPlain (rig.eq, bandParameterId (0, "gain"), 13.0f);
    rig.refreshAt (101.01);
    ASSERT_LT (rig.view->getShownRange(), 30.0f);
    // A resize sets the shown range to its target without gliding.
    rig.view->setBounds (0, 0, 900, 300);
    EXPECT_EQ (rig.view->getShownRange(), 30.0f) << "a resize jumps";

    // A pass filter's depth never asks for a wider range.
    setPlain (rig.eq, bandParameterId (0, "gain"), 0.0f);
    setBand (rig.eq, 1, 5000.0, 0.0, 3);
    // The resize makes the shown range equal its target, so 12 here means the target fell back
    // despite the pass filter.
    rig.view->setBounds (0, 0, 1000, 400);
    EXPECT_EQ (rig.view->getShownRange(), 12.0f);
}

TEST (CurveView, ThirtyDecibelsNeverMovesAndTheChoiceIsStored)
{
    ViewRig rig;
    rig.view->setDisplayRange (30.0);
    EXPECT_EQ (rig.eq.uiSettings().levelRangeDb, 30.0f);

    // A chosen 30 dB holds for a flat band, for 29 dB that fits inside it, and for a small 2 dB
    // gain.
    for (const auto gain : { 0.0f, 29.0f, 2.0f })
    {
        setPlain (rig.eq, bandParameterId (0, "active"), 1.0f);
        setPlain (rig.eq, bandParameterId (0, "gain"), gain);
        rig.refreshAt (rig.seconds + 1.0);
        EXPECT_EQ (rig.view->getShownRange(), 30.0f) << gain;
    }

    setBand (rig.eq, 0, peakHz, 8.0);
    rig.refreshAt (rig.seconds + 1.0);
    // 6 dB is chosen while an 8 dB bell needs more. The choice is kept and stored, but the drawing
    // uses 12.
    rig.view->setDisplayRange (6.0);
    EXPECT_EQ (rig.view->getSelectedRange(), 6.0f);
    EXPECT_EQ (rig.view->getShownRange(), 12.0f) << "a choice too small for the curve jumps to what it needs";
    EXPECT_EQ (rig.eq.uiSettings().levelRangeDb, 6.0f);
}

TEST (CurveView, StoredRangeSnapsToTheNearestOptionTheSmallerOnATie)
{
    // Options seen here are 3, 6, 12 and 30. 4.5 and 9 are ties and take the smaller option. 20 is
    // 8 from 12 and 10 from 30, so it takes 12; 21.5 is 9.5 from 12 and 8.5 from 30, so it takes
    // 30.
    for (const auto& [stored, shown] : std::vector<std::pair<float, float>> { { 4.5f, 3.0f }, { 9.0f, 6.0f }, { 20.0f, 12.0f }, { 21.5f, 30.0f }, { 3.0f, 3.0f } })
    {
        ViewRig rig (stored);
        EXPECT_EQ (rig.view->getSelectedRange(), shown) << stored;
        EXPECT_EQ (rig.view->getShownRange(), shown) << stored;
    }
}

TEST (CurveView, PickDisplayRange)
{
    struct Case
    {
        float peak, selected, factor, expected;
    };

    // The peak must fit within factor × range. 10.8 fits 0.9 × 12 exactly, but 2.9 exceeds 0.9 × 3
    // = 2.7 and moves up to 6. 31 takes 30, the largest option, even though it does not fit. 1 dB
    // keeps the selected 12, because the pick never goes below the selection.
    for (const auto& c : { Case { 13, 12, 1, 30 }, Case { 10.8f, 12, 0.9f, 12 }, Case { 2, 3, 1, 3 }, Case { 2.9f, 3, 0.9f, 6 },
                           Case { 31, 3, 1, 30 }, Case { 1, 12, 1, 12 }, Case { 6, 3, 1, 6 } })
        EXPECT_EQ (CurveView::pickDisplayRange (c.peak, c.selected, c.factor), c.expected) << c.peak << " " << c.selected << " " << c.factor;
}

TEST (CurveView, HitTestsFindTheNearestActiveHandleTheHigherBandOnATie)
{
    ViewRig rig;
    setBand (rig.eq, 2, 1000.0, 0.0);
    setBand (rig.eq, 5, 1000.0, 0.0);
    // Band 7 has type 5 with +20 dB, yet its handle sits on the 0 dB line, as the check below
    // shows.
    setBand (rig.eq, 7, 1000.0, 20.0, 5);
    setPlain (rig.eq, bandParameterId (9, "gain"), 0.0f); // inactive, at the same place
    rig.refreshAt (101.0);

    const auto handle = rig.view->handlePosition (2);
    EXPECT_EQ (handle, rig.view->handlePosition (5));
    EXPECT_NEAR (handle.y, 200.0f, 1.0e-3f);
    EXPECT_EQ (rig.view->handlePosition (7).y, handle.y) << "a notch sits on the 0 dB line";

    constexpr auto radius = CurveView::handleHitRadius;
    // All three active handles share one point, and the highest band wins. The radius boundary
    // lies between 16 and 16.5 px, and the right-press radius still reaches 18 px.
    EXPECT_EQ (rig.view->hitTestHandles (handle, radius), 7);
    EXPECT_EQ (rig.view->hitTestHandles (handle.translated (0.0f, 16.0f), radius), 7);
    EXPECT_EQ (rig.view->hitTestHandles (handle.translated (0.0f, 16.5f), radius), -1);
    EXPECT_EQ (rig.view->hitTestHandles (handle.translated (0.0f, 18.0f), CurveView::rightPressHitRadius), 7);

    setPlain (rig.eq, bandParameterId (7, "active"), 0.0f);
    rig.refreshAt (102.0);
    // With band 7 off, band 5 wins over band 2, both at the shared point and 3 px beside it.
    EXPECT_EQ (rig.view->hitTestHandles (handle, radius), 5);
    EXPECT_EQ (rig.view->hitTestHandles (handle.translated (3.0f, 0.0f), radius), 5);

    // A filter that returns true makes hitTest refuse the point: x 950 passes the filter and is
    // rejected, while 850 is kept.
    rig.view->hitFilter = [] (juce::Point<int> p) { return p.x > 900; };
    EXPECT_FALSE (rig.view->hitTest (950, 20));
    EXPECT_TRUE (rig.view->hitTest (850, 20));
}

TEST (CurveView, RangeHandleSitsOnTheRangeCurveAtLeast14PixelsFromItsBand)
{
    ViewRig rig;
    setBand (rig.eq, 0, peakHz, 0.0);
    setBand (rig.eq, 1, 15000.0, 6.0);
    setPlain (rig.eq, bandParameterId (0, "dyn_active"), 1.0f);
    setPlain (rig.eq, bandParameterId (0, "dyn_range"), -6.0f);
    rig.refreshAt (101.0);

    const auto handle = rig.view->handlePosition (0);
    EXPECT_NEAR (handle.y, 200.0f, 1.0e-3f);
    EXPECT_EQ (rig.view->dynamicHandlePosition (0).x, handle.x);
    // −6 dB on the 12 dB, 400 px display sits at 200 + 6/12·200 = 300.
    EXPECT_NEAR (rig.view->dynamicHandlePosition (0).y, 300.0f, 0.5f) << "on the range curve at -6 dB";
    EXPECT_EQ (rig.view->dynamicHandlePosition (1), rig.view->handlePosition (1).translated (0.0f, 14.0f)) << "no dynamics: just below";
    // 295 is 5 px from the range handle and hits. The handle itself plus 6 px, at y 206, is far
    // from the range point and misses.
    EXPECT_TRUE (rig.view->hitTestDynamicHandle ({ handle.x, 295.0f }, 0));
    EXPECT_FALSE (rig.view->hitTestDynamicHandle (handle.translated (0.0f, 6.0f), 0));

    EXPECT_FALSE (rig.view->showsDynamicHandle (0)) << "only while hovered or selected";
    rig.view->selectBand (0);
    EXPECT_TRUE (rig.view->showsDynamicHandle (0));

    // +0.5 dB would put the range point about 8.3 px above the handle (0.5/12·200), so it is
    // pushed out to the 14 px minimum.
    setPlain (rig.eq, bandParameterId (0, "dyn_range"), 0.5f);
    rig.refreshAt (102.0);
    EXPECT_FLOAT_EQ (rig.view->dynamicHandlePosition (0).y, handle.y - 14.0f) << "pushed away upward";

    setPlain (rig.eq, bandParameterId (0, "dyn_range"), 0.0f);
    setPlain (rig.eq, bandParameterId (1, "active"), 0.0f); // its far tail would lift the curve a hair
    rig.refreshAt (103.0);
    // When the range point coincides with the handle, the tie goes downward.
    EXPECT_FLOAT_EQ (rig.view->dynamicHandlePosition (0).y, handle.y + 14.0f) << "below when the two coincide";

    setPlain (rig.eq, bandParameterId (0, "type"), 5.0f);
    rig.refreshAt (104.0);
    EXPECT_FALSE (rig.view->showsDynamicHandle (0)) << "a notch has no gain to move";
}

TEST (CurveView, LiveCurveTakesTheDynamicOffsetsOnlyWhileTheProcessingDisplayIsOn)
{
    ViewRig rig;
    juce::Component embedding;
    // As a child, the view sees the processing display flag set on its parent below.
    embedding.addChildComponent (*rig.view);

    setBand (rig.eq, 0, 1000.0, 0.0);
    setPlain (rig.eq, bandParameterId (0, "dyn_active"), 1.0f);
    setPlain (rig.eq, bandParameterId (0, "dyn_auto"), 0.0f);
    setPlain (rig.eq, bandParameterId (0, "dyn_threshold"), -60.0f);
    setPlain (rig.eq, bandParameterId (0, "dyn_range"), -12.0f);
    // The threshold of −60 dB makes band 0's dynamics pull its gain down while the 1 kHz sine
    // renders. The assert needs a cut of more than 3 dB before the curve checks mean anything.
    rig.eq.prepareToPlay (48000.0, 512);
    (void) plugin::test::renderSine (rig.eq, 1000.0, 0.5, 48000);

    const auto offset = rig.eq.dynamicGainDb (0);
    ASSERT_LT (offset, -3.0f);
    // Same 1024-sample mapping the view uses for its curves.
    const auto at1k = (size_t) std::lround (plugin::eqDisplayProportionOf (1000.0, 48000.0) * 1023.0);

    rig.refreshAt (101.0);
    // The live curve carries the dynamic offset, the static curve stays at the band's 0 dB, and
    // the range curve shows the full −12 dB.
    EXPECT_NEAR (rig.view->liveCurve().sumDb[at1k], offset, 0.2f);
    EXPECT_NEAR (rig.view->staticCurve().sumDb[at1k], 0.0f, 1.0e-4f);
    EXPECT_NEAR (rig.view->rangeCurve().sumDb[at1k], -12.0f, 0.2f);

    // With the flag off, the live curve drops the offset but the range curve is unchanged.
    embedding.getProperties().set (styleFlags::processingDisplayEnabled, false);
    rig.refreshAt (102.0);
    EXPECT_NEAR (rig.view->liveCurve().sumDb[at1k], 0.0f, 1.0e-4f) << "offsets are 0 while the display rests";
    EXPECT_NEAR (rig.view->rangeCurve().sumDb[at1k], -12.0f, 0.2f);

    embedding.removeChildComponent (rig.view.get());
}

TEST (CurveView, TheLiveTimerFollowsParameterChangesWhileLiveDisplayHolds)
{
    QuarnelEqAudioProcessor eq;
    const auto theme = makeTheme (ThemeId::aqua, false);
    CurveView view (eq, theme);
    view.setBounds (0, 0, 1000, 400); // starts the timer

    setBand (eq, 4, 1000.0, 6.0);
    // A 2000 px radius makes any active handle a hit, so the wait ends only once the timer has
    // picked up band 4's activation.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return view.hitTestHandles ({ 500.0f, 100.0f }, 2000.0f) == 4; }, 2000));
    EXPECT_GT (view.staticCurve().sumDb[500], 1.0f);
}

TEST (CurveView, SelectRelativeStepsThroughActiveBandsAndWraps)
{
    ViewRig rig;
    EXPECT_FALSE (rig.view->selectRelative (1)) << "no band is active";

    setBand (rig.eq, 2, 500.0, 0.0);
    setBand (rig.eq, 5, 2000.0, 0.0);
    rig.refreshAt (101.0);

    EXPECT_TRUE (rig.view->selectRelative (1));
    EXPECT_EQ (rig.view->getSelectedBand(), 2);

    // With nothing selected, stepping backward lands on the last active band, and the edit
    // controller follows the same selection.
    rig.view->selectBand (-1);
    EXPECT_TRUE (rig.view->selectRelative (-1));
    EXPECT_EQ (rig.view->getSelectedBand(), 5);
    EXPECT_EQ (rig.view->editController().getSelectedBand(), 5);

    // Forward from band 5 wraps to band 2, and backward from band 2 wraps to band 5.
    EXPECT_TRUE (rig.view->selectRelative (1));
    EXPECT_EQ (rig.view->getSelectedBand(), 2) << "wraps past band 23";
    EXPECT_TRUE (rig.view->selectRelative (-1));
    EXPECT_EQ (rig.view->getSelectedBand(), 5);
}

TEST (CurveView, AccessibilityTextsFollowTheSelection)
{
    ViewRig rig;
    setPlain (rig.eq, bandParameterId (2, "active"), 1.0f); // a bell at its default 1 kHz
    rig.refreshAt (101.0);

    EXPECT_EQ (rig.view->getTitle(), "EQ curve");
    EXPECT_EQ (rig.view->getDescription(), "No band selected. Click a band, press a digit key, or press bracket keys to select one.");

    rig.view->selectBand (2);
    // The title numbers bands from 1, so index 2 reads "Band 3".
    EXPECT_EQ (rig.view->getTitle(), "Band 3 - Bell, 1.00 kHz");
    EXPECT_EQ (rig.view->getDescription(), "Band 3 - Bell, 1.00 kHz. Arrow keys nudge frequency and gain, Shift for fine adjustment, Delete removes the band, "
                                           "Escape exits delta solo. Digits select a band, brackets cycle to the next or previous one.");
    EXPECT_TRUE (rig.view->getWantsKeyboardFocus());
}

TEST (CurveView, RetargetingSilencesTheOldEqAndShowsTheNewOnesRange)
{
    ViewRig rig;
    rig.eq.setDeltaListenBand (4);
    rig.eq.setSoloBand (6);
    rig.view->selectBand (1);

    QuarnelEqAudioProcessor second;
    storeLevelRange (second, 30.0f);
    // Retargeting clears delta listen and solo on the old EQ and drops the selection. It also
    // takes the new EQ's stored 30 dB without a glide.
    rig.view->setTarget (second, false);

    EXPECT_EQ (rig.eq.deltaListenBand(), -1);
    EXPECT_EQ (rig.eq.soloBand(), -1);
    EXPECT_EQ (rig.view->getSelectedRange(), 30.0f);
    EXPECT_EQ (rig.view->getShownRange(), 30.0f);
    EXPECT_EQ (rig.view->getRangeText(), juce::String::fromUTF8 ("\xc2\xb1") + "30 dB");
    EXPECT_EQ (rig.view->getSelectedBand(), -1);
    EXPECT_EQ (rig.view->getTitle(), "EQ curve");

    // Edits now go to the second EQ.
    EXPECT_EQ (rig.view->editController().createBandAt ({ 500.0f, 200.0f }), 0);
    EXPECT_EQ (second.rawParameter (bandParameterId (0, "active"))(), 1.0f);
    EXPECT_EQ (rig.eq.rawParameter (bandParameterId (0, "active"))(), 0.0f);
}

TEST (EqBandText, FrequencyGainAndNameTexts)
{
    EXPECT_EQ (frequencyText (1000.0), "1.00 kHz");
    EXPECT_EQ (frequencyText (12500.0), "12.50 kHz");
    EXPECT_EQ (frequencyText (440.0), "440 Hz");
    // Below 1 kHz values round to whole hertz. 999.9999 is formatted as 1.00 kHz.
    EXPECT_EQ (frequencyText (999.4), "999 Hz");
    EXPECT_EQ (frequencyText (999.9999), "1.00 kHz") << "a parameter's 1000 Hz as read back";
    EXPECT_EQ (gainText (3.5), "+3.5 dB");
    EXPECT_EQ (gainText (-2.0), "-2.0 dB");
    EXPECT_EQ (gainText (0.0), "0.0 dB");
    EXPECT_EQ (bandTypeDisplayName (7), "Tilt Shelf");
    // Type 8 and −1 both give "Bell".
    EXPECT_EQ (bandTypeDisplayName (8), "Bell");
    EXPECT_EQ (bandTypeDisplayName (-1), "Bell");
    EXPECT_EQ (placementDisplayNames().joinIntoString (","), "Stereo,Left,Right,Mid,Side");
    EXPECT_EQ (positiveGainColour, bandPalette[3]);
}

} // namespace
} // namespace qn::ui
