/*
 * Tests the gate's control strip over a prepared processor. Each knob formats its own parameter's
 * value, and a narrow layout keeps the whole sidechain column. The threshold knob's arc tracks the
 * detector level. A knob drag ends its host gesture once when the strip goes inactive or is
 * destroyed, and the segmented selector turns a click into one full gesture. Timer callbacks are
 * called by hand, so each check sees exactly one refresh.
 */
#include "modules/gate/GateControlStrip.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace gate::ui
{
namespace
{
using namespace gate::test;

// The implicit values 0 to 7 index the strip's knobs. GateEditorTest passes the same indices as
// plain numbers: 0 for threshold, 1 for ratio and 4 for attack.
enum Knob
{
    threshold,
    ratio,
    range,
    knee,
    attack,
    hold,
    release,
    lookahead
};

// Prepares the processor before building the strip over it. It then lays the strip out at 900 x
// 210 so the knobs have real bounds for mouse events.
struct StripRig
{
    StripRig()
    {
        prepare (processor);
        strip = std::make_unique<ControlStrip> (processor, theme);
        strip->setBounds (0, 0, 900, 210);
    }

    // Looks the parameter up by string id on each call, for setPlain, plainValue and GestureLog.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.findParameter (id); }

    GateProcessor processor;
    qn::ui::Theme theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    // Held by pointer so a test can destroy the strip with reset() while a gesture is open.
    std::unique_ptr<ControlStrip> strip;
};

TEST (GateControlStrip, KnobsShowTheirOwnValueTexts)
{
    StripRig rig;
    const auto infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");

    struct Case
    {
        Knob knob;
        const char* id;
        float value;
        juce::String text;
    };

    // Each knob formats in its own way. Hold shows 25 with no decimal but 12.5 with one, and
    // release drops the decimal at 150 while attack and lookahead keep it. Ratio 100 reads with
    // the infinity text, while 4 reads as a number.
    const Case cases[] {
        { ratio, "ratio", 100.0f, infinity + " : 1" },
        { ratio, "ratio", 4.0f, "4.0 : 1" },
        { threshold, "threshold_db", -45.0f, "-45.0 dB" },
        { range, "range_db", 40.0f, "40.0 dB" },
        { knee, "knee_db", 3.0f, "3.0 dB" },
        { attack, "attack_ms", 1.0f, "1.0 ms" },
        { hold, "hold_ms", 25.0f, "25 ms" },
        { hold, "hold_ms", 12.5f, "12.5 ms" },
        { release, "release_ms", 150.0f, "150 ms" },
        { lookahead, "lookahead_ms", 3.0f, "3.0 ms" },
    };

    for (const auto& c : cases)
    {
        // The value is set on the parameter but read back from the knob. The check therefore also
        // covers the parameter-to-knob binding, with no message loop running.
        setPlain (rig.parameter (c.id), c.value);
        EXPECT_EQ (rig.strip->knob (c.knob).getTextFromValue (rig.strip->knob (c.knob).getValue()), c.text) << c.id;
    }

    EXPECT_EQ (rig.strip->knob (threshold).getTooltip(),
               "The level the signal has to reach for the gate to open -- the bright arc shows the current signal level on the same scale.");
    // Checked before the dereference below. 25 is compared in milliseconds, so resetValue is in
    // the parameter's plain units.
    ASSERT_TRUE (rig.strip->knob (hold).resetValue.has_value());
    EXPECT_NEAR (*rig.strip->knob (hold).resetValue, 25.0, 1e-4) << "Ctrl-click returns to the default";
}

TEST (GateControlStrip, ANarrowStripKeepsTheWholeSidechainColumn)
{
    StripRig rig;
    rig.strip->setSize (200, 200);
    const auto selector = rig.strip->sidechainSelector().getBounds();
    // At 200 pixels the selector still gets its full 118 and ends 10 pixels in from the right
    // edge.
    EXPECT_EQ (selector.getWidth(), 118);
    EXPECT_EQ (selector.getRight(), 190);
    EXPECT_EQ (selector.getY(), 6 + 12);
    EXPECT_EQ (selector.getHeight(), 38 - 12);

    // The knob groups share what is left: 200 - 20 - 118 - 16 = 46 pixels.
    EXPECT_LE (rig.strip->knob (lookahead).getRight(), 10 + 46);
}

TEST (GateControlStrip, TheThresholdArcShowsTheDetectorUnlessTheDisplayRests)
{
    StripRig rig;
    auto& knob = rig.strip->knob (threshold);
    // Reads the value the strip stores on the threshold knob, a 0..1 position on the threshold
    // parameter's scale.
    const auto arc = [&] { return (double) knob.getProperties()[qn::ui::detectionLevelNormProperty]; };

    // Three 1600-sample blocks of a 0.1-peak tone, about -20 dBFS, before a single tick.
    feedTone (rig.processor, 4800, 0.1f);
    rig.strip->timerCallback();
    const auto& thresholdParam = rig.parameter ("threshold_db");
    // The detector's dB goes through the threshold parameter's own convertTo0to1, so the arc lines
    // up with the knob's scale.
    EXPECT_NEAR (arc(), thresholdParam.convertTo0to1 (rig.processor.detectorLevelDb.load()), 1e-6);
    EXPECT_GT (arc(), 0.5);

    juce::Component host;
    host.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    // The strip stays hidden as a child. The disabled flag it reacts to is set on the parent, not
    // on the strip.
    host.addChildComponent (*rig.strip);
    rig.strip->timerCallback();
    EXPECT_EQ (arc(), 0.0);
    // Detached again so the last check sees the detector alone and no disabled flag.
    host.removeChildComponent (rig.strip.get());

    // A silent detector (-200 dB) sits at the bottom of the knob's range.
    rig.processor.prepareToPlay (48000.0, 1600);
    rig.strip->timerCallback();
    EXPECT_EQ (arc(), 0.0);
}

TEST (GateControlStrip, GoingInactiveMidDragEndsTheGestureOnceAndDestructionToo)
{
    StripRig rig;
    GestureLog log (rig.parameter ("range_db"));
    auto& knob = rig.strip->knob (range);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    knob.mouseDown (mouseAt (knob, centre));
    knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, -30.0f), centre));
    ASSERT_TRUE (rig.strip->binding (range).dragging);
    // The gesture already begins on mouse-down, as the second strip below shows with no drag at
    // all.
    EXPECT_EQ (log.begins, 1);

    // One call ends the open gesture, clears the dragging flag and stops the timer.
    rig.strip->setActive (false);
    EXPECT_EQ (log.ends, 1);
    EXPECT_FALSE (rig.strip->binding (range).dragging);
    EXPECT_FALSE (rig.strip->isTimerRunning());
    // Destruction adds no second end because dragging was already cleared.
    rig.strip.reset();
    EXPECT_EQ (log.ends, 1) << "nothing left to end";

    // A strip destroyed while the mouse is still down ends the gesture itself.
    StripRig second;
    GestureLog secondLog (second.parameter ("knee_db"));
    auto& kneeKnob = second.strip->knob (knee);
    kneeKnob.mouseDown (mouseAt (kneeKnob, kneeKnob.getLocalBounds().getCentre().toFloat()));
    // No mouse-up is sent, so the destructor alone pairs the begin with its end.
    second.strip.reset();
    EXPECT_EQ (secondLog.begins, 1);
    EXPECT_EQ (secondLog.ends, 1);
}

TEST (GateControlStrip, OneSelectorClickIsOneGesture)
{
    StripRig rig;
    auto& source = rig.parameter ("sc_source");
    GestureLog log (source);
    auto& selector = rig.strip->sidechainSelector();
    ASSERT_EQ (selector.numButtons(), 2);
    EXPECT_TRUE (selector.button (0).getToggleState());

    selector.button (1).triggerClick();
    // triggerClick is delivered through the message loop, so pump(50) lets it run before the
    // checks.
    qn::ui::test::pump (50);
    EXPECT_EQ (plainValue (source), 1.0f);
    EXPECT_EQ (log.begins, 1);
    // One begin, one value and one end: the click is wrapped as a complete host gesture.
    EXPECT_EQ (log.values, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_TRUE (selector.button (1).getToggleState());
    EXPECT_FALSE (selector.button (0).getToggleState());

    // The lit segment changes nothing; the host's change relights without a click.
    selector.button (1).triggerClick();
    qn::ui::test::pump (50);
    // Clicking the already lit segment starts no gesture.
    EXPECT_EQ (log.begins, 1);
    setPlain (source, 0.0f);
    // The selector relights from the parameter change without a pump.
    EXPECT_TRUE (selector.button (0).getToggleState());
}

TEST (SegmentedChoiceControl, SplitsItsWidthAndGivesTheRemainderToTheLast)
{
    GateProcessor processor;
    auto& slope = *processor.findParameter ("release_slope");

    struct Case
    {
        juce::StringArray choices;
        int width;
        std::vector<int> widths;
    };

    // 100 over 3 gives 33 each with 1 left, so the last is 34. 101 over 2 gives 50 with 1 left, so
    // the last is 51. An empty choice list gives no buttons.
    const Case cases[] {
        { { "Exp", "Half", "Lin" }, 100, { 33, 33, 34 } },
        { { "A", "B" }, 101, { 50, 51 } },
        { {}, 80, {} },
    };

    for (const auto& c : cases)
    {
        // The button count comes from the choices passed here, not from the parameter's own list.
        SegmentedChoiceControl control (slope, c.choices, {}, nullptr);
        control.setSize (c.width, 20);
        ASSERT_EQ (control.numButtons(), (int) c.widths.size());

        for (int i = 0; i < control.numButtons(); ++i)
        {
            EXPECT_EQ (control.button (i).getWidth(), c.widths[(size_t) i]) << c.width << " " << i;
            // Every button, not just the ends, carries the segment style flag.
            EXPECT_TRUE (control.button (i).getProperties()[qn::ui::styleFlags::segment]);
        }
    }
}

} // namespace
} // namespace gate::ui
