/*
 * Drives the editor's card controls against a CardChain: the power pill, the guarded slider
 * attachment, the link coupler and the value chip. Each test checks both the parameter values and
 * the logged host events. Most tests clear the chain's log and compare it with gesture(), which
 * spells out one begin, the value writes and one end for a row. Fixtures declare the chain before
 * the controls, because attachments bind to its parameters when they are built.
 */
#include "editor/GuardedSliderAttachment.h"
#include "editor/LinkCoupler.h"
#include "editor/ModulePowerButton.h"
#include "editor/PowerPillAttachment.h"
#include "editor/ValueChip.h"
#include "tests/editor/CardFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace qn::vorn::ui::test
{
namespace
{
using Events = std::vector<juce::String>;
using qn::ui::test::mouseAt;

// Left-button presses with command or alt held, for the reset clicks tested below.
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };
const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

// Builds the log that one gesture writes. For example, gesture (3, 2) is "b3", "v3", "v3", "e3";
// values counts the writes between begin and end.
Events gesture (int row, int values = 1)
{
    Events events { "b" + juce::String (row) };
    events.insert (events.end(), (size_t) values, "v" + juce::String (row));
    events.push_back ("e" + juce::String (row));
    return events;
}

/** Holds the modifier keys the framework reports as held, for code that asks them outside an event. */
struct HeldModifiers
{
    // Sets the framework's global modifier state for this object's lifetime. Afterwards it is
    // cleared to none, not restored to whatever was held before.
    explicit HeldModifiers (juce::ModifierKeys held) { juce::ModifierKeys::currentModifiers = held; }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = {}; }
};

//==============================================================================
TEST (PowerPillAttachment, FollowsTheParameterAndClicksAreOneCompleteGesture)
{
    CardChain chain;
    const auto powerId = schema::powerParameterId (comp1);
    auto& power = *chain.processor.hostParameterForId (powerId);
    ModulePowerButton pill (chain.impl.theme);
    const PowerPillAttachment attachment (power, pill);
    EXPECT_EQ (pill.getButtonText(), "OFF");
    EXPECT_FALSE (pill.getToggleState()) << "the compressor starts off";

    // The pill turns on from 0.5 upward: 0.49 reads off, 0.5 and 1.0 read on, and 0.0 reads off
    // again. That last case leaves the parameter at 0 for the clicks below.
    for (const auto& [normalised, on] : { std::pair { 0.49f, false }, { 0.5f, true }, { 1.0f, true }, { 0.0f, false } })
    {
        power.setValueNotifyingHost (normalised);
        EXPECT_EQ (pill.getToggleState(), on) << normalised;
    }

    chain.log.events.clear();
    pill.triggerClick();
    // Pumps the message loop until three events arrive, within a bounded wait. The log must then
    // be exactly one gesture.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return chain.log.events.size() >= 3; }, 2000));
    EXPECT_EQ (chain.log.events, gesture (chain.row (powerId)));
    // The first click turns the power from 0 to 1, and the second turns it back to 0.
    EXPECT_EQ (power.getValue(), 1.0f);

    chain.log.events.clear();
    pill.triggerClick();
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return chain.log.events.size() >= 3; }, 2000));
    EXPECT_EQ (chain.log.events, gesture (chain.row (powerId)));
    EXPECT_EQ (power.getValue(), 0.0f);
}

TEST (ModulePowerButton, AWarningPillIsLitWithAClipDotWhileOff)
{
    const auto theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    ModulePowerButton pill (theme);
    pill.setSize (52, 20);

    // Counts pixels near the clip colour, within a tolerance of 40, in the left 20 by 20 square
    // that holds the status dot.
    const auto clipPixels = [&]
    { return qn::ui::test::countPixelsNear (qn::ui::test::renderComponent (pill), { 0, 0, 20, 20 }, theme.clip, 40); };

    EXPECT_EQ (clipPixels(), 0);
    pill.warnWhenOff = true;
    EXPECT_GT (clipPixels(), 6) << "the status dot turns the clip colour";
    pill.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (clipPixels(), 0) << "on, even a warning pill shows its normal dot";
}

//==============================================================================
/** A slider bound to the compressor's threshold ("comp.threshold_db", −60..0 dB, default −20) as a card
    binds its knob.
*/
struct GuardedKnob
{
    // The body runs after every member is built, so events logged while the attachment binds are
    // dropped.
    GuardedKnob() { chain.log.events.clear(); }

    void drag (std::initializer_list<double> values)
    {
        // The scoped notification begins a drag when built and ends it when destroyed, so every
        // value set inside it belongs to one gesture.
        const juce::Slider::ScopedDragNotification drag (slider);
        for (const auto v : values)
            slider.setValue (v, juce::sendNotificationSync);
    }

    CardChain chain;
    const int row = chain.row ("comp.threshold_db");
    qn::ui::SuiteSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    bool applying = false, interrupted = false;
    // Held through a pointer so a test can destroy the attachment mid-drag. It is declared after
    // chain, so the parameter it binds already exists.
    std::unique_ptr<GuardedSliderAttachment> attachment =
        std::make_unique<GuardedSliderAttachment> (*chain.stub (comp1).findParameter ("threshold_db"), slider, applying, interrupted);
};

TEST (GuardedSliderAttachment, HostChangesMoveTheSliderWithoutEcho)
{
    GuardedKnob knob;
    EXPECT_EQ (knob.slider.getValue(), -20.0) << "the initial update";
    EXPECT_EQ (knob.slider.getMinimum(), -60.0);
    EXPECT_EQ (knob.slider.getMaximum(), 0.0);

    knob.chain.setPlain ("comp.threshold_db", -30.0f);
    EXPECT_NEAR (knob.slider.getValue(), -30.0, 1e-4);
    // A host-side change logs only its own value write. The attachment moves the slider without
    // writing back or opening a gesture.
    EXPECT_EQ (knob.chain.log.events, Events { "v" + juce::String (knob.row) }) << "only the automation itself";
    EXPECT_FALSE (knob.applying);
}

TEST (GuardedSliderAttachment, ADragIsOneGestureAndAnInterruptedDragWritesNothingMore)
{
    GuardedKnob knob;
    knob.drag ({ -12.0, -10.0 });
    EXPECT_EQ (knob.chain.log.events, gesture (knob.row, 2));
    EXPECT_NEAR (knob.chain.plain ("comp.threshold_db"), -10.0f, 1e-4f);

    // The owner settles mid-drag: it raises the interrupted flag and ends the gesture.
    knob.chain.log.events.clear();
    {
        const juce::Slider::ScopedDragNotification drag (knob.slider);
        knob.slider.setValue (-14.0, juce::sendNotificationSync);
        // Order matters: the flag is raised before the gesture ends early. After that, the moves
        // to -40 and -50 must write nothing.
        knob.interrupted = true;
        knob.attachment->endGestureEarly();
        EXPECT_FALSE (knob.attachment->isDragging());
        knob.slider.setValue (-40.0, juce::sendNotificationSync);
        knob.slider.setValue (-50.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (knob.chain.log.events, gesture (knob.row)) << "the moves after the settle write nothing";
    EXPECT_NEAR (knob.chain.plain ("comp.threshold_db"), -14.0f, 1e-4f);
    // Ending the drag puts the slider back at -14, the last written value, and clears interrupted.
    EXPECT_NEAR (knob.slider.getValue(), -14.0, 1e-4) << "the release puts the slider back on the parameter";
    EXPECT_FALSE (knob.interrupted);

    knob.chain.log.events.clear();
    knob.drag ({ -8.0 });
    EXPECT_EQ (knob.chain.log.events, gesture (knob.row)) << "the next drag writes again";
}

TEST (GuardedSliderAttachment, DestroyedMidDragEndsExactlyOneGesture)
{
    GuardedKnob knob;
    {
        const juce::Slider::ScopedDragNotification drag (knob.slider);
        knob.slider.setValue (-12.0, juce::sendNotificationSync);
        // Destroying the attachment inside the drag must end its gesture. The scoped drag's own
        // end afterwards must not log a second end.
        knob.attachment.reset();
    }
    EXPECT_EQ (knob.chain.log.events, gesture (knob.row));
}

TEST (GuardedSliderAttachment, DoubleClickAndAltClickReturnTheDefaultInOneGesture)
{
    GuardedKnob knob;
    // The bounds make the click at 40, 40 land inside the slider.
    knob.slider.setBounds (0, 0, 80, 80);

    for (const auto altClick : { false, true })
    {
        // Starting at -45 makes the return to the -20 default visible.
        knob.chain.setPlain ("comp.threshold_db", -45.0f);
        knob.chain.log.events.clear();

        if (altClick)
            knob.slider.mouseDown (mouseAt (knob.slider, { 40.0f, 40.0f }, altLeft));
        else
            knob.slider.mouseDoubleClick (mouseAt (knob.slider, { 40.0f, 40.0f }, qn::ui::test::leftButton, 2));

        EXPECT_NEAR (knob.chain.plain ("comp.threshold_db"), -20.0f, 1e-4f) << altClick;
        EXPECT_EQ (knob.chain.log.events, gesture (knob.row)) << altClick;
        // Releases the button so each click is complete before the next case.
        knob.slider.mouseUp (mouseAt (knob.slider, { 40.0f, 40.0f }, juce::ModifierKeys {}));
    }
}

//==============================================================================
/** A limiter whose threshold and output ceiling (both −30..0 dB) are linked, with a knob on the
    threshold and its coupler, as a limiter card binds them.
*/
struct LinkedLimiter
{
    LinkedLimiter()
    {
        // Set after the members are built. The coupler reaches the module through its lambda at
        // drag time, so it still sees the link.
        chain.stub (limit1).linkA = "threshold";
        chain.stub (limit1).linkB = "out_ceiling";
    }

    void start (float threshold, float ceiling)
    {
        chain.setPlain ("limit.threshold", threshold);
        chain.setPlain ("limit.out_ceiling", ceiling);
        chain.log.events.clear();
    }

    CardChain chain;
    qn::ui::SuiteSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    bool applying = false, interrupted = false;
    GuardedSliderAttachment attachment { *chain.stub (limit1).findParameter ("threshold"), slider, applying, interrupted };
    LinkCoupler coupler { [this] { return (Module*) &chain.stub (limit1); }, [] { return juce::String ("threshold"); }, slider, applying };
};

TEST (LinkCoupler, MovesTheFollowerByTheSameDeltaInsideOneGesture)
{
    LinkedLimiter limiter;
    // Threshold -6 and ceiling -1 sit 5 dB apart. Dragging to -10 is a delta of -4, which takes
    // the ceiling to -5.
    limiter.start (-6.0f, -1.0f);
    const auto ceilingRow = limiter.chain.row ("limit.out_ceiling");
    {
        const juce::Slider::ScopedDragNotification drag (limiter.slider);
        EXPECT_TRUE (limiter.coupler.isCoupling());
        // The leader and the follower each log a begin before any value moves.
        EXPECT_EQ (limiter.chain.log.events.size(), 2u) << "both gestures begin at drag start";
        limiter.slider.setValue (-8.0, juce::sendNotificationSync);
        limiter.slider.setValue (-10.0, juce::sendNotificationSync);
        EXPECT_NEAR (limiter.chain.plain ("limit.out_ceiling"), -5.0f, 1e-4f);
    }
    EXPECT_NEAR (limiter.chain.plain ("limit.threshold"), -10.0f, 1e-4f);
    EXPECT_NEAR (limiter.chain.plain ("limit.out_ceiling"), -5.0f, 1e-4f);
    EXPECT_FALSE (limiter.coupler.isCoupling());

    const auto& events = limiter.chain.log.events;
    const auto count = [&] (const juce::String& e) { return std::count (events.begin(), events.end(), e); };
    EXPECT_EQ (count ("b" + juce::String (ceilingRow)), 1);
    EXPECT_EQ (count ("e" + juce::String (ceilingRow)), 1);
    // The follower's single begin and single end bracket the whole drag, however many moves it
    // had.
    EXPECT_EQ (events.back(), "e" + juce::String (ceilingRow)) << "the follower's gesture runs to drag end";
}

TEST (LinkCoupler, StopsWhereEitherStartWouldLeaveTheLeadersRange)
{
    LinkedLimiter limiter;

    // Up by 6 would lift the ceiling to +5: both stop at +1 together. Down past the floor likewise.
    for (const auto& [target, threshold, ceiling] : { std::tuple { 0.0, -5.0f, 0.0f }, { -40.0, -30.0f, -25.0f } })
    {
        limiter.start (-6.0f, -1.0f);
        {
            const juce::Slider::ScopedDragNotification drag (limiter.slider);
            limiter.slider.setValue (target, juce::sendNotificationSync);
        }
        EXPECT_NEAR (limiter.chain.plain ("limit.threshold"), threshold, 1e-4f) << target;
        EXPECT_NEAR (limiter.chain.plain ("limit.out_ceiling"), ceiling, 1e-4f) << target;
        EXPECT_NEAR (limiter.slider.getValue(), (double) threshold, 1e-4) << "the knob shows the limited value";
    }
}

TEST (LinkCoupler, StaysIdleWithCtrlAtDragStartOrWithoutALink)
{
    LinkedLimiter limiter;
    limiter.start (-6.0f, -1.0f);
    {
        // Held in an optional so Ctrl can be released mid-drag. The coupler must stay idle,
        // because it checked the keys only when the drag began.
        auto ctrl = std::make_optional<HeldModifiers> (juce::ModifierKeys::commandModifier);
        const juce::Slider::ScopedDragNotification drag (limiter.slider);
        limiter.slider.setValue (-7.0, juce::sendNotificationSync);
        ctrl.reset();
        limiter.slider.setValue (-10.0, juce::sendNotificationSync);
        EXPECT_FALSE (limiter.coupler.isCoupling()) << "Ctrl counts at drag start only";
    }
    EXPECT_NEAR (limiter.chain.plain ("limit.threshold"), -10.0f, 1e-4f);
    EXPECT_NEAR (limiter.chain.plain ("limit.out_ceiling"), -1.0f, 1e-4f);
    // Only the threshold's gesture, with its two writes, is logged.
    EXPECT_EQ (limiter.chain.log.events, gesture (limiter.chain.row ("limit.threshold"), 2));

    // With the second link end cleared there is no link, so the coupler never engages.
    limiter.chain.stub (limit1).linkB = {};
    limiter.start (-6.0f, -1.0f);
    {
        const juce::Slider::ScopedDragNotification drag (limiter.slider);
        EXPECT_FALSE (limiter.coupler.isCoupling());
        limiter.slider.setValue (-10.0, juce::sendNotificationSync);
    }
    EXPECT_NEAR (limiter.chain.plain ("limit.out_ceiling"), -1.0f, 1e-4f);
}

//==============================================================================
TEST (ValueChip, PrintsDecimalsWithTheUnitLabelOrTheParametersOwnText)
{
    CardChain chain;
    // Added before its range_db is set; the second case reaches that parameter through identity
    // {2, 1}.
    chain.processor.addModule (2);
    chain.setPlain ("eq.b05_freq", 1000.0f);
    chain.setPlain ("deess.range_db", 6.0f);
    chain.setPlain ("comp.ratio", 4.0f);

    struct Case
    {
        schema::Identity module;
        const char* id;
        int decimals;
        juce::String expected; ///< empty: the parameter's own text
    };

    // Decimals 0 gives "1000 Hz", 1 gives "6.0 dB", and -1 falls back to the parameter's own text.
    for (const auto& c : { Case { eq1, "b05_freq", 0, "1000 Hz" }, Case { { 2, 1 }, "range_db", 1, "6.0 dB" }, Case { comp1, "ratio", -1, {} } })
    {
        auto& parameter = *chain.stub (c.module).findParameter (c.id);
        ValueChip chip (juce::Slider::LinearBar, juce::Slider::TextBoxAbove);
        bool applying = false, interrupted = false;
        const GuardedSliderAttachment attachment (parameter, chip, applying, interrupted);
        chip.bindTo (parameter, c.decimals);

        const auto expected = c.expected.isNotEmpty() ? c.expected : parameter.getText (parameter.getValue(), 0);
        EXPECT_EQ (chip.getTextFromValue (chip.getValue()), expected) << c.id;
        ASSERT_TRUE (chip.resetValue.has_value());
        // The chip's reset value is the parameter's default, converted from normalised to plain
        // units.
        EXPECT_FLOAT_EQ ((float) *chip.resetValue, parameter.convertFrom0to1 (parameter.getDefaultValue())) << c.id;
    }
}

TEST (ValueChip, CtrlClickResetsToTheDefaultInOneGesture)
{
    CardChain chain;
    chain.setPlain ("comp.ratio", 8.0f);
    chain.log.events.clear();
    auto& parameter = *chain.stub (comp1).findParameter ("ratio");
    ValueChip chip (juce::Slider::LinearBar, juce::Slider::TextBoxAbove);
    chip.setBounds (0, 0, 64, 28);
    bool applying = false, interrupted = false;
    const GuardedSliderAttachment attachment (parameter, chip, applying, interrupted);
    chip.bindTo (parameter, -1);

    // A Ctrl-click must take the ratio from 8 back to its default of 3 as one complete gesture.
    chip.mouseDown (mouseAt (chip, { 10.0f, 10.0f }, ctrlLeft));
    chip.mouseUp (mouseAt (chip, { 10.0f, 10.0f }, juce::ModifierKeys {}));
    EXPECT_NEAR (chain.plain ("comp.ratio"), 3.0f, 1e-4f);
    EXPECT_EQ (chain.log.events, gesture (chain.row ("comp.ratio")));
}

} // namespace
} // namespace qn::vorn::ui::test
