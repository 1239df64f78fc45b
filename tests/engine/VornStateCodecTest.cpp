/*
 * Tests the codec for a whole chain state. A VornState holds live, used and reserved slot lists, a
 * focus, EQ UI trees and one scalar per catalogue row. The codec writes it to a ValueTree and
 * reads it back, validates it, and merges a loaded state into the current one. A valid mixed state
 * is written, and each malformed case damages a copy in one way; reading must then return a given
 * code and leave its output untouched. A random test mutates written trees and requires that the
 * reader never throws, and that anything it accepts validates and survives another write and read.
 */
#include "engine/ParameterCatalogue.h"
#include "engine/UiTreeCheck.h"
#include "engine/VornStateCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::vorn::schema
{
namespace
{
const Catalogue& catalogue()
{
    // Built once for the whole run. The EXPECT inside reports a failed build in whichever test
    // first needs the catalogue.
    static const Catalogue rows = []
    {
        Catalogue built;
        EXPECT_TRUE (buildParameterCatalogue (built));
        return built;
    }();
    return rows;
}

int rowOf (const juce::String& id)
{
    // A negative row marks an unknown id; the test fails with that id in the message.
    const auto row = rowOfId (catalogue(), id);
    EXPECT_GE (row, 0) << id;
    return row;
}

Identity slot (const char* key)
{
    // Callers pass only keys that parse, since the result is dereferenced unchecked.
    return *parseSlotKey (key);
}

std::vector<Identity> slots (std::initializer_list<const char*> keys)
{
    std::vector<Identity> ids;

    for (auto* key : keys)
        ids.push_back (slot (key));

    return ids;
}

juce::ValueTree uiTree (int bandDock = 1)
{
    // Trees differ only in bandDock, which later checks read to tell one tree from another.
    return juce::ValueTree ("UI", { { "analyzerOn", true }, { "bandDock", bandDock }, { "range", 24.0 } });
}

// A UI tree of the given nesting depth (the root is level 1).
juce::ValueTree nestedUiTree (int depth)
{
    juce::ValueTree root ("UI");
    auto node = root;

    // The root is level 1, so a depth of 3 appends two LEVEL nodes, each under the one before.
    for (int level = 2; level <= depth; ++level)
    {
        juce::ValueTree child ("LEVEL");
        node.appendChild (child, nullptr);
        node = child;
    }

    return root;
}

// A UI tree holding the given number of trees in all (the root and its children).
juce::ValueTree wideUiTree (int count)
{
    juce::ValueTree root ("UI");

    // The root counts as one tree, so wideUiTree (257) gets 256 ITEM children.
    for (int i = 1; i < count; ++i)
        root.appendChild (juce::ValueTree ("ITEM"), nullptr);

    return root;
}

// The size of JUCE's binary stream form, which is the measure the UI tree byte limit is tested
// against.
size_t binaryTreeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getDataSize();
}

// A UI tree whose binary stream form is exactly the given number of bytes (a padding string fills it).
juce::ValueTree uiTreeOfBytes (size_t bytes)
{
    juce::ValueTree tree ("UI");
    // The empty padding is set first, so that base includes the property's name and overhead; the
    // padding then adds bytes minus base characters.
    tree.setProperty ("padding", juce::String(), nullptr);
    const auto base = binaryTreeBytes (tree);
    auto padding = juce::String::repeatedString ("x", (int) (bytes - base));
    tree.setProperty ("padding", padding, nullptr);

    // The string's length prefix grows by a byte on the way; trim to land exactly.
    while (binaryTreeBytes (tree) > bytes)
    {
        padding = padding.dropLastCharacters (1);
        tree.setProperty ("padding", padding, nullptr);
    }

    return tree;
}

VornState factoryState()
{
    VornState state;
    EXPECT_EQ (makeFactoryState (catalogue(), state), stateOk);
    return state;
}

// Eight live modules of every type, two removed ones, one slot only reserved, EQ UI trees and edited values.
VornState mixedState()
{
    auto state = factoryState();
    // The live order is deliberately not grouped by module type. used adds eq.2 and gate.2, which
    // are removed but used, and reserved adds limit.4 on top.
    state.live = slots ({ "eq", "comp.2", "deess", "gate", "limit", "color", "eq.3", "comp" });
    state.used = state.live;
    state.used.push_back (slot ("eq.2"));
    state.used.push_back (slot ("gate.2"));
    state.reserved = state.used;
    state.reserved.push_back (slot ("limit.4"));
    state.focus = "gate";
    // eq.2 is a removed module that still has a tree. eq.3's tree has a child, which the copy test
    // relies on.
    state.eqUi = { { slot ("eq"), uiTree (0) }, { slot ("eq.2"), uiTree (1) }, { slot ("eq.3"), nestedUiTree (3) } };

    state.setValue (rowOf ("eq.b03_gain"), 4.5f);
    state.setValue (rowOf ("eq.3.b23_type"), 7.0f);
    state.setValue (rowOf ("comp.2.ratio"), 7.25f);
    state.setValue (rowOf ("gate.2.release_slope"), 2.0f);
    state.setValue (rowOf ("color.outputDb"), -17.5f);
    state.setValue (rowOf ("vorn.bypass"), 1.0f);
    state.setValue (rowOf ("vorn.power.comp.2"), 1.0f);
    state.setValue (rowOf ("vorn.power.gate"), 1.0f);
    state.setValue (rowOf ("vorn.power.eq"), 0.0f);
    return state;
}

juce::ValueTree written (const VornState& state)
{
    // Starts invalid, so the writer creates the whole tree.
    juce::ValueTree tree;
    EXPECT_EQ (writeVornState (state, catalogue(), tree), stateOk);
    return tree;
}

juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    // The XML round trip turns properties into text, so the reader must accept textual forms, such
    // as the version.
    return juce::ValueTree::fromXml (tree.toXmlString());
}

//==============================================================================
TEST (VornStateCodec, FactoryStateIsTheDefaultChainWithOnlyTheEqOn)
{
    const auto state = factoryState();

    EXPECT_EQ (state.live, slots ({ "color", "eq", "comp", "limit" }));
    EXPECT_EQ (state.used, state.live);
    EXPECT_EQ (state.reserved, state.live);
    EXPECT_EQ (state.focus, "eq");
    EXPECT_TRUE (state.eqUi.empty());

    // Only the EQ is powered among the four factory modules.
    const std::pair<const char*, float> powers[] = { { "eq", 1.0f }, { "color", 0.0f }, { "comp", 0.0f }, { "limit", 0.0f } };

    for (auto [key, isOn] : powers)
        EXPECT_EQ (state.value (rowOf (powerParameterId (slot (key)))), isOn) << key;

    EXPECT_FLOAT_EQ (state.value (rowOf ("eq.b00_freq")), 1000.0f);
    EXPECT_EQ (state.value (rowOf ("gate.4.ratio")), 100.0f);
    // eq.2 is not live, yet its power row reads as on.
    EXPECT_EQ (state.value (rowOf ("vorn.power.eq.2")), 1.0f) << "every EQ power row defaults to on";
    EXPECT_EQ (state.value (rowOf ("vorn.bypass")), 0.0f);
}

TEST (VornStateCodec, WrittenStatesReadBackEqualDirectlyAndThroughXml)
{
    for (const auto& state : { factoryState(), mixedState() })
    {
        const auto tree = written (state);
        // The hex string holds eight digits per catalogue row whatever the values are, so both
        // states give the same length.
        EXPECT_EQ (tree.getProperty ("scalarBitsHex").toString().length(), 30088);

        // Each written tree is read twice: as written, and after a trip through XML.
        for (const auto& input : { tree, throughXml (tree) })
        {
            VornState read;
            ASSERT_EQ (readVornState (input, catalogue(), read), stateOk) << input.toXmlString();
            EXPECT_TRUE (read == state);
        }
    }

    EXPECT_TRUE (throughXml (written (factoryState())).getProperty ("version").isString()) << "XML carries the version as text";
}

TEST (VornStateCodec, AcceptsLowerCaseHexDigits)
{
    const auto state = mixedState();
    auto tree = written (state);
    // Only the digits' case changes, so the values read must stay the same.
    tree.setProperty ("scalarBitsHex", tree["scalarBitsHex"].toString().toLowerCase(), nullptr);

    VornState read;
    ASSERT_EQ (readVornState (tree, catalogue(), read), stateOk);
    EXPECT_TRUE (read == state);
}

//==============================================================================
struct MalformedCase
{
    const char* name;
    std::function<void (juce::ValueTree&)> damage;
    int result;
};

juce::ValueTree listOf (juce::ValueTree& root, const char* type)
{
    // Returns the first child of that type, or an invalid tree if there is none.
    return root.getChildWithName (type);
}

juce::ValueTree idEntry (const juce::String& key)
{
    return juce::ValueTree ("ID", { { "key", key } });
}

void setScalar (juce::ValueTree& root, int row, float value)
{
    auto hex = root["scalarBitsHex"].toString();
    // Takes the float's bit pattern as hex and pads it to the eight digits a row takes: 1.0f
    // becomes 3f800000, and 0.0f becomes 00000000.
    const auto digits = juce::String::toHexString ((juce::int64) std::bit_cast<uint32_t> (value)).paddedLeft ('0', 8);
    // Row n starts at character n * 8, so row 3 begins at character 24.
    root.setProperty ("scalarBitsHex", hex.replaceSection (row * 8, 8, digits), nullptr);
}

void setUiTree (juce::ValueTree& root, const char* key, const juce::ValueTree& ui)
{
    // Replaces the whole tree held by the EQ_UI entry with that key; the entry must already exist.
    auto entry = listOf (root, "EQ_UI").getChildWithProperty ("key", key);
    entry.removeAllChildren (nullptr);
    entry.appendChild (ui, nullptr);
}

const std::vector<MalformedCase>& malformedCases()
{
    // Each case damages a valid written mixed state in one way. Most give stateMalformed. Keys
    // that do not parse give stateBadSlotKey, counts over a limit give stateTooMany, and bad
    // scalars give stateBadValue. In the written lists, USED child 0 is eq and RESERVED child 9 is
    // gate.2. eq.2 is used but not live, so it cannot take the focus. Eight modules are live, so
    // one more makes nine. Three EQ UI entries plus six copies make nine.
    static const std::vector<MalformedCase> cases {
        { "wrong root type", [] (auto& t) { juce::ValueTree other ("QN_VORM"); other.copyPropertiesAndChildrenFrom (t, nullptr); t = other; }, stateMalformed },
        { "version 2", [] (auto& t) { t.setProperty ("version", 2, nullptr); }, stateMalformed },
        { "version as a double", [] (auto& t) { t.setProperty ("version", 3.0, nullptr); }, stateMalformed },
        { "version text 3.0", [] (auto& t) { t.setProperty ("version", "3.0", nullptr); }, stateMalformed },
        { "hex one short", [] (auto& t) { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString().dropLastCharacters (1), nullptr); }, stateMalformed },
        { "hex one long", [] (auto& t) { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString() + "0", nullptr); }, stateMalformed },
        { "non-hex digit", [] (auto& t) { t.setProperty ("scalarBitsHex", t["scalarBitsHex"].toString().replaceSection (1234, 1, "G"), nullptr); }, stateMalformed },
        { "hex as binary data", [] (auto& t) { t.setProperty ("scalarBitsHex", juce::var (juce::MemoryBlock (30088, true)), nullptr); }, stateMalformed },
        { "fourth root property", [] (auto& t) { t.setProperty ("extra", 1, nullptr); }, stateMalformed },
        { "missing focus property", [] (auto& t) { t.removeProperty ("focus", nullptr); }, stateMalformed },
        { "missing EQ_UI", [] (auto& t) { t.removeChild (listOf (t, "EQ_UI"), nullptr); }, stateMalformed },
        { "no children", [] (auto& t) { t.removeAllChildren (nullptr); }, stateMalformed },
        { "second LIVE", [] (auto& t) { t.appendChild (listOf (t, "LIVE").createCopy(), nullptr); }, stateMalformed },
        { "unknown child", [] (auto& t) { t.appendChild (juce::ValueTree ("MODULE"), nullptr); }, stateMalformed },
        { "property on a list", [] (auto& t) { listOf (t, "USED").setProperty ("count", 10, nullptr); }, stateMalformed },
        { "unparsable slot key", [] (auto& t) { listOf (t, "RESERVED").appendChild (idEntry ("eq.9"), nullptr); }, stateBadSlotKey },
        { "empty slot key", [] (auto& t) { listOf (t, "LIVE").getChild (0).setProperty ("key", "", nullptr); }, stateBadSlotKey },
        { "duplicate slot key", [] (auto& t) { listOf (t, "LIVE").appendChild (idEntry ("comp.2"), nullptr); }, stateMalformed },
        { "ID with a second property", [] (auto& t) { listOf (t, "LIVE").getChild (0).setProperty ("x", 1, nullptr); }, stateMalformed },
        { "ID with a child", [] (auto& t) { listOf (t, "LIVE").getChild (0).appendChild (juce::ValueTree ("ID"), nullptr); }, stateMalformed },
        { "nine live modules", [] (auto& t) { listOf (t, "LIVE").appendChild (idEntry ("eq.2"), nullptr); }, stateTooMany },
        { "live module not used", [] (auto& t) { listOf (t, "USED").removeChild (0, nullptr); }, stateMalformed },
        { "used module not reserved", [] (auto& t) { listOf (t, "RESERVED").removeChild (9, nullptr); }, stateMalformed },
        { "focus on a removed module", [] (auto& t) { t.setProperty ("focus", "eq.2", nullptr); }, stateMalformed },
        { "unparsable focus", [] (auto& t) { t.setProperty ("focus", "eq.1", nullptr); }, stateMalformed },
        { "EQ UI for a compressor slot", [] (auto& t) { listOf (t, "EQ_UI").getChild (0).setProperty ("key", "comp.2", nullptr); }, stateMalformed },
        { "EQ UI for an unused EQ slot", [] (auto& t) { listOf (t, "EQ_UI").getChild (0).setProperty ("key", "eq.5", nullptr); }, stateMalformed },
        { "EQ UI slot twice", [] (auto& t) { listOf (t, "EQ_UI").getChild (1).setProperty ("key", "eq", nullptr); }, stateMalformed },
        { "EQ UI tree of another type", [] (auto& t) { setUiTree (t, "eq", juce::ValueTree ("PARAMETERS")); }, stateMalformed },
        { "EQ UI tree 17 deep", [] (auto& t) { setUiTree (t, "eq", nestedUiTree (17)); }, stateMalformed },
        { "EQ UI of 257 trees", [] (auto& t) { setUiTree (t, "eq", wideUiTree (257)); }, stateMalformed },
        { "EQ UI over 65536 bytes", [] (auto& t) { setUiTree (t, "eq", uiTreeOfBytes (65537)); }, stateMalformed },
        { "nine EQ UI entries", [] (auto& t) { for (int i = 0; i < 6; ++i) listOf (t, "EQ_UI").appendChild (listOf (t, "EQ_UI").getChild (0).createCopy(), nullptr); }, stateTooMany },
        { "NaN scalar", [] (auto& t) { setScalar (t, 2000, std::numeric_limits<float>::quiet_NaN()); }, stateBadValue },
        { "2.0 in a power row", [] (auto& t) { setScalar (t, 470, 2.0f); }, stateBadValue },
        { "gain out of range", [] (auto& t) { setScalar (t, 3, 30.5f); }, stateBadValue },
    };
    return cases;
}

TEST (VornStateCodec, RefusesEveryMalformedTreeAndLeavesTheOutputAlone)
{
    const auto valid = written (mixedState());
    const auto untouched = factoryState();

    for (const auto& c : malformedCases())
    {
        // Each case damages its own copy, so damage never builds up from one case to the next.
        auto tree = valid.createCopy();
        c.damage (tree);

        // The output starts as a different valid state, and equality afterwards shows that a
        // refused read wrote nothing into it.
        auto out = untouched;
        EXPECT_EQ (readVornState (tree, catalogue(), out), c.result) << c.name;
        EXPECT_TRUE (out == untouched) << c.name;
    }
}

TEST (VornStateCodec, ValidationAndWriterRefuseInvalidStatesWithoutWriting)
{
    // deess.4 becomes live without being used, gate.2 is used but not live, and a ratio of 0.0 is
    // out of its row's range.
    const std::pair<const char*, std::function<void (VornState&)>> cases[] = {
        { "version 2", [] (auto& s) { s.version = 2; } },
        { "live not in used", [] (auto& s) { s.live.push_back (slot ("deess.4")); } },
        { "invalid identity", [] (auto& s) { s.reserved.push_back ({ 6, 1 }); } },
        { "focus not live", [] (auto& s) { s.focus = "gate.2"; } },
        { "value out of range", [] (auto& s) { s.setValue (rowOf ("comp.2.ratio"), 0.0f); } },
    };

    for (const auto& [name, damage] : cases)
    {
        auto state = mixedState();
        damage (state);
        EXPECT_NE (validateVornState (state, catalogue()), stateOk) << name;

        // The type marks the tree, so a write that touched it would show.
        juce::ValueTree out ("UNTOUCHED");
        EXPECT_NE (writeVornState (state, catalogue(), out), stateOk) << name;
        EXPECT_TRUE (out.hasType ("UNTOUCHED")) << name;
    }

    auto shortCatalogue = catalogue();
    shortCatalogue.pop_back();
    // With one row fewer, the state's rows no longer line up with the catalogue, and validation
    // refuses it.
    EXPECT_EQ (validateVornState (mixedState(), shortCatalogue), stateMalformed);
}

//==============================================================================
TEST (VornStateCodec, OversizedEqUiTreeIsLeftOutAndTheRestOfTheChainStillSaves)
{
    auto state = mixedState();
    // eqUi[1] is eq.2's entry. At 70000 bytes it is over the 65536-byte limit.
    state.eqUi[1].tree = uiTreeOfBytes (70000);
    EXPECT_EQ (validateVornState (state, catalogue()), stateMalformed) << "a state holding it is still not valid";

    juce::ValueTree tree;
    // The writer still succeeds by leaving that one entry out.
    ASSERT_EQ (writeVornState (state, catalogue(), tree), stateOk);

    VornState read;
    ASSERT_EQ (readVornState (throughXml (tree), catalogue(), read), stateOk);

    auto expected = mixedState();
    expected.eqUi.erase (expected.eqUi.begin() + 1);
    EXPECT_TRUE (read == expected) << "every module, list, focus, value and the other UI trees survive";
}

TEST (VornStateCodec, UiTreeLimitsSitExactlyAtTheirBoundaries)
{
    // The depth limit is 16 and the tree-count limit is 256, both inclusive.
    EXPECT_TRUE (isAcceptableUiTree (nestedUiTree (16)));
    EXPECT_FALSE (isAcceptableUiTree (nestedUiTree (17)));
    EXPECT_TRUE (isAcceptableUiTree (wideUiTree (256)));
    EXPECT_FALSE (isAcceptableUiTree (wideUiTree (257)));

    const auto atLimit = uiTreeOfBytes (65536);
    // Checks that the trimming loop landed exactly on the limit before judging the tree.
    ASSERT_EQ (binaryTreeBytes (atLimit), 65536u);
    EXPECT_TRUE (isAcceptableUiTree (atLimit));

    auto overLimit = atLimit.createCopy();
    // One more character takes the stream form to 65537 bytes.
    overLimit.setProperty ("padding", atLimit["padding"].toString() + "x", nullptr);
    ASSERT_EQ (binaryTreeBytes (overLimit), 65537u);
    EXPECT_FALSE (isAcceptableUiTree (overLimit));

    // An invalid tree is refused, and so is a root of any type but UI.
    EXPECT_FALSE (isAcceptableUiTree ({}));
    EXPECT_FALSE (isAcceptableUiTree (juce::ValueTree ("NOT_UI")));
}

TEST (VornStateCodec, ByteCountAgreesWithTheFrameworkWriterForEveryStreamableKind)
{
    juce::ValueTree tree ("UI");
    // Nested arrays, text, a double, a bool and a void value, so every kind of property the stream
    // writer handles is counted.
    juce::Array<juce::var> inner { 1, "two", 3.5 };
    juce::Array<juce::var> outer { juce::var (inner), true, juce::var() };
    tree.setProperty ("int", 7, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.25, nullptr);
    tree.setProperty ("bool", false, nullptr);
    // Multibyte UTF-8 text makes the count depend on bytes rather than characters.
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x88\x9e")), nullptr);
    tree.setProperty ("binary", juce::var (juce::MemoryBlock (300, true)), nullptr);
    tree.setProperty ("array", outer, nullptr);
    tree.setProperty ("void", juce::var(), nullptr);
    tree.appendChild (juce::ValueTree ("CHILD", { { "long", juce::String::repeatedString ("y", 70000) } }), nullptr);

    // The largest possible bound keeps the count from stopping early, even with the
    // 70000-character child.
    EXPECT_EQ (countSerialisedTreeBytes (tree, std::numeric_limits<uint64_t>::max()), (uint64_t) binaryTreeBytes (tree));

    auto withObject = tree.createCopy();
    withObject.setProperty ("object", new juce::DynamicObject(), nullptr);
    // An object property cannot be counted, so the count returns no value.
    EXPECT_EQ (countSerialisedTreeBytes (withObject, maxUiTreeBytes), std::nullopt);
    EXPECT_FALSE (isAcceptableUiTree (juce::ValueTree ("UI", { { "undefined", juce::var::undefined() } })));
}

//==============================================================================
TEST (VornStateCodec, MergeKeepsWhatTheCurrentChainReservedAndTheLoadedStateDoesNotUse)
{
    auto loaded = factoryState();
    loaded.live = loaded.used = loaded.reserved = slots ({ "eq" });
    loaded.setValue (rowOf ("eq.b00_gain"), 6.0f);
    loaded.setValue (rowOf ("comp.2.threshold_db"), -5.0f);

    auto current = factoryState();
    current.live = current.used = current.reserved = slots ({ "eq", "comp.2" });
    current.setValue (rowOf ("eq.b00_gain"), -3.0f);
    current.setValue (rowOf ("comp.2.threshold_db"), -42.0f);
    current.setValue (rowOf ("vorn.power.comp.2"), 1.0f);

    // Mode 1 merges. live comes from the loaded state, and comp.2 stays used and reserved, because
    // the current chain reserved it and the loaded state does not use it.
    ASSERT_EQ (mergeVornStates (loaded, current, 1, catalogue()), stateOk);
    EXPECT_EQ (current.live, slots ({ "eq" }));
    EXPECT_EQ (current.used, slots ({ "eq", "comp.2" }));
    EXPECT_EQ (current.reserved, slots ({ "eq", "comp.2" }));
    // comp.2's values stay the current ones, while eq's gain takes the loaded 6.0.
    EXPECT_EQ (current.value (rowOf ("comp.2.threshold_db")), -42.0f);
    EXPECT_EQ (current.value (rowOf ("vorn.power.comp.2")), 1.0f);
    EXPECT_EQ (current.value (rowOf ("eq.b00_gain")), 6.0f);
    EXPECT_EQ (current.focus, "eq");
}

TEST (VornStateCodec, MergeCarriesUiTreesAndFocusOfTheRightSide)
{
    auto loaded = factoryState();
    loaded.live = slots ({ "gate", "eq" });
    loaded.used = loaded.reserved = slots ({ "gate", "eq", "eq.2" });
    loaded.focus = ""; // the merged focus falls back to the first live module
    loaded.eqUi = { { slot ("eq"), uiTree (5) } };

    auto current = mixedState();
    ASSERT_EQ (mergeVornStates (loaded, current, 1, catalogue()), stateOk);

    EXPECT_EQ (current.live, slots ({ "gate", "eq" }));
    // The loaded state's used slots come first, in its order, followed by the current used slots
    // it lacks, in the current order.
    EXPECT_EQ (current.used, slots ({ "gate", "eq", "eq.2", "comp.2", "deess", "limit", "color", "eq.3", "comp", "gate.2" }));
    // limit.4, reserved only by the current state, stays at the end.
    EXPECT_EQ (current.reserved.back(), slot ("limit.4"));
    EXPECT_EQ (current.focus, "gate");
    ASSERT_EQ (current.eqUi.size(), 2u) << "eq from the loaded state, eq.3 kept; eq.2 is the loaded state's, without a tree";
    EXPECT_EQ (current.eqUi[0].id, slot ("eq"));
    EXPECT_EQ ((int) current.eqUi[0].tree["bandDock"], 5);
    EXPECT_EQ (current.eqUi[1].id, slot ("eq.3"));
    // eq's gain of 4.5 gives way to the loaded state's 0.
    EXPECT_EQ (current.value (rowOf ("eq.b03_gain")), 0.0f) << "eq is used by the loaded state";
    EXPECT_EQ (current.value (rowOf ("eq.3.b23_type")), 7.0f) << "eq.3 is not";
}

TEST (VornStateCodec, MergeModeZeroReplacesAndBadInputsChangeNothing)
{
    auto current = mixedState();
    // Mode 0 replaces the current state outright.
    ASSERT_EQ (mergeVornStates (factoryState(), current, 0, catalogue()), stateOk);
    EXPECT_TRUE (current == factoryState());

    auto invalid = factoryState();
    invalid.setValue (0, 2.0f);

    // Modes 2 and -1 are refused, and so is the invalid state in both modes that work.
    const std::pair<VornState, int> refused[] = { { factoryState(), 2 }, { factoryState(), -1 }, { invalid, 0 }, { invalid, 1 } };

    for (const auto& [loaded, mode] : refused)
    {
        current = mixedState();
        EXPECT_NE (mergeVornStates (loaded, current, mode, catalogue()), stateOk);
        // Each refusal leaves current exactly as it was before.
        EXPECT_TRUE (current == mixedState());
    }
}

//==============================================================================
TEST (VornStateCodec, CopiesShareNoTreeWithTheirSource)
{
    auto state = mixedState();
    state.eqUi[0].tree.setProperty ("list", juce::Array<juce::var> { 1, 2 }, nullptr);
    state.eqUi[0].tree.setProperty ("blob", juce::var (juce::MemoryBlock (4, true)), nullptr);

    // The copy must not share the original's trees, arrays or binary blocks.
    auto copy = state;
    copy.eqUi[0].tree.setProperty ("bandDock", 9, nullptr);
    copy.eqUi[0].tree["list"].getArray()->add (3);
    copy.eqUi[0].tree["blob"].getBinaryData()->fillWith (0xff);
    // eqUi[2] is eq.3's nested tree, and child 0 is its LEVEL node.
    copy.eqUi[2].tree.getChild (0).setProperty ("deep", 1, nullptr);

    EXPECT_EQ ((int) state.eqUi[0].tree["bandDock"], 0);
    EXPECT_EQ (state.eqUi[0].tree["list"].getArray()->size(), 2);
    EXPECT_EQ (state.eqUi[0].tree["blob"].getBinaryData()->operator[] (0), 0);
    EXPECT_FALSE (state.eqUi[2].tree.getChild (0).hasProperty ("deep"));
    // Copying an invalid tree yields an invalid tree.
    EXPECT_FALSE (deepCopyTree ({}).isValid());
}

//==============================================================================
void mutate (juce::ValueTree& root, juce::Random& random)
{
    // Walks down from the root to a random child, stopping at each level with a one-in-three
    // chance or at a leaf.
    const auto pickNode = [&]() -> juce::ValueTree
    {
        auto node = root;

        while (node.getNumChildren() > 0 && random.nextInt (3) != 0)
            node = node.getChild (random.nextInt (node.getNumChildren()));

        return node;
    };

    auto node = pickNode();

    // Ten kinds of damage; the default branch covers the tenth.
    switch (random.nextInt (10))
    {
        case 0:
            if (node.getNumProperties() > 0)
                node.removeProperty (node.getPropertyName (random.nextInt (node.getNumProperties())), nullptr);
            break;
        case 1:
        {
            const juce::var values[] = { random.nextInt (12) - 2, "eq." + juce::String (random.nextInt (10)), juce::var(), random.nextDouble(), "3" };
            const juce::Identifier names[] = { "key", "version", "focus", "x" };
            node.setProperty (names[random.nextInt (4)], values[random.nextInt (5)], nullptr);
            break;
        }
        case 2:
            if (node.getNumChildren() > 0)
                node.removeChild (random.nextInt (node.getNumChildren()), nullptr);
            break;
        case 3:
            if (node.getNumChildren() > 0)
                node.appendChild (node.getChild (random.nextInt (node.getNumChildren())).createCopy(), nullptr);
            break;
        case 4:
            if (node.getNumChildren() > 1)
                node.moveChild (0, node.getNumChildren() - 1, nullptr);
            break;
        case 5:
        {
            const char* keys[] = { "eq", "eq.2", "eq.4", "comp.2", "gate.8", "limit.4", "color.3", "deess.9", "" };
            if (node.hasProperty ("key"))
                node.setProperty ("key", keys[random.nextInt (9)], nullptr);
            break;
        }
        case 6:
        {
            const auto hex = root["scalarBitsHex"].toString();
            const char digits[] = "0123456789ABCDEFabcdefXZ";
            // The digits include lower case and the non-hex X and Z, so some changes stay valid
            // and others break the string.
            if (hex.isNotEmpty())
                root.setProperty ("scalarBitsHex", hex.replaceSection (random.nextInt (hex.length()), 1, juce::String::charToString (digits[random.nextInt (24)])), nullptr);
            break;
        }
        case 7:
            // Writes only while the hex length is intact, so setScalar lands inside the string.
            // Random bit patterns can give NaN or infinities.
            if (root["scalarBitsHex"].toString().length() == 30088)
                setScalar (root, random.nextInt (catalogueSize), std::bit_cast<float> ((uint32_t) random.nextInt()));
            break;
        case 8:
            node.appendChild (juce::ValueTree (juce::Identifier (random.nextBool() ? "ID" : "UI")), nullptr);
            break;
        default:
            if (root["scalarBitsHex"].toString().length() == 30088)
                setScalar (root, random.nextInt (catalogueSize), (float) random.nextInt (4));
            break;
    }
}

TEST (VornStateCodec, RandomlyMutatedStatesNeverThrowAndAcceptedOnesRevalidate)
{
    const auto valid = written (mixedState());
    // A fixed seed makes every run mutate the same way.
    juce::Random random (20240611);
    int accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        // Every fourth tree starts from the XML form, so text-valued properties get mutated too.
        auto tree = (i % 4 == 0 ? throughXml (valid) : valid.createCopy());

        // Applies from one to three mutations per tree.
        for (int n = 1 + random.nextInt (3); --n >= 0;)
            mutate (tree, random);

        VornState read;
        int result = stateMalformed;
        // result keeps stateMalformed unless readVornState returns a value.
        ASSERT_NO_THROW (result = readVornState (tree, catalogue(), read)) << tree.toXmlString();

        if (result == stateOk)
        {
            ++accepted;
            // Any state the reader accepts must pass validation and read back unchanged after
            // being written again.
            EXPECT_EQ (validateVornState (read, catalogue()), stateOk);

            VornState again;
            EXPECT_EQ (readVornState (written (read), catalogue(), again), stateOk);
            EXPECT_TRUE (again == read);
        }
    }

    EXPECT_GT (accepted, 0) << "some mutations are harmless and must be accepted";
}

} // namespace
} // namespace qn::vorn::schema
