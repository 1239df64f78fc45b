/*
 * Checks how readFixedChainState turns a QN_VORN value tree into a FixedChainState and how
 * writeFixedChainState builds such a tree. The tests cover which version texts count, how the
 * comma-separated order is split, how MODULE children's power and blob texts are read, and that a
 * written tree survives an XML round trip. A failed read leaves the output as it was.
 */
#include "legacy/FixedChainState.h"

#include <gtest/gtest.h>

namespace
{

using qn::vorn::FixedChainState;
using qn::vorn::readFixedChainState;
using qn::vorn::writeFixedChainState;

// Builds a minimal QN_VORN tree with the given version. Its order text has padded pieces and empty
// ones between and after commas, so every test that uses it also exercises the splitting.
juce::ValueTree tree (const juce::var& version)
{
    juce::ValueTree t ("QN_VORN");
    t.setProperty ("version", version, nullptr);
    t.setProperty ("order", " gate, eq,,comp ,deess,limit,", nullptr);
    return t;
}

TEST (FixedChainState, VersionTextsAreDigitsMeaningOneOrTwo)
{
    // Each pair is a version value and the version it must read as, where 0 means the read fails.
    // Surrounding spaces, leading zeros and an integer var are accepted. Decimals, signs, trailing
    // letters, other numbers and an empty text are refused, however long the digit text is.
    const std::pair<juce::var, int> cases[] = {
        { " 2 ", 2 }, { "02", 2 }, { "1", 1 }, { 2, 2 }, { "0000000000000000000001", 1 },
        { "2.0", 0 }, { "3", 0 }, { "0", 0 }, { "", 0 }, { "-2", 0 }, { "2a", 0 }, { "12", 0 }, { "4294967298", 0 },
    };

    for (const auto& [text, version] : cases)
    {
        FixedChainState out;
        // A sentinel: where the read fails, the expected version stays -7, which shows that a
        // refused read leaves out untouched.
        out.version = -7;
        EXPECT_EQ (readFixedChainState (tree (text), out), version != 0) << text.toString();
        EXPECT_EQ (out.version, version != 0 ? version : -7) << text.toString();
    }

    FixedChainState out;
    // A tree of the right type without a version property fails, and so does an invalid tree.
    juce::ValueTree missing ("QN_VORN");
    EXPECT_FALSE (readFixedChainState (missing, out));
    EXPECT_FALSE (readFixedChainState ({}, out));
}

TEST (FixedChainState, OrderPiecesAreTrimmedAndEmptyOnesDropped)
{
    FixedChainState out;
    ASSERT_TRUE (readFixedChainState (tree (2), out));
    // Traced: ' gate, eq,,comp ,deess,limit,' splits into seven pieces. Trimming gives gate, eq,
    // '', comp, deess, limit, ''; dropping the two empty ones leaves the five here.
    EXPECT_EQ (out.order, (std::vector<juce::String> { "gate", "eq", "comp", "deess", "limit" }));
    // With no bypass property and no MODULE children, the defaults hold.
    EXPECT_FALSE (out.bypass);
    EXPECT_TRUE (out.modules.empty());
}

TEST (FixedChainState, ModuleEntriesAndTheirTexts)
{
    auto t = tree (2);
    // Appends a MODULE child with the given key to t and returns it. A ValueTree is a handle to
    // shared data, so properties set on the returned tree land in t.
    const auto child = [&] (const char* key) {
        juce::ValueTree m ("MODULE");
        m.setProperty ("key", key, nullptr);
        t.appendChild (m, nullptr);
        return m;
    };

    child ("eq").setProperty ("powered", "maybe", nullptr);
    child ("comp").setProperty ("powered", "FALSE", nullptr);
    child ("deess").setProperty ("powered", "-3", nullptr);
    child ("gate").setProperty ("blob", "%%% not base64", nullptr);
    child ("limit").setProperty ("blob", juce::Base64::toBase64 ("abc"), nullptr);
    t.appendChild (juce::ValueTree ("OTHER"), nullptr);

    FixedChainState out;
    ASSERT_TRUE (readFixedChainState (t, out));
    // Five modules come from the five MODULE children, and the OTHER child is skipped. 'maybe'
    // gives no power value, 'FALSE' reads false and '-3' reads true.
    ASSERT_EQ (out.modules.size(), 5u);
    EXPECT_FALSE (out.modules[0].powered.has_value());
    EXPECT_EQ (out.modules[1].powered, std::optional<bool> (false));
    EXPECT_EQ (out.modules[2].powered, std::optional<bool> (true));
    // A blob text that isn't valid base64 still marks the module as having a blob, but the blob is
    // empty.
    EXPECT_TRUE (out.modules[3].hasBlob);
    EXPECT_EQ (out.modules[3].blob.getSize(), 0u);
    EXPECT_FALSE (out.modules[0].hasBlob);
    EXPECT_EQ (out.modules[4].blob.toString(), "abc");

    // A single MODULE child without a key fails the whole read, and out keeps the modules of the
    // previous read.
    t.appendChild (juce::ValueTree ("MODULE"), nullptr);
    EXPECT_FALSE (readFixedChainState (t, out)) << "a module without key";
    EXPECT_EQ (out.modules.size(), 5u) << "out untouched";
}

TEST (FixedChainState, WrittenStatesReadBack)
{
    FixedChainState state;
    state.version = 2;
    state.order = { "limit", "eq", "comp", "deess", "gate" };
    state.focus = "comp";
    state.bypass = true;
    state.modules.push_back ({ "eq", true, juce::MemoryBlock ("\0\1\2", 3), true });
    // This module has neither a power value nor a blob, so the written tree must leave out both
    // properties.
    state.modules.push_back ({ "comp", std::nullopt, {}, false });

    const auto written = writeFixedChainState (state);
    EXPECT_FALSE (written.getChild (1).hasProperty ("powered"));
    EXPECT_FALSE (written.getChild (1).hasProperty ("blob"));

    FixedChainState back;
    // Going through XML forces every property through text, so the blob, which starts with a zero
    // byte, must come back byte for byte.
    ASSERT_TRUE (readFixedChainState (juce::ValueTree::fromXml (*written.createXml()), back));
    EXPECT_EQ (back.order, state.order);
    EXPECT_EQ (back.focus, "comp");
    EXPECT_TRUE (back.bypass);
    ASSERT_EQ (back.modules.size(), 2u);
    EXPECT_EQ (back.modules[0].blob, state.modules[0].blob);
    EXPECT_EQ (back.modules[0].powered, std::optional<bool> (true));
    EXPECT_FALSE (back.modules[1].hasBlob);
}

} // namespace
