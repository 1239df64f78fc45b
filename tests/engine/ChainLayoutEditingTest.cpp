/*
 * Tests layout edits on a TestChain: adding, removing, restoring and reordering modules, moving
 * the focus, loading whole states and applying A/B chain sides. Most tests compare snapshotState,
 * which holds the live, used and reserved identity lists and the focus. They also compare
 * generation, which rises with each publish, before and after an edit. Refused or failing edits
 * must leave generation, snapshot and flags as they were. The helpers read the newest plan or
 * frame for instances and power, and PublishProbe wraps the frame callback to see what a frame
 * held when it was published.
 */
#include "tests/support/StandInModule.h"
#include "tests/support/TestChain.h"

#include "engine/VornStateCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using qn::test::ScopedStandInFaults;
using qn::test::TestChain;
using qn::vorn::runtime::FrameReadGuard;
using qn::vorn::runtime::ParameterAuthority;
using qn::vorn::schema::Identity;
using qn::vorn::schema::VornState;
using Ids = std::vector<Identity>;

// The factory chain's four modules as {type, instance number}, live in the order color, eq, comp,
// limit.
const Identity eq { 0, 1 }, comp { 1, 1 }, limit { 4, 1 }, color { 5, 1 };

bool isPowered (TestChain& chain, Identity id)
{
    // A power row counts as on from a plain value of 0.5 up, read from the newest frame.
    return chain.newestValue (chain.powerRowOf (id)).plainValue() >= 0.5f;
}

// Held, so that a freed instance's address cannot come back as a new one.
std::shared_ptr<qn::test::TestInstance> instanceOf (TestChain& chain, Identity id)
{
    // The pinned plan keeps the entry alive while its instance pointer is copied, and an identity
    // missing from the plan gives nullptr.
    const auto pinned = chain.newestPlan();
    const auto* entry = pinned.plan->find (id);
    return entry != nullptr ? entry->instance : nullptr;
}

const ParameterAuthority::Frame* newestFrame (TestChain& chain)
{
    // Returns the frame seen under the read guard; callers compare its address or read its bypass
    // value.
    const FrameReadGuard guard (chain);
    return guard.frame();
}

TEST (ChainLayoutEditing, AddAppendsTheLowestFreeInstanceSwitchedOffAndFocused)
{
    TestChain chain;
    const auto kept = instanceOf (chain, comp);

    // Type 0 is the EQ, and the new one goes to the end of the live list.
    const auto added = chain.addModule (0);
    ASSERT_TRUE (added.has_value());
    EXPECT_EQ (*added, (Identity { 0, 2 })) << "eq 1 is taken";

    const auto state = chain.snapshotState();
    EXPECT_EQ (state.live, (Ids { color, eq, comp, limit, { 0, 2 } }));
    EXPECT_EQ (state.focus, "eq.2");
    EXPECT_FALSE (isPowered (chain, { 0, 2 })) << "every further EQ starts off";
    EXPECT_TRUE (isPowered (chain, eq));
    EXPECT_EQ (instanceOf (chain, comp), kept) << "other modules keep their instances";
    EXPECT_TRUE (chain.valuesChanged());
}

TEST (ChainLayoutEditing, RemoveAndRestoreKeepValuesAndMoveTheFocus)
{
    TestChain chain;
    // Ratio at 0.5 and power on before the removal, so the restore shows the value kept and the
    // power reset.
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (0.5f);
    chain.hostParameterForId ("vorn.power.comp")->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (chain.setFocus (comp));

    ASSERT_TRUE (chain.removeModule (comp));
    auto state = chain.snapshotState();
    EXPECT_EQ (state.live, (Ids { color, eq, limit }));
    EXPECT_EQ (state.focus, "color") << "the focus moves to the first module left";
    // Both used and reserved still hold four identities, because a removed module stays
    // restorable.
    EXPECT_EQ (state.used.size(), 4u);
    EXPECT_EQ (state.reserved.size(), 4u);

    ASSERT_TRUE (chain.removeModule (eq)) << "removing an unfocused module keeps the focus";
    EXPECT_EQ (chain.snapshotState().focus, "color");

    ASSERT_TRUE (chain.restoreModule (comp));
    state = chain.snapshotState();
    // A restored module goes to the end of the live list and takes the focus.
    EXPECT_EQ (state.live, (Ids { color, limit, comp }));
    EXPECT_EQ (state.focus, "comp");
    EXPECT_FALSE (isPowered (chain, comp)) << "a restored module comes back switched off";
    EXPECT_FLOAT_EQ (chain.hostParameterForId ("comp.ratio")->getValue(), 0.5f);

    // Removing every live module leaves the focus empty.
    for (const auto id : { color, limit, comp })
        ASSERT_TRUE (chain.removeModule (id));

    EXPECT_EQ (chain.snapshotState().focus, "");
}

TEST (ChainLayoutEditing, ReorderPublishesEvenTheSameOrder)
{
    TestChain chain;
    const auto generation = chain.generation();
    ASSERT_TRUE (chain.reorder ({ color, eq, comp, limit }));
    EXPECT_EQ (chain.generation(), generation + 1);

    // Reversing the order leaves the focus on eq.
    ASSERT_TRUE (chain.reorder ({ limit, comp, eq, color }));
    EXPECT_EQ (chain.snapshotState().live, (Ids { limit, comp, eq, color }));
    EXPECT_EQ (chain.snapshotState().focus, "eq");
}

// Every refused edit changes nothing at all: no frame, no flag, no value.
TEST (ChainLayoutEditing, RefusedEditsChangeNothing)
{
    TestChain chain;
    const Identity gate { 3, 1 };

    // Reserve every compressor number while leaving room in the chain.
    for (int round = 0; round < 2; ++round)
    {
        // The chain holds at most eight modules. Four compressors added to the factory four fill
        // it, so they are removed before three more take numbers 6 to 8. Together with comp 1,
        // that reserves all eight numbers.
        Ids added;

        for (int i = 0; i < (round == 0 ? 4 : 3); ++i)
            added.push_back (*chain.addModule (1));

        for (const auto id : added)
            ASSERT_TRUE (chain.removeModule (id));
    }

    // With limit removed, the chain holds color, eq and comp, and there is a removed module for
    // the cases below.
    ASSERT_TRUE (chain.removeModule (limit));
    chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (1.0f);

    struct Case
    {
        const char* name;
        std::function<bool()> edit;
    };

    // Each edit returns whether it was applied, and every one must return false.
    const Case cases[] = {
        { "type above 5", [&] { return chain.addModule (6).has_value(); } },
        { "all eight numbers of a type reserved", [&] { return chain.addModule (1).has_value(); } },
        { "remove a module that is not live", [&] { return chain.removeModule (limit); } },
        { "remove an invalid identity", [&] { return chain.removeModule ({ 0, 9 }); } },
        { "restore a live module", [&] { return chain.restoreModule (eq); } },
        { "restore a module never used", [&] { return chain.restoreModule (gate); } },
        { "reorder with a repeated entry", [&] { return chain.reorder ({ color, eq, eq }); } },
        { "reorder lacking an entry", [&] { return chain.reorder ({ color, eq }); } },
        { "reorder with one entry more", [&] { return chain.reorder ({ color, eq, comp, limit }); } },
        { "reorder with a foreign entry", [&] { return chain.reorder ({ color, eq, limit }); } },
        { "focus a removed module", [&] { return chain.setFocus (limit); } },
        { "focus an invalid identity", [&] { return chain.setFocus ({ 7, 1 }); } },
    };

    const auto generation = chain.generation();
    const auto state = chain.snapshotState();

    for (const auto& c : cases)
    {
        EXPECT_FALSE (c.edit()) << c.name;
        EXPECT_EQ (chain.generation(), generation) << c.name;
        EXPECT_EQ (chain.snapshotState(), state) << c.name;
    }

    // A full chain takes no ninth module and restores none.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (chain.addModule (3).has_value());

    // Three live modules plus five gates make eight, so the chain is full.
    EXPECT_FALSE (chain.addModule (0).has_value());
    EXPECT_FALSE (chain.restoreModule (limit));
}

TEST (ChainLayoutEditing, AModuleThatCannotBeBuiltLeavesEverythingAsItWas)
{
    TestChain chain (TestChain::Setup::withModules, &qn::vorn::makeStandInModule);
    juce::ValueTree loaded;
    ASSERT_TRUE (chain.writeState (loaded));

    // Arms faults for module type 5, the Color type.
    const ScopedStandInFaults faults (5, { true, false });
    const auto* frame = newestFrame (chain);
    const auto generation = chain.generation();
    const auto state = chain.snapshotState();

    EXPECT_FALSE (chain.addModule (5).has_value());
    EXPECT_FALSE (chain.readState (loaded)) << "the load rebuilds the Color module";

    // The same frame address means nothing was published.
    EXPECT_EQ (newestFrame (chain), frame);
    EXPECT_EQ (chain.generation(), generation);
    EXPECT_EQ (chain.snapshotState(), state);
    EXPECT_FALSE (chain.valuesChanged());
    EXPECT_FALSE (chain.stateApplied());
}

TEST (ChainLayoutEditing, StateLoadsReplaceEverythingFirstThenKeepWhatOnlyThisChainUses)
{
    // The state to load: the factory chain of another instance, with a value of its own.
    juce::ValueTree loaded;
    {
        // A separate chain in its own scope, so only the state it writes outlives it.
        TestChain other;
        other.hostParameterForId ("eq.b00_gain")->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (other.writeState (loaded));
    }

    TestChain chain;
    const auto eqBefore = instanceOf (chain, eq);
    ASSERT_TRUE (chain.readState (loaded));
    EXPECT_TRUE (chain.stateApplied());
    // A whole-state load counts as stateApplied, not as a change of values.
    EXPECT_FALSE (chain.valuesChanged());
    EXPECT_NE (instanceOf (chain, eq), eqBefore) << "mode 0 gives every slot a fresh bank";
    EXPECT_FLOAT_EQ (chain.hostParameterForId ("eq.b00_gain")->getValue(), 1.0f);

    // Once this chain used comp.2, a later load that does not use it keeps its values and its module.
    const auto comp2 = *chain.addModule (1);
    // A quarter of the range, which reads back as ratio 6.0 after the restore below.
    chain.hostParameterForId ("comp.2.ratio")->setValueNotifyingHost (0.25f);
    const auto comp2Source = chain.newestSource (comp2);
    const auto eqInstance = instanceOf (chain, eq);
    // The chain-bypass value object of the current frame, compared after the load.
    const auto bypass = newestFrame (chain)->bypass;

    ASSERT_TRUE (chain.readState (loaded));

    const auto state = chain.snapshotState();
    EXPECT_EQ (state.live, (Ids { color, eq, comp, limit }));
    EXPECT_EQ (state.used, (Ids { color, eq, comp, limit, comp2 })) << "comp.2 stays restorable";
    EXPECT_EQ (chain.newestSource (comp2), comp2Source);
    EXPECT_FLOAT_EQ (chain.hostParameterForId ("comp.2.ratio")->getValue(), 0.25f);
    EXPECT_NE (instanceOf (chain, eq), eqInstance);
    EXPECT_NE (newestFrame (chain)->bypass, bypass) << "every load gets a fresh chain-bypass value";

    ASSERT_TRUE (chain.restoreModule (comp2));
    // The restored module is built on the source that was kept.
    EXPECT_EQ (instanceOf (chain, comp2)->source, comp2Source);
    EXPECT_EQ (comp2Source->rawParameter ("ratio")(), 6.0f) << "restored with the values it had";
}

TEST (ChainLayoutEditing, AnInvalidStateTreeChangesNothing)
{
    TestChain chain;
    const auto generation = chain.generation();
    const auto state = chain.snapshotState();

    juce::ValueTree tree;
    ASSERT_TRUE (chain.writeState (tree));
    // Cutting the last character of scalarBitsHex makes an otherwise complete written state
    // invalid.
    tree.setProperty ("scalarBitsHex", tree["scalarBitsHex"].toString().dropLastCharacters (1), nullptr);

    // Three refusals: the corrupted written tree, an empty QN_VORN tree, and a default-constructed
    // invalid tree.
    for (const auto& bad : { tree, juce::ValueTree ("QN_VORN"), juce::ValueTree() })
        EXPECT_FALSE (chain.readState (bad));

    EXPECT_EQ (chain.generation(), generation);
    EXPECT_EQ (chain.snapshotState(), state);
    EXPECT_FALSE (chain.stateApplied());
    EXPECT_FALSE (chain.valuesChanged());
}

/** Records the comp power value and the plan of every frame as it is published. */
struct PublishProbe
{
    // Saves the chain's callback and installs a wrapper that records comp's power before calling
    // it, so the value is what the frame held at publish time.
    explicit PublishProbe (TestChain& c) : chain (c), original (c.frameCallback)
    {
        chain.frameCallback = [this] (ParameterAuthority::Frame& frame)
        {
            // Read at comp's power row, and overwritten on each publish, so only the last
            // published frame's value remains.
            powerAtPublish = frame.rowValues[(size_t) chain.powerRowOf (comp)]->plainValue();
            original (frame);
        };
    }

    // Puts the saved callback back, so the probe must not outlive the chain it refers to.
    ~PublishProbe() { chain.frameCallback = original; }

    TestChain& chain;
    ParameterAuthority::FrameCallback original;
    float powerAtPublish = -1.0f;
};

TEST (ChainLayoutEditing, AChainSideWithTheSameLayoutSwitchesPowerOnlyAfterThePublish)
{
    TestChain chain;
    // Side A is the factory state, taken before the edits below.
    const auto sideA = chain.snapshotState();

    // Ratio, comp power and chain bypass all change after side A was taken.
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (1.0f);
    chain.hostParameterForId ("vorn.power.comp")->setValueNotifyingHost (1.0f);
    chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (chain.setFocus (limit));

    const Ids modules { color, eq, comp, limit };
    std::vector<std::shared_ptr<qn::test::TestInstance>> instances;
    for (const auto id : modules)
        instances.push_back (instanceOf (chain, id));

    const auto bypass = newestFrame (chain)->bypass;
    PublishProbe probe (chain);
    // Side A has the same four modules, so it is applied to the existing instances.
    ASSERT_TRUE (chain.applyChainSide (sideA));

    EXPECT_EQ (probe.powerAtPublish, 1.0f) << "the published plan still has the compressor on";
    EXPECT_FALSE (isPowered (chain, comp)) << "and switches it off right after";
    // The ratio returns to side A's normalised 0.1.
    EXPECT_FLOAT_EQ (chain.hostParameterForId ("comp.ratio")->getValue(), 0.1f);
    EXPECT_EQ (newestFrame (chain)->bypass, bypass);
    EXPECT_EQ (chain.hostParameterForId ("vorn.bypass")->getValue(), 1.0f) << "the chain bypass is not part of a side";
    EXPECT_EQ (chain.snapshotState().focus, "limit") << "the focused module is in the side";

    // Every module keeps its instance through the side change.
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ (instanceOf (chain, modules[i]), instances[i]) << i;
}

TEST (ChainLayoutEditing, AChainSideWithAnotherLayoutSwitchesPowerInThePublishedFrame)
{
    TestChain chain;
    chain.hostParameterForId ("vorn.power.comp")->setValueNotifyingHost (1.0f);
    // The side holds comp switched on and a layout of only eq and comp.
    auto side = chain.snapshotState();
    side.live = { eq, comp };
    side.focus = "eq";

    // comp.2 is added and comp switched off only after the side was taken.
    const auto comp2 = *chain.addModule (1);
    chain.hostParameterForId ("vorn.power.comp")->setValueNotifyingHost (0.0f);
    const auto compInstance = instanceOf (chain, comp);

    PublishProbe probe (chain);
    ASSERT_TRUE (chain.applyChainSide (side));
    // With a different layout, the side's power is already in the published frame.
    EXPECT_EQ (probe.powerAtPublish, 1.0f);
    EXPECT_TRUE (isPowered (chain, comp));
    EXPECT_EQ (instanceOf (chain, comp), compInstance);

    const auto state = chain.snapshotState();
    EXPECT_EQ (state.live, (Ids { eq, comp }));
    EXPECT_EQ (state.focus, "eq") << "comp.2 is not in the side: its first module takes the focus";
    EXPECT_EQ (state.reserved.back(), comp2) << "a side never shrinks the reserved numbers";

    // An empty side empties the chain and clears the focus.
    side.live.clear();
    side.focus = "";
    ASSERT_TRUE (chain.applyChainSide (side));
    EXPECT_EQ (chain.snapshotState().focus, "");
}

} // namespace
