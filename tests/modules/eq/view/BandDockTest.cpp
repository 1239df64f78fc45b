/*
 * Tests the band dock widget against a logged EQ. It checks the exact layout at its natural
 * 932-pixel width and when narrowed, and which rows and buttons are shown, enabled or dimmed for
 * each band type. It also checks the requests its buttons send to the owner, the one-step Toggle
 * Dynamics edit, and rebinding when the band or the target EQ changes. Every test builds a
 * DockRig, which writes parameter values first, then creates the dock, wires each callback to
 * record a string, sizes it and selects a band.
 */
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandDock.h"
#include "modules/eq/view/EqBandText.h"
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
using K = DraggableValueRow;
using R = juce::Rectangle<int>;

// Lets cases name a band parameter by its key alone, on band 0 unless another band is given.
juce::String id (const char* key, int band = 0) { return bandParameterId (band, key); }

/** A dock at its natural size on an own-mode EQ, recording what it asks its owner for. */
struct DockRig : plugin::test::LoggedEq
{
    // The values are written before the dock exists, so the first setBand already shows them; the
    // default width of 932 is the natural size the layout test checks against.
    explicit DockRig (const Values& values = {}, int band = 0, int width = 932)
    {
        set (values);
        dock = std::make_unique<BandDock> (eq, theme);
        // Each request is recorded as text such as "remove 4", so a test can compare the whole
        // sequence of requests with one StringArray; onEdited only counts.
        dock->onDeltaSolo = [this] (int b) { requests.add ("delta " + juce::String (b)); };
        dock->onRemoveBand = [this] (int b) { requests.add ("remove " + juce::String (b)); };
        dock->onInvertGain = [this] (int b) { requests.add ("invert " + juce::String (b)); };
        dock->onStepBand = [this] (int d) { requests.add ("step " + juce::String (d)); };
        dock->onEdited = [this] { ++edits; };
        dock->setSize (width, 64);
        dock->setBand (band);
    }

    /** Clicks each button and lets the clicks arrive. */
    void click (std::initializer_list<juce::Button*> buttons)
    {
        for (auto* b : buttons)
            b->triggerClick();

        // In JUCE, triggerClick delivers the click through a posted message, so without pumping no
        // click handler would run before the checks.
        test::pump (50);
    }

    Theme theme = makeTheme (ThemeId::aqua, false);
    std::unique_ptr<BandDock> dock;
    juce::StringArray requests;
    int edits = 0;
};

TEST (BandDock, LayoutAtItsNaturalSizeAndNarrower)
{
    DockRig rig;
    auto& d = *rig.dock;

    // Each entry pairs a child with its exact bounds at width 932: the right block of remove,
    // delta solo and on, the small buttons and boxes on the left, then the parameter rows, with
    // the 8-pixel threshold strip between Thresh and Attack.
    const std::vector<std::pair<juce::Component*, R>> expected {
        { &d.removeButton, { 789, 16, 24, 32 } },     { &d.deltaSoloButton, { 835, 17, 26, 30 } }, { &d.onButton, { 888, 16, 28, 32 } },
        { &d.propQButton, { 7, 39, 22, 18 } },        { &d.invertGainButton, { 31, 39, 22, 18 } }, { &d.previousButton, { 55, 39, 13, 18 } },
        { &d.nextButton, { 70, 39, 13, 18 } },        { &d.typeBox, { 85, 7, 90, 24 } },           { &d.placementBox, { 85, 33, 90, 24 } },
        { &d.row (K::Freq), { 176, 6, 60, 52 } },     { &d.row (K::Gain), { 236, 6, 60, 52 } },    { &d.row (K::Q), { 296, 6, 60, 52 } },
        { &d.row (K::Slope), { 356, 6, 60, 52 } },    { &d.dynButton, { 428, 16, 30, 32 } },       { &d.autoButton, { 462, 16, 54, 32 } },
        { &d.row (K::Range), { 522, 6, 64, 52 } },    { &d.row (K::Thresh), { 586, 6, 56, 52 } },  { &d.threshold(), { 642, 9, 8, 46 } },
        { &d.row (K::Attack), { 650, 6, 64, 52 } },   { &d.row (K::Release), { 714, 6, 64, 52 } },
    };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (expected[i].first->getBounds(), expected[i].second) << "entry " << i;
        EXPECT_TRUE (expected[i].first->isVisible()) << "entry " << i;
    }

    // The band number area is a region the dock reports, not a child, so it is checked apart from
    // the list.
    EXPECT_EQ (d.bandNumberArea(), R (6, 6, 78, 32));

    // A narrower dock takes the width from the rightmost columns of the left part.
    d.setSize (900, 64);
    // Going from 932 to 900 takes all 32 pixels from Release (64 to 32), while Attack keeps its
    // full 64.
    EXPECT_EQ (d.row (K::Release).getWidth(), 32);
    EXPECT_EQ (d.row (K::Attack).getWidth(), 64);
    // The remove button moves from 789 to 757, the same 32 pixels, so the right block only shifts.
    EXPECT_EQ (d.removeButton.getX(), 757) << "the right block keeps its 138 pixels";
    EXPECT_EQ (d.onButton.getRight(), 884);
}

TEST (BandDock, EnablementAndAlphaFollowTheBandType)
{
    struct Case
    {
        const char* name;
        Values values;
        int band;
        // One letter per row in the fixed order Freq, Gain, Q, Shape, Slope, matching the loop
        // below.
        const char* rows;        // Freq Gain Q Shape Slope, "-" where hidden
        bool dynamics, manual;   // dynamics available; attack and release in force
    };

    for (const auto& c : { Case { "bell", {}, 0, "FGQ-L", true, false },
                           Case { "bell manual", { { id ("dyn_auto"), 0.0f } }, 0, "FGQ-L", true, true },
                           Case { "low shelf", { { id ("type"), 1.0f } }, 0, "FG-S-", true, false },
                           Case { "high pass", { { id ("type"), 3.0f } }, 0, "F-Q-L", false, false } })
    {
        DockRig rig (c.values, c.band);
        auto& d = *rig.dock;
        juce::String rows;

        for (const auto& [kind, letter] : { std::pair { K::Freq, "F" }, std::pair { K::Gain, "G" }, std::pair { K::Q, "Q" }, std::pair { K::Shape, "S" }, std::pair { K::Slope, "L" } })
            rows << (d.row (kind).isVisible() ? letter : "-");

        EXPECT_EQ (rows, c.rows) << c.name;
        // Invert gain stays visible on every type but is enabled only when the Gain row is shown,
        // as on the bell and the low shelf.
        EXPECT_EQ (d.invertGainButton.isEnabled(), juce::String (c.rows).containsChar ('G')) << c.name;
        EXPECT_TRUE (d.invertGainButton.isVisible()) << c.name;
        EXPECT_EQ (d.dynButton.isEnabled(), c.dynamics) << c.name;
        EXPECT_EQ (d.autoButton.isEnabled(), c.dynamics) << c.name;
        EXPECT_EQ (d.threshold().isVisible(), c.dynamics) << c.name;
        EXPECT_TRUE (d.previousButton.isEnabled() && d.nextButton.isEnabled()) << c.name;

        // Dynamics rows never hide; when not in force they are disabled and dimmed to alpha 0.4,
        // and Attack and Release also need manual mode.
        for (const auto& [kind, inForce] : { std::pair { K::Range, c.dynamics }, std::pair { K::Thresh, c.dynamics },
                                             std::pair { K::Attack, c.dynamics && c.manual }, std::pair { K::Release, c.dynamics && c.manual } })
        {
            EXPECT_TRUE (d.row (kind).isVisible()) << c.name << " " << kind << ": the dock has no folded section";
            EXPECT_EQ (d.row (kind).isEnabled(), inForce) << c.name << " " << kind;
            EXPECT_EQ (d.row (kind).getAlpha(), inForce ? 1.0f : 0.4f) << c.name << " " << kind;
        }
    }

    // Band -1 leaves the dock with no band to show.
    DockRig none ({}, -1);
    auto& d = *none.dock;
    std::vector<juce::Component*> shown;

    for (auto* child : d.getChildren())
        if (child->isVisible())
            shown.push_back (child);

    EXPECT_EQ (shown, (std::vector<juce::Component*> { &d.previousButton, &d.nextButton })) << "only the step buttons, disabled";
    EXPECT_FALSE (d.previousButton.isEnabled());
    EXPECT_FALSE (d.nextButton.isEnabled());
    EXPECT_EQ (d.onButton.getButtonText(), "On");

    // With no band, none of these clicks may reach the owner.
    none.click ({ &d.previousButton, &d.nextButton, &d.removeButton, &d.deltaSoloButton, &d.invertGainButton });
    EXPECT_TRUE (none.requests.isEmpty());
}

TEST (BandDock, ButtonsAskTheOwnerForTheBandTheyShow)
{
    // Band 4 is a bypassed bell; the tooltips below count bands from one, so it shows as Band 5.
    DockRig rig ({ { id ("bypass", 4), 1.0f }, { id ("type", 4), 0.0f } }, 4);
    auto& d = *rig.dock;
    EXPECT_EQ (d.onButton.getButtonText(), "Off") << "a bypassed band";
    // The on button's toggle state is true while the band is bypassed, and its text then reads
    // "Off".
    EXPECT_TRUE (d.onButton.getToggleState());
    EXPECT_EQ (d.deltaSoloButton.getTooltip(), "Delta solo Band 5");
    EXPECT_EQ (d.removeButton.getTooltip(), "Remove Band 5");

    rig.click ({ &d.previousButton, &d.nextButton, &d.removeButton, &d.deltaSoloButton, &d.invertGainButton });
    // Requests arrive in click order: previous steps by -1, next by +1, and the others carry the
    // shown band, 4.
    EXPECT_EQ (rig.requests, juce::StringArray ({ "step -1", "step 1", "remove 4", "delta 4", "invert 4" }));

    rig.click ({ &d.onButton });
    // The on button writes bypass itself instead of asking the owner, so the parameter returns to
    // 0.
    EXPECT_EQ (rig (id ("bypass", 4)), 0.0f);
    EXPECT_EQ (d.onButton.getButtonText(), "On");

    // setDeltaSolo only sets the button state from outside; it records no request.
    d.setDeltaSolo (true);
    EXPECT_TRUE (d.deltaSoloButton.getToggleState());
}

TEST (BandDock, DynOnABellWithNoRangeIsOneToggleDynamicsStep)
{
    DockRig rig;
    auto& d = *rig.dock;
    ASSERT_FALSE (d.dynButton.getToggleState());

    // From a range of 0, one click writes dyn_active, a starting range of -1.5 and dyn_auto
    // together, as one gesture, one edit notice and one named undo step.
    rig.click ({ &d.dynButton });
    EXPECT_EQ (rig (id ("dyn_active")), 1.0f);
    EXPECT_EQ (rig (id ("dyn_range")), -1.5f);
    EXPECT_EQ (rig (id ("dyn_auto")), 1.0f);
    EXPECT_TRUE (d.dynButton.getToggleState()) << "it mirrors dyn_active";
    EXPECT_TRUE (rig.log.everyWriteIsOneGesture());
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), "Toggle Dynamics");

    rig.eq.undoManager()->undo();
    EXPECT_EQ (rig (id ("dyn_active")), 0.0f);
    EXPECT_EQ (rig (id ("dyn_range")), 0.0f) << "one step undoes every write";
    // The button does not follow the undo by itself; re-selecting the band refreshes it from
    // dyn_active.
    d.setBand (0);
    EXPECT_FALSE (d.dynButton.getToggleState()) << "a refresh re-reads dyn_active";
}

TEST (BandDock, RebindsOnBandChangeAndLetsGoOnSetTarget)
{
    plugin::test::LoggedEq other;
    // Band 2 gets type 3 and placement 4 while the dock starts on band 0, whose type box still
    // shows index 0.
    DockRig rig ({ { id ("type", 2), 3.0f }, { id ("placement", 2), 4.0f } });
    auto& d = *rig.dock;
    EXPECT_EQ (d.typeBox.getSelectedItemIndex(), 0);

    d.setBand (2);
    EXPECT_EQ (d.typeBox.getText(), bandTypeDisplayName (3));
    EXPECT_EQ (d.placementBox.getText(), "Side");
    EXPECT_EQ (d.row (K::Freq).getBand(), 2);

    // The type box now writes to band 2 only; band 0 keeps type 0.
    d.typeBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (rig (id ("type", 2)), 1.0f);
    EXPECT_EQ (rig (id ("type", 0)), 0.0f);

    // Switching to another EQ drops the band (-1), hides the controls and unbinds the rows.
    d.setTarget (other.eq, false);
    EXPECT_EQ (d.getBand(), -1);
    EXPECT_FALSE (d.typeBox.isVisible());
    EXPECT_FALSE (d.row (K::Freq).isBound());

    const auto before = rig.allValues();
    // Toggling after setTarget must not reach the old EQ.
    d.onButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rig.allValues(), before) << "no attachment survives setTarget";

    // Selecting a band after setTarget binds to the new EQ, so the on button writes bypass there.
    d.setBand (1);
    d.onButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (other (id ("bypass", 1)), 1.0f);
}

} // namespace
} // namespace qn::ui
