/*
 * Checks BandStrip, the strip that shows and edits the de-esser's band. Its frequency axis is
 * logarithmic, from 1 kHz up to a top set by the sample rate. The strip hit-tests its edges and
 * middle into drag modes. Edge drags keep the band at least a third of an octave wide, and a drag
 * of the middle moves the whole band. Each wheel step widens or narrows the band around its
 * centre. Every edit writes band_lo_hz and band_hi_hz together inside begin and end gestures, and
 * a right-button press hands listen modes through a ListenLatch. StripRig puts the strip on a
 * logged de-esser and records each mode the latch applies.
 */
#include "modules/deess/DeEssBandStrip.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;
using test::mouseAt;

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
// The narrowest band ratio, 2^(1/3), about 1.26.
const double third = std::pow (2.0, 1.0 / 3.0);

/** A 600-px strip on a de-esser at 48 kHz, with a latch that records what reaches the processor. */
struct StripRig
{
    explicit StripRig (double rate = 48000.0) : d (rate)
    {
        // Records each mode the latch hands over before passing it to the processor, so tests can
        // check both the sequence and its effect.
        latch.apply = [this] (int mode)
        {
            handed.push_back (mode);
            d.processor.setListenMode (mode);
        };
        strip.setSize (600, 40);
    }

    // Every mouse event is at y 20 on the 40-px strip, so only x chooses what is hit.
    void press (float x, juce::ModifierKeys mods = left) { strip.mouseDown (mouseAt (strip, { x, 20.0f }, mods)); }
    void drag (float x, float from, juce::ModifierKeys mods = left) { strip.mouseDrag (mouseAt (strip, { x, 20.0f }, { from, 20.0f }, mods)); }
    void release (float x, juce::ModifierKeys mods = left) { strip.mouseUp (mouseAt (strip, { x, 20.0f }, mods)); }
    void wheel (float deltaY) { strip.mouseWheelMove (mouseAt (strip, { 300.0f, 20.0f }, juce::ModifierKeys {}), qn::ui::test::wheelBy (deltaY)); }

    float xLow() { return strip.geometry().xOf (strip.bandLowHz()); }
    float xHigh() { return strip.geometry().xOf (strip.bandHighHz()); }

    /** Begins minus ends of one parameter's gestures in the log. */
    int openGestures (const char* id)
    {
        const auto begins = std::count (d.log.events.begin(), d.log.events.end(), d.event ("b", id));
        const auto ends = std::count (d.log.events.begin(), d.log.events.end(), d.event ("e", id));
        return (int) (begins - ends);
    }

    LoggedDeEss d;
    ListenLatch latch;
    std::vector<int> handed;
    BandStrip strip { d.processor, test::aqua, &latch };
};

TEST (BandStrip, ScaleRunsFromOneKilohertzToTheAudibleTop)
{
    // Each pair gives a sample rate and the top frequency it must produce; a rate of 0 falls back
    // to 20 kHz.
    for (const auto& [rate, top] : { std::pair { 44100.0, 20000.0 }, { 32000.0, 16000.0 }, { 3000.0, 2000.0 }, { 0.0, 20000.0 } })
    {
        StripRig rig (rate);
        const auto g = rig.strip.geometry();
        EXPECT_DOUBLE_EQ (g.topHz(), top) << rate;
        EXPECT_FLOAT_EQ (g.xOf (top), 600.0f) << rate;
        EXPECT_FLOAT_EQ (g.xOf (500.0), 0.0f) << "below 1 kHz maps to the left edge";
        // The axis is logarithmic, so the middle pixel maps to the geometric mean of 1 kHz and the
        // top: at 44.1 kHz that is sqrt(2e7), about 4472 Hz.
        EXPECT_NEAR (g.hzAt (300.0), std::sqrt (1000.0 * top), 1e-6 * top) << rate;
    }
}

TEST (BandStrip, HitTestTakesTheLowEdgeFirst)
{
    StripRig rig;
    const auto xl = rig.xLow(), xh = rig.xHigh();
    ASSERT_GT (xh - xl, 40.0f);

    // Within 8 px of the low edge gives mode 2 and within 8 px of the high edge gives mode 3.
    // Between them gives 1, and 9 px outside either edge gives 0. The low edge is tested first, so
    // it wins where both are in reach.
    for (const auto& [x, mode] : { std::pair { xl, 2 }, { xl - 8.0f, 2 }, { xl + 8.0f, 2 }, { xl + 9.0f, 1 }, { 0.5f * (xl + xh), 1 },
                                   { xh - 8.0f, 3 }, { xh + 8.0f, 3 }, { xh + 9.0f, 0 }, { xl - 9.0f, 0 }, { 2.0f, 0 } })
        EXPECT_EQ (rig.strip.dragModeAt (x), mode) << x;

    rig.strip.setBand (4000.0, 4100.0);
    // A band of 4000 to 4100 Hz is only a few pixels wide, so its middle is within 8 px of both
    // edges and the low edge takes it.
    EXPECT_EQ (rig.strip.dragModeAt (0.5f * (rig.xLow() + rig.xHigh())), 2) << "a narrow band: both edges in reach";
}

TEST (BandStrip, EdgeDragsStopAThirdOfAnOctaveApartAndWriteLowThenHigh)
{
    StripRig rig;
    const auto xl = rig.xLow();
    rig.press (xl);
    // The low edge dragged past the high edge stops at 10000 / 1.26, about 7937 Hz.
    rig.drag (590.0f, xl);
    EXPECT_NEAR (rig.strip.bandLowHz(), 10000.0 / third, 0.5);
    EXPECT_NEAR (rig.strip.bandHighHz(), 10000.0, 0.5);
    rig.release (590.0f);

    const std::vector<juce::String> oneStep { rig.d.event ("b", "band_lo_hz"), rig.d.event ("b", "band_hi_hz"),
                                              rig.d.event ("v", "band_lo_hz"), rig.d.event ("v", "band_hi_hz"),
                                              rig.d.event ("e", "band_lo_hz"), rig.d.event ("e", "band_hi_hz") };
    // The high parameter gets a begin, a value and an end too, even though its value does not
    // change, and each kind is written low first.
    EXPECT_EQ (rig.d.log.events, oneStep) << "the unchanged high edge is written too";

    rig.d.set ("band_lo_hz", 4000.0f);
    const auto xh = rig.xHigh();
    rig.press (xh);
    rig.drag (5.0f, xh);
    rig.release (5.0f);
    EXPECT_NEAR (rig.strip.bandLowHz(), 4000.0, 0.5);
    // The high edge dragged far left stops at 4000 * 1.26, about 5040 Hz.
    EXPECT_NEAR (rig.strip.bandHighHz(), 4000.0 * third, 0.5);
}

TEST (BandStrip, TheWholeBandKeepsItsWidthAndStopsAtBothEnds)
{
    StripRig rig;
    const auto middle = 0.5f * (rig.xLow() + rig.xHigh());

    rig.press (middle);
    // A 400-px drag left would pass 1 kHz, so the band stops at 1000 Hz and keeps its 2.5 ratio,
    // giving a top of 2500 Hz.
    rig.drag (middle - 400.0f, middle);
    EXPECT_NEAR (rig.strip.bandLowHz(), 1000.0, 0.5);
    EXPECT_NEAR (rig.strip.bandHighHz(), 2500.0, 0.5);

    rig.drag (middle + 400.0f, middle);
    // To the right it stops at the 20 kHz top, which with the same ratio puts the low edge at 8000
    // Hz.
    EXPECT_NEAR (rig.strip.bandHighHz(), 20000.0, 1.0);
    EXPECT_NEAR (rig.strip.bandLowHz(), 8000.0, 0.5);

    // The drag is measured from the press position, not added up step by step, so returning to the
    // press point restores the starting band.
    rig.drag (middle, middle);
    EXPECT_NEAR (rig.strip.bandLowHz(), 4000.0, 0.5) << "back where it started";
    EXPECT_NEAR (rig.strip.bandHighHz(), 10000.0, 1.0);
    rig.release (middle);
    EXPECT_EQ (rig.openGestures ("band_lo_hz"), 0);
    EXPECT_EQ (rig.openGestures ("band_hi_hz"), 0);
}

TEST (BandStrip, EachWheelStepIsOneGestureAroundTheSameCentre)
{
    StripRig rig;
    rig.wheel (1.0f);
    EXPECT_NEAR (rig.strip.bandLowHz(), 3681.0, 1.0);
    EXPECT_NEAR (rig.strip.bandHighHz(), 10867.0, 1.0);
    // The wheel keeps the product of the edges: 3681 * 10867 is about 4.0e7, the same as 4000 *
    // 10000.
    EXPECT_NEAR (rig.strip.bandLowHz() * rig.strip.bandHighHz(), 4.0e7, 4.0e3);
    EXPECT_EQ (rig.d.log.events, (std::vector<juce::String> { rig.d.event ("b", "band_lo_hz"), rig.d.event ("b", "band_hi_hz"),
                                                              rig.d.event ("v", "band_lo_hz"), rig.d.event ("v", "band_hi_hz"),
                                                              rig.d.event ("e", "band_lo_hz"), rig.d.event ("e", "band_hi_hz") }));

    // Twenty narrowing steps are more than enough to reach the floor ratio.
    for (int i = 0; i < 20; ++i)
        rig.wheel (-1.0f);

    EXPECT_NEAR (rig.strip.bandHighHz() / rig.strip.bandLowHz(), third, 1e-3) << "narrowing stops at a third of an octave";

    rig.d.log.events.clear();
    rig.wheel (0.0f);
    // A zero wheel delta opens no gesture and writes nothing.
    EXPECT_TRUE (rig.d.log.events.empty());
}

TEST (BandStrip, GesturesBalanceWhateverTheOrder)
{
    StripRig rig;
    const auto middle = 0.5f * (rig.xLow() + rig.xHigh());

    // A wheel step in the middle of a drag closes the drag's gesture; the drag writes on without one.
    rig.press (middle);
    rig.drag (middle + 10.0f, middle);
    rig.wheel (1.0f);
    EXPECT_EQ (rig.openGestures ("band_lo_hz"), 0);
    // After the wheel has closed the drag's gesture, further drags still change the band but open
    // no new gesture.
    rig.drag (middle + 20.0f, middle);
    rig.release (middle + 20.0f);
    EXPECT_EQ (rig.openGestures ("band_lo_hz"), 0);
    EXPECT_EQ (rig.openGestures ("band_hi_hz"), 0);

    // A press that is never released is closed by endGestures, and by the destructor.
    rig.press (middle);
    EXPECT_EQ (rig.openGestures ("band_hi_hz"), 1);
    rig.strip.endGestures();
    // A second endGestures has nothing left to close.
    rig.strip.endGestures();
    EXPECT_EQ (rig.openGestures ("band_hi_hz"), 0);

    {
        // This strip has no latch, and its right press in the band still opens gestures, which its
        // destructor must close.
        BandStrip second (rig.d.processor, test::aqua, nullptr);
        second.setSize (600, 40);
        second.mouseDown (mouseAt (second, { middle, 20.0f }, right));
        EXPECT_EQ (rig.openGestures ("band_lo_hz"), 1);
    }
    EXPECT_EQ (rig.openGestures ("band_lo_hz"), 0);
    EXPECT_EQ (rig.openGestures ("band_hi_hz"), 0);
}

TEST (BandStrip, RightButtonListensToTheRemovedSignalWhileHeld)
{
    StripRig rig;
    const auto middle = 0.5f * (rig.xLow() + rig.xHigh());

    // Outside the band nothing starts, with either button.
    for (const auto mods : { left, right })
    {
        rig.press (2.0f, mods);
        rig.drag (200.0f, 2.0f, mods);
    }
    EXPECT_TRUE (rig.d.log.events.empty());
    EXPECT_TRUE (rig.handed.empty());
    EXPECT_EQ (rig.latch.owner, 0);

    rig.press (middle, right);
    // The right press hands mode 0 at once and owns the latch as owner 1 until the release hands
    // -1.
    EXPECT_EQ (rig.latch.owner, 1);
    EXPECT_EQ (rig.latch.mode, 0);
    EXPECT_EQ (rig.d.processor.listenMode(), 0);
    rig.release (middle, right);
    EXPECT_EQ (rig.handed, (std::vector<int> { 0, -1 }));
    EXPECT_EQ (rig.latch.owner, 0);
    EXPECT_EQ (rig.d.processor.listenMode(), -1);

    // A left press hands nothing; a latched Listen is ended by a right release anywhere.
    rig.handed.clear();
    rig.press (middle);
    rig.release (middle);
    EXPECT_TRUE (rig.handed.empty());

    // Simulates a Listen that another owner, 2, latched in mode 1.
    rig.latch.owner = 2;
    rig.latch.mode = rig.latch.appliedMode = 1;
    rig.press (2.0f, right);
    rig.release (2.0f, right);
    EXPECT_EQ (rig.handed, (std::vector<int> { -1 }));
    EXPECT_EQ (rig.latch.owner, 0);

    // While the right button listens, a second right press hands nothing new.
    rig.handed.clear();
    rig.press (middle, right);
    // The repeated press adds nothing to handed, and the single release still ends the listen.
    rig.press (middle, right);
    rig.release (middle, right);
    EXPECT_EQ (rig.handed, (std::vector<int> { 0, -1 }));
}

TEST (BandStrip, DrawsTheBandBrighterWhileListeningAndTheSpectrumInsideIt)
{
    StripRig rig;
    const auto middle = juce::roundToInt (0.5f * (rig.xLow() + rig.xHigh()));
    const auto outside = 20;

    auto picture = qn::ui::test::renderComponent (rig.strip);
    const auto idle = picture.getPixelAt (middle, 34);
    // Outside the band the pixel stays within a distance of 2 of the theme's panel colour.
    EXPECT_LE (qn::ui::test::rgbDistance (picture.getPixelAt (outside, 34), test::aqua.panel), 2);

    rig.latch.owner = 1;
    picture = qn::ui::test::renderComponent (rig.strip);
    EXPECT_GT (qn::ui::test::rgbDistance (picture.getPixelAt (middle, 34), idle), 8);

    // A de-essed noise fills in the spectrum: the band's inside changes, the outside does not.
    rig.latch.owner = 0;
    juce::Random random (7);
    // One second of stereo noise at 48 kHz, from a fixed seed so the picture is the same on every
    // run.
    auto noise = test::makeSignal (2, 48000, [&] (int, int) { return random.nextFloat() - 0.5f; });
    rig.d.run (noise);
    ASSERT_TRUE (rig.d.processor.spectrumReady());
    picture = qn::ui::test::renderComponent (rig.strip);
    EXPECT_GT (qn::ui::test::rgbDistance (picture.getPixelAt (middle, 34), idle), 2);
    EXPECT_LE (qn::ui::test::rgbDistance (picture.getPixelAt (outside, 34), test::aqua.panel), 2);

    // Not while the processing display is off.
    test::DisplayHost host (rig.strip, false);
    picture = qn::ui::test::renderComponent (rig.strip);
    EXPECT_EQ (picture.getPixelAt (middle, 34), idle);
}

} // namespace
} // namespace deess::ui
