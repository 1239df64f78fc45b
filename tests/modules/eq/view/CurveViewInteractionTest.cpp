/*
 * Tests how CurveView turns mouse, wheel and key input into parameter edits, selection changes,
 * listening states and named undo steps, on a rig of three bands. GestureRig sets the bands,
 * refreshes the view, flushes the parameter state and clears the undo history, so each case's undo
 * text comes only from its own gesture. Its press stores the press point so later drags and the
 * release report it as the mouse-down origin. The gesture table runs each case on a fresh rig and
 * compares the undo text before its check. Separate tests cover which keys report themselves used,
 * nudges merging by clock time, hovering the range handle, delta-listen toggling, pennant
 * hit-testing, the flip hysteresis and the pennant fade.
 */
#include "modules/eq/view/CurveView.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/view/CurveViewRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::setPlain;
using test::mouseAt;
using test::setBand;
using test::ViewRig;
using Mods = juce::ModifierKeys;

// Modifier sets for the helpers; a drag or release gets the same set as its press, button flags
// included.
const Mods none {};
const Mods left { Mods::leftButtonModifier };
const Mods right { Mods::rightButtonModifier };
const Mods shiftLeft { Mods::leftButtonModifier | Mods::shiftModifier };
const Mods shiftRight { Mods::rightButtonModifier | Mods::shiftModifier };
const Mods ctrlLeft { Mods::leftButtonModifier | Mods::ctrlModifier };
const Mods altLeft { Mods::leftButtonModifier | Mods::altModifier };

/** Three bands on a 1000 x 400 view at ±12 dB: a left bell at 200 Hz +6 dB, a bell at 2 kHz -6 dB and a
    notch at 8 kHz; undo history empty. */
struct GestureRig : ViewRig
{
    // Band 0 gets placement 1 so the alt-drag case can check that the copy carries it. The refresh
    // at 101 s is the time the nudge and pennant-fade tests count from.
    GestureRig()
    {
        setBand (eq, 0, 200.0, 6.0);
        setPlain (eq, bandParameterId (0, "placement"), 1.0f);
        setBand (eq, 1, 2000.0, -6.0);
        setBand (eq, 2, 8000.0, 0.0, 5);
        refreshAt (101.0);
        eq.flushParameterState(); // the set-up is the undo baseline
        // Clearing the history after the flush makes undoText() report only what a gesture adds;
        // an empty string means it added no step.
        eq.undoManager()->clearUndoHistory();
    }

    juce::Point<float> handle (int band) const { return view->handlePosition (band); }

    // The stored press point goes into every later drag and release as the mouse-down position;
    // clicks sets the click count for the double-click case.
    void press (juce::Point<float> at, Mods mods = left, int clicks = 1)
    {
        pressedAt = at;
        view->mouseDown (mouseAt (*view, at, at, mods, clicks));
    }

    void drag (juce::Point<float> to, Mods mods = left) { view->mouseDrag (mouseAt (*view, to, pressedAt, mods)); }

    /** JUCE's mouse-up carries the buttons that were down. */
    void release (juce::Point<float> at, Mods mods = left) { view->mouseUp (mouseAt (*view, at, pressedAt, mods)); }

    // Press and release at the same point with no drag between, so the view sees no movement.
    void click (juce::Point<float> at, Mods mods = left)
    {
        press (at, mods);
        release (at, mods);
    }

    void dragFromTo (juce::Point<float> from, juce::Point<float> to, Mods mods = left)
    {
        press (from, mods);
        drag (to, mods);
        release (to, mods);
    }

    // Empty when nothing can be undone, which matches a Gesture's empty undo field.
    juce::String undoText() { return eq.undoManager()->canUndo() ? eq.undoManager()->getUndoDescription() : juce::String(); }

    juce::Point<float> pressedAt;
};

// Each gesture gets a fresh GestureRig, so none sees another's bands, selection or undo steps.
TEST (CurveViewGestures, EachGestureEditsListensAndNamesItsUndoStep)
{
    struct Gesture
    {
        const char* name;
        std::function<void (GestureRig&)> act;
        juce::String undo; // empty: nothing to undo
        std::function<void (GestureRig&)> check;
    };

    const std::vector<Gesture> gestures {
        { "click on empty space creates a bell where clicked",
          [] (GestureRig& r) { r.click ({ 500.0f, 150.0f }); }, "Create band",
          [] (GestureRig& r)
          {
              // The view spans 24 dB over 400 pixels, 0.06 dB per pixel, with 0 dB at y 200; a
              // click at y 150 is 50 pixels up, so +3 dB. The new band takes slot 3, after the
              // three set up.
              EXPECT_EQ (r.value (3, "active"), 1.0f);
              EXPECT_EQ (r.value (3, "type"), 0.0f);
              EXPECT_NEAR (r.value (3, "gain"), 3.0f, 0.01f);
              EXPECT_NEAR (r.xOf (r.value (3, "freq")), 500.0f, 0.1f);
              EXPECT_EQ (r.view->getSelectedBand(), 3);
          } },
        { "a 3-pixel jitter still creates",
          [] (GestureRig& r) { r.dragFromTo ({ 500.0f, 150.0f }, { 503.0f, 150.0f }); }, "Create band",
          [] (GestureRig& r) { EXPECT_EQ (r.value (3, "active"), 1.0f); } },
        { "a 4-pixel drag draws a marquee and creates nothing",
          [] (GestureRig& r)
          {
              // Three pixels of movement still count as a click and four start a marquee, so the
              // threshold lies between them.
              r.press ({ 500.0f, 150.0f });
              r.drag ({ 504.0f, 150.0f });
              EXPECT_TRUE (r.view->isMarqueeActive());
              r.release ({ 504.0f, 150.0f });
          },
          "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.value (3, "active"), 0.0f);
              EXPECT_FALSE (r.view->isMarqueeActive());
          } },
        { "a marquee over one handle is a plain selection",
          [] (GestureRig& r) { r.dragFromTo (r.handle (0) - juce::Point<float> (30.0f, 30.0f), r.handle (0) + juce::Point<float> (30.0f, 30.0f)); }, "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.view->getSelectedBand(), 0);
              EXPECT_EQ (r.view->editController().multiSelectionCount(), 0);
              EXPECT_FALSE (r.view->getDeleteButton().isVisible());
          } },
        { "a marquee over two handles is a multi-selection with a delete button and no pennant",
          [] (GestureRig& r)
          {
              // Shows the pennant first so the check can prove that a multi-selection hides it.
              r.view->selectBand (0);
              r.view->syncPennant();
              ASSERT_TRUE (r.view->getPennant().isVisible());
              r.dragFromTo (r.handle (0) - juce::Point<float> (30.0f, 30.0f), r.handle (1) + juce::Point<float> (30.0f, 30.0f));
          },
          "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.view->getSelectedBand(), -1);
              EXPECT_TRUE (r.view->editController().isMultiSelected (0));
              EXPECT_TRUE (r.view->editController().isMultiSelected (1));
              EXPECT_FALSE (r.view->editController().isMultiSelected (2));
              EXPECT_TRUE (r.view->getDeleteButton().isVisible());
              EXPECT_EQ (r.view->getDeleteButton().getButtonText(), juce::String::fromUTF8 ("2 bands \xe2\x9c\x95"));
              EXPECT_FALSE (r.view->getPennant().isVisible());
              r.view->getDeleteButton().onClick();
              EXPECT_EQ (r.value (0, "active") + r.value (1, "active"), 0.0f);
              EXPECT_EQ (r.value (2, "active"), 1.0f);
              EXPECT_EQ (r.undoText(), "Delete bands");
              EXPECT_FALSE (r.view->getDeleteButton().isVisible());
          } },
        { "dragging a member of a multi-selection moves the group",
          [] (GestureRig& r)
          {
              r.view->editController().setSelection ({ 0, 1 });
              // 20 pixels up at 0.06 dB per pixel is +1.2 dB: band 0 goes from 6 to 7.2 and band 1
              // from -6 to -4.8.
              r.dragFromTo (r.handle (0), r.handle (0).translated (0.0f, -20.0f));
          },
          "Move bands",
          [] (GestureRig& r)
          {
              EXPECT_NEAR (r.value (0, "gain"), 7.2f, 0.01f);
              EXPECT_NEAR (r.value (1, "gain"), -4.8f, 0.01f) << "keeps its gain difference";
              EXPECT_EQ (r.view->editController().multiSelectionCount(), 2);
          } },
        { "a right press on empty space does nothing",
          [] (GestureRig& r)
          {
              // Checked while the button is still down, since a right press on a band starts delta
              // listening at once.
              r.press ({ 500.0f, 150.0f }, right);
              EXPECT_EQ (r.eq.deltaListenBand(), -1);
              r.release ({ 500.0f, 150.0f }, right);
          },
          "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.value (3, "active"), 0.0f);
              EXPECT_EQ (r.view->getSelectedBand(), -1);
          } },
        { "shift-click a second band selects both, shift-click one of them leaves the other",
          [] (GestureRig& r)
          {
              r.click (r.handle (0));
              r.click (r.handle (1), shiftLeft);
              EXPECT_EQ (r.view->editController().multiSelectionCount(), 2);
              EXPECT_EQ (r.view->getSelectedBand(), -1);
              r.click (r.handle (0), shiftLeft);
          },
          "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.view->getSelectedBand(), 1);
              EXPECT_EQ (r.view->editController().multiSelectionCount(), 0);
          } },
        { "ctrl-click resets the gain and does not drag",
          [] (GestureRig& r)
          {
              // The drag after a ctrl press must not move the band: the gain resets to 0 and the
              // frequency stays at 200 Hz.
              r.press (r.handle (0), ctrlLeft);
              r.drag ({ 600.0f, 50.0f }, ctrlLeft);
              r.release ({ 600.0f, 50.0f }, ctrlLeft);
          },
          "Reset gain",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.value (0, "gain"), 0.0f);
              EXPECT_NEAR (r.value (0, "freq"), 200.0f, 0.01f);
          } },
        { "alt-drag moves a copy",
          [] (GestureRig& r) { r.dragFromTo (r.handle (0), { 450.0f, 150.0f }, altLeft); }, "Move band",
          [] (GestureRig& r)
          {
              // The original keeps its place. The copy in slot 3 takes band 0's placement and
              // lands at the drop point, where y 150 gives +3 dB as in the create case.
              EXPECT_NEAR (r.value (0, "freq"), 200.0f, 0.01f);
              EXPECT_EQ (r.value (0, "gain"), 6.0f);
              EXPECT_EQ (r.value (3, "active"), 1.0f);
              EXPECT_EQ (r.value (3, "placement"), 1.0f);
              EXPECT_NEAR (r.xOf (r.value (3, "freq")), 450.0f, 0.1f);
              EXPECT_NEAR (r.value (3, "gain"), 3.0f, 0.01f);
              EXPECT_EQ (r.view->getSelectedBand(), 3);
              // Undoing the move leaves the duplication as its own earlier step.
              r.eq.undoManager()->undo();
              EXPECT_EQ (r.eq.undoManager()->getUndoDescription(), "Duplicate band");
          } },
        { "a right press delta-solos the band while held and moves it",
          [] (GestureRig& r)
          {
              // Band 1 at -6 dB sits at y 300. The press is at 318 and the drag to 280 is 38
              // pixels up, 2.28 dB, so the gain ends at -3.72 instead of jumping to the pointer's
              // -4.8.
              r.press (r.handle (1).translated (0.0f, 18.0f), right);
              EXPECT_EQ (r.eq.deltaListenBand(), 1);
              EXPECT_EQ (r.view->getShownDeltaBand(), 1);
              r.drag ({ 700.0f, 280.0f }, right);
              r.release ({ 700.0f, 280.0f }, right);
          },
          "Move band (delta solo)",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.eq.deltaListenBand(), -1);
              EXPECT_NEAR (r.xOf (r.value (1, "freq")), 700.0f, 0.1f);
              EXPECT_NEAR (r.value (1, "gain"), -3.72f, 0.01f) << "grabbed 18 pixels below its handle";
          } },
        { "shift and the right button solo the band while held",
          [] (GestureRig& r)
          {
              // Shift with the right button solos instead of delta-listening, so deltaListenBand
              // stays -1.
              r.press (r.handle (1), shiftRight);
              EXPECT_EQ (r.eq.soloBand(), 1);
              EXPECT_EQ (r.view->getShownSoloBand(), 1);
              EXPECT_EQ (r.eq.deltaListenBand(), -1);
              r.release (r.handle (1), shiftRight);
          },
          "",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.eq.soloBand(), -1);
              EXPECT_EQ (r.view->getSelectedBand(), 1);
          } },
        { "a double-click bypasses the band in one step",
          [] (GestureRig& r)
          {
              r.click (r.handle (0));
              // The first click selects the band. The second press carries a click count of 2 and
              // comes before the double-click event.
              r.press (r.handle (0), left, 2);
              r.view->mouseDoubleClick (mouseAt (*r.view, r.handle (0), left.withoutMouseButtons(), 2));
              r.release (r.handle (0));
          },
          "Toggle band bypass",
          [] (GestureRig& r)
          {
              EXPECT_EQ (r.value (0, "bypass"), 1.0f);
              // One undo empties the history, so neither the selecting click nor the second press
              // left a step of its own.
              r.eq.undoManager()->undo();
              EXPECT_FALSE (r.eq.undoManager()->canUndo());
          } },
        { "wheel up narrows Q",
          [] (GestureRig& r) { r.view->mouseWheelMove (mouseAt (*r.view, r.handle (1), none), test::wheelBy (0.5f)); }, "Adjust Q",
          [] (GestureRig& r) { EXPECT_GT (r.value (1, "q"), 0.7071f); } },
        { "a reversed wheel is negated",
          [] (GestureRig& r)
          {
              // Same 0.5 delta as the previous case but with isReversed set; Q must move the
              // opposite way from its 0.7071 start.
              auto wheel = test::wheelBy (0.5f);
              wheel.isReversed = true;
              r.view->mouseWheelMove (mouseAt (*r.view, r.handle (1), none), wheel);
          },
          "Adjust Q", [] (GestureRig& r) { EXPECT_LT (r.value (1, "q"), 0.7071f); } },
        { "the wheel on empty space does nothing",
          [] (GestureRig& r) { r.view->mouseWheelMove (mouseAt (*r.view, { 500.0f, 150.0f }, none), test::wheelBy (0.5f)); }, "",
          [] (GestureRig&) {} },
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        GestureRig rig;
        // Every rig must start band 1 at Q 0.7071, the value both wheel cases compare against.
        ASSERT_NEAR (rig.value (1, "q"), 0.7071f, 1.0e-3f);
        g.act (rig);
        // The undo text is compared before check runs, because some checks undo or add steps
        // themselves.
        EXPECT_EQ (rig.undoText(), g.undo);
        g.check (rig);
    }
}

TEST (CurveViewGestures, KeysAnswerWhetherTheyWereUsed)
{
    GestureRig rig;
    auto& view = *rig.view;
    const auto key = [&] (int code, Mods mods = {}) { return view.keyPressed (juce::KeyPress (code, mods, 0)); };

    // keyPressed returns whether the key was used; arrows and 'i' do nothing without a selection,
    // so they report unused.
    EXPECT_FALSE (key (juce::KeyPress::leftKey)) << "no selection";
    EXPECT_FALSE (key ('i'));
    EXPECT_TRUE (key ('['));
    // Band 2 is the highest of the active bands 0, 1 and 2.
    EXPECT_EQ (view.getSelectedBand(), 2) << "[ without a selection takes the highest active band";
    view.selectBand (-1);
    EXPECT_TRUE (key (']'));
    EXPECT_EQ (view.getSelectedBand(), 0) << "] the lowest";
    EXPECT_TRUE (key (']'));
    EXPECT_EQ (view.getSelectedBand(), 1);

    // Number keys count from one: '3' selects band 2, and '5' would be band 4, which is inactive
    // here.
    EXPECT_TRUE (key ('3'));
    EXPECT_EQ (view.getSelectedBand(), 2);
    EXPECT_FALSE (key ('5')) << "band 5 is not active";
    EXPECT_EQ (view.getSelectedBand(), 2);
    // Band 2 is the notch, so up and down have nothing to change, while right raises its
    // frequency.
    EXPECT_FALSE (key (juce::KeyPress::upKey)) << "a notch has no gain";
    EXPECT_FALSE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_GT (rig.value (2, "freq"), 8000.0f);
    EXPECT_FALSE (key ('x'));

    EXPECT_TRUE (key ('1'));
    EXPECT_TRUE (key ('i'));
    // 'i' inverted band 0's gain from +6 to -6.
    EXPECT_EQ (rig.value (0, "gain"), -6.0f);
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (view.getSelectedBand(), -1);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey)) << "used even with nothing to delete";

    // '2' selects band 1, and backspace deletes it the way delete does.
    EXPECT_TRUE (key ('2'));
    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (rig.value (1, "active"), 0.0f);

    // A rig with no bands set, so the selection keys have nothing to pick.
    ViewRig empty;
    EXPECT_FALSE (empty.view->keyPressed (juce::KeyPress ('[', {}, 0))) << "no active band";
    EXPECT_FALSE (empty.view->keyPressed (juce::KeyPress (']', {}, 0)));
    EXPECT_FALSE (empty.view->keyPressed (juce::KeyPress ('1', {}, 0)));
}

TEST (CurveViewGestures, NudgesATenthOfASecondApartAreOneUndoStep)
{
    GestureRig rig;
    auto& view = *rig.view;
    view.selectBand (1);
    const auto upKey = juce::KeyPress (juce::KeyPress::upKey);

    // Nudges at 101.0, 101.1 and 101.2 s; the timerCallback before each lets the view see the new
    // clock time.
    for (int i = 0; i < 3; ++i)
    {
        rig.seconds = 101.0 + 0.1 * i;
        view.timerCallback();
        EXPECT_TRUE (view.keyPressed (upKey));
    }

    // The run is still open 0.29 s after the last nudge and closed 0.31 s after it, so it closes
    // between those two gaps.
    rig.seconds = 101.49;
    view.timerCallback();
    EXPECT_TRUE (view.editController().isEditOpen()) << "0.29 s after the last nudge the run is still open";
    rig.seconds = 101.51;
    view.timerCallback();
    EXPECT_FALSE (view.editController().isEditOpen());

    // Three up-nudges moved the gain from -6 to -4.5, 0.5 dB each, and one undo restores all
    // three.
    EXPECT_EQ (rig.value (1, "gain"), -4.5f);
    EXPECT_EQ (rig.undoText(), "Nudge");
    rig.eq.undoManager()->undo();
    EXPECT_EQ (rig.value (1, "gain"), -6.0f);
    EXPECT_FALSE (rig.eq.undoManager()->canUndo()) << "three nudges, one step";

    // A press while a run is open closes it, so the drag is its own step.
    EXPECT_TRUE (view.keyPressed (upKey));
    // "Move band" on top of "Nudge" shows the press closed the key run before the drag began.
    rig.dragFromTo (rig.handle (1), rig.handle (1).translated (0.0f, -10.0f));
    EXPECT_EQ (rig.undoText(), "Move band");
    rig.eq.undoManager()->undo();
    EXPECT_EQ (rig.undoText(), "Nudge");
}

TEST (CurveViewGestures, APointerOverTheRangeHandleKeepsItsBandHovered)
{
    GestureRig rig;
    setPlain (rig.eq, bandParameterId (1, "dyn_active"), 1.0f);
    setPlain (rig.eq, bandParameterId (1, "dyn_range"), -6.0f);
    rig.refreshAt (102.0);

    const auto handle = rig.handle (1);
    const auto range = rig.view->dynamicHandlePosition (1);
    // The range handle must lie more than 20 pixels below the band handle, so keeping the hover
    // there cannot come from a hit on the band handle itself.
    ASSERT_GT (range.y - handle.y, 20.0f) << "well away from the band handle";

    rig.view->mouseMove (mouseAt (*rig.view, range, none));
    // The range handle appears only for a hovered band, so pointing at it first hovers nothing.
    EXPECT_EQ (rig.view->getHoverBand(), -1) << "nothing hovered yet: no range handle shown";
    rig.view->mouseMove (mouseAt (*rig.view, handle, none));
    EXPECT_EQ (rig.view->getHoverBand(), 1);
    rig.view->mouseMove (mouseAt (*rig.view, range, none));
    EXPECT_EQ (rig.view->getHoverBand(), 1);

    // Pressing it drags the range, named as its own step.
    rig.dragFromTo (range, range.translated (0.0f, 50.0f));
    // A 50-pixel drag down at 0.06 dB per pixel is -3 dB, taking the range from -6 to -9.
    EXPECT_EQ (rig.undoText(), "Set dynamic range");
    EXPECT_NEAR (rig.value (1, "dyn_range"), -9.0f, 0.01f);

    rig.view->mouseExit (mouseAt (*rig.view, { -5.0f, -5.0f }, none));
    EXPECT_EQ (rig.view->getHoverBand(), -1);
}

TEST (CurveViewGestures, DeltaToggleLatchesAndEndsWithItsBand)
{
    GestureRig rig;
    auto& view = *rig.view;

    view.toggleDeltaListening (1);
    EXPECT_EQ (rig.eq.deltaListenBand(), 1);
    view.toggleDeltaListening (0);
    EXPECT_EQ (rig.eq.deltaListenBand(), 0) << "another band takes it over";
    view.toggleDeltaListening (0);
    EXPECT_EQ (rig.eq.deltaListenBand(), -1) << "the same band switches it off";
    view.toggleDeltaListening (24);
    view.toggleDeltaListening (-1);
    EXPECT_EQ (rig.eq.deltaListenBand(), -1) << "out of range edits nothing";

    view.toggleDeltaListening (1);
    view.deleteBands (0);
    EXPECT_EQ (rig.eq.deltaListenBand(), 1) << "deleting another band leaves it";
    view.deleteBands (1);
    EXPECT_EQ (rig.eq.deltaListenBand(), -1) << "deleting the delta band ends delta";
    EXPECT_EQ (rig.value (1, "active"), 0.0f);

    // The pennant's headphone button runs the same rule.
    view.selectBand (2);
    view.syncPennant();
    // JUCE's triggerClick posts the click asynchronously, so the message loop is pumped before
    // checking.
    view.getPennant().deltaSoloButton.triggerClick();
    test::pump (30);
    EXPECT_EQ (rig.eq.deltaListenBand(), 2);

    // The out-of-range indices are ignored; only band 0 changes, from +6 to -6.
    view.invertBandGain (-1);
    view.invertBandGain (24);
    view.invertBandGain (0);
    EXPECT_EQ (rig.value (0, "gain"), -6.0f);
    EXPECT_EQ (rig.undoText(), "Invert gain");

    // Solo and delta are set together so that exitListening can be shown to clear both and the
    // selection too.
    rig.eq.setSoloBand (2);
    view.timerCallback();
    view.exitListening();
    EXPECT_EQ (rig.eq.deltaListenBand(), -1);
    EXPECT_EQ (rig.eq.soloBand(), -1);
    EXPECT_EQ (view.getSelectedBand(), -1);

    // The pennant's remove button deletes the band it shows.
    view.selectBand (2);
    view.syncPennant();
    // onClick is called directly, so the deletion happens before the checks without pumping.
    view.getPennant().removeButton.onClick();
    EXPECT_EQ (rig.value (2, "active"), 0.0f);
    EXPECT_FALSE (view.getPennant().isVisible());
}

TEST (CurveViewPennant, PressesOnThePennantNearAHandleGoToTheCurve)
{
    GestureRig rig;
    auto& view = *rig.view;
    setBand (rig.eq, 3, 300.0, 4.0); // a handle right of band 0, under its pennant
    rig.refreshAt (102.0);
    view.selectBand (0);
    view.syncPennant();

    auto& pennant = view.getPennant();
    ASSERT_TRUE (pennant.isVisible());
    // Converts band 3's handle into the pennant's own coordinates, which hitTest expects.
    const auto handle = rig.handle (3).toInt() - pennant.getPosition();
    ASSERT_TRUE (pennant.getLocalBounds().contains (handle)) << "the pennant covers band 3's handle";
    // Presses up to at least 15 pixels from a covered handle pass through to the curve, but 60
    // pixels away the pennant takes them.
    EXPECT_FALSE (pennant.hitTest (handle.x, handle.y));
    EXPECT_FALSE (pennant.hitTest (handle.x + 15, handle.y));
    EXPECT_TRUE (pennant.hitTest (handle.x + 60, handle.y)) << "away from the handle the pennant takes the press";
}

TEST (CurveViewPennant, FlipsLeftWhenItDoesNotFitAndReturnsOnlyPastTheHysteresis)
{
    GestureRig rig;
    auto& view = *rig.view;
    const auto width = (float) view.getPennant().preferredSize().getWidth();
    const auto placeHandleAt = [&] (float x)
    {
        // Maps x over 1000 pixels on a log scale, from 10 Hz at x 0 to 0.475 x 48000 = 22800 Hz at
        // x 1000. Each call moves the clock on 10 ms.
        const auto hz = 10.0 * std::pow (0.475 * 48000.0 / 10.0, x / 1000.0);
        setPlain (rig.eq, bandParameterId (1, "freq"), (float) hz);
        rig.refreshAt (rig.seconds + 0.01);
        view.syncPennant();
        return rig.handle (1).x;
    };

    view.selectBand (1);
    EXPECT_FALSE (view.isPennantFlipped());
    // Unflipped, the pennant's left edge sits 32 pixels right of the handle (checked below), so
    // with the handle past this x its right edge would cross the 1000-pixel width.
    const auto limit = 1000.0f - 32.0f - width; // right edge of the plot reached

    placeHandleAt (limit - 2.0f);
    EXPECT_FALSE (view.isPennantFlipped());
    EXPECT_NEAR ((float) view.getPennant().getX(), rig.handle (1).x + 32.0f, 1.0f);

    placeHandleAt (limit + 2.0f);
    EXPECT_TRUE (view.isPennantFlipped());
    EXPECT_NEAR ((float) view.getPennant().getRight(), rig.handle (1).x - 32.0f, 1.0f);

    // Flipping back needs the handle more than 24 pixels left of the limit: 10 and 22 keep it
    // flipped, 26 unflips it.
    placeHandleAt (limit - 10.0f);
    EXPECT_TRUE (view.isPennantFlipped()) << "fits again, but within the 24-pixel hysteresis";
    placeHandleAt (limit - 22.0f);
    EXPECT_TRUE (view.isPennantFlipped());
    placeHandleAt (limit - 26.0f);
    EXPECT_FALSE (view.isPennantFlipped());
}

TEST (CurveViewPennant, HoldsFor700MillisecondsAfterActivityThenFadesOver150)
{
    GestureRig rig;
    auto& view = *rig.view;
    auto& pennant = view.getPennant();
    view.selectBand (1); // activity at t = 101
    view.syncPennant();
    ASSERT_TRUE (pennant.isVisible());

    // syncPennant works out the alpha from the time since the last activity, so the clock is set
    // before each call.
    const auto alphaAt = [&] (double t)
    {
        rig.seconds = t;
        view.syncPennant();
        return pennant.getAlpha();
    };

    // The selection at 101 s is the activity: full alpha for 700 ms, then a 150 ms fade, so 75 ms
    // into it (101.775) gives about 0.5 and by 101.85 the pennant is hidden.
    EXPECT_EQ (alphaAt (101.7), 1.0f);
    EXPECT_NEAR (alphaAt (101.775), 0.5f, 0.01f);
    EXPECT_TRUE (pennant.isVisible());
    EXPECT_EQ (alphaAt (101.85), 0.0f);
    EXPECT_FALSE (pennant.isVisible());

    // Hovering a band renews the activity on every synchronisation.
    view.mouseMove (mouseAt (view, rig.handle (1), none));
    EXPECT_EQ (alphaAt (102.5), 1.0f);
    EXPECT_EQ (alphaAt (104.0), 1.0f);
    EXPECT_TRUE (pennant.isVisible());
    view.mouseExit (mouseAt (view, { -1.0f, -1.0f }, none));
    // The last renewal was the sync at 104.0 while hovering, so 104.7 is still inside the hold and
    // 104.86 is past the 850 ms of hold and fade.
    EXPECT_EQ (alphaAt (104.7), 1.0f);
    EXPECT_EQ (alphaAt (104.86), 0.0f);

    // Zero gives full alpha, and a value far past the fade gives none.
    EXPECT_EQ (CurveView::pennantAlphaAfter (0.0), 1.0f);
    EXPECT_EQ (CurveView::pennantAlphaAfter (5000.0), 0.0f);

    view.pennantEnabled = false;
    view.selectBand (0);
    // The comma operator runs syncPennant first and then reads visibility; with pennantEnabled
    // off, a selection no longer shows the pennant.
    EXPECT_FALSE ((view.syncPennant(), pennant.isVisible())) << "not while the band dock shows the band";
}

} // namespace
} // namespace qn::ui
