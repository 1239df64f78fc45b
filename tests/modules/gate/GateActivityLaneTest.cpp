/*
 * Tests the gate's activity lane, which keeps one detector column and one gated column per pixel
 * of width, spanning four seconds of audio taken from the processor's history FIFO. LaneRig drives
 * it through DisplayRig ticks, with and without audio. The tests pin the column count and size,
 * folding to maxima, resizing, scrolling silence when blocks stop, and draining while the display
 * is disabled.
 */
#include "modules/gate/GateActivityLane.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gate::ui
{
namespace
{
using namespace gate::test;

struct LaneRig : DisplayRig<ActivityLane>
{
    explicit LaneRig (int width = 480) : DisplayRig (width, 100) {}

    // Counts columns above the -60 dB floor, the value that empty or silent columns hold.
    [[nodiscard]] int liveColumns() const
    {
        const auto& a = lane->detectorHistory();
        return (int) std::count_if (a.begin(), a.end(), [] (float v) { return v > -60.0f; });
    }

    // The rig's display under the lane's name.
    std::unique_ptr<ActivityLane>& lane = display;
};

TEST (GateActivityLane, SpansFourSecondsInOneColumnPerPixel)
{
    struct Case
    {
        int width;
        size_t columns;
        double samplesPerColumn;
    };

    // Columns equal the width clamped to 100..2000 and always cover 192000 samples, four seconds
    // at 48 kHz: 480 × 400, 100 × 1920 and 2000 × 96.
    for (const auto& c : { Case { 480, 480, 400.0 }, Case { 100, 100, 1920.0 }, Case { 40, 100, 1920.0 }, Case { 3000, 2000, 96.0 } })
    {
        LaneRig rig (c.width);
        rig.tick();
        EXPECT_EQ (rig.lane->detectorHistory().size(), c.columns) << c.width;
        EXPECT_EQ (rig.lane->gatedHistory().size(), c.columns) << c.width;
        EXPECT_EQ (rig.lane->columnSamples(), c.samplesPerColumn) << c.width;
    }
}

TEST (GateActivityLane, FoldsEachTicksSamplesIntoColumnsOfTheirMaxima)
{
    LaneRig rig;
    rig.playTick (0.5f);
    EXPECT_EQ (rig.liveColumns(), 4) << "1600 samples at 400 per column";

    // A closed gate shows its reduction: the gated lane sits under the detector lane.
    for (int i = 0; i < 30; ++i)
        rig.playTick (0.002f); // -54 dBFS, under the -45 dB threshold

    const auto detector = rig.lane->detectorHistory().back();
    const auto gated = rig.lane->gatedHistory().back();
    EXPECT_GT (detector, -60.0f) << "the quiet tone's detector level shows";
    EXPECT_EQ (gated, -60.0f) << "40 dB below it, clamped to the floor";
    // Thirty quiet ticks of 1600 samples add 120 columns, so the last loud column now sits at size
    // - 121.
    EXPECT_NEAR (rig.lane->detectorHistory()[rig.lane->detectorHistory().size() - 121], -6.0f, 1.5f) << "the loud ticks' columns moved left";
}

TEST (GateActivityLane, WideningKeepsTheNewestColumnsAtTheRight)
{
    LaneRig rig (100);

    for (int i = 0; i < 3; ++i)
        rig.playTick (0.5f);

    const auto before = rig.lane->detectorHistory();
    rig.lane->setSize (300, 100);
    const auto& after = rig.lane->detectorHistory();

    ASSERT_EQ (after.size(), 300u);
    // Widening keeps the old columns, in order, at the right end and pads the left with -60 dB
    // columns.
    EXPECT_TRUE (std::equal (before.begin(), before.end(), after.end() - 100));
    EXPECT_TRUE (std::all_of (after.begin(), after.end() - 100, [] (float v) { return v == -60.0f; }));

    // Narrowing keeps the newest 150.
    rig.lane->setSize (150, 100);
    EXPECT_TRUE (std::equal (after.end() - 150, after.end(), rig.lane->detectorHistory().begin()));
}

TEST (GateActivityLane, ASecondWithoutBlocksScrollsSilenceUntilNoSignal)
{
    LaneRig rig;

    for (int i = 0; i < 10; ++i)
        rig.playTick (0.5f);

    ASSERT_FALSE (rig.lane->showsNoSignal());
    const auto live = rig.liveColumns();

    // Within the first second the picture holds still.
    for (int i = 0; i < 30; ++i)
        rig.tick();

    // Thirty ticks of 1600 samples make one second at 48 kHz, and silence does not scroll before
    // that.
    EXPECT_EQ (rig.liveColumns(), live);

    // Then four columns of silence a tick, the rate the audio would have moved it.
    const auto before = rig.lane->detectorHistory();
    rig.tick();
    const auto& after = rig.lane->detectorHistory();
    // One empty tick then shifts by four columns: 1600 samples at 400 per column.
    EXPECT_TRUE (std::equal (before.begin() + 4, before.end(), after.begin()));
    EXPECT_TRUE (std::all_of (after.end() - 4, after.end(), [] (float v) { return v == -60.0f; }));

    for (int i = 0; i < 120 && ! rig.lane->showsNoSignal(); ++i)
        rig.tick();

    EXPECT_TRUE (rig.lane->showsNoSignal());
}

TEST (GateActivityLane, WhileTheDisplayRestsItStaysEmptyAndKeepsDraining)
{
    LaneRig rig;
    juce::Component host;
    // The flag on the parent turns the lane's display off.
    host.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    host.addChildComponent (*rig.lane);

    // Ten seconds of audio: more than the FIFO's eight.
    for (int i = 0; i < 300; ++i)
        rig.playTick (0.5f);

    EXPECT_EQ (rig.liveColumns(), 0);
    EXPECT_TRUE (std::all_of (rig.lane->gatedHistory().begin(), rig.lane->gatedHistory().end(), [] (float v) { return v == -60.0f; }));

    float a[16], b[16];
    // A pop returning 0 shows the lane kept draining while its display was off.
    EXPECT_EQ (rig.processor.historyFifo.pop (a, b, 16), 0) << "nothing left behind in the FIFO";

    // Shown again, the newest audio appears at once: the FIFO never filled up with old blocks.
    host.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, true);
    rig.playTick (0.5f);
    // One tick after re-enabling fills four columns, as in a fresh lane.
    EXPECT_EQ (rig.liveColumns(), 4);
    host.removeChildComponent (rig.lane.get());
}

} // namespace
} // namespace gate::ui
