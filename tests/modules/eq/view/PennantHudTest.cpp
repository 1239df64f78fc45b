/*
 * Tests PennantHud, the per-band panel of an own-mode EQ, through PennantRig. The rig presets
 * parameter values, builds the pennant, counts its onEdited calls and resizes it to its preferred
 * size after each change. The cases check that rows follow the band type and that size follows the
 * rows and the open dynamics section. They also check that the dynamics toggle is one undo step,
 * that auto mode dims attack and release, and that slope snaps by type. The rest cover gain
 * colouring, gesture closing on a band change, shape-based hit testing and the per-band buttons.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandControls.h"
#include "modules/eq/view/EqBandText.h"
#include "modules/eq/view/PennantHud.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::Values;
using test::mouseAt;
using K = DraggableValueRow;

// Builds the parameter id of key on band, with band 0 by default.
juce::String id (const char* key, int band = 0) { return bandParameterId (band, key); }

/** A pennant on an own-mode EQ, sized as it asks to be after every change. */
struct PennantRig : plugin::test::LoggedEq
{
    explicit PennantRig (const Values& values = {}, int band = 0)
    {
        // Values are set before the pennant exists, so it reads them when it is built.
        set (values);
        pennant = std::make_unique<PennantHud> (eq, theme);
        pennant->onEdited = [this] { ++edits; };
        pennant->setBand (band);
        fit();
    }

    // The size depends on which rows and sections show, so fit is repeated after every click that
    // can change them.
    void fit() { pennant->setSize (pennant->preferredSize().getWidth(), pennant->preferredSize().getHeight()); }

    /** Which main rows show, "F G Q S L" in order with "-" for a hidden one, and "D" with a dynamics header. */
    [[nodiscard]] juce::String shownRows() const
    {
        juce::String s;

        // Letters appear in this fixed order. For example, "FGQ-LD" means freq, gain, Q and slope
        // show, shape is hidden, and a dynamics header is present.
        for (const auto& [kind, letter] : { std::pair { K::Freq, "F" }, std::pair { K::Gain, "G" }, std::pair { K::Q, "Q" }, std::pair { K::Shape, "S" }, std::pair { K::Slope, "L" } })
            s << (pennant->row (kind).isVisible() ? letter : "-");

        // "D" is appended only when the dynamics header rectangle is non-empty.
        return s + (pennant->dynamicsHeader().isEmpty() ? "" : "D");
    }

    void clickHeader (bool foldZone)
    {
        const auto header = pennant->dynamicsHeader();
        // The fold zone is hit 4 px inside the header's right edge; otherwise the click lands 10
        // px inside its left edge. Both clicks use the header's vertical centre.
        const juce::Point<float> at ((float) (foldZone ? header.getRight() - 4 : header.getX() + 10), (float) header.getCentreY());
        // Only mouseUp is sent, because the pennant is expected to act on it without a matching
        // mouseDown.
        pennant->mouseUp (mouseAt (*pennant, at, juce::ModifierKeys {}));
        fit();
    }

    Theme theme = makeTheme (ThemeId::aqua, false);
    std::unique_ptr<PennantHud> pennant;
    int edits = 0;
};

TEST (PennantHud, RowsFollowTheBandType)
{
    // One entry per type index 0 to 7. For example, index 5 expects "F-Q--": freq and Q only, with
    // no dynamics header.
    const char* expected[] { "FGQ-LD", "FG-S-D", "FG-S-D", "F-Q-L", "F-Q-L", "F-Q--", "F-Q-L", "FG-S-D" };

    for (int type = 0; type < 8; ++type)
    {
        PennantRig rig ({ { id ("type"), (float) type } });
        EXPECT_EQ (rig.shownRows(), expected[type]) << bandTypeDisplayName (type);
        EXPECT_TRUE (rig.pennant->isVisible());
        EXPECT_TRUE (rig.pennant->typeMenu().isVisible());
    }

    // Band -1 is no band: the pennant hides, no row shows, freq is unbound and the type menu
    // selects nothing.
    PennantRig none ({}, -1);
    EXPECT_FALSE (none.pennant->isVisible());
    EXPECT_EQ (none.shownRows(), "-----");
    EXPECT_FALSE (none.pennant->row (K::Freq).isBound());
    EXPECT_EQ (none.pennant->typeMenu().getSelectedIndex(), -1);
}

TEST (PennantHud, PreferredSizeFollowsRowsAndTheDynamicsSection)
{
    PennantRig notch ({ { id ("type"), 5.0f } });
    // Type 5 is 176 x 104. A bell is 176 x 167, and opening dynamics below makes it 278 tall, 111
    // px more.
    EXPECT_EQ (notch.pennant->preferredSize(), juce::Rectangle<int> (176, 104));

    PennantRig bell;
    EXPECT_EQ (bell.pennant->preferredSize(), juce::Rectangle<int> (176, 167));

    bell.clickHeader (true);
    EXPECT_TRUE (bell.pennant->isDynamicsOpen());
    EXPECT_EQ (bell.pennant->preferredSize(), juce::Rectangle<int> (176, 278));
    // Opening the fold counts as one edit but writes no parameter, so the host log stays empty.
    EXPECT_EQ (bell.edits, 1);
    EXPECT_TRUE (bell.log.events.empty()) << "folding edits nothing";

    // Every slot lies inside the pennant.
    for (auto* child : bell.pennant->getChildren())
    {
        if (child->isVisible())
        {
            EXPECT_TRUE (bell.pennant->getLocalBounds().contains (child->getBounds())) << child->getName();
        }
    }

    // The threshold control is 8 px wide, and the Thresh row starts at its right edge.
    EXPECT_EQ (bell.pennant->threshold().getWidth(), 8);
    EXPECT_EQ (bell.pennant->row (K::Thresh).getX(), bell.pennant->threshold().getRight());
}

TEST (PennantHud, DynamicsToggleIsOneStepAndPrimesAZeroRange)
{
    struct Case
    {
        float range;
        float autoBefore;
        float rangeAfter, autoAfter;
    };

    // With range 0, switching dynamics on must also set range to -1.5 and auto to 1. With range
    // -6, both are left as they were.
    for (const auto& c : { Case { 0.0f, 0.0f, -1.5f, 1.0f }, Case { -6.0f, 0.0f, -6.0f, 0.0f } })
    {
        PennantRig rig ({ { id ("dyn_range"), c.range }, { id ("dyn_auto"), c.autoBefore } });
        rig.clickHeader (false);
        EXPECT_EQ (rig (id ("dyn_active")), 1.0f);
        EXPECT_EQ (rig (id ("dyn_range")), c.rangeAfter) << c.range;
        EXPECT_EQ (rig (id ("dyn_auto")), c.autoAfter) << c.range;
        // All writes of the toggle sit in gestures, and a single undo step named "Toggle Dynamics"
        // covers them.
        EXPECT_TRUE (rig.log.everyWriteIsOneGesture());
        EXPECT_EQ (rig.edits, 1);
        EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), "Toggle Dynamics");
        EXPECT_EQ (rig.pennant->dynamicsHeaderText(), c.autoAfter > 0.5f ? juce::String::fromUTF8 ("Dyn On \xc2\xb7 Auto") : "Dyn On");

        // One undo restores all three parameters, including the primed range and auto.
        rig.eq.undoManager()->undo();
        EXPECT_EQ (rig (id ("dyn_active")), 0.0f);
        EXPECT_EQ (rig (id ("dyn_range")), c.range) << "one step undoes every write";
        EXPECT_EQ (rig (id ("dyn_auto")), c.autoBefore);
    }

    // Switching dynamics off clears the active flag but leaves the range at 0.
    PennantRig on ({ { id ("dyn_active"), 1.0f } });
    on.clickHeader (false);
    EXPECT_EQ (on (id ("dyn_active")), 0.0f);
    EXPECT_EQ (on (id ("dyn_range")), 0.0f) << "switching off leaves the range";

    PennantRig pass ({ { id ("type"), 3.0f } });
    plugin::QuarnelEqAudioProcessor& eq = pass.eq;
    // Type 3 shows no dynamics header ("F-Q-L"), yet toggleDynamics on band 0 still succeeds. The
    // test expects false for band 24.
    EXPECT_TRUE (toggleDynamics (eq, 0)) << "the shared rule does not look at the type";
    EXPECT_FALSE (toggleDynamics (eq, 24));
}

TEST (PennantHud, AutomaticModeDimsAttackAndReleaseOnly)
{
    PennantRig rig ({ { id ("dyn_active"), 1.0f }, { id ("dyn_auto"), 1.0f } });
    // The fold is opened so the dynamics rows are laid out and can be queried.
    rig.clickHeader (true);

    for (const auto& [kind, enabled] : { std::pair { K::Range, true }, std::pair { K::Thresh, true }, std::pair { K::Attack, false }, std::pair { K::Release, false } })
    {
        EXPECT_EQ (rig.pennant->row (kind).isEnabled(), enabled) << kind;
        EXPECT_EQ (rig.pennant->row (kind).getAlpha(), enabled ? 1.0f : 0.4f) << kind;
    }

    // A wheel move over the disabled Attack row must write nothing.
    rig.pennant->row (K::Attack).mouseWheelMove (mouseAt (rig.pennant->row (K::Attack), { 5.0f, 5.0f }), test::wheelBy (1.0f));
    EXPECT_TRUE (rig.log.events.empty());

    // set changes the parameter without the pennant knowing, so refresh is needed before Attack
    // shows as enabled again.
    rig.set ({ { id ("dyn_auto"), 0.0f } });
    rig.pennant->refresh();
    EXPECT_TRUE (rig.pennant->row (K::Attack).isEnabled());
}

TEST (PennantHud, SlopeSnapsByType)
{
    PennantRig rig ({ { id ("slope"), 24.0f } });
    auto& slope = rig.pennant->row (K::Slope);
    const auto wheel = [&] (float delta) { slope.mouseWheelMove (mouseAt (slope, { 5.0f, 5.0f }), test::wheelBy (delta)); };

    // On the default type, one wheel step moves slope 24 to 36 and back.
    wheel (1.0f);
    EXPECT_EQ (rig (id ("slope")), 36.0f);
    wheel (-1.0f);
    EXPECT_EQ (rig (id ("slope")), 24.0f);

    rig.set ({ { id ("type"), 3.0f } });
    rig.pennant->refresh();
    // Changing to type 3 keeps the row at 24; the next step then goes to 30 instead of 36.
    EXPECT_EQ (slope.getValue(), 24.0);
    wheel (1.0f);
    EXPECT_EQ (rig (id ("slope")), 30.0f) << "a high pass takes every sixth";

    // Each tuple is input, expected bell snap and expected six snap. For example, 17.9 gives 12
    // and 18, 15.0 gives 12 and 18, 14.9 gives 12 both ways, and 200 gives 96 both ways.
    for (const auto& [in, bell, six] : { std::tuple { 5.0, 12.0, 12.0 }, std::tuple { 18.0, 24.0, 18.0 }, std::tuple { 17.9, 12.0, 18.0 }, std::tuple { 60.0, 72.0, 60.0 },
                                        std::tuple { 59.9, 48.0, 60.0 }, std::tuple { 200.0, 96.0, 96.0 }, std::tuple { 14.9, 12.0, 12.0 }, std::tuple { 15.0, 12.0, 18.0 } })
    {
        EXPECT_EQ (snapBellSlope (in), bell) << in;
        EXPECT_EQ (snapSlopeToSixes (in), six) << in;
    }
}

TEST (PennantHud, GainIsColouredBySign)
{
    // Zero gain has no value colour. Negative gain uses the theme's clip colour, and positive gain
    // uses the fixed colour below.
    for (const auto& [gain, coloured] : { std::pair { -3.0f, true }, std::pair { 0.0f, false }, std::pair { 3.0f, true } })
    {
        PennantRig rig ({ { id ("gain"), gain } });
        const auto& row = rig.pennant->row (K::Gain);
        EXPECT_EQ (row.hasValueColour, coloured) << gain;

        if (coloured)
        {
            EXPECT_EQ (row.valueColour, gain < 0 ? rig.theme.clip : juce::Colour (0xff4ade68)) << gain;
        }
    }

    PennantRig rig;
    auto& gain = rig.pennant->row (K::Gain);
    // One wheel step down from gain 0 must colour the row at once as negative, counting as one
    // edit.
    gain.mouseWheelMove (mouseAt (gain, { 5.0f, 5.0f }), test::wheelBy (-1.0f));
    EXPECT_TRUE (gain.hasValueColour) << "recoloured by the edit itself";
    EXPECT_EQ (gain.valueColour, rig.theme.clip);
    EXPECT_EQ (rig.edits, 1);
}

TEST (PennantHud, ABandChangeLeavesNoGestureOpen)
{
    PennantRig rig ({ { id ("dyn_auto"), 0.0f } });
    rig.clickHeader (true);
    auto& slider = rig.pennant->threshold();
    // A threshold press and a freq drag both open gestures before the band changes.
    slider.mouseDown (mouseAt (slider, { 4.0f, 2.0f }));
    auto& freq = rig.pennant->row (K::Freq);
    freq.mouseDown (mouseAt (freq, { 5.0f, 5.0f }));
    freq.mouseDrag (mouseAt (freq, { 5.0f, -40.0f }, { 5.0f, 5.0f }));

    rig.pennant->setBand (1);
    int open = 0;

    // Each begin adds one and each end subtracts one, so zero means every gesture opened before
    // setBand was closed.
    for (const auto& e : rig.log.events)
        open += e.startsWith ("b") ? 1 : (e.startsWith ("e") ? -1 : 0);

    EXPECT_EQ (open, 0);
    EXPECT_FALSE (slider.isDragging());
    // The threshold control follows the new band.
    EXPECT_EQ (slider.band, 1);

    rig.log.events.clear();
    // The freq row still receives the later drag and mouse-up, but it must log nothing because its
    // drag was cut by the band change.
    freq.mouseDrag (mouseAt (freq, { 5.0f, -80.0f }, { 5.0f, 5.0f }));
    freq.mouseUp (mouseAt (freq, { 5.0f, -80.0f }, { 5.0f, 5.0f }, {}));
    EXPECT_TRUE (rig.log.events.empty()) << "the old drag does not go on on the new band";
}

TEST (PennantHud, HitTestFollowsTheShapeAndLetsHandlesThrough)
{
    PennantRig rig;
    // With the unflipped placement, the point lies on the left. x 2 at y 5 is outside the shape,
    // while x 3 at y 40 is on the point.
    rig.pennant->place ({ 100.0f, 50.0f, 176.0f, 167.0f, 100.0f, 90.0f, false });
    EXPECT_TRUE (rig.pennant->hitTest (100, 80));
    EXPECT_FALSE (rig.pennant->hitTest (2, 5)) << "outside the point";
    EXPECT_TRUE (rig.pennant->hitTest (3, 40)) << "on the point, at the anchor's height";

    // Points for which passThroughAt returns true fail the hit test, so clicks there reach what
    // lies beneath; here that is x below 30.
    rig.pennant->passThroughAt = [] (juce::Point<int> p) { return p.x < 30; };
    EXPECT_FALSE (rig.pennant->hitTest (20, 40));
    EXPECT_TRUE (rig.pennant->hitTest (100, 80));

    // Flipped, the point moves to the right edge, so x 172 at y 40 hits and x 174 at y 5 misses.
    rig.pennant->place ({ 100.0f, 50.0f, 176.0f, 167.0f, 276.0f, 90.0f, true });
    EXPECT_TRUE (rig.pennant->hitTest (172, 40)) << "flipped, the point is on the right";
    EXPECT_FALSE (rig.pennant->hitTest (174, 5));
    EXPECT_EQ (rig.pennant->outlineInParent().getBounds().getX(), 100.0f);

    // With no band, the pennant refuses every hit.
    rig.pennant->setBand (-1);
    EXPECT_FALSE (rig.pennant->hitTest (100, 80));
}

TEST (PennantHud, ButtonsAreBoundToTheBandAndNamedForIt)
{
    PennantRig rig ({ { id ("bypass", 2), 1.0f } }, 2);
    EXPECT_TRUE (rig.pennant->bypassButton.getToggleState());
    // Band index 2 is named "Band 3" in tooltips.
    EXPECT_EQ (rig.pennant->bypassButton.getTooltip(), "Bypass Band 3");
    EXPECT_EQ (rig.pennant->removeButton.getTooltip(), "Remove Band 3");

    int soloed = -1, removed = 0;
    rig.pennant->onDeltaSolo = [&] (int band) { soloed = band; };
    rig.pennant->onRemove = [&] { ++removed; };
    rig.pennant->deltaSoloButton.triggerClick();
    rig.pennant->removeButton.triggerClick();
    rig.pennant->propQButton.triggerClick();
    // triggerClick posts its click asynchronously, so the message loop is pumped before the
    // callbacks and the prop_q write are checked.
    test::pump (50);
    EXPECT_EQ (soloed, 2);
    EXPECT_EQ (removed, 1);
    // prop_q is 0 after one click; the message says the pennant starts with proportional Q on.
    EXPECT_EQ (rig (id ("prop_q", 2)), 0.0f) << "proportional Q starts on";
    EXPECT_EQ (rig.pennant->removeButton.getButtonText(), juce::String::fromUTF8 ("\xc3\x97"));
}

} // namespace
} // namespace qn::ui
