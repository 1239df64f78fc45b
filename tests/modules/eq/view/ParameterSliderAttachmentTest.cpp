/*
 * Tests ParameterSliderAttachment, which binds the EQ's out_gain parameter to a slider. Rig builds
 * the slider, the attachment and a slider listener on a logged EQ. It then counts begin ('b') and
 * end ('e') host events for that parameter. The cases check that ending a drag or destroying the
 * attachment closes exactly the one gesture that is open. They also check that the attachment
 * keeps working after endDrag and that a typed value makes its own gesture.
 */
#include "modules/eq/view/ParameterSliderAttachment.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qn::ui
{
namespace
{
using test::mouseAt;

/** A slider that never ends a drag on a mouse-up. */
struct SwallowingSlider final : juce::Slider
{
    using juce::Slider::Slider;
    // An empty mouseUp means juce::Slider never runs its own mouse-up handling, so only endDrag or
    // destruction of the attachment can close the gesture.
    void mouseUp (const juce::MouseEvent&) override {}
};

// Counts the slider's own sliderDragEnded callbacks, to tell whether the slider itself left its
// drag.
struct DragEnds final : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override { ++count; }
    int count = 0;
};

/** Out Gain of an own-mode EQ bound to a slider, with every host event of the EQ logged. */
struct Rig : plugin::test::LoggedEq
{
    explicit Rig (bool swallowing = false)
        : slider (swallowing ? std::make_unique<SwallowingSlider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
                             : std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight))
    {
        // The slider needs a width before mouse positions can map to values: x 50 and x 150 fall
        // at different points of its 200 px track.
        slider->setBounds (0, 0, 200, 30);
        parameter = eq.findParameter ("out_gain");
        attachment = std::make_unique<ParameterSliderAttachment> (*parameter, *slider, eq.undoManager());
        slider->addListener (&dragEnds);
        // Events logged while the attachment was being built are cleared, so counts start at zero.
        log.events.clear();
    }

    // dragEnds is declared last, so it is destroyed before the slider. Removing the listener first
    // keeps the slider from holding a pointer to a dead listener.
    ~Rig() { slider->removeListener (&dragEnds); }

    void press() { slider->mouseDown (mouseAt (*slider, { 50.0f, 15.0f })); }
    // The drag starts from the press point at x 50, so it continues the drag that press() began.
    void dragTo (float x) { slider->mouseDrag (mouseAt (*slider, { x, 15.0f }, { 50.0f, 15.0f })); }

    [[nodiscard]] int count (char kind) const
    {
        // The wanted entry is the kind letter followed by the parameter index; for index 3 and 'b'
        // it is "b3". Only exact matches are counted.
        const auto wanted = juce::String::charToString (kind) + juce::String (parameter->getParameterIndex());
        return (int) std::count (log.events.begin(), log.events.end(), wanted);
    }

    std::unique_ptr<juce::Slider> slider;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<ParameterSliderAttachment> attachment;
    DragEnds dragEnds;
};

TEST (ParameterSliderAttachment, DestructionAndEndDragCloseExactlyTheOpenGesture)
{
    struct Case
    {
        const char* name;
        bool swallowing, drag, destroy;
        int ends, sliderDragEnds;
    };

    // Fields after the name: swallowing, drag, destroy, the expected number of host begins and
    // ends after the close, and the expected slider drag-end callbacks.
    for (const auto& c : { Case { "destroyed mid-drag", false, true, true, 1, 1 },
                           Case { "destroyed idle", false, false, true, 0, 0 },
                           Case { "endDrag mid-drag", false, true, false, 1, 1 },
                           Case { "endDrag idle", false, false, false, 0, 0 },
                           Case { "slider swallows the mouse-up, destroyed", true, true, true, 1, 0 },
                           Case { "slider swallows the mouse-up, endDrag", true, true, false, 1, 0 } })
    {
        Rig rig (c.swallowing);

        if (c.drag)
        {
            rig.press();
            rig.dragTo (150.0f);
            ASSERT_TRUE (rig.attachment->isDragging()) << c.name;
            ASSERT_EQ (rig.count ('b'), 1) << c.name;
            // A drag from x 50 to x 150 must move the value off its default; otherwise the close
            // cases would prove nothing.
            EXPECT_NE (rig.parameter->getValue(), rig.parameter->getDefaultValue()) << c.name << ": the drag moved the parameter";
        }

        if (c.destroy)
            rig.attachment.reset();
        else
            rig.attachment->endDrag();

        EXPECT_EQ (rig.count ('e'), c.ends) << c.name;
        // Begins must equal ends after the close: one of each after a drag, none when idle.
        EXPECT_EQ (rig.count ('b'), c.ends) << c.name;
        EXPECT_EQ (rig.dragEnds.count, c.sliderDragEnds) << c.name << ": the slider itself left its drag";

        // Only endDrag cases still have an attachment here; after reset it is null.
        if (rig.attachment != nullptr)
        {
            EXPECT_FALSE (rig.attachment->isDragging()) << c.name;
            rig.attachment->endDrag();
            // A second endDrag with nothing open must not log another end.
            EXPECT_EQ (rig.count ('e'), c.ends) << c.name << ": a second endDrag does nothing";
        }
    }
}

TEST (ParameterSliderAttachment, KeepsWorkingAfterEndDragAndATypedValueIsNoDrag)
{
    Rig rig;
    // endDrag is called while the mouse is still down, with no mouse-up.
    rig.press();
    rig.attachment->endDrag();

    // A fresh press must open a new gesture even though the previous one was closed by endDrag.
    rig.press();
    EXPECT_TRUE (rig.attachment->isDragging()) << "the next drag opens again";
    rig.dragTo (20.0f);
    // A normal mouse-up closes the second drag, giving two begins and two ends in total.
    rig.slider->mouseUp (mouseAt (*rig.slider, { 20.0f, 15.0f }, juce::ModifierKeys {}));
    EXPECT_FALSE (rig.attachment->isDragging());
    EXPECT_EQ (rig.count ('b'), 2);
    EXPECT_EQ (rig.count ('e'), 2);

    // The slider's text box is found as its Label child; typing into it must not count as a drag.
    auto* box = test::findChildOfType<juce::Label> (*rig.slider);
    ASSERT_NE (box, nullptr);
    // Setting "7" with synchronous notification makes the parameter's plain value 7 before the
    // next line runs.
    box->setText ("7", juce::sendNotificationSync);
    EXPECT_FALSE (rig.attachment->isDragging());
    EXPECT_NEAR (plugin::test::readPlain (rig.eq, "out_gain"), 7.0f, 1.0e-4f);
    EXPECT_EQ (rig.count ('b'), 3) << "the typed value is one gesture of its own";
    EXPECT_EQ (rig.count ('e'), 3);

    // Destroying an idle attachment adds no end, so the count stays at 3.
    rig.attachment.reset();
    EXPECT_EQ (rig.count ('e'), 3) << "nothing open, nothing ended";
}

} // namespace
} // namespace qn::ui
