/*
 * Tests BandEditController on an EQ plotted into a 1000 x 400 area at 48 kHz and +-12 dB. Cases
 * give points in Hz and dB through xOf and yOf. Every named edit must leave no edit open and write
 * only inside whole gestures. It must also leave exactly one undo step with its name, and one undo
 * must restore every prior value. Other tests cover edits that don't apply, reuse of a deleted
 * slot, fine mode without start values, the rules of single and multiple selection, and use inside
 * a chain with no undo manager.
 */
#include "modules/eq/EqModule.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/BandEditController.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::QuarnelEqAudioProcessor;
using plugin::test::GestureLog;
using plugin::test::readPlain;
using plugin::test::setPlain;
using plugin::test::Values;

// Must match the rate passed to setGeometry, or xOf would place points at other frequencies than
// the controller reads.
constexpr double rate = 48000.0;

// The plot every case uses: 1000 x 400 pixels at +-12 dB.
float xOf (double hz) { return (float) (plugin::eqDisplayProportionOf (hz, rate) * 1000.0); }
// Linear in dB from +12 at y 0 to -12 at y 400; for example 0 dB gives 200 and +6 dB gives 100.
float yOf (double db) { return (float) (400.0 - (db + 12.0) / 24.0 * 400.0); }
juce::Point<float> at (double hz, double db) { return { xOf (hz), yOf (db) }; }

juce::String id (int band, const char* key) { return bandParameterId (band, key); }

struct OwnEq : plugin::test::LoggedEq
{
    // The same area, rate and dB range as xOf and yOf, so a point built by at() maps back to its
    // Hz and dB.
    OwnEq() { controller.setGeometry ({ 0.0f, 0.0f, 1000.0f, 400.0f }, rate, 12.0f, -12.0f); }

    // Declared in the derived struct, so it is built after the base and the eq it binds to already
    // exists.
    BandEditController controller { eq };
};

// Band 0 as an active bell at 100 Hz and +2 dB.
const Values bell100 { { id (0, "active"), 1 }, { id (0, "type"), 0 }, { id (0, "freq"), 100 }, { id (0, "gain"), 2 } };

TEST (BandEditController, EveryEditIsOneNamedUndoStepOfWholeGestures)
{
    struct Case
    {
        const char* name;
        Values before;
        std::function<void (BandEditController&)> edit;
        std::function<void (OwnEq&)> check;
    };

    // An active band at the given frequency and gain, a bell (type 0) unless another type is
    // given.
    const auto bandAt = [] (int band, double hz, double db, int type = 0) -> Values
    { return { { id (band, "active"), 1 }, { id (band, "type"), (float) type }, { id (band, "freq"), (float) hz }, { id (band, "gain"), (float) db } }; };
    const auto merged = [] (Values a, const Values& b) { a.insert (b.begin(), b.end()); return a; };

    const std::vector<Case> cases {
        { "Create band", { { id (0, "gain"), 5 }, { id (0, "q"), 2 } }, [] (auto& c) { EXPECT_EQ (c.createBandAt (at (40, 9)), 0); },
          [] (OwnEq& r)
          {
              EXPECT_EQ (r (id (0, "type")), 3.0f) << "a click at 40 Hz makes a high pass";
              EXPECT_NEAR (r (id (0, "freq")), 40.0f, 0.01f);
              EXPECT_EQ (r (id (0, "gain")), 0.0f) << "passes get no gain, however high the click";
              EXPECT_EQ (r (id (0, "active")), 1.0f);
              EXPECT_FLOAT_EQ (r (id (0, "q")), 2.0f) << "the slot keeps its Q";
          } },
        { "Create band", bandAt (0, 100, 0), [] (auto& c) { EXPECT_EQ (c.createBandAt (at (18000, 3)), 1); },
          [] (OwnEq& r) { EXPECT_EQ (r (id (1, "type")), 4.0f); EXPECT_EQ (r (id (1, "gain")), 0.0f); } },
        { "Create band", { { id (0, "type"), 5 } }, [] (auto& c) { EXPECT_EQ (c.createBandAt (at (1000, 6)), 0); },
          [] (OwnEq& r)
          {
              EXPECT_EQ (r (id (0, "type")), 0.0f);
              EXPECT_NEAR (r (id (0, "freq")), 1000.0f, 0.1f);
              EXPECT_NEAR (r (id (0, "gain")), 6.0f, 1.0e-4f);
              EXPECT_EQ (r.controller.getSelectedBand(), 0);
          } },
        { "Duplicate band",
          merged (bandAt (3, 500, 4), { { id (3, "q"), 3 }, { id (3, "shape"), 0.2f }, { id (3, "slope"), 24 }, { id (3, "placement"), 2 }, { id (3, "bypass"), 1 },
                                        { id (3, "dyn_active"), 1 }, { id (3, "prop_q"), 0 } }),
          [] (auto& c) { EXPECT_EQ (c.duplicateBand (3, at (2000, 6)), 0); },
          [] (OwnEq& r)
          {
              EXPECT_FLOAT_EQ (r (id (0, "q")), 3.0f);
              EXPECT_FLOAT_EQ (r (id (0, "shape")), 0.2f);
              EXPECT_EQ (r (id (0, "slope")), 24.0f);
              EXPECT_EQ (r (id (0, "placement")), 2.0f);
              EXPECT_EQ (r (id (0, "bypass")), 1.0f);
              EXPECT_EQ (r (id (0, "active")), 1.0f);
              EXPECT_NEAR (r (id (0, "freq")), 2000.0f, 0.2f) << "moved to the point";
              EXPECT_NEAR (r (id (0, "gain")), 6.0f, 1.0e-4f);
              EXPECT_EQ (r (id (0, "dyn_active")), 0.0f) << "dynamics are not copied";
              EXPECT_EQ (r (id (0, "prop_q")), 1.0f) << "nor is proportional Q";
              EXPECT_EQ (r.controller.getSelectedBand(), 0);
          } },
        { "Delete band", bandAt (4, 300, 2), [] (auto& c) { c.setSelectedBand (4); c.deleteSelected(); },
          [] (OwnEq& r) { EXPECT_EQ (r (id (4, "active")), 0.0f); EXPECT_EQ (r.controller.getSelectedBand(), -1); } },
        { "Delete bands", merged (bandAt (2, 300, 2), bandAt (5, 900, 1)), [] (auto& c) { c.setSelection ({ 2, 5 }); c.deleteSelected(); },
          [] (OwnEq& r)
          {
              EXPECT_EQ (r (id (2, "active")), 0.0f);
              EXPECT_EQ (r (id (5, "active")), 0.0f);
              EXPECT_EQ (r.controller.multiSelectionCount(), 0);
          } },
        { "Reset gain", bandAt (6, 300, 5, 1), [] (auto& c) { c.resetGain (6); }, [] (OwnEq& r) { EXPECT_EQ (r (id (6, "gain")), 0.0f); } },
        { "Invert gain", bandAt (6, 300, 5, 7), [] (auto& c) { c.invertGain (6); }, [] (OwnEq& r) { EXPECT_EQ (r (id (6, "gain")), -5.0f); } },
        { "Toggle band bypass", bandAt (6, 300, 5), [] (auto& c) { c.toggleBypass (6); }, [] (OwnEq& r) { EXPECT_EQ (r (id (6, "bypass")), 1.0f); } },
        { "Move band", bandAt (1, 1000, 0),
          [] (auto& c)
          {
              c.beginEdit (1, "Move band");
              c.dragBand (1, at (4000, 3), false);
              c.endEdit();
          },
          [] (OwnEq& r) { EXPECT_NEAR (r (id (1, "freq")), 4000.0f, 0.5f); EXPECT_NEAR (r (id (1, "gain")), 3.0f, 1.0e-4f); } },
        { "Move band", bandAt (1, 1000, 0),
          [] (auto& c)
          {
              c.beginEdit (1, "Move band");
              // Shift with a 100-pixel move goes a tenth of the way in log frequency; the gain
              // likewise goes a tenth from 0 toward 10 dB, giving 1 dB.
              c.dragBand (1, { xOf (1000) + 100.0f, yOf (10) }, true);
              c.endEdit();
          },
          [] (OwnEq& r)
          {
              const auto farHz = plugin::eqDisplayFrequencyAt ((xOf (1000) + 100.0) / 1000.0, rate);
              EXPECT_NEAR (r (id (1, "freq")), std::exp (std::log (1000.0) + (std::log (farHz) - std::log (1000.0)) / 10.0), 0.05) << "Shift moves a tenth";
              EXPECT_NEAR (r (id (1, "gain")), 1.0f, 1.0e-3f);
          } },
        { "Move bands", merged (bandAt (2, 100, 2), bandAt (9, 1000, 4, 5)),
          [] (auto& c)
          {
              // Band 2 is the anchor: moved from 100 to 200 Hz, it doubles band 9 from 1000 to
              // 2000 Hz, while its +3 dB shift does not reach band 9, whose type 5 keeps its gain
              // of 4.
              c.setSelection ({ 2, 9 });
              c.beginGroupMove (2);
              c.dragGroup (at (200, 5), false);
              c.endEdit();
          },
          [] (OwnEq& r)
          {
              EXPECT_NEAR (r (id (2, "freq")), 200.0f, 0.02f);
              EXPECT_NEAR (r (id (9, "freq")), 2000.0f, 0.2f);
              EXPECT_NEAR (r (id (2, "gain")), 5.0f, 1.0e-4f) << "+3 dB on the anchor";
              EXPECT_EQ (r (id (9, "gain")), 4.0f) << "the notch keeps its gain";
          } },
        { "Set dynamic range", merged (bandAt (7, 800, 0), { { id (7, "dyn_active"), 1 } }),
          [] (auto& c)
          {
              c.beginRangeDrag (7, { 500.0f, 200.0f });
              // A 0.4 dB drag upward, with 400 / 24 pixels per dB, is expected to leave the range
              // at 0 and turn dynamics off.
              c.dragRange (7, { 500.0f, 200.0f - 0.4f / 24.0f * 400.0f }, false);
              c.endRangeDrag (7);
          },
          [] (OwnEq& r) { EXPECT_EQ (r (id (7, "dyn_range")), 0.0f); EXPECT_EQ (r (id (7, "dyn_active")), 0.0f); } },
        { "Set dynamic range", bandAt (7, 800, 0),
          [] (auto& c)
          {
              c.beginRangeDrag (7, { 500.0f, 100.0f });
              // A 0.5 dB drag downward on a band without dynamics is expected to give a range of
              // -0.5 and turn dynamics on.
              c.dragRange (7, { 500.0f, 100.0f + 0.5f / 24.0f * 400.0f }, false);
              c.endRangeDrag (7);
          },
          [] (OwnEq& r) { EXPECT_NEAR (r (id (7, "dyn_range")), -0.5f, 1.0e-5f); EXPECT_EQ (r (id (7, "dyn_active")), 1.0f); } },
        { "Adjust Q", bell100,
          [] (auto& c)
          {
              c.beginEdit (0, "Adjust Q");
              // One wheel step up multiplies the default Q of 0.7071 by exp (0.2).
              c.adjustQ (0, 1.0f, false);
              c.endEdit();
          },
          [] (OwnEq& r) { EXPECT_NEAR (r (id (0, "q")), 0.7071f * std::exp (0.2f), 1.0e-5f) << "wheel up narrows"; } },
        { "Nudge", merged (bandAt (0, 29900, 29.8f), bandAt (1, 10.3, -29.98f)),
          [] (auto& c)
          {
              c.beginEdit (0, "Nudge");
              c.nudgeFrequency (0, true, false);
              c.nudgeGain (0, true, false);
              c.nudgeFrequency (1, false, false);
              c.nudgeGain (1, false, true);
              c.endEdit();
          },
          [] (OwnEq& r)
          {
              EXPECT_EQ (r (id (0, "freq")), 30000.0f);
              EXPECT_EQ (r (id (0, "gain")), 30.0f);
              EXPECT_EQ (r (id (1, "freq")), 10.0f);
              EXPECT_EQ (r (id (1, "gain")), -30.0f);
          } },
    };

    for (const auto& c : cases)
    {
        // A fresh rig per case, so each undo check starts from an empty undo history.
        OwnEq rig;
        rig.set (c.before);
        const auto before = rig.allValues();

        c.edit (rig.controller);

        EXPECT_FALSE (rig.controller.isEditOpen()) << c.name;
        EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), c.name);
        EXPECT_FALSE (rig.log.events.empty()) << c.name;
        EXPECT_TRUE (rig.log.everyWriteIsOneGesture()) << c.name;
        c.check (rig);

        rig.eq.undoManager()->undo();
        EXPECT_EQ (rig.allValues(), before) << c.name << ": one undo restores every value";
        EXPECT_FALSE (rig.eq.undoManager()->canUndo()) << c.name;
    }
}

TEST (BandEditController, EditsThatDoNotApplyWriteNothing)
{
    OwnEq rig;
    // Band 3 is type 5, which the following checks expect to refuse nudge, reset and invert of its
    // gain.
    rig.set ({ { id (3, "active"), 1 }, { id (3, "type"), 5 }, { id (3, "gain"), 4 } });

    rig.controller.beginEdit (3, "Nudge");
    rig.controller.nudgeGain (3, true, false);
    rig.controller.endEdit();
    rig.controller.resetGain (3);
    rig.controller.invertGain (3);

    // -1 and 24 stand for a band below and above the range of valid bands.
    for (const auto band : { -1, 24 })
    {
        rig.controller.toggleBypass (band);
        rig.controller.dragBand (band, at (500, 3), false);
        EXPECT_EQ (rig.controller.duplicateBand (band, at (500, 3)), -1);
    }

    EXPECT_TRUE (rig.log.events.empty()) << "no gesture for a notch's gain or a band out of range";
    EXPECT_EQ (rig (id (3, "gain")), 4.0f);

    Values all;

    for (int b = 0; b < plugin::numBands; ++b)
        all[id (b, "active")] = 1;

    // With every slot active there is no free slot, so both creating and duplicating return -1 and
    // write nothing.
    rig.set (all);
    EXPECT_EQ (rig.controller.createBandAt (at (1000, 6)), -1) << "a 25th band";
    EXPECT_EQ (rig.controller.duplicateBand (3, at (1000, 6)), -1);
    EXPECT_TRUE (rig.log.events.empty());
    EXPECT_FALSE (rig.eq.undoManager()->canUndo());
}

TEST (BandEditController, ADeletedSlotComesBackWithItsOldSettings)
{
    OwnEq rig;
    // Band 1 holds Q, slope and placement values that should survive its deletion.
    rig.set ({ { id (0, "active"), 1 }, { id (1, "active"), 1 }, { id (1, "q"), 3 }, { id (1, "slope"), 48 }, { id (1, "placement"), 3 }, { id (2, "active"), 1 } });

    rig.controller.setSelectedBand (1);
    rig.controller.deleteSelected();
    // The lowest free slot after the delete is 1, so the new band reuses it and keeps those
    // values.
    ASSERT_EQ (rig.controller.createBandAt (at (1000, 6)), 1);

    EXPECT_FLOAT_EQ (rig (id (1, "q")), 3.0f);
    EXPECT_EQ (rig (id (1, "slope")), 48.0f);
    EXPECT_EQ (rig (id (1, "placement")), 3.0f);
}

TEST (BandEditController, FineModeNeedsARecordedStart)
{
    OwnEq rig;
    rig.set (bell100);

    // Beginning with band -1 records no start values, so the Shift drag below acts as a full drag
    // to the point.
    rig.controller.beginEdit (-1, "Move band");
    rig.controller.dragBand (0, at (1000, 6), true);
    rig.controller.endEdit();

    EXPECT_NEAR (rig (id (0, "freq")), 1000.0f, 0.1f) << "without start values Shift has no effect";
    EXPECT_NEAR (rig (id (0, "gain")), 6.0f, 1.0e-4f);

    // A second beginEdit closes the first edit: two undo steps, each with its name.
    rig.controller.beginEdit (0, "Move band");
    rig.controller.dragBand (0, at (2000, 0), false);
    // Opening a second edit closes the first, leaving two undo steps.
    rig.controller.beginEdit (0, "Move band (delta solo)");
    rig.controller.dragBand (0, at (3000, 0), false);
    rig.controller.endEdit();

    EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), "Move band (delta solo)");
    rig.eq.undoManager()->undo();
    // The remaining step is the first move, which had left the band at 2000 Hz.
    EXPECT_NEAR (rig (id (0, "freq")), 2000.0f, 0.2f);
    EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), "Move band");
}

TEST (BandEditController, SelectionAndMembershipToggles)
{
    OwnEq rig;
    auto& c = rig.controller;

    // Duplicates and bands out of range are dropped, and a single remaining band becomes the plain
    // selection, not a multiple one.
    c.setSelection ({ 4, 4, 30, -1 });
    EXPECT_EQ (c.getSelectedBand(), 4);
    EXPECT_EQ (c.multiSelectionCount(), 0);

    // Toggling a second band turns the plain selection into a group that holds both and clears the
    // plain selection.
    c.toggleSelection (6);
    EXPECT_EQ (c.multiSelectionCount(), 2) << "the selected band joins first";
    EXPECT_EQ (c.getSelectedBand(), -1);
    EXPECT_TRUE (c.isMultiSelected (4));

    c.toggleSelection (9);
    c.toggleSelection (6);
    EXPECT_EQ (c.multiSelectionCount(), 2);
    EXPECT_FALSE (c.isMultiSelected (6));

    // When only one member is left, it becomes the plain selection again.
    c.toggleSelection (9);
    EXPECT_EQ (c.multiSelectionCount(), 0) << "the last but one member leaves a plain selection";
    EXPECT_EQ (c.getSelectedBand(), 4);

    c.setSelection ({ 8, 2, 5 });
    EXPECT_EQ (c.multiSelectionCount(), 3);
    c.setSelection ({});
    EXPECT_EQ (c.getSelectedBand(), -1);
    EXPECT_EQ (c.multiSelectionCount(), 0);
}

TEST (BandEditController, InsideTheChainEditsReachTheHostWithoutTransactions)
{
    qn::test::TestChain chain;
    qn::test::NotificationCounter host;
    chain.addListener (&host);
    const auto source = chain.newestSource ({ 0, 1 });
    const auto module = vorn::makeEqModule (source.get());
    auto& eq = dynamic_cast<QuarnelEqAudioProcessor&> (module->processor());
    // A module inside a chain has no undo manager, so edits go straight to the host as gestures.
    ASSERT_EQ (eq.undoManager(), nullptr);

    BandEditController controller (eq);
    controller.setGeometry ({ 0.0f, 0.0f, 1000.0f, 400.0f }, rate, 12.0f, -12.0f);
    EXPECT_EQ (controller.createBandAt (at (1000, 6)), 0);
    controller.toggleBypass (0);

    // The host listener must see begins and ends in equal numbers, five of each for these two
    // edits, and at least as many value changes.
    EXPECT_EQ (host.gestureBegins, 5);
    EXPECT_EQ (host.gestureEnds, 5);
    EXPECT_GE (host.changes, 5);
    EXPECT_EQ (readPlain (eq, id (0, "active")), 1.0f);
    EXPECT_NEAR (readPlain (eq, id (0, "gain")), 6.0f, 1.0e-4f);
    EXPECT_EQ (readPlain (eq, id (0, "bypass")), 1.0f);
    chain.removeListener (&host);
}

} // namespace
} // namespace qn::ui
