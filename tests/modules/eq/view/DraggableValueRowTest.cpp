/*
 * Drives a DraggableValueRow bound to band 0 of a logged EQ through synthetic mouse, wheel, key
 * and focus events. It then checks the resulting parameter values, the begin/value/end event log
 * and the undo history. RowRig seeds parameter values before it builds and binds the row, so each
 * test starts from known numbers. Its drag helper sends a press, two moves and a release from one
 * fixed point. formatValue, parseValueText and makeStepMenu are also checked on their own. Tests
 * that depend on posted messages or the wheel's rest timer run the message loop until a condition
 * holds, rather than sleeping for a set time.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandControls.h"
#include "modules/eq/view/DraggableValueRow.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::Values;
using test::leftButton;
using test::mouseAt;
using K = DraggableValueRow;

// Left button held with Shift; in the drag and wheel cases below it gives a tenth of the plain
// step (2^0.4 instead of 2^4 octaves, 0.1 instead of 1 dB/oct).
const juce::ModifierKeys shift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
// Left button with Ctrl: a Ctrl-click resets the value to its default as one gesture.
const juce::ModifierKeys ctrl { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// Parameter key suffix and on-screen label for one ValueKind.
struct RowKey
{
    const char* key;
    const char* label;
};

RowKey keyOf (K::ValueKind kind)
{
    // Indexed by the enum's value, so the entries must stay in the same order as K::ValueKind
    // declares its kinds.
    static const RowKey keys[] { { "freq", "Freq" }, { "gain", "Gain" }, { "q", "Q" }, { "shape", "Shape" }, { "slope", "Slope" },
                                 { "dyn_range", "Range" }, { "dyn_threshold", "Thresh" }, { "dyn_attack", "Attack" }, { "dyn_release", "Release" } };
    return keys[(int) kind];
}

/** One row of band 0 on an own-mode EQ whose parameter events are logged. */
struct RowRig : plugin::test::LoggedEq
{
    explicit RowRig (K::ValueKind kind, const Values& values = {})
    {
        // Seeding happens before the row exists; the event-count checks below expect these writes
        // to leave the log empty.
        set (values);
        row = std::make_unique<DraggableValueRow> (eq, theme, keyOf (kind).key, keyOf (kind).label, kind, K::RightAligned);
        // The 100 x 20 bounds put the point (50, 10) that drag, wheel and click use at the row's
        // centre.
        row->setBounds (0, 0, 100, 20);
        // Binding to band 0 comes last, so the row shows the seeded value; setBand (-1) elsewhere
        // unbinds it.
        row->setBand (0);
    }

    // Reads band 0's parameter by key through the fixture's call operator, in plain units such as
    // Hz or dB.
    float band0 (const char* key) { return (*this) (bandParameterId (0, key)); }

    // dy is in pixels, negative upward; the midway move leaves the result unchanged only if the
    // law is measured from the press rather than summed per event.
    void drag (float dy, juce::ModifierKeys mods = leftButton)
    {
        const juce::Point<float> down { 50.0f, 10.0f };
        row->mouseDown (mouseAt (*row, down, mods));
        row->mouseDrag (mouseAt (*row, down.translated (0.0f, dy * 0.5f), down, mods));
        row->mouseDrag (mouseAt (*row, down.translated (0.0f, dy), down, mods));
        // The release drops the button flags, as a real mouse-up reports them.
        row->mouseUp (mouseAt (*row, down.translated (0.0f, dy), down, mods.withoutMouseButtons()));
    }

    // A wheel turn at the row's centre with no modifiers.
    void wheel (float delta) { row->mouseWheelMove (mouseAt (*row, { 50.0f, 10.0f }), test::wheelBy (delta)); }

    // Description of the step the next undo would revert, e.g. "Adjust Freq" after a Freq edit.
    [[nodiscard]] juce::String undoName() { return eq.undoManager()->getUndoDescription(); }

    Theme theme = makeTheme (ThemeId::aqua, false);
    std::unique_ptr<DraggableValueRow> row;
};

// Null while no text field is open; double-click creates the field, and commit or cancel removes
// it.
juce::TextEditor* textField (juce::Component& row) { return test::findChildOfType<juce::TextEditor> (row); }

TEST (DraggableValueRow, FormatsEachKind)
{
    struct Case
    {
        K::ValueKind kind;
        double value;
        const char* text;
    };

    // Freq switches to kHz with two decimals from 1000 Hz and shows whole hertz below it (999.4
    // gives "999 Hz"); a positive gain gets a plus sign but zero does not; slope rounds to whole
    // dB/oct (30.5 gives "31").
    for (const auto& c : { Case { K::Freq, 999.4, "999 Hz" }, Case { K::Freq, 1000.0, "1.00 kHz" }, Case { K::Freq, 2500.0, "2.50 kHz" },
                           Case { K::Gain, 3.0, "+3.0 dB" }, Case { K::Gain, -6.5, "-6.5 dB" }, Case { K::Gain, 0.0, "0.0 dB" },
                           Case { K::Thresh, -30.0, "-30.0 dB" }, Case { K::Q, 0.7071, "0.71" }, Case { K::Shape, 1.0, "1.00" },
                           Case { K::Slope, 24.0, "24 dB/oct" }, Case { K::Slope, 30.5, "31 dB/oct" }, Case { K::Attack, 20.0, "20.0 ms" },
                           Case { K::Release, 150.04, "150.0 ms" } })
        EXPECT_EQ (formatValue (c.kind, c.value), c.text) << c.value;
}

TEST (DraggableValueRow, ParsesTypedText)
{
    struct Case
    {
        K::ValueKind kind;
        const char* text;
        std::optional<double> value;
    };

    // A k or K suffix multiplies Freq by 1000, even with spaces around it, but for Q "2k" gives
    // just 2; a leading letter, an empty string, a lone sign or a lone suffix yields nullopt.
    for (const auto& c : { Case { K::Freq, "2.5k", 2500.0 }, Case { K::Freq, "2.5 kHz", 2500.0 }, Case { K::Freq, "2500", 2500.0 },
                           Case { K::Freq, " 1.5 K ", 1500.0 }, Case { K::Gain, "-6 dB", -6.0 }, Case { K::Gain, "+4.5", 4.5 },
                           Case { K::Q, "2k", 2.0 }, Case { K::Q, "q2", std::nullopt }, Case { K::Gain, "abc", std::nullopt },
                           Case { K::Gain, "", std::nullopt }, Case { K::Gain, "-", std::nullopt }, Case { K::Freq, "k", std::nullopt } })
        EXPECT_EQ (parseValueText (c.kind, c.text), c.value) << c.text;
}

TEST (DraggableValueRow, DragsFollowTheLawFromThePressInScreenY)
{
    struct Case
    {
        K::ValueKind kind;
        float start, dy;
        juce::ModifierKeys mods;
        double expected;
    };

    // 150 px up from 1 kHz gives 16 kHz, four octaves, and Shift gives 2^0.4. Gain moves 21 dB per
    // 75 px, so 150 px down would reach -42 dB; the expected -30 checks the stop there. For
    // Attack, 50 px down divides the value by e.
    for (const auto& c : { Case { K::Freq, 1000.0f, -150.0f, leftButton, 16000.0 }, Case { K::Freq, 1000.0f, -150.0f, shift, 1000.0 * std::pow (2.0, 0.4) },
                           Case { K::Gain, 0.0f, 150.0f, leftButton, -30.0 }, Case { K::Gain, 0.0f, -75.0f, leftButton, 21.0 },
                           Case { K::Q, 1.0f, -150.0f, leftButton, 40.0 }, Case { K::Attack, 10.0f, 50.0f, leftButton, 10.0 * std::exp (-1.0) } })
    {
        RowRig rig (c.kind, { { bandParameterId (0, keyOf (c.kind).key), c.start } });
        rig.drag (c.dy, c.mods);
        // The tolerance scales with the expected size and has a small absolute floor, so small
        // expectations still get some room.
        EXPECT_NEAR (rig.band0 (keyOf (c.kind).key), c.expected, std::abs (c.expected) * 1.0e-5 + 1.0e-4) << keyOf (c.kind).label << " " << c.dy;
        // Each case has a fresh rig, so the log covers only this drag.
        EXPECT_TRUE (rig.log.everyWriteIsOneGesture());
    }

    // The row moves under the pointer half way: the value follows the screen, not the row.
    RowRig rig (K::Gain);
    const juce::Point<float> down { 50.0f, 10.0f };
    rig.row->mouseDown (mouseAt (*rig.row, down));
    // The row moves 20 px down after the press, so a pointer 40 px up relative to the row is only
    // 20 px up on screen; gain rises 42 * 20 / 150 = 5.6 dB, not 11.2.
    rig.row->setTopLeftPosition (0, 20);
    rig.row->mouseDrag (mouseAt (*rig.row, down.translated (0.0f, -20.0f - 20.0f), down));
    EXPECT_NEAR (rig.band0 ("gain"), 42.0 * 20.0 / 150.0, 1.0e-4);
}

TEST (DraggableValueRow, WheelStepsAndSnapsToTheNextSnappedValue)
{
    {
        RowRig rig (K::Slope, { { bandParameterId (0, "slope"), 24.0f } });
        // With bell-slope snapping the wheel jumps to the next snapped value: 24 goes to 36,
        // skipping the 25 an unsnapped wheel step would give.
        rig.row->setSnap (snapBellSlope);
        rig.wheel (1.0f);
        EXPECT_FLOAT_EQ (rig.band0 ("slope"), 36.0f);
        // Shift with a downward turn steps back one whole snapped value, to 24, not a tenth of a
        // step.
        rig.row->mouseWheelMove (mouseAt (*rig.row, { 5.0f, 5.0f }, shift), test::wheelBy (-1.0f));
        EXPECT_FLOAT_EQ (rig.band0 ("slope"), 24.0f) << "Shift does not shrink a snapped step";
    }

    RowRig rig (K::Slope, { { bandParameterId (0, "slope"), 24.0f } });
    // Without snapping, one wheel unit adds 1 dB/oct, so 24 becomes 25.
    rig.wheel (1.0f);
    EXPECT_FLOAT_EQ (rig.band0 ("slope"), 25.0f);

    // isReversed flips the turn's sign, and Shift takes a tenth: 25 - 0.1 = 24.9.
    juce::MouseWheelDetails reversed = test::wheelBy (1.0f);
    reversed.isReversed = true;
    rig.row->mouseWheelMove (mouseAt (*rig.row, { 5.0f, 5.0f }, shift), reversed);
    EXPECT_FLOAT_EQ (rig.band0 ("slope"), 24.9f) << "reversed and a tenth with Shift";

    RowRig freq (K::Freq);
    // A delta of -0.5 lowers the default 1 kHz by 0.03 octave, to about 979 Hz.
    freq.wheel (-0.5f);
    EXPECT_NEAR (freq.band0 ("freq"), 1000.0 * std::pow (2.0, -0.03), 1.0e-2);
}

TEST (DraggableValueRow, EveryEditIsOneNamedUndoStepOfWholeGestures)
{
    {
        RowRig rig (K::Freq);
        // The two drag moves each become their own begin/value/end gesture, six log entries, yet
        // they form one undo step that returns to 1 kHz.
        rig.drag (-150.0f);
        EXPECT_EQ (rig.undoName(), "Adjust Freq");
        EXPECT_TRUE (rig.log.everyWriteIsOneGesture());
        EXPECT_EQ (rig.log.events.size(), 6u) << "two drag events, two gestures";
        rig.eq.undoManager()->undo();
        EXPECT_NEAR (rig.band0 ("freq"), 1000.0f, 0.01f);
    }
    {
        // Ctrl-click resets Q to its default in one step.
        RowRig rig (K::Q, { { bandParameterId (0, "q"), 4.0f } });
        // Ctrl-click jumps to the default 0.7071 in one three-event gesture and one undo step;
        // after that undo nothing remains.
        test::click (*rig.row, { 50.0f, 10.0f }, ctrl);
        EXPECT_NEAR (rig.band0 ("q"), 0.7071f, 1.0e-4f);
        EXPECT_EQ (rig.undoName(), "Adjust Q");
        EXPECT_EQ (rig.log.events.size(), 3u);
        rig.eq.undoManager()->undo();
        EXPECT_NEAR (rig.band0 ("q"), 4.0f, 1.0e-4f);
        EXPECT_FALSE (rig.eq.undoManager()->canUndo());
    }
    {
        // Wheel turns in quick succession form one transaction; one after the wheel rested starts another.
        // The rest is a timer's, so the test waits for the transaction to close, not for a time.
        RowRig rig (K::Gain);
        // Runs the loop until the row's rest timer closes the edit; it returns false if the wait
        // times out.
        const auto wheelRested = [&] { return qn::test::runMessageLoopUntil ([&] { return ! rig.row->isEditOpen(); }); };
        rig.wheel (1.0f);
        rig.wheel (1.0f);
        ASSERT_TRUE (wheelRested());
        rig.wheel (1.0f);
        ASSERT_TRUE (wheelRested());
        // Each wheel unit adds 0.25 dB, so three turns give 0.75. The first undo takes back only
        // the third turn (to 0.5), and the second takes back the first two together (to 0).
        EXPECT_FLOAT_EQ (rig.band0 ("gain"), 0.75f);
        EXPECT_TRUE (rig.log.everyWriteIsOneGesture());
        rig.eq.undoManager()->undo();
        EXPECT_FLOAT_EQ (rig.band0 ("gain"), 0.5f);
        rig.eq.undoManager()->undo();
        EXPECT_FLOAT_EQ (rig.band0 ("gain"), 0.0f);
    }
}

TEST (DraggableValueRow, TouchingTheThresholdLeavesAutomaticMode)
{
    // Automatic mode on and the threshold at -30 dB before the row touches it.
    RowRig rig (K::Thresh, { { bandParameterId (0, "dyn_auto"), 1.0f }, { bandParameterId (0, "dyn_threshold"), -30.0f } });
    // 30 px up raises the threshold by 9.6 dB to -20.4 and turns dyn_auto off within the same undo
    // step.
    rig.drag (-30.0f);
    EXPECT_EQ (rig.band0 ("dyn_auto"), 0.0f);
    EXPECT_NEAR (rig.band0 ("dyn_threshold"), -20.4f, 1.0e-4f);
    EXPECT_EQ (rig.undoName(), "Adjust Thresh");
    EXPECT_TRUE (rig.log.everyWriteIsOneGesture()) << "automatic mode goes off in a gesture of its own";

    rig.eq.undoManager()->undo();
    EXPECT_EQ (rig.band0 ("dyn_auto"), 1.0f) << "one step undoes both";
    EXPECT_EQ (rig.band0 ("dyn_threshold"), -30.0f);
}

TEST (DraggableValueRow, TypedTextCommitsOnReturnOrFocusLossAndEscapeCancels)
{
    // No window: other tests on the shared display can take its focus at any moment, and a field that
    // held it would commit out of turn.
    RowRig rig (K::Freq);

    // Opens the field by double-click, replaces its text, sends one key, then waits for the posted
    // message that removes the field.
    const auto type = [&] (const juce::String& text, int key)
    {
        rig.row->mouseDoubleClick (mouseAt (*rig.row, { 50.0f, 10.0f }, leftButton, 2));
        auto* field = textField (*rig.row);
        EXPECT_NE (field, nullptr);

        if (field == nullptr)
            return;

        EXPECT_EQ (field->getHighlightedText(), field->getText()) << "opens with the whole text selected";
        field->setText (text);
        field->keyPressed (juce::KeyPress (key));
        // The field reports its keys through a posted message, which drops it.
        EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return textField (*rig.row) == nullptr; }));
    };

    type ("1.5k", juce::KeyPress::returnKey);
    EXPECT_EQ (textField (*rig.row), nullptr);
    EXPECT_NEAR (rig.band0 ("freq"), 1500.0f, 0.01f);
    EXPECT_EQ (rig.row->displayText(), "1.50 kHz");
    EXPECT_EQ (rig.undoName(), "Adjust Freq");

    // Escape discards the typed 250, so the value stays at 1.5 kHz.
    type ("250", juce::KeyPress::escapeKey);
    EXPECT_EQ (textField (*rig.row), nullptr);
    EXPECT_NEAR (rig.band0 ("freq"), 1500.0f, 0.01f);

    // Clearing the log isolates the next attempt: unparsable text committed with Return must write
    // nothing.
    rig.log.events.clear();
    type ("abc", juce::KeyPress::returnKey);
    EXPECT_TRUE (rig.log.events.empty());

    rig.row->mouseDoubleClick (mouseAt (*rig.row, { 50.0f, 10.0f }, leftButton, 2));
    ASSERT_NE (textField (*rig.row), nullptr);
    textField (*rig.row)->setText ("80");
    // Focus moving elsewhere, as the framework reports it to the field.
    textField (*rig.row)->focusLost (juce::Component::focusChangedByMouseClick);
    // The field is removed through a posted message, so the loop runs until it is gone before the
    // value is read.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return textField (*rig.row) == nullptr; }));
    EXPECT_NEAR (rig.band0 ("freq"), 80.0f, 0.01f) << "focus loss commits";
}

TEST (DraggableValueRow, LeavingTheFieldUnchangedWritesNothing)
{
    // The field opens with the rounded display; committing that text must not round the value.
    for (const auto& [kind, start] : { std::pair { K::Q, 0.025f }, std::pair { K::Freq, 1234.5f } })
    {
        RowRig rig (kind, { { bandParameterId (0, keyOf (kind).key), start } });
        test::DesktopWindow desktop (*rig.row, 120, 40);
        rig.row->mouseDoubleClick (mouseAt (*rig.row, { 50.0f, 10.0f }, leftButton, 2));
        ASSERT_NE (textField (*rig.row), nullptr);
        // Return with the text left as opened: the checks below expect no write, no undo step and
        // the exact starting value.
        textField (*rig.row)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return textField (*rig.row) == nullptr; }));
        EXPECT_TRUE (rig.log.events.empty()) << keyOf (kind).label;
        EXPECT_FALSE (rig.eq.undoManager()->canUndo());
        EXPECT_NEAR (rig.band0 (keyOf (kind).key), start, start * 1.0e-5f);
    }
}

TEST (DraggableValueRow, SlopeClickOffersTheStepsUnlessMovedOrDoubleClicked)
{
    RowRig rig (K::Slope, { { bandParameterId (0, "slope"), 24.0f } });
    std::vector<std::vector<double>> offered;
    // Records each step list the row offers instead of showing a menu.
    rig.row->onStepMenuRequest = [&] (const std::vector<double>& steps) { offered.push_back (steps); };

    test::click (*rig.row, { 50.0f, 10.0f });
    EXPECT_TRUE (offered.empty()) << "posted, not called at once";
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return ! offered.empty(); }));
    ASSERT_EQ (offered.size(), 1u);
    // Unsnapped, the slope offers eight steps from 12 to 96 dB/oct.
    EXPECT_EQ (offered[0], (std::vector<double> { 12, 18, 24, 30, 36, 48, 72, 96 }));

    // A press that moved 3 pixels offers nothing; nor does a click followed by a double-click.
    const juce::Point<float> down { 50.0f, 10.0f };
    rig.row->mouseDown (mouseAt (*rig.row, down));
    // A release 3 px from the press counts as a move.
    rig.row->mouseUp (mouseAt (*rig.row, down.translated (3.0f, 0.0f), down, {}));
    test::click (*rig.row, down);
    rig.row->mouseDoubleClick (mouseAt (*rig.row, down, leftButton, 2));
    test::click (*rig.row, down, shift);
    // Delivers everything posted so far; the count stays at one, so none of the presses above
    // offered steps, the Shift-click included.
    ASSERT_TRUE (qn::test::deliverPostedMessages());
    EXPECT_EQ (offered.size(), 1u);

    // Bell-slope snapping drops 18 and 30, leaving six steps.
    rig.row->setSnap (snapBellSlope);
    EXPECT_EQ (rig.row->stepList(), (std::vector<double> { 12, 24, 36, 48, 72, 96 }));

    // The menu is built with 24 as the current value, so exactly that item is ticked.
    const auto menu = makeStepMenu (rig.row->stepList(), 24.0);
    std::vector<juce::String> texts, ticked;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.push_back (it.getItem().text);

        if (it.getItem().isTicked)
            ticked.push_back (it.getItem().text);
    }

    EXPECT_EQ (texts.size(), 6u);
    EXPECT_EQ (texts.front(), "12 dB/oct");
    EXPECT_EQ (ticked, std::vector<juce::String> { "24 dB/oct" });

    RowRig gain (K::Gain);
    // Kinds without steps, such as Gain, return an empty list.
    EXPECT_TRUE (gain.row->stepList().empty());
}

TEST (DraggableValueRow, AStepChosenFromTheMenuIsOneGesture)
{
    RowRig rig (K::Slope, { { bandParameterId (0, "slope"), 24.0f } });
    // Unlike the test above, the click here opens an actual popup menu, which findMenuWindow must
    // find within 2000 ms.
    test::DesktopWindow desktop (*rig.row, 120, 40);
    test::click (*rig.row, { 50.0f, 10.0f });
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([] { return test::findMenuWindow() != nullptr; }, 2000));
    // The log is cleared once the menu is open, so only the chosen step's writes are counted.
    rig.log.events.clear();

    auto* menu = test::findMenuWindow();

    // Five Down presses reach the fifth item of 12, 18, 24, 30, 36.
    for (int i = 0; i < 5; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu hands its result to the row through a posted message.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return ! rig.log.events.empty(); }));
    EXPECT_FLOAT_EQ (rig.band0 ("slope"), 36.0f) << "the fifth step";
    // One begin/value/end gesture.
    EXPECT_EQ (rig.log.events.size(), 3u);
    EXPECT_EQ (rig.undoName(), "Adjust Slope");
}

TEST (DraggableValueRow, AnUnboundOrDisabledRowIgnoresEveryInput)
{
    RowRig rig (K::Gain, { { bandParameterId (0, "gain"), 2.0f } });
    // Snapshot of every parameter, compared after each round of inputs.
    const auto before = rig.allValues();

    // Sends each input kind in turn: a drag, a Ctrl-click reset, a wheel turn and a double-click
    // for text entry.
    const auto everything = [&]
    {
        rig.drag (-50.0f);
        test::click (*rig.row, { 50.0f, 10.0f }, ctrl);
        rig.wheel (1.0f);
        rig.row->mouseDoubleClick (mouseAt (*rig.row, { 50.0f, 10.0f }, leftButton, 2));
        // A wheel's edit would show at once; its closing timer starts only with the edit.
        ASSERT_TRUE (qn::test::deliverPostedMessages());
        EXPECT_EQ (textField (*rig.row), nullptr);
        EXPECT_EQ (rig.allValues(), before);
        EXPECT_TRUE (rig.log.events.empty());
    };

    // Band -1 unbinds the row, which then shows no text.
    rig.row->setBand (-1);
    EXPECT_TRUE (rig.row->displayText().isEmpty());
    everything();

    rig.row->setBand (0);
    EXPECT_EQ (rig.row->displayText(), "+2.0 dB");
    // Bound again and showing its value, but disabled, so it must still ignore every input.
    rig.row->setEnabled (false);
    everything();
}

} // namespace
} // namespace qn::ui
