/*
 * Tests the de-esser's meter panel through a rig that owns a logged de-esser at 48 kHz, a hand-set
 * clock and the panel built on that processor. Each check plays blocks through the processor and
 * then calls timerCallback by hand, so the panel reads the levels only when the test asks. Moving
 * the rig's `now` forward is the only way hold times pass, which makes the hold and fall timings
 * exact. The tests cover the dB reading and its floor, peak holds, the mono layout, bar geometry,
 * the reduction scale and when the timer runs.
 */
#include "modules/deess/DeEssMeterPanel.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;

/** A meter panel on a de-esser with a hand-driven clock. */
struct PanelRig
{
    explicit PanelRig (int channels) : d (48000.0, channels)
    {
        // The clock reads this rig's `now`, so adding to `now` is what moves the panel's time
        // forward.
        panel.clock = [this] { return now; };
        panel.setSize (90, 300);
    }

    /** Plays a block whose samples all have this magnitude on every channel. */
    void play (float peak, int samples = 512)
    {
        // The sign alternates each sample, so every sample's magnitude is exactly `peak` on every
        // channel.
        auto block = test::makeSignal (d.processor.getTotalNumInputChannels(), samples, [peak] (int n, int) { return n % 2 == 0 ? peak : -peak; });
        d.run (block);
    }

    LoggedDeEss d;
    double now = 10000.0;
    // This is declared after `d` and `now`, so both exist before the panel is built on
    // `d.processor`.
    MeterPanel panel { d.processor, test::aqua };
};

TEST (DeEssMeterPanel, ReadsLinearPeaksAsDecibelsFlooredAtMinusSixty)
{
    PanelRig rig (2);

    // 20·log10(0.5) = -6.0206 dB and 1.0 reads 0 dB. 0.0001 would be -80 dB, so it shows the -60
    // dB floor.
    for (const auto& [peak, db] : { std::pair { 0.5f, -6.0206f }, { 1.0f, 0.0f }, { 0.0001f, -60.0f } })
    {
        // Each case gets its own rig, so no level or hold left from an earlier peak can affect the
        // reading.
        PanelRig fresh (2);
        fresh.play (peak);
        fresh.panel.timerCallback();
        EXPECT_NEAR (fresh.panel.levelDb (0, 0), db, 0.01) << peak;
        EXPECT_NEAR (fresh.panel.levelDb (0, 1), db, 0.01) << peak;
    }

    // This rig was never played, so the panel shows the floor and no reduction.
    rig.panel.timerCallback();
    EXPECT_EQ (rig.panel.levelDb (0, 0), -60.0f) << "nothing played";
    EXPECT_EQ (rig.panel.reductionDb(), 0.0f);
}

TEST (DeEssMeterPanel, HoldsFollowTheirOwnBarsAndRestWhileTheDisplayIsOff)
{
    PanelRig rig (2);
    test::DisplayHost host (rig.panel);
    rig.play (0.5f);
    rig.panel.timerCallback();
    EXPECT_NEAR (rig.panel.hold (0).shownDb, -6.02f, 0.01f);
    // Hold 2 follows group 1, channel 0, the first Out bar, and must equal that bar's level.
    EXPECT_NEAR (rig.panel.hold (2).shownDb, rig.panel.levelDb (1, 0), 1e-6f);

    // Silence: the hold stays 1.5 s, then falls 20 dB per second.
    rig.play (0.0f, 48000);
    // At exactly 1.5 s the hold has not yet started to fall.
    rig.now += 1500.0;
    rig.panel.timerCallback();
    EXPECT_NEAR (rig.panel.hold (0).shownDb, -6.02f, 0.01f);
    // 500 ms more at 20 dB per second falls 10 dB: -6.02 - 10 = -16.02.
    rig.now += 500.0;
    rig.panel.timerCallback();
    EXPECT_NEAR (rig.panel.hold (0).shownDb, -16.02f, 0.01f);

    // With the display off, all five holds go to their resting value and the level drops to the
    // floor.
    host.enable (false);
    rig.panel.timerCallback();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (rig.panel.hold (i).shownDb, qn::ui::PeakHold::restingDb) << i;
    EXPECT_EQ (rig.panel.levelDb (0, 0), -60.0f);
}

TEST (DeEssMeterPanel, AMonoProcessorGetsOneFullWidthBarPerGroup)
{
    // This samples one pixel left of the bar's middle, 20 px below its centre. For stereo that
    // pixel is the gap between the two channel bars, and for mono it lies inside the single well.
    const auto gapPixel = [] (PanelRig& rig, juce::Rectangle<int> bar)
    {
        const auto picture = qn::ui::test::renderComponent (rig.panel);
        return picture.getPixelAt (bar.getX() + bar.getWidth() / 2 - 1, bar.getCentreY() + 20);
    };

    PanelRig stereo (2), mono (1);
    EXPECT_EQ (mono.d.processor.meterChannelCount(), 1);

    for (auto bar : { stereo.panel.inBarBounds(), stereo.panel.outBarBounds() })
        EXPECT_LE (qn::ui::test::rgbDistance (gapPixel (stereo, bar), test::aqua.panel), 2) << "a gap between two bars";

    for (auto bar : { mono.panel.inBarBounds(), mono.panel.outBarBounds() })
        EXPECT_LE (qn::ui::test::rgbDistance (gapPixel (mono, bar), test::aqua.raised), 2) << "inside the one well";

    mono.play (0.5f);
    mono.panel.timerCallback();
    // A mono processor fills only channel 0, so channel 1 keeps reading the floor.
    EXPECT_EQ (mono.panel.levelDb (0, 1), -60.0f) << "the second level stays down";
}

TEST (DeEssMeterPanel, LayoutAndTheReductionBarOnASixtyDecibelScale)
{
    PanelRig rig (2);
    // The panel is 90×300. Bars start at y 14 and run 286 px to the bottom, with 3 px gaps (42→45,
    // 65→68), and the Out bar is 22 wide so that it ends at 90.
    EXPECT_EQ (rig.panel.inBarBounds(), juce::Rectangle<int> (22, 14, 20, 286));
    EXPECT_EQ (rig.panel.grBarBounds(), juce::Rectangle<int> (45, 14, 20, 286));
    EXPECT_EQ (rig.panel.outBarBounds(), juce::Rectangle<int> (68, 14, 22, 286));

    // A reducing signal: the bar hangs from the top by reduction / 60 of the well.
    rig.d.set ("threshold_db", -60.0f);
    rig.d.set ("range_db", 24.0f);
    auto hiss = test::makeSignal (2, 48000, [] (int n, int) { return test::sine (7000.0, 0.9, n, 48000.0); });
    rig.d.run (hiss);
    rig.panel.timerCallback();
    const auto reduction = rig.panel.reductionDb();
    ASSERT_GT (reduction, 6.0f);

    const auto picture = qn::ui::test::renderComponent (rig.panel);
    const auto bar = rig.panel.grBarBounds();
    const auto column = bar.getCentreX() - 1;
    int filled = 0;

    // This skips 2 px at each end and counts rows that differ from the empty well's colour by more
    // than 12.
    for (int y = bar.getY() + 2; y < bar.getBottom() - 2; ++y)
        if (qn::ui::test::rgbDistance (picture.getPixelAt (column, y), test::aqua.raised) > 12)
            ++filled;

    // For example, 12 dB of reduction gives 12/60 × 284 ≈ 57 filled rows, and ±6 rows is allowed.
    EXPECT_NEAR (filled, (double) reduction / 60.0 * (bar.getHeight() - 2), 6.0) << reduction;
}

TEST (DeEssMeterPanel, TimerRunsOnlyWhileVisibleAndActive)
{
    PanelRig rig (2);
    // The timer runs only while the panel is both visible and active, and each change to either
    // state starts or stops it.
    EXPECT_FALSE (rig.panel.isTimerRunning()) << "not started by construction";

    rig.panel.setVisible (true);
    EXPECT_TRUE (rig.panel.isTimerRunning());
    rig.panel.setActive (false);
    EXPECT_FALSE (rig.panel.isTimerRunning());
    rig.panel.setActive (true);
    EXPECT_TRUE (rig.panel.isTimerRunning());
    rig.panel.setVisible (false);
    EXPECT_FALSE (rig.panel.isTimerRunning());
}

} // namespace
} // namespace deess::ui
