/*
 * Tests the de-esser's scrolling waveform view. feed pushes two lanes into the processor's
 * history; the view drains them on each timerCallback into one peak and one reduction per column.
 * It paints the peaks as an envelope, shaded by reduction. The tests cover the column count and
 * span, which columns survive a resize, shading strength, and the display-off path, which still
 * drains.
 */
#include "modules/deess/DeEssWaveformView.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;

/** Pushes n samples of both lanes into the processor's history, as its audio thread would. */
void feed (DeEssProcessor& processor, int n, const std::function<float (int)>& laneA, const std::function<float (int)>& laneB)
{
    std::vector<float> a ((size_t) n), b ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        a[(size_t) i] = laneA (i);
        b[(size_t) i] = laneB (i);
    }

    // Pushes at most 4096 samples at a time, the last chunk shorter, and each push must succeed.
    // For example, 192000 samples take 47 pushes.
    for (int start = 0; start < n; start += 4096)
        ASSERT_TRUE (processor.history().push (a.data() + start, b.data() + start, std::min (4096, n - start)));
}

TEST (WaveformView, ColumnsFollowTheWidthAndSpanFourSeconds)
{
    LoggedDeEss d;
    WaveformView view (d.processor, test::aqua);
    EXPECT_EQ (view.numColumns(), 100);

    // Columns follow the width but stay within 100 to 2000, and together they span 192000 samples
    // (four seconds at 48 kHz): 192000 / 600 = 320, 192000 / 100 = 1920 and 192000 / 2000 = 96.
    for (const auto& [width, columns, samples] : { std::tuple { 600, 600, 320.0 }, { 50, 100, 1920.0 }, { 2500, 2000, 96.0 } })
    {
        view.setSize (width, 120);
        // The callback is what picks up the new size.
        view.timerCallback();
        EXPECT_EQ (view.numColumns(), columns) << width;
        EXPECT_DOUBLE_EQ (view.columnSamples(), samples) << width;
    }

    // Without a prepared rate the span still uses 48 kHz, so 600 columns get 320 samples each.
    LoggedDeEss unprepared (0.0);
    WaveformView early (unprepared.processor, test::aqua);
    early.setSize (600, 120);
    early.timerCallback();
    EXPECT_DOUBLE_EQ (early.columnSamples(), 320.0) << "48 kHz until prepared";
}

TEST (WaveformView, ColumnsHoldTheLargestPeakAndReductionAndTheNewestStayAtTheRight)
{
    LoggedDeEss d;
    WaveformView view (d.processor, test::aqua);
    view.setSize (600, 120);
    view.timerCallback();

    // 600 columns of 320 samples: column c peaks at c / 1000 (negative half the time) and reduces by c / 100 dB.
    feed (d.processor, 600 * 320,
          [] (int i) { return (i % 320 == 17 ? (float) (i / 320) / 1000.0f : 0.0f) * (i % 640 < 320 ? 1.0f : -1.0f); },
          [] (int i) { return i % 320 == 3 ? (float) (i / 320) / 100.0f : 0.0f; });
    // One callback drains all 192000 samples. Column 599 starts at sample 191680, and its sample
    // 17 falls in the negative half, so the expected 0.599 shows the peak is a magnitude.
    view.timerCallback();

    ASSERT_EQ (view.peaks().size(), 600u);
    EXPECT_FLOAT_EQ (view.peaks()[599], 0.599f);
    EXPECT_FLOAT_EQ (view.peaks()[100], 0.1f);
    EXPECT_FLOAT_EQ (view.reductions()[599], 5.99f);

    // Widening keeps the 600 old columns at the right, shifted by 200. Old column 1 (0.001) lands
    // at 201, old column 0 (zero) at 200, and columns 0 to 199 are new and zero.
    view.setSize (800, 120);
    ASSERT_EQ (view.peaks().size(), 800u);
    EXPECT_FLOAT_EQ (view.peaks()[799], 0.599f);
    EXPECT_FLOAT_EQ (view.peaks()[201], 0.001f);
    EXPECT_FLOAT_EQ (view.peaks()[199], 0.0f) << "zeros on the left";
    EXPECT_FLOAT_EQ (view.reductions()[799], 5.99f);

    // Narrowing keeps the newest 300 of the 800: new column 0 is old 500, which is original column
    // 300, so its peak is 0.3.
    view.setSize (300, 120);
    EXPECT_FLOAT_EQ (view.peaks()[299], 0.599f) << "narrowing keeps the newest";
    EXPECT_FLOAT_EQ (view.peaks()[0], 0.3f);
}

// The expected alpha rises linearly from 0 at 0.15 dB to 0.95 at 8 dB and then holds: (4.075 −
// 0.15) / (8 − 0.15) = 0.5 gives 0.475.
TEST (WaveformView, ShadingGrowsWithTheReductionInDecibels)
{
    // Peaks of 0.5 everywhere; the shading lies over the envelope between its lines.
    for (const auto& [reductionDb, alpha] : { std::pair { 0.15f, 0.0f }, { 4.075f, 0.475f }, { 8.0f, 0.95f }, { 20.0f, 0.95f } })
    {
        LoggedDeEss d;
        WaveformView view (d.processor, test::aqua);
        view.setSize (200, 160);
        view.timerCallback();
        // The integer column span times 200 fills every column with the constant lanes.
        feed (d.processor, 200 * (int) view.columnSamples(), [] (int) { return 0.5f; }, [r = reductionDb] (int) { return r; });
        view.timerCallback();

        const auto picture = qn::ui::test::renderComponent (view);
        const auto envelope = test::aqua.panel.overlaidWith (test::aqua.textDim.withAlpha (0.3f));
        // Column centres fall on pixel centres, so each pixel is half covered by two neighbouring quads.
        const auto halfShade = test::aqua.accent.withAlpha (alpha * 0.5f);
        const auto expected = envelope.overlaidWith (halfShade).overlaidWith (halfShade);
        EXPECT_LE (qn::ui::test::channelDistance (picture.getPixelAt (100, 100), expected), 5) << reductionDb;
        EXPECT_LE (qn::ui::test::channelDistance (picture.getPixelAt (100, 150), test::aqua.panel), 2) << "outside the envelope";
    }
}

TEST (WaveformView, WithTheDisplayOffItDrainsAndShowsAFlatEmptyPicture)
{
    LoggedDeEss d;
    WaveformView view (d.processor, test::aqua);
    view.setSize (400, 120);
    // The host starts with the display off; feeding then needs a callback to drain.
    test::DisplayHost host (view, false);
    host.setSize (400, 120);

    feed (d.processor, 48000, [] (int) { return 0.8f; }, [] (int) { return 10.0f; });
    view.timerCallback();

    std::vector<float> a (16), b (16);
    // The history is empty even though nothing was drawn from it.
    EXPECT_EQ (d.processor.history().pop (a.data(), b.data(), 16), 0) << "drained all the same";
    EXPECT_TRUE (std::all_of (view.peaks().begin(), view.peaks().end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (view.reductions().begin(), view.reductions().end(), [] (float v) { return v == 0.0f; }));

    // "No signal" shows only while the display is on.
    const auto textDimPixels = [&]
    { return qn::ui::test::countPixelsNear (qn::ui::test::renderComponent (view), { 0, 0, 400, 60 }, test::aqua.textDim, 40); };
    // Counts pixels near textDim, within 40, in the top 60 rows. Enabling the display must add
    // more than 10 of them.
    const auto flat = textDimPixels();
    host.enable (true);
    EXPECT_GT (textDimPixels(), flat + 10);
}

} // namespace
} // namespace deess::ui
