/*
 * Tests the chain's saved state: a round trip through getStateInformation and setStateInformation,
 * and the reading of version-1 and version-2 trees built with writeFixedChainState. An invalid
 * tree must change nothing at all. Most tests use probe modules from probeFactories, whose gain,
 * defaultResets and onLoad hooks show which module states were restored, reset or failed. An
 * unloaded chain's order is gate, eq, comp, deess, limit, with Color outside it. A seeded mutation
 * loop damages both the binary and the XML form and expects no exception to escape.
 */
#include "legacy/FixedChainState.h"
#include "legacy/VornProcessor.h"
#include "tests/legacy/LegacyFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace
{

using qn::vorn::FixedChainState;
using qn::vorn::VornProcessor;
using qn::test::probeOf;
using Order = std::vector<int>;

// Module indices as the chain numbers them. The same numbers index powerParameters and probeOf.
constexpr int eq = 0, comp = 1, deess = 2, gate = 3, limit = 4, color = 5;

/** A version-2 tree as the chain writes it: every module with a probe blob of its index + 1 as gain. */
juce::ValueTree versionTwo (const juce::String& order, const juce::String& focus = "eq")
{
    FixedChainState state;
    state.version = 2;
    state.focus = focus;

    // Order keys are split on commas without trimming or checking, so a test can write unknown or
    // repeated keys.
    for (const auto& key : juce::StringArray::fromTokens (order, ",", {}))
        state.order.push_back (key);

    int i = 0;

    for (const auto* key : { "eq", "comp", "deess", "gate", "limit", "color" })
    {
        FixedChainState::Module entry;
        entry.key = key;
        // N counts 1 to 6 over the fixed list, so limit, the fifth entry, gets "probe:5" and reads
        // back gain 5.
        const auto blob = "probe:" + juce::String (++i);
        // Appends only the UTF-8 bytes, without a terminating zero.
        entry.blob.append (blob.toRawUTF8(), blob.getNumBytesAsUTF8());
        entry.hasBlob = true;
        state.modules.push_back (entry);
    }

    return qn::vorn::writeFixedChainState (state);
}

void load (VornProcessor& chain, const juce::ValueTree& tree)
{
    const auto data = qn::test::toBinary (tree);
    // Passes the tree to setStateInformation in the binary form that toBinary produces.
    chain.setStateInformation (data.getData(), (int) data.getSize());
}

class LegacyState : public testing::Test
{
protected:
    // Every chain in this fixture uses probe modules, not real processors.
    VornProcessor chain { qn::test::probeFactories() };

    [[nodiscard]] float gainOf (int module) { return probeOf (chain, module).gain.load(); }
};

TEST_F (LegacyState, RoundTripKeepsOrderFocusBypassPowersAndModuleStates)
{
    // Color must be added before it can appear in the reorder below.
    ASSERT_TRUE (chain.addColorExtension());
    ASSERT_TRUE (chain.reorder ({ limit, color, deess, eq, gate, comp }, std::nullopt));
    chain.focusedModule.store (deess);
    chain.bypassParameter->setValueNotifyingHost (1.0f);
    chain.setModulePower (eq, false);
    chain.setModulePower (color, true);
    chain.setModulePower (gate, true);

    // Gains 0.5 to 5.5 all differ from the probes' default of 1.0, so a module that was reset
    // instead of restored fails the comparison.
    for (int i = 0; i < 6; ++i)
        probeOf (chain, i).gain.store (0.5f + (float) i);

    juce::MemoryBlock saved;
    chain.getStateInformation (saved);

    VornProcessor other { qn::test::probeFactories() };
    other.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (other.orderSnapshot(), (Order { limit, color, deess, eq, gate, comp }));
    EXPECT_EQ (other.focusedModule.load(), deess);
    EXPECT_TRUE (other.bypassParameter->get());

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (other.powerParameters[(size_t) i]->get(), i == color || i == gate) << i;
        EXPECT_FLOAT_EQ (probeOf (other, i).gain.load(), 0.5f + (float) i) << i;
    }
}

TEST_F (LegacyState, RealModulesRoundTripTheirOwnStates)
{
    // Real modules here, so each module's own state format is saved and read back rather than a
    // probe blob.
    VornProcessor real;
    auto* threshold = real.findProxyParameter ("limit.threshold");
    auto* drive = real.findProxyParameter ("color.drive");
    threshold->setValueNotifyingHost (0.2f);
    drive->setValueNotifyingHost (0.7f);
    const auto thresholdValue = threshold->getValue();
    const auto driveValue = drive->getValue();
    ASSERT_TRUE (real.addColorExtension());

    juce::MemoryBlock saved;
    real.getStateInformation (saved);

    VornProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (restored.findProxyParameter ("limit.threshold")->getValue(), thresholdValue, 1.0e-4f);
    EXPECT_NEAR (restored.findProxyParameter ("color.drive")->getValue(), driveValue, 1.0e-4f);
    // Rules out the restored value merely matching the default by chance.
    EXPECT_NE (restored.findProxyParameter ("color.drive")->getValue(), restored.findProxyParameter ("color.drive")->getDefaultValue());
    EXPECT_TRUE (restored.isInOrder (color));
}

TEST_F (LegacyState, VersionOneFillsTheOrderAndResetsColor)
{
    ASSERT_TRUE (chain.addColorExtension());
    // A version-1 tree whose order names Color. In version 1, Color is left out of the order and
    // reset to its defaults, and the missing comp, deess and gate are appended after eq and limit.
    auto tree = versionTwo ("eq,limit,color");
    tree.setProperty ("version", 1, nullptr);

    load (chain, tree);

    EXPECT_EQ (chain.orderSnapshot(), (Order { eq, limit, comp, deess, gate }));
    // Color keeps gain 1.0 and stays powered off despite its "probe:6" blob, while limit reads its
    // blob and gets gain 5.
    EXPECT_EQ (probeOf (chain, color).defaultResets.load(), 1);
    EXPECT_FLOAT_EQ (gainOf (color), 1.0f);
    EXPECT_FLOAT_EQ (gainOf (limit), 5.0f);
    EXPECT_FALSE (chain.powerParameters[color]->get());
}

TEST_F (LegacyState, InvalidVersionTwoStatesAreIgnoredEntirely)
{
    // Each lambda builds one version-2 tree with a single fault.
    const auto refusedColor = [] {
        auto tree = versionTwo ("eq,comp,deess,gate,limit,color");
        // The Color entry's blob is replaced with base64 of text the probe refuses.
        tree.getChildWithProperty ("key", "color").setProperty ("blob", juce::Base64::toBase64 ("not a state"), nullptr);
        return tree;
    };
    const auto twiceKeyed = [] {
        auto tree = versionTwo ("eq,comp,deess,gate,limit");
        // Appends a second copy of the first module entry.
        tree.appendChild (tree.getChild (0).createCopy(), nullptr);
        return tree;
    };
    const auto unknownModule = [] {
        auto tree = versionTwo ("eq,comp,deess,gate,limit");
        tree.getChild (1).setProperty ("key", "reverb", nullptr);
        return tree;
    };
    const auto version = [] (const char* text) {
        auto tree = versionTwo ("eq,comp,deess,gate,limit");
        tree.setProperty ("version", text, nullptr);
        return tree;
    };
    const auto keyless = [] {
        auto tree = versionTwo ("eq,comp,deess,gate,limit");
        tree.getChild (2).removeProperty ("key", nullptr);
        return tree;
    };

    const std::vector<std::pair<const char*, juce::ValueTree>> cases {
        { "order lacks gate", versionTwo ("eq,comp,deess,limit") },
        { "order names reverb", versionTwo ("eq,comp,deess,gate,limit,reverb") },
        { "order lists eq twice", versionTwo ("eq,comp,eq,deess,gate,limit") },
        { "Color blob refused", refusedColor() },
        { "a module entry twice", twiceKeyed() },
        { "a module entry names no module", unknownModule() },
        { "a module entry without key", keyless() },
        { "version 3", version ("3") },
        { "version 2.0", version ("2.0") },
        { "another tree type", juce::ValueTree ("QN_OTHER") },
    };

    for (const auto& [what, tree] : cases)
    {
        // A fresh chain per case, so a partial load left by an earlier case cannot hide a later
        // one.
        VornProcessor fresh { qn::test::probeFactories() };
        qn::test::HostListener host (fresh);
        load (fresh, tree);

        // Each expectation matches a chain that was never loaded: the default order, eq's gain
        // still 1.0, no host notifications and layout revision 0.
        EXPECT_EQ (fresh.orderSnapshot(), (Order { gate, eq, comp, deess, limit })) << what;
        EXPECT_FLOAT_EQ (probeOf (fresh, eq).gain.load(), 1.0f) << what;
        EXPECT_EQ (host.total(), 0) << what;
        EXPECT_EQ (fresh.orderState().layoutRevision, 0) << what;
    }

    // Bytes that are not XML, and an empty null buffer, must also leave the state as it was.
    const char garbage[] = "not even XML";
    chain.setStateInformation (garbage, sizeof (garbage));
    chain.setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (gainOf (eq), 1.0f);
}

TEST_F (LegacyState, ColorWithoutABlobLeavesTheOrder)
{
    ASSERT_TRUE (chain.addColorExtension());
    auto tree = versionTwo ("color,eq,comp,deess,gate,limit");
    // In a version-2 tree, Color without a blob is reset to its defaults and dropped from the
    // order, while the other modules still load; deess reads "probe:3".
    tree.getChildWithProperty ("key", "color").removeProperty ("blob", nullptr);

    load (chain, tree);

    EXPECT_EQ (chain.orderSnapshot(), (Order { eq, comp, deess, gate, limit }));
    EXPECT_EQ (probeOf (chain, color).defaultResets.load(), 1);
    EXPECT_FLOAT_EQ (gainOf (deess), 3.0f);
}

TEST_F (LegacyState, AcceptedColorEntersTheOrder)
{
    // Color was not added beforehand; a valid entry in the loaded order is enough to bring it in.
    load (chain, versionTwo ("gate,eq,color,comp,deess,limit"));
    EXPECT_EQ (chain.orderSnapshot(), (Order { gate, eq, color, comp, deess, limit }));
    EXPECT_FLOAT_EQ (gainOf (color), 6.0f);
}

TEST_F (LegacyState, BypassAndPoweredTextsAndFocusFallback)
{
    struct Case
    {
        const char* bypass;
        bool on;
    };

    // The table pins how bypass text is read: TRUE, surrounding spaces, 1 and -1 mean on; 0, no,
    // empty and 1.5 mean off.
    const Case bypassCases[] = { { "TRUE", true }, { "1", true }, { "-1", true }, { " true ", true },
                                 { "0", false }, { "no", false }, { "", false }, { "1.5", false } };

    for (const auto& c : bypassCases)
    {
        auto tree = versionTwo ("eq,comp,deess,gate,limit");
        tree.setProperty ("bypass", c.bypass, nullptr);
        load (chain, tree);
        EXPECT_EQ (chain.bypassParameter->get(), c.on) << "bypass \"" << c.bypass << "\"";
    }

    // These powers differ from the defaults, so an unreadable "maybe" must restore each module's
    // default (eq on, comp off) rather than keep the current value.
    chain.setModulePower (eq, false);
    chain.setModulePower (comp, true);
    auto tree = versionTwo ("eq,comp,deess,gate,limit", "color");
    tree.getChildWithProperty ("key", "eq").setProperty ("powered", "maybe", nullptr);
    tree.getChildWithProperty ("key", "comp").setProperty ("powered", "maybe", nullptr);
    tree.getChildWithProperty ("key", "gate").setProperty ("powered", "TRUE", nullptr);
    load (chain, tree);

    EXPECT_TRUE (chain.powerParameters[eq]->get()) << "the EQ's default";
    EXPECT_FALSE (chain.powerParameters[comp]->get()) << "the compressor's default";
    EXPECT_TRUE (chain.powerParameters[gate]->get());
    // The focus key "color" names a module that is not in the order, so focus falls back to the
    // first entry of the loaded order.
    EXPECT_EQ (chain.focusedModule.load(), eq) << "Color is not in the order: the first module is focused";

    // The unknown focus key "reverb" falls back to the first module of the loaded order, limit.
    load (chain, versionTwo ("limit,eq,comp,deess,gate", "reverb"));
    EXPECT_EQ (chain.focusedModule.load(), limit);

    load (chain, versionTwo ("limit,eq,comp,deess,gate", "gate"));
    EXPECT_EQ (chain.focusedModule.load(), gate);
}

TEST_F (LegacyState, AModuleThrowingWhileLoadingLeavesTheRestLoaded)
{
    // comp's load throws. The loader must contain the exception, leave comp at its default gain of
    // 1.0, and still apply order, focus, bypass and the other modules.
    probeOf (chain, comp).onLoad = [] { throw std::runtime_error ("module failed"); };
    int layoutChanges = 0;
    struct Counter final : juce::ChangeListener
    {
        explicit Counter (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (layoutChanges);
    // Counts the change messages sent for layout changes.
    chain.layoutBroadcaster.addChangeListener (&counter);

    auto tree = versionTwo ("limit,eq,comp,deess,gate,color", "deess");
    tree.setProperty ("bypass", true, nullptr);
    EXPECT_NO_THROW (load (chain, tree));

    EXPECT_EQ (chain.orderSnapshot(), (Order { limit, eq, comp, deess, gate, color }));
    EXPECT_EQ (chain.focusedModule.load(), deess);
    EXPECT_TRUE (chain.bypassParameter->get());
    EXPECT_FLOAT_EQ (gainOf (comp), 1.0f);
    EXPECT_FLOAT_EQ (gainOf (deess), 3.0f);
    EXPECT_FLOAT_EQ (gainOf (color), 6.0f);
    // loading being false, and removeColorExtension succeeding, show the exception did not leave
    // the chain stuck in its loading state.
    EXPECT_FALSE (chain.orderState().loading);
    EXPECT_TRUE (chain.removeColorExtension());

    // Change messages are asynchronous; dispatching the pending ones delivers them to the counter
    // now.
    chain.layoutBroadcaster.dispatchPendingMessages();
    EXPECT_GE (layoutChanges, 1);
    chain.layoutBroadcaster.removeChangeListener (&counter);
}

TEST (LegacyStateMutations, RandomlyDamagedStatesNeverThrow)
{
    VornProcessor chain;
    ASSERT_TRUE (chain.addColorExtension());
    const auto tree = qn::test::savedTree (chain);
    ASSERT_TRUE (tree.isValid());
    const auto xml = tree.toXmlString();
    juce::MemoryBlock binary;
    chain.getStateInformation (binary);

    // The fixed seed 44 makes every damaged input reproducible.
    std::mt19937 random (44);
    // Uniform over 0..n-1; n must be nonzero.
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    for (int round = 0; round < 150; ++round)
    {
        // Damage to the binary form itself.
        auto bytes = binary;

        for (int k = 0; k < 4; ++k)
            static_cast<uint8_t*> (bytes.getData())[pick (bytes.getSize())] = (uint8_t) pick (256);

        EXPECT_NO_THROW (chain.setStateInformation (bytes.getData(), (int) pick (bytes.getSize() + 1)));

        // Damage to the text: a character replaced, removed or repeated somewhere, blobs included.
        auto text = xml;
        const auto at = (int) pick ((size_t) text.length());
        const juce::String replacements[] = { "", "x", ",", "\"", "0", "-", "=" };
        // Replaces the character at a random position with one of seven strings; the empty one
        // deletes it and "x" or "0" can repeat a neighbour.
        text = text.substring (0, at) + replacements[pick (std::size (replacements))] + text.substring (at + 1);

        // Damaged text that no longer parses as XML is skipped; only trees that still parse are
        // converted and loaded.
        if (const auto parsed = juce::parseXML (text))
        {
            const auto damaged = qn::test::toBinary (juce::ValueTree::fromXml (*parsed));
            EXPECT_NO_THROW (chain.setStateInformation (damaged.getData(), (int) damaged.getSize()));
        }
    }

    // After all the damaged loads, the order still holds at least the five base modules.
    EXPECT_GE (chain.orderSnapshot().size(), 5u);
}

} // namespace
