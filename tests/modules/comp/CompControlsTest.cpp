/*
 * UI tests for the compressor's ControlStrip, ColorCluster and Drawer, built over a CompRig that
 * supplies a processor (comp) and a theme. They check how values are written as text, the gestures
 * from ctrl-, alt- and double-clicks, and how the auto toggles enable or disable knobs. They also
 * check the detection-level property and glow updated on each tick, theme recolouring, layout
 * sizes, filter knob skews, and setTarget switching to another processor mid-drag. timerCallback
 * is called directly instead of waiting for a timer, so each check sees exactly one update.
 * GestureCounter counts the begin and end gestures on one parameter, so a test can assert one
 * gesture per action.
 */
#include "modules/comp/ColorCluster.h"
#include "modules/comp/ControlStrip.h"
#include "modules/comp/Drawer.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "CompEditorRig.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::comp::ui
{
namespace
{
using qn::ui::test::mouseAt;

// Built from UTF-8 bytes; the ratio knob writes this text for its top value.
const juce::String infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");

struct StripRig : CompRig
{
    // A size is needed so the strip lays out its knobs before tests click their centres.
    StripRig() { strip.setSize (900, 130); }
    // Constructed after the CompRig base, so comp and theme already exist when the strip binds to
    // them.
    ControlStrip strip { comp, theme };
};

TEST (CompControlTexts, EveryControlWritesItsValueAsTheTableSays)
{
    StripRig rig;
    ColorCluster cluster (rig.comp, rig.theme);
    Drawer drawer (rig.comp, rig.theme);

    struct Case
    {
        juce::Slider* slider;
        double value;
        juce::String text;
    };

    auto& s = rig.strip;
    // The boundary pairs show the rules. Ratio 21 turns into the infinity text, while 20.9 keeps
    // one decimal. Times below 10 ms show two decimals and times from 10 ms show one. A lookahead
    // of 0 reads Off. Percentages round halves up (99.5 gives 100%, 69.5 gives 70%, 69.4 gives
    // 69%), and the character slider shows -12.5 as -13.
    for (const auto& c : { Case { &s.knobAt (ControlStrip::ratio), 21.0, infinity + " : 1" },
                           Case { &s.knobAt (ControlStrip::ratio), 20.9, "20.9 : 1" },
                           Case { &s.knobAt (ControlStrip::ratio), 3.0, "3.0 : 1" },
                           Case { &s.knobAt (ControlStrip::threshold), -20.0, "-20.0 dB" },
                           Case { &s.knobAt (ControlStrip::attack), 9.99, "9.99 ms" },
                           Case { &s.knobAt (ControlStrip::attack), 10.0, "10.0 ms" },
                           Case { &s.knobAt (ControlStrip::release), 4.5, "4.50 ms" },
                           Case { &s.knobAt (ControlStrip::lookahead), 0.0, "Off" },
                           Case { &s.knobAt (ControlStrip::lookahead), 0.5, "0.50 ms" },
                           Case { &s.knobAt (ControlStrip::lookahead), 12.0, "12.0 ms" },
                           Case { &s.knobAt (ControlStrip::mix), 99.5, "100%" },
                           Case { &s.knobAt (ControlStrip::mix), 42.4, "42%" },
                           Case { &cluster.saturationKnob(), 49.5, "50%" },
                           Case { &cluster.characterSlider(), -12.5, "-13" },
                           Case { &drawer.rangeKnob, 12.26, "12.3 dB" },
                           Case { &drawer.rangeKnob, 60.0, "60.0 dB" },
                           Case { &drawer.detectorSlider, 69.5, "70%" },
                           Case { &drawer.detectorSlider, 69.4, "69%" },
                           Case { &drawer.hpKnob, 99.5, "100 Hz" },
                           Case { &drawer.stereoLinkKnob, 100.0, "100%" } })
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.text) << c.value;

    // Three styles, with Punch at index 1.
    EXPECT_EQ (s.styleBox().getNumItems(), 3);
    EXPECT_EQ (s.styleBox().getItemText (1), "Punch");
}

TEST (CompControlStrip, CtrlClickSetsTheDefaultAsOneGesture)
{
    StripRig rig;
    rig.set ("attack_ms", 80.0f);
    auto& knob = rig.strip.knobAt (ControlStrip::attack);
    // Counts gestures on attack_ms, so the reset can be shown to reach the parameter as exactly
    // one begin/end pair.
    GestureCounter gestures (*rig.comp.findParameter ("attack_ms"));

    // Ctrl with the left button on the knob's centre moves attack from 80 ms back to its default.
    knob.mouseDown (mouseAt (knob, knob.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));

    EXPECT_NEAR (plainValue (rig.comp, "attack_ms"), 10.0f, 1.0e-3f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST (CompControlStrip, DoubleClickAndAltClickSetTheTableValues)
{
    StripRig rig;
    ColorCluster cluster (rig.comp, rig.theme);
    Drawer drawer (rig.comp, rig.theme);
    // The cluster and drawer need sizes so their controls have bounds to click.
    for (auto* c : std::initializer_list<juce::Component*> { &cluster, &drawer })
        c->setSize (600, 112);

    struct Case
    {
        juce::Slider* slider;
        const char* id;
        float moved;
        float expected;
    };

    const juce::ModifierKeys altClick (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    // Each case first moves the parameter away, then checks that both a double click and an alt
    // click bring it to the table value; for example knee goes from 20 dB back to 6 dB.
    for (bool alt : { false, true })
        for (const auto& c : { Case { &rig.strip.knobAt (ControlStrip::knee), "knee_db", 20.0f, 6.0f },
                               Case { &rig.strip.knobAt (ControlStrip::threshold), "threshold_db", -40.0f, -20.0f },
                               Case { &cluster.characterSlider(), "color_character", 55.0f, 0.0f },
                               Case { &drawer.detectorSlider, "detector_blend", 10.0f, 70.0f },
                               Case { &drawer.lpKnob, "sc_lp_hz", 3000.0f, 20000.0f } })
        {
            rig.set (c.id, c.moved);
            auto& slider = *c.slider;
            const auto centre = slider.getLocalBounds().getCentre().toFloat();

            if (alt)
            {
                slider.mouseDown (mouseAt (slider, centre, altClick));
                // The alt click completes on mouseUp, with the button released but alt still held.
                slider.mouseUp (mouseAt (slider, centre, altClick.withoutMouseButtons()));
            }
            else
            {
                slider.mouseDoubleClick (mouseAt (slider, centre, qn::ui::test::leftButton, 2));
            }

            // The tolerance allows for the round trip through the parameter's normalised value.
            EXPECT_NEAR (plainValue (rig.comp, c.id), c.expected, 1.0e-2f) << c.id << (alt ? " alt" : " double");
        }
}

TEST (CompControlStrip, AutoTogglesDisableTheirKnobWithinOneTick)
{
    StripRig rig;
    auto& release = rig.strip.knobAt (ControlStrip::release);
    auto& makeup = rig.strip.knobAt (ControlStrip::makeup);
    EXPECT_FALSE (release.isEnabled()) << "automatic release is on by default";
    EXPECT_TRUE (makeup.isEnabled());

    // Changing the parameters alone does not touch the knobs; they follow on the next
    // timerCallback, so one tick must be enough.
    rig.set ("release_auto", 0.0f);
    rig.set ("makeup_auto", 1.0f);
    rig.strip.timerCallback();
    EXPECT_TRUE (release.isEnabled());
    EXPECT_FALSE (makeup.isEnabled());

    rig.set ("makeup_auto", 0.0f);
    rig.strip.timerCallback();
    EXPECT_TRUE (makeup.isEnabled());
}

TEST (CompControlStrip, DetectionLevelFollowsTheThresholdRangeAndRestsWithTheDisplayOff)
{
    StripRig rig;
    auto& knob = rig.strip.knobAt (ControlStrip::threshold);
    // Reads the normalised detection level that the strip stores as a property on the threshold
    // knob.
    const auto norm = [&] { return (double) knob.getProperties()[qn::ui::detectionLevelNormProperty]; };

    // Silence lies below -60 dB, the bottom of the mapping, so the property is 0.
    rig.renderConstant (0.0f, 2);
    rig.strip.timerCallback();
    EXPECT_EQ (norm(), 0.0) << "below -60 dB";

    rig.renderConstant (2.0f, 4);
    ASSERT_GT (rig.comp.detectorLevelDb(), 0.0f);
    rig.strip.timerCallback();
    EXPECT_EQ (norm(), 1.0) << "above 0 dB";

    rig.renderTone (0.1f, 10);
    rig.strip.timerCallback();
    // -60 to 0 dB maps linearly onto 0 to 1; a detector level of -20 dB, for example, gives (-20 +
    // 60) / 60 ≈ 0.667.
    const auto expected = (rig.comp.detectorLevelDb() + 60.0) / 60.0;
    EXPECT_NEAR (norm(), expected, 1.0e-3) << "in between, through the knob's linear range";

    juce::Component embedding;
    embedding.addChildComponent (rig.strip);
    // With the ancestor's processingDisplayEnabled flag false, the next tick puts the level back
    // at rest at 0.
    embedding.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    rig.strip.timerCallback();
    EXPECT_EQ (norm(), 0.0);
    embedding.removeChildComponent (&rig.strip);
}

TEST (CompControlStrip, SetTargetEndsAnOpenDragOnceOnTheOldProcessorAndTakesTheNewOnesState)
{
    QuarnelCompAudioProcessor other; // outlives the strip, which ends attached to it
    StripRig rig;
    // The other processor has automatic release off, so the release knob must become enabled as
    // soon as the strip retargets.
    other.findParameter ("release_auto")->setValueNotifyingHost (0.0f);

    auto& knob = rig.strip.knobAt (ControlStrip::threshold);
    GestureCounter oldGestures (*rig.comp.findParameter ("threshold_db"));
    GestureCounter newGestures (*other.findParameter ("threshold_db"));

    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, centre));
    // The drag opens a gesture on the old processor's threshold.
    knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -30.0f), centre));
    ASSERT_EQ (oldGestures.begins, 1);

    // Switching targets mid-drag must end that gesture once on the old processor and begin none on
    // the new one.
    rig.strip.setTarget (other, true);
    EXPECT_EQ (oldGestures.ends, 1);
    EXPECT_EQ (newGestures.begins + newGestures.ends, 0);
    EXPECT_TRUE (rig.strip.knobAt (ControlStrip::release).isEnabled()) << "follows the new processor's toggle at once";
    // The mix knob's reset value is read from the new processor.
    EXPECT_EQ (rig.strip.knobAt (ControlStrip::mix).resetValue, 100.0);

    // The knobs now move the new processor.
    rig.strip.knobAt (ControlStrip::mix).setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (plainValue (other, "mix"), 25.0f, 1.0e-3f);
    EXPECT_NEAR (plainValue (rig.comp, "mix"), 100.0f, 1.0e-3f);
}

TEST (CompColorCluster, GlowRisesFastFallsSlowlyAndRestsWhenNothingIsAdded)
{
    CompRig rig;
    ColorCluster cluster (rig.comp, rig.theme);
    cluster.setSize (240, 120);
    // A fresh processor reports -120 dB of saturation, where the glow is 0 and nothing is drawn.
    EXPECT_FLOAT_EQ (rig.comp.saturationDb(), -120.0f);
    cluster.timerCallback();
    EXPECT_EQ (cluster.glowStrength(), 0.0f) << "no glow at -120 dB";
    const auto idle = qn::ui::test::renderComponent (cluster);
    const auto centre = idle.getBounds().getCentre();
    // The centre pixel matches the plain panel colour, so no gradient was painted over it.
    EXPECT_EQ (idle.getPixelAt (centre.x, centre.y), rig.theme.panel) << "no gradient at all";

    rig.set ("color_amount", 100.0f);
    rig.set ("color_character", 100.0f);
    rig.renderTone (1.0f, 20);
    ASSERT_GE (rig.comp.saturationDb(), -29.0f);
    cluster.timerCallback();
    // With full colour and a loud tone, one tick lifts the glow to about 0.487, and sixty more
    // take it past 0.999.
    EXPECT_NEAR (cluster.glowStrength(), 0.487f, 0.005f);

    for (int i = 0; i < 60; ++i)
        cluster.timerCallback();
    EXPECT_GT (cluster.glowStrength(), 0.999f);
    const auto glowing = qn::ui::test::renderComponent (cluster);
    EXPECT_NE (glowing.getPixelAt (centre.x, centre.y), rig.theme.panel);

    rig.renderConstant (0.0f, 20);
    ASSERT_LE (rig.comp.saturationDb(), -80.0f);
    cluster.timerCallback();
    // After saturation falls below -80 dB, one tick takes the glow down only to about 0.920, so it
    // falls slowly.
    EXPECT_NEAR (cluster.glowStrength(), 0.920f, 0.005f);

    juce::Component embedding;
    embedding.addChildComponent (cluster);
    embedding.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
    cluster.timerCallback();
    EXPECT_EQ (cluster.glowStrength(), 0.0f);
    embedding.removeChildComponent (&cluster);
}

TEST (CompColorCluster, ThemeChangeRecoloursControlsAndEndLabels)
{
    CompRig rig;
    ColorCluster cluster (rig.comp, rig.theme);
    // The rig's theme is replaced, and sendLookAndFeelChange is what makes the cluster apply the
    // new colours.
    rig.theme = qn::ui::makeTheme (qn::ui::ThemeId::amber, false);
    cluster.sendLookAndFeelChange();
    EXPECT_EQ (cluster.saturationKnob().findColour (juce::Slider::rotarySliderFillColourId), rig.theme.accent);
    EXPECT_EQ (cluster.characterSlider().findColour (juce::Slider::thumbColourId), rig.theme.text);
}

TEST (CompDrawer, KnobHeightsAtTheEditorsDrawerHeight)
{
    CompRig rig;
    Drawer drawer (rig.comp, rig.theme);
    // Width 1000 leaves 980 inside, so the margin is 10 px on each side.
    drawer.setSize (1000, 112);
    // At the editor's 112 px drawer height the filter knobs are 75 px tall and the range and link
    // knobs 87 px.
    EXPECT_EQ (drawer.hpKnob.getHeight(), 75);
    EXPECT_EQ (drawer.lpKnob.getHeight(), 75);
    EXPECT_EQ (drawer.rangeKnob.getHeight(), 87);
    EXPECT_EQ (drawer.stereoLinkKnob.getHeight(), 87);
    // w = 980: 980 × 0.34 = 333.2 → 333 px of sidechain section, three 111 px columns.
    EXPECT_EQ (drawer.lpKnob.getX(), 10 + 111 + (111 - 75) / 2);
}

TEST (CompDrawer, SkewsTheFilterKnobsAroundTheirGeometricMeansAndRetargetsDuringADrag)
{
    QuarnelCompAudioProcessor other; // outlives the drawer, which ends attached to it
    CompRig rig;
    Drawer drawer (rig.comp, rig.theme);
    drawer.setSize (1000, 112);
    // Half the knob's travel lands on the geometric mean of each range: 100 Hz for the high pass
    // and √2e7 ≈ 4472 Hz for the low pass.
    EXPECT_NEAR (drawer.hpKnob.proportionOfLengthToValue (0.5), 100.0, 1.0e-4);
    EXPECT_NEAR (drawer.lpKnob.proportionOfLengthToValue (0.5), std::sqrt (2.0e7), 1.0e-3);

    GestureCounter oldGestures (*rig.comp.findParameter ("range_db"));
    auto& knob = drawer.rangeKnob;
    knob.mouseDown (mouseAt (knob, knob.getLocalBounds().getCentre().toFloat()));
    ASSERT_EQ (oldGestures.begins, 1);

    // Retargeting rebinds the knobs, which is why the low-pass skew is checked again.
    drawer.setTarget (other, true);
    EXPECT_EQ (oldGestures.ends, 1);
    EXPECT_NEAR (drawer.lpKnob.proportionOfLengthToValue (0.5), std::sqrt (2.0e7), 1.0e-3) << "skew set again after binding";

    // The ext button now writes sc_external on the new processor only.
    drawer.extButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (other, "sc_external"), 1.0f);
    EXPECT_EQ (plainValue (rig.comp, "sc_external"), 0.0f);
}

} // namespace
} // namespace qn::comp::ui
