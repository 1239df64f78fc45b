/*
 * Drives a MeterPanel attached to a CompRig's processor, with the panel's clock pointed at the
 * rig's own time so each tick happens at a chosen millisecond rather than on a running timer. The
 * tests cover how the scale column and bars share the width, how shown levels fall and peaks hold
 * between ticks, how the reduction bar skips smoothing, how turning the processing display off
 * rests every bar, when the timer runs, and that a new target starts from an empty meter.
 */
#include "modules/comp/MeterPanel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "CompEditorRig.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::comp::ui
{
namespace
{

struct PanelRig : CompRig
{
    PanelRig()
    {
        // The panel reads the current time from this clock, so hold and fall timings depend only
        // on what tickAt stores in now.
        panel.clock = [this] { return now; };
        panel.setSize (80, 214);
    }

    // Stores the time before calling timerCallback directly; the order matters because the tick
    // reads the clock.
    void tickAt (double ms)
    {
        now = ms;
        panel.timerCallback();
    }

    MeterPanel panel { comp, theme };
    double now = 0.0;
};

TEST (CompMeterPanel, ScaleColumnAndBarsFollowTheWidth)
{
    PanelRig rig;
    struct Case
    {
        int width;
        int scale;
    };

    // The scale column widens with the panel but stops at 22 px from 120 px up.
    for (const auto& c : { Case { 40, 14 }, Case { 80, 20 }, Case { 120, 22 }, Case { 300, 22 } })
    {
        rig.panel.setSize (c.width, 200);
        EXPECT_EQ (rig.panel.layoutColumns().scaleColumn.getWidth(), c.scale) << c.width;
    }

    // 80 wide: meter area 60, bars of (60 − 6) ÷ 3 = 18 with 3 px gaps, all below the 14 px caption row.
    rig.panel.setSize (80, 200);
    const auto bars = rig.panel.barBounds();
    EXPECT_EQ (bars[0], juce::Rectangle<int> (20, 14, 18, 186));
    EXPECT_EQ (bars[1], juce::Rectangle<int> (41, 14, 18, 186));
    EXPECT_EQ (bars[2], juce::Rectangle<int> (62, 14, 18, 186));
}

TEST (CompMeterPanel, FallingLevelsDropAtMostTwoThirdsOfADbATick)
{
    PanelRig rig;
    rig.renderConstant (0.5011872f, 1); // -6 dB
    rig.tickAt (0.0);
    EXPECT_NEAR (rig.panel.shownDb (MeterPanel::inBarIndex), -6.0f, 1.0e-3f);

    rig.renderConstant (0.0f, 1);
    int ticks = 0;
    // Falling the 54 dB from -6 to the -60 floor at two thirds of a dB per tick takes 54 ÷ (2/3) =
    // 81 ticks; the cap of 200 ends the loop if the level never gets there.
    while (rig.panel.shownDb (MeterPanel::inBarIndex) > -60.0f && ticks < 200)
        rig.tickAt (++ticks);
    EXPECT_EQ (ticks, 81);

    // A rise shows at once.
    rig.renderConstant (0.5011872f, 1);
    rig.tickAt (100.0);
    EXPECT_NEAR (rig.panel.shownDb (MeterPanel::inBarIndex), -6.0f, 1.0e-3f);
}

TEST (CompMeterPanel, PeakHoldStaysOneAndAHalfSecondsThenFallsTwentyDbPerSecond)
{
    PanelRig rig;
    rig.renderConstant (0.70794576f, 1); // -3 dB
    rig.tickAt (0.0);
    rig.renderConstant (0.0f, 1);

    // Ticks at 30 Hz: the level itself falls 20 dB/s from the first tick, so it stays below the hold.
    for (int tick = 1; tick <= 75; ++tick)
    {
        rig.tickAt (tick * 1000.0 / 30.0);
        // At 30 Hz, 45 ticks make the 1.5 s hold; tick 75 then expects -3 − 30 × 20 ÷ 30 = -23 dB.
        const auto expected = tick <= 45 ? -3.0f : -3.0f - (float) (tick - 45) * 20.0f / 30.0f;
        EXPECT_NEAR (rig.panel.hold (MeterPanel::inBarIndex).shownDb, expected, 1.0e-3f) << tick;
    }
}

TEST (CompMeterPanel, ReductionIsShownUnsmoothedAndTheDisplayOffRestsEverything)
{
    PanelRig rig;
    rig.set ("threshold_db", -40.0f);
    rig.set ("ratio", 10.0f);
    rig.renderTone (1.0f, 40);
    rig.tickAt (0.0);
    const auto reduction = rig.comp.gainReductionDb();
    ASSERT_GT (reduction, 3.0f);
    // Exact equality: a single tick copies the processor's reduction into both the bar and its
    // hold, with no ballistics in between.
    EXPECT_EQ (rig.panel.shownDb (MeterPanel::grBarIndex), reduction);
    EXPECT_EQ (rig.panel.hold (MeterPanel::grBarIndex).shownDb, reduction);

    juce::Component embedding;
    embedding.addChildComponent (rig.panel);
    // The flag is set on the parent component, so the panel has to be its child for the next tick
    // to see the display turned off.
    embedding.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    rig.tickAt (33.0);
    EXPECT_EQ (rig.panel.shownDb (MeterPanel::inBarIndex), -60.0f);
    EXPECT_EQ (rig.panel.shownDb (MeterPanel::outBarIndex), -60.0f);
    EXPECT_EQ (rig.panel.shownDb (MeterPanel::grBarIndex), 0.0f);
    for (auto bar : { MeterPanel::inBarIndex, MeterPanel::outBarIndex, MeterPanel::grBarIndex })
        EXPECT_EQ (rig.panel.hold (bar).shownDb, -100.0f);
    embedding.removeChildComponent (&rig.panel);
}

TEST (CompMeterPanel, FullReductionCoversEveryMarkInTheBackgroundColour)
{
    PanelRig rig;
    rig.panel.setSize (120, 254); // GR bar 30 px wide, 240 px high: marks at 30, 60, 120 and 240 px
    rig.set ("threshold_db", -60.0f);
    rig.set ("ratio", 21.0f);
    rig.renderTone (1.0f, 40);
    rig.tickAt (0.0);
    ASSERT_GT (rig.comp.gainReductionDb(), 24.0f);

    const auto image = qn::ui::test::renderComponent (rig.panel);
    const auto gr = rig.panel.barBounds()[1];
    const auto markRow = gr.getY() + 60; // 6 dB
    const auto lineColour = image.getPixelAt (gr.getCentreX(), markRow);
    // Three pixels below the 6 dB mark is still filled bar, since more than 24 dB of reduction
    // covers every mark down to 240 px.
    const auto barColour = image.getPixelAt (gr.getCentreX(), markRow + 3);
    EXPECT_LT (lineColour.getBrightness(), barColour.getBrightness()) << "the mark darkens the bar towards the background";
}

TEST (CompMeterPanel, TimerRunsOnlyWhileVisibleAndActive)
{
    PanelRig rig;
    auto& panel = rig.panel;
    EXPECT_FALSE (panel.isTimerRunning()) << "never from the constructor";
    panel.setVisible (true);
    EXPECT_TRUE (panel.isTimerRunning());
    // The timer needs the panel both visible and active: dropping either stops it, and restoring
    // only one does not restart it.
    panel.setActive (false);
    EXPECT_FALSE (panel.isTimerRunning());
    panel.setVisible (false);
    panel.setActive (true);
    EXPECT_FALSE (panel.isTimerRunning());
    panel.setVisible (true);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 33);
    panel.setActive (true);
    EXPECT_TRUE (panel.isTimerRunning());
}

TEST (CompMeterPanel, SetTargetStartsFromAnEmptyMeter)
{
    PanelRig rig;
    rig.renderConstant (0.5f, 1);
    rig.tickAt (0.0);
    QuarnelCompAudioProcessor other;
    // Switching target clears the shown level and the hold, including its timestamp, so nothing
    // measured on the previous processor stays on screen.
    rig.panel.setTarget (other, true);
    EXPECT_EQ (rig.panel.shownDb (MeterPanel::inBarIndex), -60.0f);
    EXPECT_EQ (rig.panel.hold (MeterPanel::inBarIndex).shownDb, -100.0f);
    EXPECT_EQ (rig.panel.hold (MeterPanel::inBarIndex).heldAtMs, 0.0);
}

} // namespace
} // namespace qn::comp::ui
