/*
 * Tests the segmented choice control, a row of toggle buttons bound to a choice parameter. The lit
 * button follows the parameter's index. A click on an unlit button writes the parameter as one
 * logged gesture. Host writes from another thread relight the buttons once the message loop runs.
 * Layout splits the width into equal integer segments, and the last one takes the remainder.
 */
#include "modules/deess/SegmentedChoiceControl.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;

std::vector<bool> litButtons (SegmentedChoiceControl& control)
{
    std::vector<bool> lit;

    for (int i = 0; i < control.numButtons(); ++i)
        lit.push_back (control.button (i).getToggleState());

    return lit;
}

// Pumps the message loop after the click, so its handling has run before the checks.
void clickButton (juce::Button& button)
{
    button.triggerClick();
    qn::ui::test::pump (30);
}

TEST (SegmentedChoiceControl, LightsTheParametersChoiceAndWritesAClickAsOneGesture)
{
    LoggedDeEss d;
    // Set before construction, so the control must read the current index when it is built.
    d.set ("band_mode", 1.0f);
    SegmentedChoiceControl control (*d.processor.findParameter ("band_mode"), { "Split", "Wide" }, "tip", nullptr);
    control.setSize (120, 24);

    EXPECT_EQ (litButtons (control), (std::vector<bool> { false, true }));
    EXPECT_EQ (control.button (0).getTooltip(), "tip");
    EXPECT_TRUE (control.button (1).getProperties()[qn::ui::styleFlags::segment]);

    // Clicking the already lit choice must leave the log empty.
    clickButton (control.button (1));
    EXPECT_TRUE (d.log.events.empty()) << "the lit choice writes nothing";
    EXPECT_EQ (litButtons (control), (std::vector<bool> { false, true }));

    clickButton (control.button (0));
    // The click logs exactly three events, all on band_mode, as one gesture, and the plain value
    // becomes 0.
    EXPECT_EQ (d.log.events, (std::vector<juce::String> { d.event ("b", "band_mode"), d.event ("v", "band_mode"), d.event ("e", "band_mode") }));
    EXPECT_EQ (d ("band_mode"), 0.0f);
    EXPECT_EQ (litButtons (control), (std::vector<bool> { true, false }));
}

TEST (SegmentedChoiceControl, HostChangesRelightFromAnyThread)
{
    LoggedDeEss d;
    auto* parameter = d.processor.findParameter ("channel_mode");
    SegmentedChoiceControl control (*parameter, { "Stereo", "M-S" }, {}, nullptr);
    EXPECT_EQ (litButtons (control), (std::vector<bool> { true, false }));
    EXPECT_TRUE (control.button (0).getTooltip().isEmpty());

    // A write from a non-message thread cannot relight the buttons directly, so the test runs the
    // message loop until button 1 lights or the wait ends.
    std::thread host ([parameter] { parameter->setValueNotifyingHost (1.0f); });
    host.join();
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return control.button (1).getToggleState(); }, 2000));
    EXPECT_FALSE (control.button (0).getToggleState());

    // On the message thread the relight must be visible with no pumping.
    parameter->setValueNotifyingHost (0.0f);
    EXPECT_EQ (litButtons (control), (std::vector<bool> { true, false })) << "on the message thread at once";
}

TEST (SegmentedChoiceControl, SegmentsShareTheWidthAndTheLastTakesTheRest)
{
    // Bare choice parameters; three starts at index 2, so its third button lights.
    juce::AudioParameterChoice two ({ "two", 1 }, "Two", { "a", "b" }, 0);
    juce::AudioParameterChoice three ({ "three", 1 }, "Three", { "a", "b", "c" }, 2);

    SegmentedChoiceControl pair (two, { "a", "b" }, {}, nullptr);
    pair.setSize (101, 20);
    // 101 split two ways: integer division gives 50, and the last takes 101 − 50 = 51.
    EXPECT_EQ (pair.button (0).getBounds(), juce::Rectangle<int> (0, 0, 50, 20));
    EXPECT_EQ (pair.button (1).getBounds(), juce::Rectangle<int> (50, 0, 51, 20));
    EXPECT_TRUE (pair.button (0).isConnectedOnRight() && ! pair.button (0).isConnectedOnLeft());
    EXPECT_TRUE (pair.button (1).isConnectedOnLeft() && ! pair.button (1).isConnectedOnRight());

    SegmentedChoiceControl triple (three, { "a", "b", "c" }, {}, nullptr);
    triple.setSize (100, 20);
    EXPECT_EQ (triple.button (0).getWidth(), 33);
    EXPECT_EQ (triple.button (1).getBounds(), juce::Rectangle<int> (33, 0, 33, 20));
    // 100 / 3 = 33 per segment, and the last takes 100 − 66 = 34.
    EXPECT_EQ (triple.button (2).getBounds(), juce::Rectangle<int> (66, 0, 34, 20));
    EXPECT_TRUE (triple.button (1).isConnectedOnLeft() && triple.button (1).isConnectedOnRight());
    EXPECT_EQ (litButtons (triple), (std::vector<bool> { false, false, true }));

    // With no labels there are no buttons, whatever the parameter's choice count.
    SegmentedChoiceControl none (two, {}, {}, nullptr);
    none.setSize (100, 20);
    EXPECT_EQ (none.numButtons(), 0);
}

} // namespace
} // namespace deess::ui
