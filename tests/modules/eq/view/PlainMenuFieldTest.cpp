/*
 * Tests PlainMenuField bound to band 0's type parameter on an own-mode EQ. FieldRig presets the
 * type to Notch, binds the field and shows it in a desktop window so that a click can open a real
 * popup menu. The cases check that the field shows and follows the parameter, that a menu choice
 * is one gesture and one undo step, and that disabled or unbound fields neither open a menu nor
 * write anything.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/EqBandText.h"
#include "modules/eq/view/PlainMenuField.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;

/** A type field on band 0 of an own-mode EQ, shown in a window so that it can open its menu. */
struct FieldRig : plugin::test::LoggedEq
{
    FieldRig()
    {
        // The type is set to 5 before binding, so the first test sees the choice shown at once.
        set ({ { bandParameterId (0, "type"), 5.0f } });
        field.setBounds (0, 0, 120, 24);
        field.bind (eq.findParameter (bandParameterId (0, "type")), eq.undoManager());
    }

    bool clickOpensMenu()
    {
        // A mouse-up at the field's centre opens the menu.
        field.mouseUp (test::mouseAt (field, { 60.0f, 12.0f }, juce::ModifierKeys {}));
        // Returns whether a menu window appears before runMessageLoopUntil gives up at its limit
        // of 500.
        return qn::test::runMessageLoopUntil ([] { return test::findMenuWindow() != nullptr; }, 500);
    }

    PlainMenuField field { bandTypeDisplayNames() };
    // Members start in declaration order, so the field is built before the window that shows it.
    test::DesktopWindow desktop { field, 160, 40 };
};

TEST (PlainMenuField, ShowsTheBoundChoiceAtOnceAndFollowsTheParameter)
{
    FieldRig rig;
    EXPECT_EQ (rig.field.getSelectedIndex(), 5);
    EXPECT_EQ (rig.field.getItems()[rig.field.getSelectedIndex()], "Notch");

    // A write from outside the field needs a message-loop pump before the field shows index 1.
    plugin::test::setPlain (rig.eq, bandParameterId (0, "type"), 1.0f);
    test::pump (50);
    EXPECT_EQ (rig.field.getSelectedIndex(), 1);
}

TEST (PlainMenuField, AChoiceIsOneCompleteGestureAndUndoStep)
{
    FieldRig rig;
    ASSERT_TRUE (rig.clickOpensMenu());
    auto* menu = test::findMenuWindow();

    // Four down-keys and return pick index 3, which is High Pass.
    for (int i = 0; i < 4; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    test::pump (50);
    EXPECT_EQ (rig (bandParameterId (0, "type")), 3.0f) << "High Pass";
    // The choice logs exactly three host events, and each write sits in a gesture.
    EXPECT_EQ (rig.log.events.size(), 3u);
    EXPECT_TRUE (rig.log.everyWriteIsOneGesture());

    // The tree records the value when the state is next flushed (on the tree state's timer in use).
    rig.eq.flushParameterState();
    rig.eq.undoManager()->undo();
    EXPECT_EQ (rig (bandParameterId (0, "type")), 5.0f);

    ASSERT_TRUE (rig.clickOpensMenu());
    juce::PopupMenu::dismissAllActiveMenus();
    test::pump (50);
    EXPECT_EQ (rig (bandParameterId (0, "type")), 5.0f) << "dismissing changes nothing";
}

TEST (PlainMenuField, UnboundOrDisabledClicksDoNothing)
{
    FieldRig rig;
    rig.field.setEnabled (false);
    EXPECT_FALSE (rig.clickOpensMenu());

    // Disabled, text and chevron are drawn at alpha 0.4.
    const auto dimmed = test::mostOpaquePixel (test::renderComponent (rig.field), rig.field.getLocalBounds());
    // Alpha 0.4 of 255 is 102; the tolerance of 8 allows for antialiasing.
    EXPECT_NEAR (dimmed.getAlpha(), 102, 8);

    rig.field.setEnabled (true);
    // Binding null unbinds the field: nothing is selected, clicks open no menu, and it draws no
    // pixel at all.
    rig.field.bind (nullptr, nullptr);
    EXPECT_EQ (rig.field.getSelectedIndex(), -1);
    EXPECT_FALSE (rig.clickOpensMenu());
    EXPECT_EQ (test::mostOpaquePixel (test::renderComponent (rig.field), rig.field.getLocalBounds()).getAlpha(), 0) << "draws nothing";
    // Nothing in this test wrote to the host.
    EXPECT_TRUE (rig.log.events.empty());
}

} // namespace
} // namespace qn::ui
