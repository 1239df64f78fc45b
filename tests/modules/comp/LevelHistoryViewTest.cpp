/*
 * Checks LevelHistoryView. On each timerCallback the view drains the level records the processor
 * counts in historyWriteCount, advancing historyReadCount. It lays the records into columns whose
 * number follows the plot width, with the newest at the right. It also eases a marker toward the
 * detector level and lets the threshold line be dragged as a parameter gesture. HistoryRig places
 * a view over the rig's processor and theme, and the tests drive it by rendering audio and calling
 * the timer directly.
 */
#include "modules/comp/LevelHistoryView.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "CompEditorRig.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qn::comp::ui
{
namespace
{
using qn::ui::test::mouseAt;

struct HistoryRig : CompRig
{
    // The view is built from the base's comp and theme, which already exist because the base is
    // constructed first.
    HistoryRig() { view.setSize (100, 120); }
    LevelHistoryView view { comp, theme };

    [[nodiscard]] float loudestInput() const
    {
        // Starting below -100 dB, the level the view shows for silence, so any column wins.
        float loudest = -1000.0f;
        for (const auto& c : view.historyColumns())
            loudest = std::max (loudest, c.inputDb);
        return loudest;
    }
};

TEST (CompLevelHistoryView, ColumnsFollowThePlotWidthAndKeepTheNewestAtTheRight)
{
    HistoryRig rig;
    struct Case
    {
        int width;
        size_t columns;
    };

    // The expectations match one column per pixel of plot width, at least 60 and at most 2000.
    // Widths 100 and 80 both give 60, 340 gives 300, and 3000 is capped at 2000.
    for (const auto& c : { Case { 100, 60 }, Case { 80, 60 }, Case { 340, 300 }, Case { 3000, 2000 } })
    {
        rig.view.setSize (c.width, 120);
        EXPECT_EQ (rig.view.historyColumns().size(), c.columns) << c.width;
    }

    rig.view.setSize (100, 120);
    rig.renderConstant (0.5f, 5); // 50 ms, within the newest columns
    rig.view.timerCallback();
    const auto newest = rig.view.historyColumns();

    // When widened to 360 columns, the older columns are expected to fill from the left and the
    // recorded ones to keep their place at the right end.
    rig.view.setSize (400, 120);
    const auto& wider = rig.view.historyColumns();
    ASSERT_EQ (wider.size(), 360u);
    for (size_t i = 0; i < newest.size(); ++i)
        EXPECT_EQ (wider[wider.size() - newest.size() + i].inputDb, newest[i].inputDb) << i;
}

TEST (CompLevelHistoryView, ARecordMarksEveryColumnItSpansAndNothingIsReadBeforePrepare)
{
    QuarnelCompAudioProcessor unprepared;
    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    // Before prepareToPlay the timer must not consume any records.
    LevelHistoryView early (unprepared, theme);
    early.setSize (100, 120);
    early.timerCallback();
    EXPECT_EQ (unprepared.historyReadCount().load(), 0u);

    HistoryRig rig;
    // 60 columns over 4 s: 1/15 s each. One 9600-sample block (0.2 s) spans three columns.
    rig.renderConstant (0.5f, 1, 9600);
    rig.view.timerCallback();
    const auto& columns = rig.view.historyColumns();
    int loud = 0;
    for (const auto& c : columns)
        loud += c.inputDb > -7.0f ? 1 : 0;
    EXPECT_EQ (loud, 3);
    // Reading catches up with writing: every pending record was consumed in one tick.
    EXPECT_EQ (rig.comp.historyReadCount().load(), rig.comp.historyWriteCount());

    // A silent block still scrolls: the loud columns move left and the silent ones show -100 dB.
    rig.renderConstant (0.0f, 1, 9600);
    rig.view.timerCallback();
    // columns is a reference, so after the second tick it holds the updated history. The loud
    // columns now end at 55, and silence fills from 56 rightward.
    EXPECT_GT (columns[55].inputDb, -7.0f);
    EXPECT_EQ (columns[56].inputDb, -100.0f);
    EXPECT_EQ (columns[58].inputDb, -100.0f);
}

TEST (CompLevelHistoryView, TheHistoryScrollsLeftWithoutStepsBackWhileColumnsFill)
{
    // 60 columns of 1/15 s (3200 samples). A loud stretch, then silence in tenths of a column: the loud
    // stretch's end must move left steadily, never back to the right when a new column starts.
    HistoryRig rig;
    // 20 blocks of 320 samples fill two 3200-sample columns. Each later step adds a tenth of a
    // column.
    rig.renderConstant (0.5f, 20, 320);
    rig.view.timerCallback();

    constexpr float scale = 8.0f; // a column is about a pixel: measure on a magnified paint
    const auto plot = rig.view.plotBounds() * scale;
    const auto loudEnd = [&]
    {
        juce::Image image (juce::Image::ARGB, rig.view.getWidth() * (int) scale, rig.view.getHeight() * (int) scale, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            rig.view.paintEntireComponent (g, true);
        }

        // The output line's rightmost pixel in the plot's upper half, where the loud stretch runs.
        for (auto x = (int) plot.getRight() - 1; x >= (int) plot.getX(); --x)
            if (qn::ui::test::countPixelsNear (image, { x, (int) plot.getY(), 1, (int) plot.getHeight() / 2 }, rig.theme.accent, 40) > 0)
                return (float) x / scale;

        return -1.0f;
    };

    auto last = loudEnd();
    // The loud stretch sits at the newest, right-hand side of the plot before the silence begins.
    ASSERT_GT (last, rig.view.plotBounds().getCentreX());
    const auto first = last;
    const auto columnWidth = rig.view.plotBounds().getWidth() / (float) rig.view.historyColumns().size();
    auto movedRight = 0.0f;

    for (int step = 0; step < 35; ++step)
    {
        rig.renderConstant (0.0f, 1, 320);
        rig.view.timerCallback();
        const auto now = loudEnd();
        movedRight += std::max (0.0f, now - last);
        // A step may move the end left by up to half a column, never more.
        EXPECT_GE (now, last - 0.5f * columnWidth) << "step " << step << ": the history jumped left";
        last = now;
    }

    // The rightward movement summed over all steps must stay within two magnified pixels.
    EXPECT_LE (movedRight, 2.0f / scale) << "the history moved right while columns filled";
    // 35 steps of a tenth of a column each should move the end about 3.5 columns to the left.
    EXPECT_NEAR (first - last, 3.5f * columnWidth, 0.5f * columnWidth);
}

TEST (CompLevelHistoryView, MoreThanARingOfPendingRecordsSkipsToTheNewest)
{
    HistoryRig rig;
    // 808 loud records, then 8192 quiet ones: the loud ones may already be overwritten and are skipped.
    rig.renderConstant (0.5f, 808, 16);
    rig.renderConstant (0.01f, 8192, 16);
    ASSERT_EQ (rig.comp.historyWriteCount(), 9000u);

    rig.view.timerCallback();
    // Skipping still counts the skipped records as read.
    EXPECT_EQ (rig.comp.historyReadCount().load(), 9000u);
    EXPECT_LT (rig.loudestInput(), -30.0f);
}

TEST (CompLevelHistoryView, MarkerKeepsItsShareOfTheDistanceEachTick)
{
    HistoryRig rig;
    const auto keptShare = [&rig] (float from)
    {
        // The marker's target is the detector level held between -60 and 0 dB.
        const auto target = juce::jlimit (-60.0f, 0.0f, rig.comp.detectorLevelDb());
        rig.view.markerLevelDb = from;
        rig.view.timerCallback();
        // The share of the distance still left after one tick: 0 means the marker arrived, 1 means
        // it did not move.
        return (rig.view.markerLevelDb - target) / (from - target);
    };

    rig.renderTone (0.5f, 20);
    const auto loud = rig.comp.detectorLevelDb();
    ASSERT_GT (loud, -20.0f);
    // Both expected shares agree with a step of exp(-t/τ) at t ≈ 1/30 s: exp(-(1/30)/0.02) ≈ 0.189
    // and exp(-(1/30)/0.25) ≈ 0.875.
    EXPECT_NEAR (keptShare (-60.0f), 0.189f, 0.001f) << "rising: 0.02 s";

    rig.renderConstant (0.0f, 10);
    ASSERT_LT (rig.comp.detectorLevelDb(), loud - 10.0f);
    EXPECT_NEAR (keptShare (loud), 0.875f, 0.001f) << "falling: 0.25 s";
}

TEST (CompLevelHistoryView, ProcessingDisplayOffClearsTheHistoryAndDropsTheMarker)
{
    HistoryRig rig;
    rig.renderConstant (0.5f, 20);
    juce::Component embedding;
    embedding.addChildComponent (rig.view);
    // The flag is set on the parent, not on the view, and the view still obeys it.
    embedding.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);

    rig.view.timerCallback();
    // With the display off, every column reads the silent -100 dB and the marker drops to its -60
    // dB floor.
    EXPECT_EQ (rig.loudestInput(), -100.0f);
    EXPECT_EQ (rig.view.markerLevelDb, -60.0f);
    EXPECT_EQ (rig.comp.historyReadCount().load(), rig.comp.historyWriteCount()) << "the ring is still drained";
    embedding.removeChildComponent (&rig.view);
}

TEST (CompLevelHistoryView, ThresholdDragOpensOnlyOnTheLineAndClampsToTheScale)
{
    HistoryRig rig;
    // The 120 px plot spans 0 to -60 dB, so -20 dB lies at 6 + 20 × 2 = 46.
    rig.view.setSize (400, 132); // plot 6..366 × 6..126: 2 px per dB
    auto& view = rig.view;
    GestureCounter gestures (*rig.comp.findParameter ("threshold_db"));
    const auto lineY = view.thresholdY();
    ASSERT_FLOAT_EQ (lineY, 46.0f); // -20 dB

    // 5 px above the line misses, while 4 px below it (a few lines down) still grabs. A miss
    // starts no gesture and leaves the threshold unchanged.
    view.mouseDown (mouseAt (view, { 100.0f, lineY - 5.0f }));
    EXPECT_FALSE (view.isDragging());
    view.mouseDrag (mouseAt (view, { 100.0f, 20.0f }, { 100.0f, lineY - 5.0f }));
    view.mouseUp (mouseAt (view, { 100.0f, 20.0f }));
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_FLOAT_EQ (plainValue (rig.comp, "threshold_db"), -20.0f);

    view.mouseDown (mouseAt (view, { 100.0f, lineY + 4.0f }));
    EXPECT_TRUE (view.isDragging());
    // The threshold follows the pointer's absolute height, clamped to the scale. A height of -50
    // gives 0 dB, 500 gives -60 dB, and 66 gives (66 - 6) / 2 = 30 dB down, that is -30 dB.
    view.mouseDrag (mouseAt (view, { 100.0f, -50.0f }, { 100.0f, lineY }));
    EXPECT_NEAR (plainValue (rig.comp, "threshold_db"), 0.0f, 1.0e-3f);
    view.mouseDrag (mouseAt (view, { 100.0f, 500.0f }, { 100.0f, lineY }));
    EXPECT_NEAR (plainValue (rig.comp, "threshold_db"), -60.0f, 1.0e-3f);
    view.mouseDrag (mouseAt (view, { 100.0f, 66.0f }, { 100.0f, lineY }));
    EXPECT_NEAR (plainValue (rig.comp, "threshold_db"), -30.0f, 1.0e-3f);
    view.mouseUp (mouseAt (view, { 100.0f, 66.0f }));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Outside the plot horizontally: nothing.
    view.mouseDown (mouseAt (view, { 380.0f, view.thresholdY() }));
    EXPECT_FALSE (view.isDragging());
}

TEST (CompLevelHistoryView, EndDragAndSetTargetCloseAnOpenGestureOnce)
{
    HistoryRig rig;
    QuarnelCompAudioProcessor other;
    auto& view = rig.view;
    GestureCounter gestures (*rig.comp.findParameter ("threshold_db"));
    GestureCounter otherGestures (*other.findParameter ("threshold_db"));

    view.mouseDown (mouseAt (view, { 30.0f, view.thresholdY() }));
    ASSERT_TRUE (view.isDragging());
    // The second endDrag finds no open gesture and does nothing.
    view.endDrag();
    view.endDrag();
    EXPECT_EQ (gestures.ends, 1);

    view.mouseDown (mouseAt (view, { 30.0f, view.thresholdY() }));
    // Switching the target mid-drag closes the gesture on the old processor. The mouseUp that
    // follows touches neither processor.
    view.setTarget (other);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_FALSE (view.isDragging());
    view.mouseUp (mouseAt (view, { 30.0f, 0.0f }));
    EXPECT_EQ (otherGestures.begins + otherGestures.ends, 0);
}

} // namespace
} // namespace qn::comp::ui
