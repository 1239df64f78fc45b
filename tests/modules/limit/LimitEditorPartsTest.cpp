/*
 * Tests the limiter editor's parts on their own: the fader axis mapping, fader columns that can be
 * ganged as a pair, meter smoothing and peak hold, editor sizing and its aspect constrainer, and
 * stored preferences. ColumnPair wires a Threshold column and an Out column to one logged limiter,
 * so tests can check both the parameter values and the host gesture begins and ends. The sizing
 * and preferences tests use a temporary HOME, so that the preference file is written where the
 * test can control it.
 */
#include "modules/limit/FaderColumn.h"
#include "modules/limit/GrMeterView.h"
#include "modules/limit/LimitEditor.h"
#include "modules/limit/LimitPrefs.h"
#include "modules/limit/MeterSmoother.h"
#include "tests/modules/limit/LimitEditorFixtures.h"

#include <gtest/gtest.h>

namespace qn::limit::ui::test
{
namespace
{
using qn::ui::test::leftButton;
using qn::ui::test::mouseAt;

TEST (LimitFaderAxis, MapsBothPolaritiesAndClampsTheEnds)
{
    struct Case
    {
        bool bipolar;
        float value, y;
    };

    // The axis runs from y 88 at the top to y 360 at the bottom, a span of 272 pixels. Bipolar
    // columns map +12 to -12 dB over it, and unipolar columns map 0 to -30 dB. The centre, y 224,
    // is 0 for bipolar and -15 for unipolar.
    for (const auto& c : { Case { true, 12.0f, 88.0f }, Case { true, 0.0f, 224.0f }, Case { true, -12.0f, 360.0f },
                           Case { false, 0.0f, 88.0f }, Case { false, -15.0f, 224.0f }, Case { false, -30.0f, 360.0f } })
    {
        EXPECT_FLOAT_EQ (FaderAxis::yOf (c.value, c.bipolar), c.y) << c.value;
        EXPECT_FLOAT_EQ (FaderAxis::valueAt (c.y, c.bipolar), c.value) << c.y;
    }

    // Values and points outside the axis land on the nearer end.
    EXPECT_FLOAT_EQ (FaderAxis::yOf (20.0f, true), 88.0f);
    // Values or points outside the axis clamp to the nearer end.
    EXPECT_FLOAT_EQ (FaderAxis::yOf (-40.0f, false), 360.0f);
    EXPECT_FLOAT_EQ (FaderAxis::valueAt (0.0f, true), 12.0f);
    EXPECT_FLOAT_EQ (FaderAxis::valueAt (1000.0f, false), -30.0f);
}

/** Threshold and Out columns of one limiter, partners of each other while `linked` holds. */
struct ColumnPair
{
    ColumnPair()
    {
        for (auto* c : { &threshold, &out })
            c->setBounds (0, 0, 72, 420);

        // Linking is read through the lambda at drag time, so changing `linked` after construction
        // takes effect.
        threshold.setPartner (&out, [this] { return linked; });
        out.setPartner (&threshold, [this] { return linked; });
        setPlain (rig.limiter, "threshold", -3.0f);
        setPlain (rig.limiter, "out_ceiling", -0.3f);
        // Clears the gestures logged while setting the start values, so each case counts only its
        // own gestures.
        rig.log.events.clear();
    }

    void drag (FaderColumn& column, float fromY, float toY)
    {
        column.mouseDown (mouseAt (column, { 36.0f, fromY }));
        column.mouseDrag (mouseAt (column, { 36.0f, toY }, { 36.0f, fromY }));
        column.mouseUp (mouseAt (column, { 36.0f, toY }, { 36.0f, fromY }, {}));
    }

    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    LoggedLimiter rig;
    FaderColumn threshold { rig.limiter, "threshold", theme, "Threshold", false, true };
    FaderColumn out { rig.limiter, "out_ceiling", theme, "Out", false, true };
    bool linked = true;
};

TEST (LimitFaderColumn, DragFollowsThePointerAndAGangedDragStopsBothAtTheFirstEnd)
{
    struct Case
    {
        const char* name;
        bool linked;
        float toY, threshold, out;
        int thresholdGestures, outGestures;
    };

    // Dragging keeps the 2.7 dB offset between threshold (-3) and out (-0.3) while ganged, and
    // both stop when either one reaches its end. Going down, threshold hits -30 and out stops at
    // -27.3. Going up, out hits 0 first, so threshold stops at -2.7. When not ganged, out stays at
    // -0.3 and logs no gestures.
    for (const auto& c : { Case { "ganged to the bottom", true, 500.0f, -30.0f, -27.3f, 1, 1 },
                           Case { "ganged to the top", true, 0.0f, -2.7f, 0.0f, 1, 1 },
                           Case { "ganged, inside the range", true, 88.0f + 272.0f * 0.5f, -15.0f, -12.3f, 1, 1 },
                           Case { "free to the bottom", false, 500.0f, -30.0f, -0.3f, 1, 0 },
                           Case { "free to the middle", false, 224.0f, -15.0f, -0.3f, 1, 0 } })
    {
        ColumnPair pair;
        pair.linked = c.linked;
        // The drag starts at the column's current y, so the press itself does not move the value.
        pair.drag (pair.threshold, FaderAxis::yOf (-3.0f, false), c.toY);

        EXPECT_NEAR (plain (pair.rig.limiter, "threshold"), c.threshold, 1.0e-4f) << c.name;
        EXPECT_NEAR (plain (pair.rig.limiter, "out_ceiling"), c.out, 1.0e-4f) << c.name;

        for (const auto& [id, gestures] : { std::pair { "threshold", c.thresholdGestures }, std::pair { "out_ceiling", c.outGestures } })
        {
            EXPECT_EQ (pair.rig.count ('b', id), gestures) << c.name << " " << id;
            EXPECT_EQ (pair.rig.count ('e', id), gestures) << c.name << " " << id;
        }

        EXPECT_FALSE (pair.threshold.isDragging()) << c.name;
    }
}

TEST (LimitFaderColumn, ResetsOnCtrlClickAndDoubleClickWithoutThePartnerAndIgnoresOtherButtons)
{
    const auto ctrlLeft = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    struct Case
    {
        const char* name;
        std::function<void (FaderColumn&)> act;
        float threshold;
        int gestures;
    };

    // Ctrl-click resets threshold to 0 in one gesture. A double click logs three gestures on
    // threshold: one for each of the two presses and one for the reset. The right button changes
    // nothing and logs no gestures.
    const Case cases[] {
        { "ctrl-click", [&] (FaderColumn& c) { c.mouseDown (mouseAt (c, { 36.0f, 300.0f }, ctrlLeft)); }, 0.0f, 1 },
        // The framework's order: both presses and releases, then the double click.
        { "double click",
          [&] (FaderColumn& c)
          {
              const juce::Point<float> at { 36.0f, FaderAxis::yOf (-3.0f, false) };
              c.mouseDown (mouseAt (c, at));
              c.mouseUp (mouseAt (c, at, juce::ModifierKeys()));
              c.mouseDown (mouseAt (c, at, leftButton, 2));
              c.mouseUp (mouseAt (c, at, juce::ModifierKeys(), 2));
              c.mouseDoubleClick (mouseAt (c, at, leftButton, 2));
          },
          0.0f, 3 },
        { "right button",
          [&] (FaderColumn& c)
          {
              c.mouseDown (mouseAt (c, { 36.0f, 300.0f }, right));
              c.mouseDrag (mouseAt (c, { 36.0f, 350.0f }, { 36.0f, 300.0f }, right));
              c.mouseUp (mouseAt (c, { 36.0f, 350.0f }, juce::ModifierKeys()));
          },
          -3.0f, 0 },
    };

    for (const auto& c : cases)
    {
        ColumnPair pair;
        c.act (pair.threshold);
        EXPECT_FLOAT_EQ (plain (pair.rig.limiter, "threshold"), c.threshold) << c.name;
        EXPECT_NEAR (plain (pair.rig.limiter, "out_ceiling"), -0.3f, 1.0e-5f) << c.name << ": the partner stays";
        EXPECT_EQ (pair.rig.count ('b', "threshold"), c.gestures) << c.name;
        EXPECT_EQ (pair.rig.count ('e', "threshold"), c.gestures) << c.name;
        // The partner takes part in the two ganged presses of a double click, but not in the
        // reset.
        EXPECT_EQ (pair.rig.count ('b', "out_ceiling"), c.gestures == 3 ? 2 : 0) << c.name << ": the presses of a ganged pair";
        EXPECT_EQ (pair.rig.count ('e', "out_ceiling"), pair.rig.count ('b', "out_ceiling")) << c.name;
    }
}

// Gestures opened by a press must be closed on both parameters if the column is destroyed or
// rebound before the release.
TEST (LimitFaderColumn, DestroyingOrRebindingMidDragClosesBothGestures)
{
    for (const bool destroy : { true, false })
    {
        ColumnPair pair;
        auto column = std::make_unique<FaderColumn> (pair.rig.limiter, "threshold", pair.theme, "Threshold", false, true);
        column->setBounds (0, 0, 72, 420);
        column->setPartner (&pair.out, [] { return true; });
        column->mouseDown (mouseAt (*column, { 36.0f, 200.0f }));
        EXPECT_EQ (pair.rig.count ('e', "threshold"), 0);

        if (destroy)
            column.reset();
        else
            column->rebind (pair.rig.limiter);

        EXPECT_EQ (pair.rig.count ('e', "threshold"), 1) << destroy;
        EXPECT_EQ (pair.rig.count ('e', "out_ceiling"), 1) << destroy;
    }
}

TEST (LimitFaderColumn, HitsOnlyFromTheCaptionDown)
{
    ColumnPair pair;
    // Rows above y 60 are not part of the column's hit area.
    EXPECT_FALSE (pair.threshold.hitTest (36, 59));
    EXPECT_TRUE (pair.threshold.hitTest (36, 60));
}

TEST (LimitMeters, SmootherAndPeakHoldFollowTheirTimes)
{
    struct Case
    {
        float start, target;
        double dt;
        float expected;
    };

    // Rising takes the 20 ms attack, falling the 250 ms release; no time step jumps.
    for (const auto& c : { Case { 0.0f, 10.0f, 0.02, 10.0f * (1.0f - std::exp (-1.0f)) },
                           Case { 10.0f, 0.0f, 0.25, 10.0f * std::exp (-1.0f) },
                           Case { 0.0f, -30.0f, 1.0 / 30.0, -30.0f * (1.0f - std::exp (-(1.0f / 30.0f) / 0.25f)) },
                           Case { 3.0f, 7.0f, 0.0, 7.0f } })
    {
        MeterSmoother s;
        s.value = c.start;
        s.step (c.target, c.dt);
        EXPECT_NEAR (s.value, c.expected, 1.0e-4f) << c.start << " -> " << c.target;
    }

    PeakHold hold;
    auto shownAfter = [&hold] (float level, double nowMs) { hold.update (level, nowMs); return hold.shownDb; };
    EXPECT_FLOAT_EQ (shownAfter (-6.0f, 1000.0), -6.0f);
    EXPECT_FLOAT_EQ (shownAfter (-20.0f, 2500.0), -6.0f) << "held for 1.5 s";
    // The peak is held for 1.5 s after -6 dB at 1000 ms, then falls. At 3000 ms it is 0.5 s into
    // the fall, so -6 − 10 = -16.
    EXPECT_FLOAT_EQ (shownAfter (-20.0f, 3000.0), -16.0f) << "then 20 dB per second";
    // At 3100 ms the falling line has reached -18. A reading of -12 is above it, so -12 takes
    // over.
    EXPECT_FLOAT_EQ (shownAfter (-12.0f, 3100.0), -12.0f) << "a reading above the falling line takes it over";
}

TEST (LimitMeters, ColumnStartsAtZeroAndRestsAtItsFloorWhileTheDisplayIsOff)
{
    ColumnPair pair;
    juce::Component parent;
    parent.addAndMakeVisible (pair.threshold);
    EXPECT_EQ (pair.threshold.meterLevel(), 0.0f);

    pair.threshold.pushLevel (-20.0f, 1.0 / 30.0);
    EXPECT_NEAR (pair.threshold.meterLevel(), -20.0f * (1.0f - std::exp (-(1.0f / 30.0f) / 0.25f)), 1.0e-4f);

    GrMeterView gr (pair.theme);
    parent.addAndMakeVisible (gr);
    gr.pushReduction (6.0f, 3.0f, 1.0 / 30.0);
    // After pushing reductions of 6 and 3, lane 0 has smoothed toward a larger value than lane 1.
    EXPECT_GT (gr.smoothed (0), gr.smoothed (1));

    // Turning the display off through the parent's property rests the meters at their floors: the
    // level at -30, the peak and hold at -100, and the reduction at 0.
    parent.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    pair.threshold.pushLevel (-3.0f, 1.0 / 30.0);
    gr.pushReduction (6.0f, 6.0f, 1.0 / 30.0);
    EXPECT_EQ (pair.threshold.meterLevel(), -30.0f);
    EXPECT_EQ (pair.threshold.shownPeak(), -100.0f);
    EXPECT_EQ (gr.smoothed (0), 0.0f);
    EXPECT_EQ (gr.shownHold (1), -100.0f);
}

TEST (LimitEditorSize, RestoresAStoredSizeAlongTheDesignAspect)
{
    struct Case
    {
        std::pair<int, int> stored;
        int list;
        std::pair<int, int> window;
    };

    // The stored size is fitted to the 560 × 466 design, and the list width is added to the window
    // width. For example, a stored height of 900 at width 672 comes down to 559, and a height of
    // 300 rises to the 400 minimum. Zero falls back to 480 × 400.
    for (const auto& c : { Case { { 560, 466 }, 0, { 560, 466 } },
                           Case { { 560, 466 }, 220, { 780, 466 } },
                           Case { { 1000, 300 }, 0, { 1000, 400 } },
                           Case { { 672, 900 }, 0, { 672, 559 } },
                           Case { { 700, 900 }, 0, { 700, 582 } },
                           Case { { 560, 467 }, 0, { 560, 467 } },
                           Case { { 0, 0 }, 0, { 480, 400 } } })
    {
        EXPECT_EQ (restoredEditorSize (c.stored, c.list), c.window) << c.stored.first << " x " << c.stored.second;
    }
}

TEST (LimitEditorSize, ConstrainerKeepsTheContentAtTheDesignAspectBesideTheList)
{
    struct Case
    {
        int list;
        juce::Rectangle<int> proposed;
    };

    // The limits hold the window between 480 plus the list width and 4000 wide, and between 400
    // and 4000 tall. The content (the window minus the list) must keep the 560 / 466 aspect to
    // within a pixel.
    for (const auto& c : { Case { 0, { 0, 0, 1000, 900 } },
                           Case { 220, { 0, 0, 1220, 900 } },
                           Case { 0, { 0, 0, 300, 200 } },
                           Case { 220, { 0, 0, 400, 300 } },
                           Case { 220, { 0, 0, 5000, 5000 } } })
    {
        LimitEditor::ContentAspectConstrainer constrainer;
        constrainer.update (c.list, c.proposed.getWidth(), c.proposed.getHeight());
        EXPECT_EQ (constrainer.getMinimumWidth(), 480 + c.list);
        EXPECT_EQ (constrainer.getMaximumWidth(), 4000);
        EXPECT_EQ (constrainer.getMinimumHeight(), 400);
        EXPECT_EQ (constrainer.getMaximumHeight(), 4000);
        EXPECT_EQ (constrainer.content.getMinimumWidth(), 480);
        EXPECT_EQ (constrainer.content.getMaximumWidth(), 4000 - c.list);

        auto bounds = c.proposed;
        constrainer.checkBounds (bounds, { 0, 0, 560 + c.list, 466 }, {}, false, false, true, true);
        const auto contentWidth = bounds.getWidth() - c.list;
        const auto what = juce::String (c.list) + " " + c.proposed.toString() + " gave " + bounds.toString();
        EXPECT_NEAR (contentWidth, bounds.getHeight() * 560.0 / 466.0, 1.0) << what;
        EXPECT_GE (contentWidth, 480) << what;
        EXPECT_LE (contentWidth, 4000 - c.list) << what;
        EXPECT_GE (bounds.getHeight(), 400) << what;
        EXPECT_EQ (bounds.getX(), 0) << what;
    }

    LimitEditor::ContentAspectConstrainer constrainer;
    // With no list, the fixed aspect is the design's 560 / 466. With a 220-pixel list, it becomes
    // the ratio of the given size, 900 / 500.
    constrainer.update (0, 900, 500);
    EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), 560.0 / 466.0);
    constrainer.update (220, 900, 500);
    EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), 900.0 / 500.0);
}

TEST (LimitPrefs, ReadsDefaultsAndRulesAndWritesOnlyWhenWritable)
{
    TemporaryHome home;

    {
        // A fresh folder reads the defaults: 560 × 466, theme 1, panel hidden, tooltips on,
        // colours not muted.
        const LimitPrefs prefs (home.quarnelFolder(), true);
        EXPECT_EQ (prefs.editorSize(), std::make_pair (560, 466));
        EXPECT_EQ (prefs.themeId(), 1);
        EXPECT_FALSE (prefs.panelVisible());
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_FALSE (prefs.mutedColors());
        EXPECT_EQ (prefs.getFile(), home.prefsFile());
    }

    {
        // A read-only store keeps new values in memory but never creates the file.
        LimitPrefs prefs (home.quarnelFolder(), false);
        prefs.setThemeId (3);
        prefs.setEditorSize (700, 582);
        EXPECT_EQ (prefs.themeId(), 3);
        EXPECT_FALSE (home.prefsFile().exists()) << "a read-only store never writes";
    }

    {
        LimitPrefs prefs (home.quarnelFolder(), true);
        prefs.setEditorSize (700, 582);
        prefs.setThemeId (4);
        prefs.setPanelVisible (true);
        prefs.setTooltipsEnabled (false);
        prefs.setMutedColors (true);
    }

    // Values written by a writable store are read back by a fresh read-only store.
    const LimitPrefs reread (home.quarnelFolder(), false);
    EXPECT_EQ (reread.editorSize(), std::make_pair (700, 582));
    EXPECT_EQ (reread.themeId(), 4);
    EXPECT_TRUE (reread.panelVisible());
    EXPECT_FALSE (reread.tooltipsEnabled());
    EXPECT_TRUE (reread.mutedColors());

    // Stored theme ids of 5 and -1 are refused and read back as the default, 1.
    for (const auto* stored : { "5", "-1" })
    {
        juce::StringPairArray values;
        values.set ("themeId", stored);
        home.store (values);
        EXPECT_EQ (LimitPrefs (home.quarnelFolder(), false).themeId(), 1) << stored;
    }
}

} // namespace
} // namespace qn::limit::ui::test
