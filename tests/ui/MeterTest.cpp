/*
 * Tests paintMeterBar's drawing and MeterPanel's level and peak timing. FakeMeterSource supplies
 * fixed peak arrays, plus a read counter that shows whether the panel polled it. drawBar paints a
 * 10x100 bar, and filledRows counts drawn pixels in its middle column. The panel fixture replaces
 * the panel's clock with a settable time and calls timerCallback directly, so tickAt advances time
 * exactly before the tests read levelDb and shownPeakDb.
 */
#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/MeterPanel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::renderImage;
using test::rgbDistance;

struct FakeMeterSource : MeterSource
{
    int channels = 2;
    float in[2] {};
    float out[2] {};
    // Mutable so the const peak getters can count their calls.
    mutable int reads = 0;

    int meterChannelCount() const noexcept override { return channels; }
    // The comma expression counts the read and then returns the stored peak.
    float inputPeak (int ch) const noexcept override { return ++reads, in[ch]; }
    float outputPeak (int ch) const noexcept override { return ++reads, out[ch]; }
};

const Theme theme = makeTheme (ThemeId::aqua, false);

juce::Image drawBar (float levelDb, float peakDb)
{
    // Paints the bar over a -60 to 0 dB range, which the fill tests below rely on.
    return renderImage (10, 100, [&] (juce::Graphics& g)
                        { paintMeterBar (g, { 0.0f, 0.0f, 10.0f, 100.0f }, theme, levelDb, peakDb, -60.0f, 0.0f); });
}

/** Rows of the bar's middle column that are drawn (alpha above half). */
int filledRows (const juce::Image& image, int fromRow, int toRow)
{
    int rows = 0;
    for (int y = fromRow; y < toRow; ++y)
        rows += image.getPixelAt (5, y).getAlpha() > 128 ? 1 : 0;
    return rows;
}

TEST (MeterBar, FillHeightFollowsTheLevel)
{
    struct Case
    {
        float levelDb;
        int filled;
    };

    // The fill is linear in dB over 60 dB and 100 rows: -30 fills (30/60)*100 = 50 rows and -15
    // fills 75. Levels at or below -60 fill nothing, and 6 dB is held to 100.
    for (const auto& c : { Case { -60.0f, 0 }, Case { -70.0f, 0 }, Case { -30.0f, 50 }, Case { -15.0f, 75 }, Case { 0.0f, 100 }, Case { 6.0f, 100 } })
    {
        const auto image = drawBar (c.levelDb, -100.0f);
        EXPECT_NEAR (filledRows (image, 0, 100), c.filled, 1) << c.levelDb;
        // Only bars with more than two rows filled are required to show a pixel in the bottom row.
        if (c.filled > 2)
        {
            EXPECT_GT (image.getPixelAt (5, 99).getAlpha(), 128) << "fills from the bottom " << c.levelDb;
        }
    }
}

TEST (MeterBar, ZeroDbLightsTheClipCapAndPeakLine)
{
    const auto image = drawBar (0.0f, 0.0f);
    EXPECT_LE (rgbDistance (image.getPixelAt (5, 1), theme.clip), 4);

    const auto below = drawBar (-0.5f, -100.0f);
    EXPECT_GT (rgbDistance (below.getPixelAt (5, 1), theme.clip), 40);

    // A clipping peak over a silent bar: a 2-pixel clip-coloured line at the top.
    const auto peakOnly = drawBar (-60.0f, 0.0f);
    EXPECT_LE (rgbDistance (peakOnly.getPixelAt (5, 0), theme.clip), 4);
    EXPECT_LE (rgbDistance (peakOnly.getPixelAt (5, 1), theme.clip), 4);
    EXPECT_EQ (filledRows (peakOnly, 0, 100), 2);
}

TEST (MeterBar, PeakLineSitsAtThePeakAndVanishesAtTheFloor)
{
    // A -30 dB peak lands halfway up, so its 2-pixel line covers rows 49 and 50 in the meter
    // colour brightened by 0.45.
    const auto image = drawBar (-60.0f, -30.0f);
    EXPECT_EQ (filledRows (image, 0, 100), 2);
    EXPECT_GT (image.getPixelAt (5, 49).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (5, 50).getAlpha(), 200);
    EXPECT_LE (rgbDistance (image.getPixelAt (5, 49), theme.meter.brighter (0.45f)), 4);

    // The lowest line stays inside the bar.
    EXPECT_EQ (filledRows (drawBar (-60.0f, -59.9f), 98, 100), 2);
    // A peak exactly at the -60 floor draws no line, while -59.9 puts the line in the last two
    // rows, 98 and 99.
    EXPECT_EQ (filledRows (drawBar (-60.0f, -60.0f), 0, 100), 0);
}

struct MeterPanelFixture : ::testing::Test
{
    FakeMeterSource source;
    MeterPanel panel { source, theme };
    double now = 0.0;

    MeterPanelFixture()
    {
        panel.clock = [this] { return now; };
        panel.setSize (80, 114);
    }

    void tickAt (double timeMs)
    {
        now = timeMs;
        panel.timerCallback();
    }

    // Converts dB to linear amplitude, for example -6 dB gives about 0.501.
    static float linear (float db) { return std::pow (10.0f, db / 20.0f); }
};

TEST_F (MeterPanelFixture, PeakHoldsForOneAndAHalfSecondsThenFallsTwentyDbPerSecond)
{
    source.in[0] = linear (-6.0f);
    tickAt (0.0);
    EXPECT_NEAR (panel.levelDb (0, 0), -6.0f, 1.0e-3f);
    EXPECT_NEAR (panel.shownPeakDb (0), -6.0f, 1.0e-3f);

    source.in[0] = 0.0f;
    // The peak holds at -6 until 1500 ms, then falls 20 dB per second: 0.5 s later at 2000 it is
    // -16, and 2 s later at 3500 it is -46. The level itself drops straight to -60 once the input
    // is silent.
    const std::vector<std::pair<double, float>> schedule { { 1000.0, -6.0f }, { 1500.0, -6.0f }, { 2000.0, -16.0f }, { 3500.0, -46.0f } };
    for (const auto& [time, expected] : schedule)
    {
        tickAt (time);
        EXPECT_NEAR (panel.shownPeakDb (0), expected, 1.0e-3f) << time;
        EXPECT_FLOAT_EQ (panel.levelDb (0, 0), -60.0f);
    }

    // Once the fall passes the floor the silent level takes over at -60 dB, where no line is drawn.
    tickAt (4500.0);
    EXPECT_FLOAT_EQ (panel.shownPeakDb (0), -60.0f);
}

TEST_F (MeterPanelFixture, OnlyAPeakAboveTheFallingHoldResetsIt)
{
    // In these tests output channel 1 is read back as meter index 3.
    source.out[1] = linear (-10.0f);
    tickAt (0.0);
    source.out[1] = 0.0f;
    // After the 1500 ms hold the peak falls for 500 ms, losing 10 dB.
    tickAt (2000.0); // hold falls to -20

    source.out[1] = linear (-23.0f);
    // -23 is below the falling hold of -20, so the hold is left alone.
    tickAt (2000.0);
    EXPECT_NEAR (panel.shownPeakDb (3), -20.0f, 1.0e-3f);

    source.out[1] = linear (-17.0f);
    tickAt (2000.0);
    EXPECT_NEAR (panel.shownPeakDb (3), -17.0f, 1.0e-3f);

    source.out[1] = 0.0f;
    // At 3400 only 1400 ms have passed since the -17 reset at 2000, so the hold has not started
    // falling.
    tickAt (3400.0);
    EXPECT_NEAR (panel.shownPeakDb (3), -17.0f, 1.0e-3f);
}

TEST_F (MeterPanelFixture, RestsWhileTheProcessingDisplayIsOff)
{
    juce::Component editor;
    editor.addAndMakeVisible (panel);
    source.in[0] = source.out[0] = linear (-3.0f);
    tickAt (0.0);
    EXPECT_NEAR (panel.levelDb (1, 0), -3.0f, 1.0e-3f);

    // The panel looks up this flag on its parent editor. While it is false, a tick reads nothing
    // from the source, every peak shows -100 and every level shows -60.
    editor.getProperties().set (styleFlags::processingDisplayEnabled, false);
    source.reads = 0;
    tickAt (33.0);
    EXPECT_EQ (source.reads, 0);
    for (int m = 0; m < 4; ++m)
        EXPECT_FLOAT_EQ (panel.shownPeakDb (m), -100.0f);
    EXPECT_FLOAT_EQ (panel.levelDb (0, 0), -60.0f);
    EXPECT_FLOAT_EQ (panel.levelDb (1, 0), -60.0f);

    // The nearest carrier decides: the panel's own property overrides the editor's.
    panel.getProperties().set (styleFlags::processingDisplayEnabled, true);
    tickAt (66.0);
    EXPECT_NEAR (panel.levelDb (0, 0), -3.0f, 1.0e-3f);
    editor.removeChildComponent (&panel);
}

// The timer runs only while the panel is both visible and set active, and stopping either one
// stops it.
TEST_F (MeterPanelFixture, TimerRunsOnlyWhileVisibleAndActive)
{
    EXPECT_FALSE (panel.isTimerRunning());
    panel.setVisible (true);
    EXPECT_TRUE (panel.isTimerRunning());
    panel.setActive (false);
    EXPECT_FALSE (panel.isTimerRunning());
    panel.setActive (true);
    EXPECT_TRUE (panel.isTimerRunning());
    panel.setVisible (false);
    EXPECT_FALSE (panel.isTimerRunning());
}

TEST_F (MeterPanelFixture, SetTargetStartsOver)
{
    source.in[0] = linear (-6.0f);
    tickAt (0.0);

    FakeMeterSource other;
    // Switching source clears levels to -60 and peaks to -100. Later ticks read only the new
    // source.
    panel.setTarget (other);
    EXPECT_FLOAT_EQ (panel.levelDb (0, 0), -60.0f);
    EXPECT_FLOAT_EQ (panel.shownPeakDb (0), -100.0f);

    other.in[0] = linear (-20.0f);
    tickAt (10.0);
    EXPECT_NEAR (panel.levelDb (0, 0), -20.0f, 1.0e-3f);
}

TEST_F (MeterPanelFixture, DrawsOneWellPerChannelAndSkipsCrowdedLabels)
{
    // 80 wide: scale 20, meter area 60 (in bar 28, gap 4, out bar 28); 114 high: 100-pixel meters.
    const auto wellsAcross = [this]
    {
        // Counts separate runs of the raised colour along row 60 of the meter area, so each
        // channel's bar well is counted once.
        const auto image = test::renderComponent (panel);
        int wells = 0;
        bool inWell = false;
        for (int x = 20; x < 80; ++x)
        {
            const auto isWell = rgbDistance (image.getPixelAt (x, 60), theme.raised) <= 3;
            wells += isWell && ! inWell ? 1 : 0;
            inWell = isWell;
        }
        return wells;
    };

    EXPECT_EQ (wellsAcross(), 4);
    source.channels = 1;
    EXPECT_EQ (wellsAcross(), 2);
    source.channels = 0;
    // With zero channels the panel still draws two wells, the same as for one channel.
    EXPECT_EQ (wellsAcross(), 2);

    // Label ink in the scale column: 0 dB sits at y 14 and -6 dB would be 10 pixels lower.
    const auto image = test::renderComponent (panel);
    // Counts bright pixels in the scale column, x 1 to 19, over the given rows.
    const auto inkRows = [&] (int fromY, int toY)
    {
        int ink = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 1; x < 20; ++x)
                ink += image.getPixelAt (x, y).getPerceivedBrightness() > 0.3f ? 1 : 0;
        return ink;
    };

    EXPECT_GT (inkRows (10, 18), 0);  // 0
    EXPECT_EQ (inkRows (21, 27), 0);  // -6 skipped
    EXPECT_GT (inkRows (30, 38), 0);  // -12 at y 34
    EXPECT_GT (inkRows (50, 58), 0);  // -24 at y 54
    EXPECT_GT (inkRows (90, 98), 0);  // -48 at y 94
}

} // namespace
} // namespace qn::ui
