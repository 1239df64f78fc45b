/*
 * Drives SuiteSlider with synthetic mouse events and checks it against a plain juce::Slider. A
 * left Ctrl-click must jump to resetValue inside one start, value, end listener sequence and
 * swallow the press. The value box must edit only on a double-click and commit typed text when
 * focus leaves. On a parameter-attached slider the reset must be written as one gesture. setUp
 * gives every slider the same range, start value and bounds, so a click position maps to the same
 * value on each.
 */
#include "editor/SuiteSlider.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::mouseAt;

// The two Ctrl-click modifier sets differ only in the button, so the tests can tell the
// left-button reset from a right-button press.
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };
const juce::ModifierKeys ctrlRight { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::commandModifier };

// Records listener callbacks in order as strings, with value changes as "v" plus the new value, so
// a whole gesture compares against one vector.
struct DragLog final : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { events.push_back ("v" + juce::String (s->getValue())); }
    void sliderDragStarted (juce::Slider*) override { events.push_back ("start"); }
    void sliderDragEnded (juce::Slider*) override { events.push_back ("end"); }

    std::vector<juce::String> events;
};

template <typename SliderType>
void setUp (SliderType& slider)
{
    // Range -24..24, value 6 and width 200: x = 180 lies well right of centre and far from 0, so a
    // value of 0 can only come from the reset.
    slider.setRange (-24.0, 24.0);
    slider.setValue (6.0, juce::dontSendNotification);
    slider.setBounds (0, 0, 200, 30);
}

// Finds the value box as the slider's Label child.
juce::Label* valueBox (juce::Slider& slider) { return test::findChildOfType<juce::Label> (slider); }

TEST (SuiteSlider, CtrlClickResetsInsideOneDragUnlessRightButtonOrNoResetValue)
{
    SuiteSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    setUp (slider);
    DragLog log;
    slider.addListener (&log);
    slider.resetValue = 0.0;

    slider.mouseDown (mouseAt (slider, { 180.0f, 15.0f }, ctrlLeft));
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (log.events, (std::vector<juce::String> { "start", "v0", "end" })) << "synchronous, inside one drag";
    // Releasing after the reset must not move the value to the click position.
    slider.mouseUp (mouseAt (slider, { 180.0f, 15.0f }, juce::ModifierKeys {}));
    EXPECT_EQ (slider.getValue(), 0.0) << "the press was not passed on";

    // Ctrl with the right button, and Ctrl without a reset value, behave as the framework slider does.
    for (const auto& [mods, reset] : { std::pair { ctrlRight, std::optional<double> (0.0) }, std::pair { ctrlLeft, std::optional<double>() } })
    {
        // A fresh plain slider each round is the reference, and the SuiteSlider goes back to 6 so
        // both start alike.
        juce::Slider plain (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        setUp (plain);
        slider.setValue (6.0, juce::dontSendNotification);
        slider.resetValue = reset;

        for (juce::Slider* s : { (juce::Slider*) &plain, (juce::Slider*) &slider })
        {
            s->mouseDown (mouseAt (*s, { 180.0f, 15.0f }, mods));
            s->mouseUp (mouseAt (*s, { 180.0f, 15.0f }, juce::ModifierKeys {}));
        }

        EXPECT_EQ (slider.getValue(), plain.getValue()) << mods.getRawFlags();
        // Both cases must end away from 0, which shows the reset did not run and the click moved
        // the value instead.
        EXPECT_NE (slider.getValue(), 0.0) << mods.getRawFlags();
    }

    slider.removeListener (&log);
}

TEST (SuiteSlider, ValueBoxOpensOnlyOnADoubleClickAndKeepsTypedTextOnFocusLoss)
{
    SuiteSlider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    setUp (slider);
    // A real desktop window, so the text editor can take and then lose keyboard focus.
    test::DesktopWindow desktop (slider, 220, 40);

    for (const auto style : { juce::Slider::TextBoxRight, juce::Slider::TextBoxLeft })
    {
        slider.setTextBoxStyle (style, false, 60, 20);
        auto* box = valueBox (slider);
        ASSERT_NE (box, nullptr);
        juce::Component& boxComponent = *box;

        boxComponent.mouseUp (mouseAt (*box, { 5.0f, 5.0f }, juce::ModifierKeys {}));
        EXPECT_EQ (box->getCurrentTextEditor(), nullptr) << "a single click does not edit";

        // A click count of 2 makes this a double-click event.
        boxComponent.mouseDoubleClick (mouseAt (*box, { 5.0f, 5.0f }, test::leftButton, 2));
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText ("-7");
        // Asked again until the display's focus, which other tests share, moves to the window.
        qn::test::runMessageLoopUntil ([&]
        {
            if (box->getCurrentTextEditor() != nullptr)
                desktop.window.grabKeyboardFocus();

            return box->getCurrentTextEditor() == nullptr;
        });
        EXPECT_EQ (slider.getValue(), -7.0) << "clicking elsewhere keeps the typed value";
        slider.setValue (6.0, juce::dontSendNotification);
    }

    // Disabled and enabled again, the framework makes the box single-click editable anew.
    slider.setEnabled (false);
    slider.setEnabled (true);
    EXPECT_FALSE (valueBox (slider)->isEditableOnSingleClick());
    EXPECT_TRUE (valueBox (slider)->isEditableOnDoubleClick());
}

TEST (SuiteSlider, CtrlClickOnAnAttachedSliderIsOneGesture)
{
    plugin::test::LoggedEq own;
    own.set ({ { "out_gain", 5.0f } });
    SuiteSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 30);
    auto* parameter = own.eq.findParameter ("out_gain");
    juce::SliderParameterAttachment attachment (*parameter, slider, own.eq.undoManager());
    // The parameter's default, mapped from 0..1 into its real range, so a Ctrl-click lands on the
    // default.
    slider.resetValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

    slider.mouseDown (mouseAt (slider, { 20.0f, 15.0f }, ctrlLeft));
    slider.mouseUp (mouseAt (slider, { 20.0f, 15.0f }, juce::ModifierKeys {}));
    EXPECT_EQ (own ("out_gain"), 0.0f);
    // Exactly three logged events, which everyWriteIsOneGesture then requires to form a single
    // gesture.
    EXPECT_EQ (own.log.events.size(), 3u);
    EXPECT_TRUE (own.log.everyWriteIsOneGesture());
}

} // namespace
} // namespace qn::ui
