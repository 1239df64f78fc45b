/*
 * Checks ControlStrip, the de-esser's main controls. These are the threshold, range, release and
 * lookahead knobs, a character slider, and the detect, band and channel selectors. The file fixes
 * their value texts, tooltips and layout, and the Ctrl+click reset, which is one begin, value, end
 * gesture. It also checks the detection-level arc: on each timerCallback the strip maps the
 * processor's detector level through the threshold parameter's own 0..1 scale and stores the
 * result as a property on the threshold knob, keeping no state of its own. Finally it checks that
 * finishDrags and destruction close a knob's open gesture exactly once without unbinding the knob.
 */
#include "modules/deess/DeEssControlStrip.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"
#include "ui/KnobLookAndFeel.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;
using test::mouseAt;

const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };

double levelNorm (ControlStrip& strip)
{
    // Reads the normalised detection level that the strip stores on the threshold knob for
    // drawing.
    return (double) strip.thresholdKnob().getProperties()[qn::ui::detectionLevelNormProperty];
}

/** Runs a 6 kHz tone of the given amplitude through the de-esser for a quarter second. */
void playTone (LoggedDeEss& d, float amplitude)
{
    // 12000 samples at 48 kHz is a quarter second.
    auto tone = test::makeSignal (2, 12000, [amplitude] (int n, int) { return test::sine (6000.0, amplitude, n, 48000.0); });
    d.run (tone);
}

TEST (DeEssControlStrip, ValueTexts)
{
    LoggedDeEss d;
    ControlStrip strip (d.processor, test::aqua);

    const std::tuple<juce::Slider*, double, const char*> cases[] = {
        { &strip.thresholdKnob(), -80.0, "-\xe2\x88\x9e dB" },
        { &strip.thresholdKnob(), -79.95, "-\xe2\x88\x9e dB" },
        { &strip.thresholdKnob(), -79.9, "-79.9 dB" },
        { &strip.thresholdKnob(), -35.0, "-35.0 dB" },
        { &strip.rangeKnob(), 12.0, "12.0 dB" },
        { &strip.releaseKnob(), 100.0, "100 ms" },
        { &strip.releaseKnob(), 123.4567, "123.457 ms" },
        { &strip.lookaheadKnob(), 12.0, "12.0 ms" },
    };

    for (const auto& [knob, value, text] : cases)
        EXPECT_EQ (knob->getTextFromValue (value), juce::String::fromUTF8 (text)) << value;

    EXPECT_EQ (strip.thresholdKnob().getTextBoxWidth(), 74);
    EXPECT_EQ (strip.thresholdKnob().getTextBoxHeight(), 18);
    EXPECT_EQ (strip.rangeKnob().getTextBoxWidth(), 56);
    EXPECT_EQ (strip.thresholdKnob().getTooltip(),
               "The level sibilance must cross to trigger de-essing, in dB -- the bright arc shows the current signal level on the same scale, from -inf dB up to it.");
    EXPECT_EQ (strip.bandControl().button (1).getTooltip(),
               "Split narrows detection to the sibilant band; Wide detects across the full high end.");
    EXPECT_EQ (strip.channelControl().button (1).getButtonText(), "M-S");
    EXPECT_EQ (strip.channelControl().button (0).getTooltip(),
               "Stereo detects each channel separately; M-S detects from the shared centre image.");
}

TEST (DeEssControlStrip, CtrlClickReturnsEachSliderToItsDefaultInOneGesture)
{
    LoggedDeEss d;
    ControlStrip strip (d.processor, test::aqua);
    strip.setSize (670, 200);

    const std::tuple<juce::Slider*, const char*, float, float> cases[] = {
        { &strip.thresholdKnob(), "threshold_db", -60.0f, -35.0f },
        { &strip.rangeKnob(), "range_db", 3.0f, 12.0f },
        { &strip.releaseKnob(), "release_ms", 300.0f, 100.0f },
        { &strip.lookaheadKnob(), "lookahead_ms", 2.0f, 12.0f },
        { &strip.characterSlider(), "character", 0.25f, 1.0f },
    };

    for (const auto& [slider, id, away, expected] : cases)
    {
        d.set (id, away);
        const juce::Point<float> centre { (float) slider->getWidth() / 2.0f, (float) slider->getHeight() / 2.0f };
        slider->mouseDown (mouseAt (*slider, centre, ctrlLeft));
        slider->mouseUp (mouseAt (*slider, centre, juce::ModifierKeys {}));

        EXPECT_NEAR (d (id), expected, 1e-3) << id;
        // The reset shows up as exactly one begin, one value and one end for that parameter.
        EXPECT_EQ (d.log.events, (std::vector<juce::String> { d.event ("b", id), d.event ("v", id), d.event ("e", id) })) << id;
    }
}

TEST (DeEssControlStrip, DetectionLevelFollowsTheThresholdScaleAndKeepsNoState)
{
    LoggedDeEss d;
    ControlStrip strip (d.processor, test::aqua);
    test::DisplayHost host (strip);

    // A stale value is planted first, so the tick is shown to overwrite it.
    strip.thresholdKnob().getProperties().set (qn::ui::detectionLevelNormProperty, 0.7);
    strip.timerCallback();
    // Right after prepare the detector level is -120 dB, below the threshold scale, so the tick
    // stores 0.
    EXPECT_EQ (levelNorm (strip), 0.0) << "-120 dB after prepare";
    EXPECT_DOUBLE_EQ (strip.thresholdKnob().valueToProportionOfLength (-35.0), 0.5) << "the knob has the parameter's skew";

    auto* threshold = d.processor.findParameter ("threshold_db");

    for (const auto amplitude : { 0.05f, 0.5f })
    {
        playTone (d, amplitude);
        const auto level = d.processor.detectorLevelDb();
        ASSERT_GT (level, -80.0f);
        ASSERT_LT (level, 0.0f);
        strip.timerCallback();
        // The stored value is the parameter's own convertTo0to1 of the level, so the arc and the
        // knob share one scale.
        EXPECT_NEAR (levelNorm (strip), threshold->convertTo0to1 (level), 1e-6) << level;
        const auto first = levelNorm (strip);
        strip.timerCallback();
        EXPECT_EQ (levelNorm (strip), first) << "a second tick gives the same";
    }

    // An amplitude of 8 drives the level above 0 dB, and the stored value is clamped to 1.
    playTone (d, 8.0f);
    ASSERT_GT (d.processor.detectorLevelDb(), 0.0f);
    strip.timerCallback();
    EXPECT_EQ (levelNorm (strip), 1.0);

    host.enable (false);
    strip.timerCallback();
    // With the processing display off the tick stores 0 instead of the level.
    EXPECT_EQ (levelNorm (strip), 0.0) << "the display is off";
}

TEST (DeEssControlStrip, LayoutSharesTheWidthAndHidesTheCharacterBlockWhenNarrow)
{
    LoggedDeEss d;
    ControlStrip strip (d.processor, test::aqua);
    strip.setSize (670, 200);

    // The selectors stack in a right-hand column at x 534, each 118 by 28, 54 px apart.
    EXPECT_EQ (strip.detectControl().getBounds(), juce::Rectangle<int> (534, 21, 118, 28));
    EXPECT_EQ (strip.bandControl().getBounds(), juce::Rectangle<int> (534, 75, 118, 28));
    EXPECT_EQ (strip.channelControl().getBounds(), juce::Rectangle<int> (534, 129, 118, 28));
    EXPECT_EQ (strip.thresholdKnob().getBounds(), juce::Rectangle<int> (16, 29, 127, 157));
    // Range, release and lookahead sit on a 76-px pitch starting at x 153; the threshold knob to
    // their left is larger.
    EXPECT_EQ (strip.rangeKnob().getBounds(), juce::Rectangle<int> (153, 57, 68, 101));
    EXPECT_EQ (strip.releaseKnob().getX(), 229);
    EXPECT_EQ (strip.lookaheadKnob().getBounds(), juce::Rectangle<int> (305, 57, 68, 101));
    EXPECT_EQ (strip.characterSlider().getBounds(), juce::Rectangle<int> (394, 88, 120, 24));
    EXPECT_TRUE (strip.characterSlider().isVisible());

    const auto before = strip.characterSlider().getBounds();
    // At 200 px the character slider is hidden, but the selector column keeps its 118-px width.
    strip.setSize (200, 200);
    EXPECT_FALSE (strip.characterSlider().isVisible());
    EXPECT_EQ (strip.characterSlider().getBounds(), before) << "hidden, it keeps its old bounds";
    EXPECT_EQ (strip.detectControl().getWidth(), 118);

    strip.setSize (1400, 200);
    EXPECT_TRUE (strip.characterSlider().isVisible());
    // At 1400 px the character slider gets 240 px, twice its width at 670.
    EXPECT_EQ (strip.characterSlider().getWidth(), 240);
}

TEST (DeEssControlStrip, FinishDragsEndsAnOpenKnobGestureOnceAndKeepsTheBinding)
{
    LoggedDeEss d;
    ControlStrip strip (d.processor, test::aqua);
    strip.setSize (670, 200);
    auto& knob = strip.rangeKnob();

    knob.mouseDown (mouseAt (knob, { 30.0f, 50.0f }));
    knob.mouseDrag (mouseAt (knob, { 30.0f, 20.0f }, { 30.0f, 50.0f }));
    strip.finishDrags();
    // A second call finds nothing open and logs nothing more.
    strip.finishDrags();

    const auto& events = d.log.events;
    EXPECT_EQ (std::count (events.begin(), events.end(), d.event ("b", "range_db")), 1);
    EXPECT_EQ (std::count (events.begin(), events.end(), d.event ("e", "range_db")), 1);
    EXPECT_EQ (events.back(), d.event ("e", "range_db"));

    d.set ("range_db", 6.0f);
    // The knob still follows its parameter after the forced end.
    EXPECT_EQ (knob.getValue(), 6.0) << "still bound";

    // Destroyed in the middle of a drag, it ends that gesture too.
    {
        ControlStrip second (d.processor, test::aqua);
        second.setSize (670, 200);
        second.lookaheadKnob().mouseDown (mouseAt (second.lookaheadKnob(), { 30.0f, 50.0f }));
        second.lookaheadKnob().mouseDrag (mouseAt (second.lookaheadKnob(), { 30.0f, 20.0f }, { 30.0f, 50.0f }));
    }
    EXPECT_EQ (d.log.events.back(), d.event ("e", "lookahead_ms"));
}

} // namespace
} // namespace deess::ui
