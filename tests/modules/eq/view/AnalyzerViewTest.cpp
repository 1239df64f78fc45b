/*
 * Tests the analyzer's display-model functions (fractional-octave smoothing, grid lines, note
 * names, cursor readout, trace colours), the popover's close decision, and the view itself driven
 * through AnalyzerViewRig. The rig's `feed` pushes audio through the EQ so the analyzer publishes
 * frames, and `tick` advances the view's clock by a 60th of a second and runs its timer, so frame
 * display, easing and repaint stopping follow from that order: feed, then tick. Popover tests set
 * controls with synchronous notifications or `click`, then read the settings back from both the
 * EQ's UI record and the analyzer engine.
 */
#include "tests/modules/eq/view/AnalyzerViewRig.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestChain.h"
#include "tests/ui/UiTestSupport.h"

#include "modules/eq/EqState.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/AnalyzerDisplayModel.h"
#include "modules/eq/view/PopoverWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace qn::ui
{
namespace
{
using qn::plugin::AnalyzerFrame;
using qn::plugin::AnalyzerTrace;
using qn::plugin::QuarnelEqAudioProcessor;
using test::AnalyzerViewRig;
using namespace qn::ui::model;

// Points per octave of the 512-point display curve at a sample rate, counted the way the display
// axis spaces them from 10 Hz.
double pointsPerOctaveAt (double rate)
{
    // 511 steps span the octaves from 10 Hz to the axis top; for example, a top of 20480 Hz is 11
    // octaves, giving about 46.5 points per octave.
    return 511.0 / std::log2 (qn::plugin::eqDisplayTopHz (rate) / 10.0);
}

/** Clicks a button as the framework does for a user's click, and lets the click arrive. */
void click (juce::Button& button)
{
    // JUCE's triggerClick posts a message rather than calling the handler at once, so the click
    // counts as arrived only once the wrapped handler has run.
    auto arrived = false;
    const auto previous = button.onClick;
    // The wrapper still calls the control's own handler, so the click has its normal effect.
    button.onClick = [&]
    {
        arrived = true;
        if (previous)
            previous();
    };
    button.triggerClick();
    // Pumps the message loop until the posted click has run, giving up after 2000.
    qn::test::runMessageLoopUntil ([&] { return arrived; }, 2000);
    // Restores the handler so it no longer refers to the local `arrived` once this function
    // returns.
    button.onClick = previous;
}

//==============================================================================
TEST (AnalyzerViewModel, SmoothingHalfWidthsAt48kHzAndASpikeBecomesATriangle)
{
    // Smoothing is tested at 48 kHz, so the expected half widths below are in display points at
    // that rate's spacing.
    const auto ppo = pointsPerOctaveAt (48000.0);

    // Each halving of the width in octaves halves the expected half width in points: third 8,
    // sixth 4, twelfth 2.
    for (auto [width, halfWidth] : { std::pair { 1.0f / 3.0f, 8 }, { 1.0f / 6.0f, 4 }, { 1.0f / 12.0f, 2 } })
    {
        SCOPED_TRACE (width);
        AnalyzerFrame::Curve spike {};
        spike[256] = 60.0f;
        const auto out = smoothFractionalOctave (spike, ppo, width);
        // A triangle with half width h has weights summing to (h+1)², so the spike's 60 is
        // preserved; for h = 8 the peak is 60/81 ≈ 0.741 and the outer points are 0.741 × 1.
        const auto peak = 60.0f / (float) ((halfWidth + 1) * (halfWidth + 1));

        for (int d = 0; d <= halfWidth; ++d)
        {
            EXPECT_NEAR (out[(size_t) (256 + d)], peak * (float) (halfWidth + 1 - d), 1e-4f) << d;
            EXPECT_NEAR (out[(size_t) (256 - d)], peak * (float) (halfWidth + 1 - d), 1e-4f) << d;
        }

        // Points just beyond the half width must be untouched, which checks that the window stops
        // exactly there.
        EXPECT_EQ (out[(size_t) (256 + halfWidth + 1)], 0.0f);
        EXPECT_EQ (out[(size_t) (256 - halfWidth - 1)], 0.0f);

        AnalyzerFrame::Curve flat;
        flat.fill (-42.0f);
        const auto level = smoothFractionalOctave (flat, ppo, width);
        // A flat curve staying at -42 at both ends means the truncated window's weights are
        // renormalised instead of padding with zeros.
        EXPECT_NEAR (level.front(), -42.0f, 1e-4f) << "the weights are normalised at the edges too";
        EXPECT_NEAR (level.back(), -42.0f, 1e-4f);
    }

    AnalyzerFrame::Curve spike {};
    spike[100] = 10.0f;
    // At one point per octave a twelfth of an octave is less than a point, yet the half width
    // stays 1: weights 1, 2, 1 sum to 4, so the neighbour gets 10 × 1/4 = 2.5.
    EXPECT_NEAR (smoothFractionalOctave (spike, 1.0, 1.0f / 12.0f)[101], 2.5f, 1e-5f) << "never narrower than one point";
}

TEST (AnalyzerViewModel, FrequencyLinesStopAtTheAxisTopAndNeverDraw10Hz)
{
    // Every label from 20 Hz to 20 kHz; 10 Hz, though it is the axis bottom, is never drawn.
    const juce::StringArray full { "20 Hz", "50 Hz", "100 Hz", "200 Hz", "500 Hz", "1 kHz", "2 kHz", "5 kHz", "10 kHz", "20 kHz" };
    const juce::StringArray low { "20 Hz", "50 Hz", "100 Hz", "200 Hz", "500 Hz", "1 kHz", "2 kHz" };

    // At 8 kHz the axis top is low enough that the lines end at 2 kHz, and 10 kHz is not a major
    // line.
    for (auto [rate, expected] : { std::pair { 48000.0, full }, { 96000.0, full }, { 8000.0, low } })
    {
        SCOPED_TRACE (rate);
        juce::StringArray labels, majors;

        for (const auto& line : frequencyGridLines (10.0, qn::plugin::eqDisplayTopHz (rate)))
        {
            labels.add (line.label);
            if (line.major)
                majors.add (line.label);
        }

        EXPECT_EQ (labels, expected);
        const auto expectedMajors = rate > 8000.0 ? juce::StringArray { "100 Hz", "1 kHz", "10 kHz" } : juce::StringArray { "100 Hz", "1 kHz" };
        EXPECT_EQ (majors, expectedMajors);
    }

    // A 200 kHz top extends the lines to 100 kHz, which is a major (decade) line like 100 Hz, 1
    // kHz and 10 kHz.
    EXPECT_EQ (frequencyGridLines (10.0, 200000.0).back().label, "100 kHz");
    EXPECT_TRUE (frequencyGridLines (10.0, 200000.0).back().major);
}

TEST (AnalyzerViewModel, LevelLinesSplitTheRangeInThirdsWithAsciiMinus)
{
    struct Case
    {
        int range;
        std::array<double, 4> values;
        juce::StringArray labels;
    };

    // Each range is split into thirds: -range, -2/3 range, -1/3 range and 0 dB, labelled with an
    // ASCII hyphen as the minus sign.
    for (const auto& c : { Case { 60, { -60, -40, -20, 0 }, { "-60 dB", "-40 dB", "-20 dB", "0 dB" } },
                           Case { 90, { -90, -60, -30, 0 }, { "-90 dB", "-60 dB", "-30 dB", "0 dB" } },
                           Case { 120, { -120, -80, -40, 0 }, { "-120 dB", "-80 dB", "-40 dB", "0 dB" } } })
    {
        SCOPED_TRACE (c.range);
        const auto lines = levelGridLines (c.range);
        ASSERT_EQ (lines.size(), 4u);

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (lines[i].value, c.values[i], 1e-9);
            EXPECT_EQ (lines[i].label, c.labels[(int) i]);
        }
    }
}

TEST (AnalyzerViewModel, NoteNamesRoundToTheNearestSemitone)
{
    // Equal-tempered names around A4 = 440 Hz; 1000 Hz is about 14.2 semitones above A4, so it
    // rounds to B5. Zero and negative frequencies give an empty name.
    for (auto [hz, name] : { std::pair { 440.0, "A4" }, { 261.6, "C4" }, { 1000.0, "B5" }, { 246.9, "B3" },
                             { 27.5, "A0" }, { 16.35, "C0" }, { 466.2, "A#4" }, { 0.0, "" }, { -5.0, "" } })
        EXPECT_EQ (noteNameOf (hz), juce::String (name)) << hz;
}

TEST (AnalyzerViewModel, CursorReadoutTakesTheNearestPointsPublishedAverage)
{
    AnalyzerFrame frame;
    // A default frame carries no traces, so there is nothing to read.
    EXPECT_FALSE (makeCursorReadout (frame, 1000.0).has_value()) << "no trace, no readout";

    frame.traceCount = 2;

    for (int i = 0; i < AnalyzerFrame::numPoints; ++i)
    {
        // Frequencies are laid out as the display axis spaces them at 48 kHz, and trace 0's level
        // is minus the point index, so the readout's level tells which point was picked.
        frame.frequencies[(size_t) i] = (float) qn::plugin::eqDisplayFrequencyAt (i / 511.0, 48000.0);
        frame.averageDb[0][(size_t) i] = (float) -i;
        frame.averageDb[1][(size_t) i] = 7.0f;
    }

    const auto readout = makeCursorReadout (frame, 1000.0);
    ASSERT_TRUE (readout.has_value());
    // The nearest point may lie a little off 1 kHz; the tolerance is 0.76 % of it.
    EXPECT_NEAR (readout->frequencyHz, 1000.0, 1000.0 * 0.0076);
    EXPECT_EQ (readout->noteName, "B5");
    const auto index = -readout->levelDb;
    // Reading the index back from the level shows that the level and frequency come from the same
    // point.
    EXPECT_EQ (readout->frequencyHz, (double) frame.frequencies[(size_t) index]) << "trace 0's level at the same point";

    // Duplicating point 4's frequency at point 5 makes a tie; the readout's -4 dB shows the lower
    // index wins.
    frame.frequencies[5] = frame.frequencies[4];
    EXPECT_EQ (makeCursorReadout (frame, frame.frequencies[4])->levelDb, -4.0f) << "a tie takes the lower index";
}

TEST (AnalyzerViewModel, TraceColoursByTapAndChannel)
{
    const auto theme = makeTheme (ThemeId::violet, false);
    // Tap 0 is dim and translucent on both channels, tap 1 uses the accent with the deep accent on
    // channel 1, and tap 2 uses the clip colour on both.
    const std::pair<AnalyzerTrace, juce::Colour> cases[] = {
        { { 0, 0 }, theme.textDim.withAlpha (0.65f) }, { { 0, 1 }, theme.textDim.withAlpha (0.65f) },
        { { 1, 0 }, theme.accent },                    { { 1, 1 }, theme.accentDeep },
        { { 2, 0 }, theme.clip },                      { { 2, 1 }, theme.clip },
    };

    for (const auto& [trace, colour] : cases)
        EXPECT_EQ (AnalyzerView::traceColour (theme, trace), colour) << trace.tap << "/" << trace.channel;
}

// The popover stays open while the pointer is near or a control is busy, and closes 2000 ms after
// the pointer left.
TEST (AnalyzerPopoverWatch, ClosesTwoSecondsAfterThePointerLeftUnlessHeldOpen)
{
    using Watch = AnalyzerView::PopoverWatch;
    using D = Watch::Decision;

    struct Case
    {
        const char* what;
        bool near, busy;
        double now, start;
        D decision;
        double newStart;
    };

    // A start of -1 means no countdown runs; near or busy keeps the popover open and clears any
    // countdown, and leaving starts one at the current time.
    for (const auto& c : { Case { "pointer moves from the gear into the panel", true, false, 1000, -1, D::keep, -1 },
                           Case { "pointer comes back during the countdown", true, false, 2500, 1000, D::keep, -1 },
                           Case { "pointer leaves: countdown starts", false, false, 5000, -1, D::start, 5000 },
                           Case { "1999 ms later still open", false, false, 6999, 5000, D::keep, 5000 },
                           Case { "2000 ms later closes", false, false, 7000, 5000, D::close, -1 },
                           Case { "a held button keeps it open", false, true, 9000, 5000, D::keep, -1 },
                           Case { "an edited text box keeps it open", false, true, 9000, -1, D::keep, -1 } })
    {
        const auto step = Watch::decide (c.near, c.busy, c.now, c.start);
        EXPECT_EQ (step.decision, c.decision) << c.what;
        EXPECT_EQ (step.countdownStartMs, c.newStart) << c.what;
    }
}

//==============================================================================
/** The smoothed targets of the shown frame, as the view computes them. */
AnalyzerFrame::Curve averageTarget (const AnalyzerView& view, int trace)
{
    const auto& f = view.shownFrame();
    // Points per octave are taken from the frame's own first and last frequency, not from the
    // rate.
    const auto ppo = 511.0 / std::log2 ((double) f.frequencies.back() / (double) f.frequencies.front());
    return smoothFractionalOctave (f.averageDb[(size_t) trace], ppo, view.smoothingWidth());
}

// Easing moves a display point by 1 - exp(-dt/τ) of its gap per tick: with dt = 1/60 s, rising
// with τ = 15 ms gives 1 - e^-1.111 ≈ 0.671, and falling with τ = 180 ms gives 1 - e^-0.0926 ≈
// 0.088.
TEST (AnalyzerView, ShowsTheFirstFrameThenRisesFastFallsSlowlyAndStopsRepaintingWhenSettled)
{
    AnalyzerViewRig rig;
    auto& view = *rig.view;
    view.setVisible (true);

    rig.tick();
    EXPECT_FALSE (view.isFrameShown()) << "nothing analysed yet";

    rig.feed (16384, 1000.0, 0.1);
    rig.tick();
    ASSERT_TRUE (view.isFrameShown());
    // No easing on the first frame: the display curve equals the smoothed target exactly.
    EXPECT_EQ (view.displayCurve (0, false), averageTarget (view, 0)) << "the first frame is shown as it is";
    EXPECT_TRUE (view.lastTickRepainted());

    const auto readout = view.readoutAt (view.xForFrequency (1000.0));
    ASSERT_TRUE (readout.has_value());
    EXPECT_EQ (readout->noteName, "B5");
    // A sine of amplitude 0.1 is 20·log10(0.1) = -20 dB, so the readout at 1 kHz should be near
    // that.
    EXPECT_NEAR (readout->levelDb, -20.0f, 1.5f) << "trace 0's published average, a 0.1 sine";

    const auto movedFraction = [&] (const AnalyzerFrame::Curve& before, bool rising)
    {
        const auto target = averageTarget (view, 0);
        const auto& after = view.displayCurve (0, false);
        int checked = 0;

        for (size_t i = 0; i < before.size(); ++i)
        {
            const auto gap = target[i] - before[i];

            // Only points whose gap exceeds 1 dB in the tested direction are checked, so small
            // differences do not dominate the ratio test.
            if (std::abs (gap) > 1.0f && (gap > 0) == rising)
            {
                const auto expected = 1.0 - std::exp (-(1.0 / 60.0) / (rising ? 0.015 : 0.18));
                EXPECT_NEAR ((after[i] - before[i]) / gap, expected, 2e-3) << i;
                ++checked;
            }
        }

        return checked;
    };

    auto before = view.displayCurve (0, false);
    rig.feed (8192, 1000.0, 1.0);
    rig.tick();
    EXPECT_GT (movedFraction (before, true), 0) << "a louder input rises with 15 ms";

    const auto settle = [&]
    {
        int ticks = 0;
        // Ticks until a tick no longer repaints, giving up after 2000 ticks.
        while (view.lastTickRepainted() && ticks++ < 2000)
            rig.tick();

        EXPECT_FALSE (view.lastTickRepainted()) << "repainting stops once settled";
    };

    settle();
    before = view.displayCurve (0, false);
    rig.feed (8192, 1000.0, 0.0);
    rig.tick();
    EXPECT_GT (movedFraction (before, false), 0) << "a quieter input falls with 180 ms";

    settle();
    const auto target = averageTarget (view, 0);
    // Once settled, the display must sit within 0.01 dB of the target, so repainting only stops
    // once the curve has reached the target.
    for (size_t i = 0; i < target.size(); ++i)
        ASSERT_LT (std::abs (view.displayCurve (0, false)[i] - target[i]), 0.01f) << i;

    rig.tick();
    EXPECT_FALSE (view.lastTickRepainted());
}

// The view holds one analyzer user while it is both visible and live; repeated calls with the same
// state do not add users.
TEST (AnalyzerView, HoldsOneAnalyzerUserExactlyWhileVisibleAndLive)
{
    AnalyzerViewRig rig;
    auto& view = *rig.view;
    auto isActive = [&] { return rig.eq.analyzer().isActive(); };

    EXPECT_FALSE (isActive()) << "construction takes no user";

    view.setVisible (true);
    EXPECT_TRUE (isActive());

    view.setLiveDisplay (true);
    view.setLiveDisplay (true);
    view.setLiveDisplay (false);
    EXPECT_FALSE (isActive()) << "one user, released once";

    view.setLiveDisplay (true);
    EXPECT_TRUE (isActive());

    // A second user taken directly on the processor keeps the analyzer active after the view lets
    // go of its own.
    rig.eq.acquireAnalyzer();
    view.setVisible (false);
    EXPECT_TRUE (isActive()) << "another user still holds it";
    rig.eq.releaseAnalyzer();
    EXPECT_FALSE (isActive());

    view.setVisible (true);
    QuarnelEqAudioProcessor other;
    // Retargeting moves the view's user from the old processor to the new one.
    view.setTarget (other, false);
    EXPECT_FALSE (isActive()) << "the old processor is released";
    EXPECT_TRUE (other.analyzer().isActive());

    rig.view.reset();
    EXPECT_FALSE (other.analyzer().isActive()) << "the destructor releases";
}

// The processing-display flag is looked up on the nearest component carrying it; while it is false
// the analyzer publishes nothing and the view shows no frame.
TEST (AnalyzerView, RestsWhileTheNearestCarrierOfTheProcessingDisplayHoldsFalse)
{
    AnalyzerViewRig rig;
    auto& view = *rig.view;
    view.setVisible (true);
    rig.host.getProperties().set (styleFlags::processingDisplayEnabled, false);

    AnalyzerFrame published;
    rig.feed (16384, 1000.0, 0.5);
    rig.tick();
    EXPECT_FALSE (view.isFrameShown());
    EXPECT_FALSE (rig.eq.analyzer().tryFetchFrame (published)) << "nothing analysed";

    // Setting the flag true on the view overrides the host's false because the view is nearer.
    view.getProperties().set (styleFlags::processingDisplayEnabled, true);
    rig.tick();
    ASSERT_TRUE (view.isFrameShown()) << "the nearest carrier decides";
    ASSERT_TRUE (rig.eq.analyzer().tryFetchFrame (published));
    const auto sequence = published.sequence;

    // With the view's own flag removed, the host's false applies again, the shown frame is
    // dropped, and the published sequence stops.
    view.getProperties().remove (styleFlags::processingDisplayEnabled);
    rig.feed (8192, 1000.0, 0.5);
    rig.tick();
    EXPECT_FALSE (view.isFrameShown()) << "the frame is dropped";
    ASSERT_TRUE (rig.eq.analyzer().tryFetchFrame (published));
    EXPECT_EQ (published.sequence, sequence) << "the frame sequence stops advancing";

    // Every display curve, average and peak, of all four channels is reset to zero while resting.
    for (int c = 0; c < 4; ++c)
        for (auto peak : { false, true })
            for (auto v : view.displayCurve (c, peak))
                ASSERT_EQ (v, 0.0f);

    const auto resting = test::renderComponent (view);
    rig.host.getProperties().remove (styleFlags::processingDisplayEnabled);
    const auto noSignal = test::renderComponent (view);
    // Removing the host's false flag turns the display back on, which adds the "No signal" text,
    // so the two renders must differ.
    EXPECT_FALSE (test::sameImage (resting, noSignal)) << "\"No signal\" is drawn only while the display is on";
}

TEST (AnalyzerView, LevelsAreClampedIntoThePlot)
{
    // 700 × 300 with the default 120 dB range: 300 px per 120 dB, so -60 dB lands at 150, and
    // levels outside the range clamp to an edge.
    AnalyzerViewRig rig (700, 300);
    auto& view = *rig.view;
    EXPECT_EQ (view.displayRange(), 120);
    EXPECT_EQ (view.yForLevel (-150.0f), 300.0f) << "below the range lands on the bottom edge";
    EXPECT_EQ (view.yForLevel (-120.0f), 300.0f);
    EXPECT_EQ (view.yForLevel (6.0f), 0.0f);
    EXPECT_FLOAT_EQ (view.yForLevel (-60.0f), 150.0f);
    // The frequency axis starts at 10 Hz on the left edge, and 22.8 kHz lands on the right edge at
    // this rate.
    EXPECT_FLOAT_EQ (view.xForFrequency (10.0), 0.0f);
    EXPECT_FLOAT_EQ (view.xForFrequency (22800.0), 700.0f);
}

//==============================================================================
TEST (AnalyzerViewPopover, HoldsItsControlsInOrderWithTheirIds)
{
    AnalyzerViewRig rig;
    auto& panel = rig.panel();
    // Children are checked by index because their order is part of the layout: header first,
    // version label last.
    ASSERT_EQ (panel.getNumChildComponents(), 27);
    EXPECT_EQ (panel.getChildComponent (0), &panel.header);
    EXPECT_EQ (panel.getChildComponent (13), &panel.filledButton);
    EXPECT_EQ (panel.getChildComponent (20), &panel.averagingSlider);
    EXPECT_EQ (panel.getChildComponent (26), &panel.versionLabel);
    EXPECT_EQ (panel.versionLabel.getText(), "Quarnel EQ v1.0.0");
    EXPECT_EQ (panel.bandControlsButton.getButtonText(), "Band controls: Dock");
    rig.view->setBandControlsDocked (false);
    EXPECT_EQ (panel.bandControlsButton.getButtonText(), "Band controls: Floating");

    EXPECT_EQ (panel.rangeBox.getItemId (0), 60);
    EXPECT_EQ (panel.rangeBox.getItemId (2), 120);
    EXPECT_EQ (panel.slopeBox.getItemText (2), "4.5 dB/oct");
    EXPECT_EQ (panel.profileBox.getSelectedId(), 2) << "a new EQ analyses Balanced";
    EXPECT_EQ (panel.sourceBox.getSelectedId(), 3);
    EXPECT_EQ (panel.rangeBox.getSelectedId(), 120);
    EXPECT_TRUE (panel.twelfthButton.getToggleState());
    EXPECT_TRUE (panel.darkButton.getToggleState());

    // The panel sits 6 px in from the host's right edge and 34 px from its top, 240 × 330.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (720 - 246, 34, 240, 330));
    EXPECT_EQ (panel.filledButton.getBounds(), juce::Rectangle<int> (4, 168, 114, 20));
    EXPECT_EQ (panel.freezeButton.getBounds(), juce::Rectangle<int> (122, 168, 114, 20));
    EXPECT_EQ (panel.sixthButton.getBounds(), juce::Rectangle<int> (136, 192, 50, 20));
    EXPECT_EQ (panel.lighterButton.getBounds(), juce::Rectangle<int> (161, 240, 75, 20));
    EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (4, 310, 232, 16));
}

// Combo box ids are one above the stored index (trace 3 → 2, profile 3 → 2, source 4 → 3, channels
// 3 → 2, slope 2 → 1), while the range box's ids are the dB values themselves.
TEST (AnalyzerViewPopover, EachControlStoresItsSettingInTheUiRecordAndTheAnalyzer)
{
    AnalyzerViewRig rig;
    auto& panel = rig.panel();
    auto& view = *rig.view;
    auto ui = [&] { return rig.eq.uiSettings(); };
    auto engine = [&] { return rig.eq.analyzer().settings(); };

    panel.traceBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (ui().traceMode, 2);
    EXPECT_EQ (view.traceMode(), 2);

    panel.rangeBox.setSelectedId (90, juce::sendNotificationSync);
    EXPECT_EQ (ui().displayRangeDb, 90);
    std::vector<float> gridY;
    for (const auto& line : levelGridLines (view.displayRange()))
        gridY.push_back (view.yForLevel ((float) line.value));
    // At a 90 dB range on a 300 px view there are 100 px per 30 dB, so the four lines land at 300,
    // 200, 100 and 0.
    EXPECT_EQ (gridY, (std::vector<float> { 300.0f, 200.0f, 100.0f, 0.0f })) << "-90, -60, -30 and 0 dB";

    panel.profileBox.setSelectedId (3, juce::sendNotificationSync);
    panel.sourceBox.setSelectedId (4, juce::sendNotificationSync);
    panel.channelsBox.setSelectedId (3, juce::sendNotificationSync);
    panel.slopeBox.setSelectedId (2, juce::sendNotificationSync);
    panel.averagingSlider.setValue (1.0, juce::sendNotificationSync);
    click (panel.freezeButton);

    // The UI record and the engine must agree on every analyzer setting.
    for (const auto& s : { ui().analyzer, engine() })
    {
        EXPECT_EQ (s.profile, 2);
        EXPECT_EQ (s.source, 3);
        EXPECT_EQ (s.channelMode, 2);
        EXPECT_EQ (s.slopeComp, 1);
        EXPECT_DOUBLE_EQ (s.avgSeconds, 1.0);
        EXPECT_TRUE (s.frozen);
        EXPECT_EQ (s.rangeDb, 90.0);
    }

    click (panel.sixthButton);
    EXPECT_EQ (ui().analyzerSmoothingOct, 1.0f / 6.0f);
    EXPECT_EQ (view.smoothingWidth(), 1.0f / 6.0f);

    click (panel.filledButton);
    // The filled toggle changes only the view, not any stored setting.
    EXPECT_FALSE (view.isFilled()) << "filled is the view's own";
}

TEST (AnalyzerViewPopover, FreezeKeepsTheLastFrame)
{
    AnalyzerViewRig rig;
    auto& view = *rig.view;
    view.setVisible (true);
    rig.feed (16384, 1000.0, 0.5);
    rig.tick();
    ASSERT_TRUE (view.isFrameShown());
    const auto frozenAt = view.shownFrame().sequence;

    // Freezing keeps the shown frame's sequence fixed while new audio at another frequency keeps
    // arriving.
    rig.panel().freezeButton.setToggleState (true, juce::sendNotificationSync);

    for (int i = 0; i < 3; ++i)
    {
        rig.feed (8192, 3000.0, 0.5);
        rig.tick();
    }

    EXPECT_TRUE (view.isFrameShown());
    EXPECT_EQ (view.shownFrame().sequence, frozenAt);

    rig.panel().freezeButton.setToggleState (false, juce::sendNotificationSync);
    rig.feed (8192, 3000.0, 0.5);
    rig.tick();
    EXPECT_GT (view.shownFrame().sequence, frozenAt) << "clearing it resumes";
}

TEST (AnalyzerViewPopover, SmoothingButtonsLightTheStoredWidth)
{
    AnalyzerViewRig rig;
    auto& panel = rig.panel();

    // A stored width lights the button nearest to it: 0.2 is closest to a sixth, 0.3 to a third,
    // and 0.1 to a twelfth.
    for (auto [stored, lit] : { std::pair { 0.2f, &panel.sixthButton }, { 0.3f, &panel.thirdButton },
                                { 0.1f, &panel.twelfthButton }, { 1.0f / 6.0f, &panel.sixthButton } })
    {
        auto ui = rig.eq.uiSettings();
        ui.analyzerSmoothingOct = stored;
        rig.eq.applyUiSettings (ui, false);
        // Retargeting makes the view read back the stored settings, which is what relights the
        // buttons.
        rig.view->setTarget (rig.eq, false);

        for (auto* button : { &panel.thirdButton, &panel.sixthButton, &panel.twelfthButton })
            EXPECT_EQ (button->getToggleState(), button == lit) << stored << " " << button->getButtonText();
    }
}

TEST (AnalyzerViewPopover, ChoosingTheGroundCallsBackOnlyOnAChange)
{
    AnalyzerViewRig rig;
    auto& panel = rig.panel();
    std::vector<AnalyzerGround> chosen;
    rig.view->onGroundChosen = [&] (AnalyzerGround g) { chosen.push_back (g); };

    // The second click chooses the ground already in use, so only one callback fires.
    click (panel.lighterButton);
    click (panel.lighterButton);
    EXPECT_EQ (chosen, std::vector<AnalyzerGround> { AnalyzerGround::lighter });
    EXPECT_EQ (rig.view->ground(), AnalyzerGround::lighter);

    // Setting the ground in code updates the buttons but never fires the choice callback.
    rig.view->setGround (AnalyzerGround::dark);
    EXPECT_EQ (chosen.size(), 1u) << "setGround never calls back";
    EXPECT_TRUE (panel.darkButton.getToggleState());
    EXPECT_FALSE (panel.lighterButton.getToggleState());

    auto requests = 0;
    rig.view->onDockToggleRequest = [&] { ++requests; };
    // The band-controls button only requests a dock toggle through the callback.
    click (panel.bandControlsButton);
    EXPECT_EQ (requests, 1);
}

TEST (AnalyzerViewPopover, IsPlacedInItsParentsCoordinatesAndOwnsItsPoints)
{
    AnalyzerViewRig rig;
    auto& view = *rig.view;
    auto& panel = rig.panel();
    juce::Component editor;
    editor.setSize (1000, 600);
    editor.addAndMakeVisible (rig.host);
    rig.host.setBounds (100, 50, 720, 300);
    // The panel's parent is the editor, not the view, so its bounds are in the editor's
    // coordinates: the host's offset (100, 50) plus the panel's place within the view.
    editor.addChildComponent (panel);
    view.setBounds (0, 0, 720, 300);
    view.resized();

    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (100 + 720 - 246, 50 + 34, 240, 330));

    // Points given to ownsPoint are in the view's coordinates; the panel counts only while
    // visible, and the gear counts always.
    const juce::Point<int> onPanel { 720 - 246 + 10, 200 };
    EXPECT_FALSE (view.ownsPoint (onPanel)) << "while hidden";
    EXPECT_TRUE (view.ownsPoint ({ 720 - 20, 10 })) << "the gear";

    view.showSettings (true);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (view.ownsPoint (onPanel));
    EXPECT_FALSE (view.ownsPoint ({ 720 - 250, 200 }));

    click (view.gearButton());
    EXPECT_FALSE (panel.isVisible()) << "the gear closes it again";
    rig.host.removeChildComponent (&panel);
}

TEST (AnalyzerViewChain, APopoverChangeReachesTheChainsEqUiRecord)
{
    qn::test::TestChain chain;
    const auto source = chain.newestSource ({ 0, 1 });
    QuarnelEqAudioProcessor eq (false, source.get());
    const auto theme = makeTheme (ThemeId::aqua, false);
    AnalyzerView view (eq, theme);

    // With a chain source, a popover change must be written into the source's UI state tree, not
    // only into the processor.
    view.settingsPanel().rangeBox.setSelectedId (60, juce::sendNotificationSync);
    view.settingsPanel().slopeBox.setSelectedId (4, juce::sendNotificationSync);

    // The UI tree is read inside a "QuarnelEQ" holder, so the copied state is wrapped in one
    // before reading.
    juce::ValueTree holder ("QuarnelEQ");
    holder.appendChild (source->uiState().createCopy(), nullptr);
    const auto stored = qn::plugin::readUiTree (holder);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->displayRangeDb, 60);
    // Slope id 4 is stored as index 3.
    EXPECT_EQ (stored->analyzer.slopeComp, 3);
}

TEST (AnalyzerView, TheKeptGroundAndGridFollowTheGroundTheSizeTheRangeAndTheTheme)
{
    // Paints straight into an image so the kept ground and grid are used as the view has them,
    // without rendering its children.
    const auto paintOf = [] (AnalyzerView& view)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        view.paint (g);
        return image;
    };

    const std::pair<const char*, std::function<void (AnalyzerViewRig&)>> changes[] = {
        { "ground", [] (AnalyzerViewRig& r) { r.view->setGround (AnalyzerGround::lighter); } },
        { "size", [] (AnalyzerViewRig& r) { r.host.setSize (500, 260); r.view->setBounds (r.host.getLocalBounds()); } },
        { "range", [] (AnalyzerViewRig& r) { r.view->settingsPanel().rangeBox.setSelectedId (60, juce::sendNotificationSync); } },
        { "theme", [] (AnalyzerViewRig& r) { r.theme = makeTheme (ThemeId::verdant, true); } },
    };

    for (const auto& [name, change] : changes)
    {
        // The kept view is painted once before the change so that it builds its kept ground and
        // grid; the fresh view is painted only afterwards.
        AnalyzerViewRig kept (400, 200), fresh (400, 200);
        (void) paintOf (*kept.view);
        change (kept);
        change (fresh);
        // Any differing pixel means the kept ground or grid was not rebuilt after the change.
        const auto a = paintOf (*kept.view), b = paintOf (*fresh.view);
        ASSERT_EQ (a.getBounds(), b.getBounds()) << name;
        auto differing = 0;

        for (int y = 0; y < b.getHeight(); ++y)
            for (int x = 0; x < b.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << name;
    }
}

} // namespace
} // namespace qn::ui
