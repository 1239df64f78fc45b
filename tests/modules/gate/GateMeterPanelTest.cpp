/*
 * Drives the gate meter panel through a display rig with a controllable clock. The tests feed
 * tones into the rig's processor and tick the panel. They check the layout arithmetic of the scale
 * and three columns, the peak-hold time and fall rate, and the per-tick decay when no blocks
 * arrive. They also check that the panel rests and stops its timer when the display is paused,
 * hidden or inactive.
 */
#include "modules/gate/GateMeterPanel.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace gate::ui
{
namespace
{
using namespace gate::test;

struct MeterRig : DisplayRig<MeterPanel>
{
    // Hands the panel the rig's clock, so hold timing follows clock.now as the tests advance it.
    MeterRig() : DisplayRig (104, 300) { panel->holdClock = clock.hiRes(); }
    // Gives the rig's display a name that matches the panel it holds.
    std::unique_ptr<MeterPanel>& panel = display;
};

TEST (GateMeterPanel, ScaleAndColumnsFollowTheWidth)
{
    // At width 104 the scale takes 22, leaving 82. Two 3-pixel gaps leave 76, which splits into
    // 25, 25 and 26.
    struct Case
    {
        int width;
        int scale;
        int in, gr, out;
    };

    // The three columns split what the scale leaves, with 3-pixel gaps; the last takes the remainder.
    for (const auto& c : { Case { 40, 14, 6, 6, 8 }, Case { 120, 22, 30, 30, 32 }, Case { 104, 22, 25, 25, 26 }, Case { 60, 15, 13, 13, 13 } })
    {
        MeterRig rig;
        rig.panel->setSize (c.width, 200);
        EXPECT_EQ (rig.panel->scaleBounds().getWidth(), c.scale) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (0).getWidth(), c.in) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (1).getWidth(), c.gr) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (2).getWidth(), c.out) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (1).getX() - rig.panel->columnBounds (0).getRight(), 3) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (2).getRight(), c.width) << c.width;
        EXPECT_EQ (rig.panel->columnBounds (0).getY(), 14) << "under the caption row";
    }
}

TEST (GateMeterPanel, APeakIsHeldForOneAndAHalfSecondsThenFallsAtTwentyDbPerSecond)
{
    MeterRig rig;
    feedTone (rig.processor, 1600, 0.5f);
    rig.tick();
    const auto caught = rig.panel->inputHold (0).shownDb;
    // An amplitude of 0.5 reads 20·log10(0.5) ≈ −6.02 dB.
    EXPECT_NEAR (caught, -6.02f, 0.1f);

    // Quieter blocks keep arriving; the hold line stays until 1.5 s have passed.
    const auto start = rig.clock.now;
    // The loop stops short of 1500 ms, so every checked tick still lies inside the hold.
    while (rig.clock.now - start < 1485)
    {
        feedTone (rig.processor, 1600, 0.05f);
        rig.tick();
        ASSERT_EQ (rig.panel->inputHold (0).shownDb, caught) << rig.clock.now - start;
    }

    while (rig.clock.now - start < 2200)
    {
        feedTone (rig.processor, 1600, 0.05f);
        rig.tick();
    }

    const auto elapsed = (double) (rig.clock.now - start);
    // Past 1.5 s the line drops 20 dB per second, so at 2200 ms it sits about 14 dB below the
    // caught peak.
    EXPECT_NEAR (rig.panel->inputHold (0).shownDb, caught - (elapsed - 1500.0) / 1000.0 * 20.0, 1e-3);
    EXPECT_LT (rig.panel->inputLevelDb (0), rig.panel->inputHold (0).shownDb) << "the level is below the falling line";
}

TEST (GateMeterPanel, WithoutBlocksLevelsAndReductionFallThreeDbPerTick)
{
    MeterRig rig;
    // A -54 dBFS tone behind the default closed gate: 40 dB of reduction.
    for (int i = 0; i < 30; ++i)
    {
        // An amplitude of 0.002 is about −54 dBFS, nine dB under the threshold, so the default
        // range floors it at 40 dB.
        feedTone (rig.processor, 1600, 0.002f);
        rig.tick();
    }

    EXPECT_NEAR (rig.panel->shownReductionDb(), 40.0f, 0.5f);
    const auto reduction = rig.panel->shownReductionDb();
    const auto level = rig.panel->inputLevelDb (1);

    for (int i = 0; i < 30; ++i)
        rig.tick();

    // The first 30 idle ticks keep the value; the 31st drops it by 3 dB, and the input levels fall
    // by the same step, floored at −60.
    EXPECT_EQ (rig.panel->shownReductionDb(), reduction) << "still within the second";
    rig.tick();
    EXPECT_EQ (rig.panel->shownReductionDb(), reduction - 3.0f);
    EXPECT_EQ (rig.panel->inputLevelDb (1), juce::jmax (level - 3.0f, -60.0f));

    for (int i = 0; i < 20; ++i)
        rig.tick();

    // Twenty more ticks would take 37 − 60 below zero, but the reduction stops at 0.
    EXPECT_EQ (rig.panel->shownReductionDb(), 0.0f);
    EXPECT_EQ (rig.panel->inputLevelDb (0), -60.0f);
}

TEST (GateMeterPanel, RestsWhileTheDisplayIsPausedAndRunsOnlyWhenVisibleAndActive)
{
    MeterRig rig;
    juce::Component host;
    // A host with the processing display turned off pauses the panel, so the tone below must leave
    // every reading at rest.
    host.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    host.addAndMakeVisible (*rig.panel);
    feedTone (rig.processor, 1600, 0.002f);
    rig.tick();
    EXPECT_EQ (rig.panel->shownReductionDb(), 0.0f);
    EXPECT_EQ (rig.panel->inputLevelDb (0), -60.0f);
    EXPECT_EQ (rig.panel->inputHold (0).shownDb, PeakHold::restingDb);

    // The timer runs only while the panel is both visible and active.
    EXPECT_TRUE (rig.panel->isTimerRunning());
    rig.panel->setActive (false);
    EXPECT_FALSE (rig.panel->isTimerRunning());
    rig.panel->setActive (true);
    rig.panel->setVisible (false);
    EXPECT_FALSE (rig.panel->isTimerRunning());
    rig.panel->setVisible (true);
    EXPECT_TRUE (rig.panel->isTimerRunning());
    host.removeChildComponent (rig.panel.get());
}

} // namespace
} // namespace gate::ui
