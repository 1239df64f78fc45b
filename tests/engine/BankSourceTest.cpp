/*
 * Tests the per-slot source that TestChain hands out for a module, through which editors find host
 * parameters, raw readers read values, and parameter, UI and A/B state are exchanged. newestSource
 * returns the source of a slot's current module, and republishing keeps the same source object.
 * The tests cover when host parameters appear, which ids a source answers to, and which frame a
 * raw reader follows. They also cover how strictly setParameterState validates a tree, and how
 * module removal and whole-state loads affect a source.
 */
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using qn::test::TestChain;
using qn::vorn::runtime::FramePin;
using qn::vorn::runtime::ParameterAuthority;
using qn::vorn::schema::Identity;

// Slot identities as {type, instance number}: the first EQ and the first compressor.
const Identity eq { 0, 1 };
const Identity comp { 1, 1 };

TEST (BankSource, HandsOutEditorParametersOnlyOnceHostParametersExist)
{
    // The bare setup starts without installed modules, so no host parameter exists yet.
    TestChain chain (TestChain::Setup::bare);
    const auto source = chain.newestSource (comp);

    EXPECT_EQ (source->parameterForId ("ratio"), nullptr);
    EXPECT_TRUE (source->rawParameter ("ratio").isValid()) << "raw readers need no host parameter";

    chain.installModules();
    ASSERT_EQ (chain.newestSource (comp), source) << "republishing keeps the source";

    auto* ratio = source->parameterForId ("ratio");
    ASSERT_NE (ratio, nullptr);
    // Repeated lookups return the same pointer.
    EXPECT_EQ (source->parameterForId ("ratio"), ratio);
    // The source takes bare ids, while the host sees each one with the module's prefix.
    EXPECT_EQ (ratio->getParameterID(), "comp.ratio");
    EXPECT_EQ (ratio->getName (64), "Comp 1: Ratio");
    EXPECT_EQ (ratio->getNormalisableRange().end, 21.0f);
}

TEST (BankSource, KnowsOnlyTheModulesOwnIds)
{
    TestChain chain;
    const auto source = chain.newestSource (comp);

    // None of these is one of the compressor's bare ids: prefixed host names, power ids, another
    // module's id, a chain-level id and the empty string must all fail for both lookups.
    for (const auto* id : { "vorn.power.comp", "meta.power", "comp.ratio", "b00_gain", "outputDb", "" })
    {
        EXPECT_EQ (source->parameterForId (id), nullptr) << id;
        EXPECT_FALSE (source->rawParameter (id).isValid()) << id;
    }
}

TEST (BankSource, RawReadsFollowThePlanFrameThenTheNewestFrameThenTheirOwnValues)
{
    TestChain chain;
    const auto source = chain.newestSource (comp);
    const auto ratio = source->rawParameter ("ratio");
    ASSERT_TRUE (ratio.isValid());
    EXPECT_EQ (ratio(), 3.0f) << "the default";

    // Half of the normalised range reads as 11.0 on the plain ratio scale.
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (ratio(), 11.0f) << "a host write reaches the reader without a new frame";

    // A module's own state load publishes a frame with new value objects in the same lineage.
    FramePin running (chain);
    auto tree = source->parameterState();
    tree.getChildWithProperty ("id", "ratio").setProperty ("value", 7.0, nullptr);
    // The load publishes a new frame, and the reader obtained earlier follows it to 7.0 without
    // being fetched again.
    ASSERT_TRUE (source->setParameterState (tree));
    EXPECT_EQ (ratio(), 7.0f);

    {
        // Binding the pinned older frame to this thread makes the same reader return that frame's
        // value, 11.0.
        const ParameterAuthority::ScopedThreadFrame subBlock (running.frame());
        EXPECT_EQ (ratio(), 11.0f) << "a sub-block reads the frame whose plan runs";
    }

    // A state load gives the slot a new lineage: the old module keeps reading its own last value.
    juce::ValueTree state;
    // A full write and read of the chain state replaces the slot's source.
    ASSERT_TRUE (chain.writeState (state));
    ASSERT_TRUE (chain.readState (state));
    ASSERT_NE (chain.newestSource (comp), source);
    // Host writes now reach the new module, where 1.0 reads as 21.0, the range end, while the old
    // reader stays at 11.0.
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (chain.newestSource (comp)->rawParameter ("ratio")(), 21.0f);
    EXPECT_EQ (ratio(), 11.0f);
}

TEST (BankSource, SetParameterStateRefusesAnyFlawedTreeWhole)
{
    TestChain chain;
    const auto source = chain.newestSource (comp);
    const auto valid = source->parameterState();
    // Index 20 is the last child, which the missing-child case removes.
    ASSERT_EQ (valid.getNumChildren(), 21);

    using Edit = std::function<void (juce::ValueTree&)>;
    // setValue edits the value of the child with a given id, and setId overwrites the id of the
    // child at an index.
    const auto setValue = [] (const char* id, juce::var v) { return Edit ([id, v] (juce::ValueTree& t) { t.getChildWithProperty ("id", id).setProperty ("value", v, nullptr); }); };
    const auto setId = [] (int child, juce::var id) { return Edit ([child, id] (juce::ValueTree& t) { t.getChild (child).setProperty ("id", id, nullptr); }); };

    struct Case
    {
        const char* name;
        Edit edit;
    };

    // Each case breaks one rule on an otherwise valid copy. Child 1 gets a duplicate, power,
    // foreign or prefixed id. Values must be in-range, finite numbers given as a number or as text
    // that is exactly a number, and stepped parameters take only whole steps. The first case
    // copies everything under a root named PARAMS, so only the root type is wrong.
    const Case cases[] = {
        { "wrong root type", [] (juce::ValueTree& t) { t = t.createCopy(); auto other = juce::ValueTree ("PARAMS"); other.copyPropertiesAndChildrenFrom (t, nullptr); t = other; } },
        { "missing child", [] (juce::ValueTree& t) { t.removeChild (20, nullptr); } },
        { "extra child", [] (juce::ValueTree& t) { t.appendChild (t.getChild (0).createCopy(), nullptr); } },
        { "child of wrong type", [] (juce::ValueTree& t) { auto c = juce::ValueTree ("PARAMETER"); c.copyPropertiesFrom (t.getChild (3), nullptr); t.removeChild (3, nullptr); t.addChild (c, 3, nullptr); } },
        { "child without value", [] (juce::ValueTree& t) { t.getChild (2).removeProperty ("value", nullptr); } },
        { "repeated id", setId (1, "threshold_db") },
        { "power id", setId (1, "meta.power") },
        { "power host id", setId (1, "vorn.power.comp") },
        { "foreign id", setId (1, "b00_gain") },
        { "prefixed id", setId (1, "comp.ratio") },
        { "letters after the number", setValue ("ratio", "1.0x") },
        { "space before the number", setValue ("ratio", " 1") },
        { "space after the number", setValue ("ratio", "1 ") },
        { "empty text", setValue ("ratio", "") },
        { "boolean", setValue ("release_auto", true) },
        { "array", setValue ("ratio", juce::Array<juce::var> { 1.0 }) },
        { "out of range", setValue ("ratio", 22.0) },
        { "not a whole step", setValue ("style", 1.5) },
        { "not finite", setValue ("ratio", "nan") },
    };

    // After every refusal, the generation, the layout snapshot and the change flag must be as
    // before, so nothing is applied partially.
    const auto generation = chain.generation();
    const auto before = chain.snapshotState();

    for (const auto& c : cases)
    {
        auto tree = valid.createCopy();
        c.edit (tree);
        EXPECT_FALSE (source->setParameterState (tree)) << c.name;
    }

    EXPECT_EQ (chain.generation(), generation);
    EXPECT_EQ (chain.snapshotState(), before);
    EXPECT_FALSE (chain.valuesChanged());
}

TEST (BankSource, SetParameterStateKeepsTheModuleInstanceAndItsPower)
{
    TestChain chain;
    const auto source = chain.newestSource (comp);
    const auto reader = source->rawParameter ("threshold_db");
    auto* powerHost = chain.hostParameterForId ("vorn.power.comp");
    // Power is switched on to show that the load leaves it alone.
    powerHost->setValueNotifyingHost (1.0f);

    const auto before = chain.newestPlan();
    const auto instance = before.plan->find (comp)->instance;

    // A number given as text and the same number as a double are applied alike.
    for (const auto& value : { juce::var ("-12.5"), juce::var (-12.5) })
    {
        // Each round edits a fresh tree taken from the current state.
        auto tree = source->parameterState();
        tree.getChildWithProperty ("id", "threshold_db").setProperty ("value", value, nullptr);
        ASSERT_TRUE (source->setParameterState (tree)) << value.toString();
        EXPECT_EQ (reader(), -12.5f);
        // The exported state gives back the same double whether the value came in as text or as a
        // number.
        EXPECT_EQ ((double) chain.newestSource (comp)->parameterState().getChildWithProperty ("id", "threshold_db")["value"], -12.5);
    }

    const auto after = chain.newestPlan();
    // The load changes values in place, with no new module instance.
    EXPECT_EQ (after.plan->find (comp)->instance, instance);
    EXPECT_EQ (chain.newestSource (comp), source);
    EXPECT_EQ (powerHost->getValue(), 1.0f);
    EXPECT_TRUE (chain.valuesChanged());
}

TEST (BankSource, ARemovedModuleExportsItsValuesButTakesNoState)
{
    TestChain chain;
    const auto source = chain.newestSource (eq);
    // setUiState keeps this tree only while the module is live.
    const juce::ValueTree ui ("UI", { { "zoom", 1 } });
    source->setUiState (ui);
    ASSERT_TRUE (chain.removeModule (eq));

    const auto exported = source->parameterState();
    // The removed module still exports all 388 values.
    EXPECT_EQ (exported.getNumChildren(), 388);
    // While removed, the source refuses even its own export and ignores a new UI tree.
    EXPECT_FALSE (source->setParameterState (exported));

    source->setUiState (juce::ValueTree ("UI", { { "zoom", 3 } }));
    EXPECT_TRUE (source->uiState().isEquivalentTo (ui));

    ASSERT_TRUE (chain.restoreModule (eq));
    // Once restored, the same source takes the export and new UI trees again.
    EXPECT_TRUE (source->setParameterState (exported));
    source->setUiState (juce::ValueTree ("UI", { { "zoom", 3 } }));
    EXPECT_EQ ((int) source->uiState()["zoom"], 3);

    // Only EQ slots keep a UI tree, and only one of type "UI".
    source->setUiState (juce::ValueTree ("Other"));
    EXPECT_EQ ((int) source->uiState()["zoom"], 3);
    const auto compSource = chain.newestSource (comp);
    compSource->setUiState (ui);
    EXPECT_FALSE (compSource->uiState().isValid());
}

TEST (BankSource, SharesTheSlotsAbSidesAcrossModuleInstances)
{
    TestChain chain;
    // Kept by reference so its address can be compared after the state round trip.
    auto& sides = chain.newestSource (comp)->abStore();
    // A fresh store has side A active and nothing saved on side A.
    EXPECT_TRUE (sides.sideAActive);
    EXPECT_FALSE (sides.sideA.isValid());

    juce::ValueTree state;
    ASSERT_TRUE (chain.writeState (state));
    ASSERT_TRUE (chain.readState (state));
    // The A/B store belongs to the slot, not to the module instance: it keeps its address through
    // a reload, and each slot has its own.
    EXPECT_EQ (&chain.newestSource (comp)->abStore(), &sides);
    EXPECT_NE (&chain.newestSource (eq)->abStore(), &sides);
}

} // namespace
