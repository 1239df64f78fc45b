/*
 * Exercises the Color PluginProcessor in two modes: owning its parameters, or taking them from an
 * external chain source that must match the descriptor table. The tests cover construction checks,
 * bus layouts, latency and aligned bypass, the serialised state format with strict and relaxed
 * parsing, preference clamping, and conversion to and from a chain parameter tree. They also cover
 * A/B switching, presets, and processing while states load on another thread. Helpers move values
 * in plain units through the processor's parameters and build serialised states from ValueTree
 * children, so each case states only the rows it changes.
 */
#include "modules/color/ColorParameterDescriptor.h"
#include "modules/color/ColorPresets.h"
#include "modules/color/ColorProcessor.h"
#include "modules/color/ColorState.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/Soak.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace qn::color
{
namespace
{
using qn::test::TestChain;
// Slot identity for which the test chain hands out a source the processor accepts; the {4, 1}
// identity below is refused.
constexpr qn::vorn::schema::Identity colorSlot { 5, 1 };

// Converts a plain value into the parameter's 0-to-1 range before setting it, so callers write
// values in the table's own units; it asserts that the id exists.
void setPlain (PluginProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.findParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Precondition: the id must exist, because the result of findParameter is used directly.
float readPlain (PluginProcessor& processor, const char* id)
{
    auto* parameter = processor.findParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Builds one saved row: a PARAM node with its id and a value of any var type, so tests can store
// bools, strings or out-of-range numbers.
juce::ValueTree param (const juce::String& id, const juce::var& value)
{
    return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
}

/** A "QNColorState" whose "ColorParameters" holds the given children; further root children optional. */
juce::MemoryBlock stateWith (std::initializer_list<juce::ValueTree> params, std::initializer_list<juce::ValueTree> extra = {},
                             juce::var version = 1)
{
    juce::ValueTree root (colorStateType);
    // The version defaults to the int 1; tests pass 2 and the double 1.0 to see both refused.
    root.setProperty ("version", version, nullptr);
    juce::ValueTree parameters (colorParametersType);

    for (const auto& p : params)
        parameters.appendChild (p.createCopy(), nullptr);

    root.appendChild (parameters, nullptr);

    for (const auto& e : extra)
        root.appendChild (e.createCopy(), nullptr);

    return serialiseTree (root);
}

// relax selects the parsing mode used when a chain source is present; the tree is copied out
// whatever the result.
bool parses (const juce::MemoryBlock& block, bool relax, juce::ValueTree* out = nullptr)
{
    juce::ValueTree tree;
    const auto ok = parseColorState (block.getData(), block.getSize(), tree, relax);

    if (out != nullptr)
        *out = tree;

    return ok;
}

double valueOf (const juce::ValueTree& colorParameters, const char* id)
{
    return (double) colorParameters.getChildWithProperty ("id", juce::String (id)).getProperty ("value");
}

void load (PluginProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

//==============================================================================
TEST (ColorProcessorConstruction, RefusesASourceThatDoesNotStandInForEveryParameter)
{
    using Flaw = qn::test::FlawedSource::Flaw;
    TestChain chain;
    const auto real = chain.newestSource (colorSlot);

    // Each flaw wraps the real source, and every one must make the constructor throw with this
    // exact message.
    for (const auto flaw : { Flaw::missingParameter, Flaw::noReader, Flaw::sameObjectAsAnother, Flaw::otherRange, Flaw::notAutomatable })
    {
        qn::test::FlawedSource source (*real, flaw, "drive", "mix");

        try
        {
            PluginProcessor processor (&source);
            ADD_FAILURE() << "accepted flaw " << (int) flaw;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Incompatible external Color parameter source") << (int) flaw;
        }
    }

    EXPECT_THROW (PluginProcessor (chain.newestSource ({ 4, 1 }).get()), std::invalid_argument) << "a limiter's source";

    // In chain mode the processor hands out the source's own parameter objects, has no undo
    // manager and registers no parameters of its own.
    PluginProcessor inChain (real.get());
    EXPECT_EQ (inChain.getName(), "QN Color");
    EXPECT_EQ (inChain.undoManager(), nullptr);
    EXPECT_EQ (inChain.findParameter ("drive"), real->parameterForId ("drive"));
    EXPECT_EQ (inChain.getBypassParameter(), real->parameterForId ("bypass"));
    EXPECT_EQ (inChain.findParameter ("nothing"), nullptr);
    EXPECT_FALSE (inChain.rawParameter ("nothing").isValid());
    EXPECT_TRUE (inChain.getParameters().isEmpty());

    // Without a source it creates the table's parameters itself, with an undo manager and with
    // bypass among them.
    PluginProcessor own;
    EXPECT_NE (own.undoManager(), nullptr);
    EXPECT_EQ (own.getParameters().size(), numParameters);
    EXPECT_EQ (own.getBypassParameter(), own.findParameter ("bypass"));
    EXPECT_EQ (own.getProgramName (0), "Default");
    EXPECT_EQ (own.getTailLengthSeconds(), 0.5);
}

TEST (ColorProcessorConstruction, TakesOnlyTheSameMonoOrStereoOnBothSides)
{
    PluginProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const std::tuple<juce::AudioChannelSet, juce::AudioChannelSet, bool> cases[] = {
        { mono, mono, true }, { stereo, stereo, true }, { mono, stereo, false }, { stereo, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };

    // Only mono-to-mono and stereo-to-stereo pass; mismatched, surround and disabled sets are
    // refused.
    for (const auto& [in, out, supported] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), supported) << in.getDescription() << " / " << out.getDescription();
    }
}

TEST (ColorProcessorAudio, ReportsTheEnginesLatencyAndBypassesAlignedEitherWay)
{
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 0);
    processor.prepareToPlay (48000.0, 0); // prepared for blocks of 1
    // Latency is read at 48 kHz with single-sample blocks; the bypass check below relies on the
    // same value after re-preparing at 48 kHz with 256.
    const auto latency = processor.getLatencySamples();
    EXPECT_EQ (latency, processor.getEngine().latencySamples());
    EXPECT_GT (latency, 0);

    processor.prepareToPlay (22050.0, 256);
    // At 22050 Hz with 256-sample blocks the engine reports no latency.
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // Prepared for two channels, a one-channel buffer is left as it is rather than read past its end.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> narrow (1, 256);
    juce::MidiBuffer none;
    narrow.clear();
    narrow.setSample (0, 3, 0.5f);
    // The buffer has fewer channels than the processor was prepared for, so processing must leave
    // it untouched and the impulse at sample 3 stays at 0.5.
    processor.processBlock (narrow, none);
    EXPECT_EQ (narrow.getSample (0, 3), 0.5f);

    // Through the bypassed call and through the parameter alike, the delayed input after 20 ms.
    for (const auto viaParameter : { false, true })
    {
        setPlain (processor, "drive", 1.0f);
        // With bypass off and drive at full, processBlockBypassed is the path under test; with
        // bypass on, processBlock must do the same delay-only job.
        setPlain (processor, "bypass", viaParameter ? 1.0f : 0.0f);
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> input (2, 4800), block (2, 256);
        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, 0.5f * (float) std::sin (0.05 * i + c));

        juce::MidiBuffer midi;
        auto output = input;

        // 4800 samples give 18 full blocks and a final one of 192; setSize keeps its allocation,
        // so the short block reuses the buffer.
        for (int start = 0; start < input.getNumSamples(); start += 256)
        {
            const auto n = std::min (256, input.getNumSamples() - start);
            block.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, start, n);

            if (viaParameter)
                processor.processBlock (block, midi);
            else
                processor.processBlockBypassed (block, midi);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, block, c, 0, n);
        }

        // From sample 1200, which is 25 ms at 48 kHz, channel 1 of the output must equal its input
        // delayed by exactly latency samples, bit for bit.
        for (int i = 1200; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (1, i), input.getSample (1, i - latency)) << viaParameter << " " << i;
    }
}

//==============================================================================
TEST (ColorState, RoundTripsParametersAndPreferencesAndRefusesBadBytes)
{
    PluginProcessor processor;
    setPlain (processor, "drive", 0.6f);
    setPlain (processor, "style", 2.0f);
    processor.theme = 3;
    processor.size = 2;
    processor.motion = 2;
    processor.editorWidth = 900;
    processor.editorHeight = 500;
    processor.tooltipsEnabled = 0;

    juce::MemoryBlock saved;
    // Saves the parameters and the six preference fields together; loading into a fresh processor
    // must reproduce every one.
    processor.getStateInformation (saved);

    PluginProcessor other;
    load (other, saved);
    EXPECT_FALSE (other.loadFailed.load());
    EXPECT_FLOAT_EQ (readPlain (other, "drive"), 0.6f);
    EXPECT_FLOAT_EQ (readPlain (other, "style"), 2.0f);
    EXPECT_EQ (other.theme.load(), 3);
    EXPECT_EQ (other.size.load(), 2);
    EXPECT_EQ (other.motion.load(), 2);
    EXPECT_EQ (other.editorWidth.load(), 900);
    EXPECT_EQ (other.editorHeight.load(), 500);
    EXPECT_EQ (other.tooltipsEnabled.load(), 0);

    // The same values again (the first save lists the tree state's children in its own order).
    juce::MemoryBlock again;
    other.getStateInformation (again);
    juce::ValueTree first, second;
    ASSERT_TRUE (parses (saved, false, &first));
    ASSERT_TRUE (parses (again, false, &second));
    // Parsing both saves strictly and comparing the trees shows that a loaded state saves back to
    // the same content.
    EXPECT_TRUE (first.isEquivalentTo (second));

    // Refused: a trailing byte, a truncation, nothing, too much. Nothing changes, loadFailed is set.
    auto trailing = saved;
    trailing.append ("x", 1);
    // Zero-filled and one byte over maxColorStateBytes.
    juce::MemoryBlock huge (maxColorStateBytes + 1, true);
    // drive is moved to 0.1 first, so a load that partly applied would show up as a changed value.
    setPlain (other, "drive", 0.1f);

    for (const auto* bad : { &trailing, &huge })
    {
        load (other, *bad);
        EXPECT_TRUE (other.loadFailed.load());
        EXPECT_FLOAT_EQ (readPlain (other, "drive"), 0.1f);
        EXPECT_EQ (other.theme.load(), 3);
    }

    // A state truncated by one byte and a null pointer with size 0 both fail; a good load
    // afterwards clears loadFailed.
    other.setStateInformation (saved.getData(), (int) saved.getSize() - 1);
    EXPECT_TRUE (other.loadFailed.load());
    other.setStateInformation (nullptr, 0);
    EXPECT_TRUE (other.loadFailed.load());
    load (other, saved);
    EXPECT_FALSE (other.loadFailed.load());
}

TEST (ColorState, ParsesStrictlyAndNamedRowsOnly)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        bool strict;  // accepted without a source
        bool relaxed; // accepted with one
    } cases[] = {
        { "drive only", stateWith ({ param ("drive", 0.7) }), true, true },
        { "unknown id skipped", stateWith ({ param ("nothing", 5.0), param ("drive", 0.7) }), true, true },
        { "other node skipped", stateWith ({ juce::ValueTree ("NOTE"), param ("drive", 0.7) }), true, true },
        { "style 1.0", stateWith ({ param ("style", 1.0) }), true, true },
        { "style 1.5", stateWith ({ param ("style", 1.5) }), false, false },
        { "lowCutOn 0.5", stateWith ({ param ("lowCutOn", 0.5) }), false, true },
        { "bool value", stateWith ({ param ("bypass", true) }), true, true },
        { "drive 1.2", stateWith ({ param ("drive", 1.2) }), false, false },
        { "text value", stateWith ({ param ("drive", "0.5") }), false, false },
        { "empty id", stateWith ({ param ("", 0.5) }), false, false },
        { "mix twice", stateWith ({ param ("mix", 0.5), param ("mix", 0.6) }), false, false },
        { "version 2", stateWith ({}, {}, 2), false, false },
        { "version 1.0", stateWith ({}, {}, 1.0), false, false },
        { "two ColorParameters", stateWith ({}, { juce::ValueTree (colorParametersType) }), false, false },
        { "Preferences allowed", stateWith ({}, { juce::ValueTree (preferencesType) }), true, true },
    };

    // lowCutOn 0.5 is the only case on which the two modes differ: a switch value between 0 and 1
    // is refused strictly and taken relaxed. A fractional style, an out-of-range drive, a text
    // value, an empty id, a repeated id, a wrong version or a second ColorParameters node fails
    // either way.
    for (const auto& c : cases)
    {
        EXPECT_EQ (parses (c.block, false), c.strict) << c.name;
        EXPECT_EQ (parses (c.block, true), c.relaxed) << c.name;
    }

    juce::ValueTree root ("QNColorState");
    root.setProperty ("version", 1, nullptr);
    EXPECT_FALSE (parses (serialiseTree (root), false)) << "no ColorParameters";

    // A state naming only drive puts every other row at its default, not at its current value.
    juce::ValueTree tree;
    ASSERT_TRUE (parses (stateWith ({ param ("drive", 0.7) }), false, &tree));
    // Parsing fills the tree with one child per table row, in table order, even though the state
    // named only drive.
    ASSERT_EQ (tree.getNumChildren(), numParameters);
    for (int row = 0; row < numParameters; ++row)
    {
        const auto& d = colorParameterTable[(size_t) row];
        EXPECT_EQ (tree.getChild (row)["id"].toString(), d.id);
        EXPECT_DOUBLE_EQ ((double) tree.getChild (row)["value"], d.id == juce::String ("drive") ? 0.7 : (double) d.defaultValue);
    }

    PluginProcessor processor;
    setPlain (processor, "mix", 0.3f);
    load (processor, stateWith ({ param ("drive", 0.7) }));
    EXPECT_FLOAT_EQ (readPlain (processor, "mix"), 1.0f);
}

TEST (ColorState, ClampsPreferencesAndKeepsThemWhenTheStateHasNone)
{
    const auto preferences = [] (juce::NamedValueSet values)
    {
        juce::ValueTree p (preferencesType);
        for (const auto& v : values)
            p.setProperty (v.name, v.value, nullptr);
        return p;
    };

    const struct
    {
        juce::NamedValueSet stored;
        int theme, size, motion, width, height, tooltips;
    } cases[] = {
        { { { "theme", 7 }, { "size", 2 }, { "motion", 1 }, { "editorWidth", 900 }, { "editorHeight", 400 }, { "tooltipsEnabled", -1 } }, 1, 2, 0, 0, 0, 1 },
        { { { "theme", 4 }, { "size", 3 }, { "motion", 2 }, { "editorWidth", 2100 }, { "editorHeight", 900 }, { "tooltipsEnabled", 0 } }, 4, 1, 2, 0, 0, 0 },
        { { { "theme", -1 }, { "size", 0 }, { "editorWidth", 800 }, { "editorHeight", 480 }, { "tooltipsEnabled", 2.0 } }, 1, 0, 0, 800, 480, 1 },
        { { { "theme", (juce::int64) 2 }, { "motion", "2" } }, 2, 1, 0, 0, 0, 1 },
    };

    // Out-of-range or wrongly typed preferences fall to fixed values. Theme 7 and -1 give 1, size
    // 3 gives 1 as when size is absent, tooltipsEnabled -1 and 2.0 give 1, and motion 1 and the
    // string "2" give 0. Editor sizes of 900 by 400 and 2100 by 900 both reset to 0 by 0, while
    // 800 by 480 is kept, and an int64 theme of 2 is read like an int.
    for (const auto& c : cases)
    {
        PluginProcessor processor;
        load (processor, stateWith ({}, { preferences (c.stored) }));
        EXPECT_FALSE (processor.loadFailed.load());
        EXPECT_EQ (processor.theme.load(), c.theme);
        EXPECT_EQ (processor.size.load(), c.size);
        EXPECT_EQ (processor.motion.load(), c.motion);
        EXPECT_EQ (processor.editorWidth.load(), c.width);
        EXPECT_EQ (processor.editorHeight.load(), c.height);
        EXPECT_EQ (processor.tooltipsEnabled.load(), c.tooltips);
    }

    PluginProcessor processor;
    processor.theme = 3;
    // This state has no Preferences node, so theme keeps 3 while drive still loads.
    load (processor, stateWith ({ param ("drive", 0.5) }));
    EXPECT_EQ (processor.theme.load(), 3);
    EXPECT_FLOAT_EQ (readPlain (processor, "drive"), 0.5f);
}

TEST (ColorState, InTheChainRelaxesSwitchesAndAChainRefusalCountsAsAFailedLoad)
{
    TestChain chain;
    const auto source = chain.newestSource (colorSlot);
    PluginProcessor processor (source.get());

    // In chain mode parsing is relaxed, so lowCutOn 0.5 does not fail the load.
    load (processor, stateWith ({ param ("lowCutOn", 0.5), param ("drive", 0.8) }));
    EXPECT_FALSE (processor.loadFailed.load());
    EXPECT_FLOAT_EQ (readPlain (processor, "drive"), 0.8f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    juce::ValueTree tree;
    // The chain-mode save parses relaxed and holds the loaded drive.
    ASSERT_TRUE (parses (saved, true, &tree));
    EXPECT_NEAR (valueOf (tree, "drive"), 0.8, 1.0e-6);

    // The source refuses every state: parameters and preferences stay, loadFailed is set.
    qn::test::FlawedSource refusing (*source, qn::test::FlawedSource::Flaw::none, "drive");
    // refusing wraps the same chain source, so its drive starts at the 0.8 loaded above. After the
    // refused load, drive and theme stay as they were and the state's preferences are not applied.
    PluginProcessor refused (&refusing);
    refused.theme = 2;
    load (refused, stateWith ({ param ("drive", 0.1) }, { juce::ValueTree (preferencesType, { { "theme", 4 } }) }));
    EXPECT_TRUE (refused.loadFailed.load());
    EXPECT_EQ (refused.theme.load(), 2);
    EXPECT_FLOAT_EQ (readPlain (refused, "drive"), 0.8f);
}

TEST (ColorState, ConvertsTheChainsParameterTreeBothWays)
{
    const auto chainTree = []
    {
        juce::ValueTree tree ("PARAMETERS");
        // Listed in reverse: the conversion puts them in table order.
        for (int row = numParameters - 1; row >= 0; --row)
            tree.appendChild (param (colorParameterTable[(size_t) row].id, colorParameterTable[(size_t) row].defaultValue), nullptr);
        return tree;
    };

    // toColorParameters takes the chain's PARAMETERS tree, listed in reverse here, and rebuilds it
    // in table order; fromColorParameters maps it back, ending on autoGain at child 15.
    const auto converted = toColorParameters (chainTree());
    ASSERT_TRUE (converted.isValid());
    EXPECT_EQ (converted.getChild (0)["id"].toString(), "style");
    EXPECT_EQ (fromColorParameters (converted).getChild (15)["id"].toString(), "autoGain");

    const std::tuple<const char*, std::function<void (juce::ValueTree&)>, bool> cases[] = {
        { "15 children", [] (juce::ValueTree& t) { t.removeChild (0, nullptr); }, false },
        { "repeated id", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("id", t.getChild (1)["id"], nullptr); }, false },
        { "foreign id", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("id", "ratio", nullptr); }, false },
        { "style 1.5", [] (juce::ValueTree& t) { t.getChildWithProperty ("id", "style").setProperty ("value", 1.5, nullptr); }, false },
        { "drive 1.2", [] (juce::ValueTree& t) { t.getChildWithProperty ("id", "drive").setProperty ("value", 1.2, nullptr); }, false },
        { "no value", [] (juce::ValueTree& t) { t.getChild (3).removeProperty ("value", nullptr); }, false },
        { "lowCutOn 0.5", [] (juce::ValueTree& t) { t.getChildWithProperty ("id", "lowCutOn").setProperty ("value", 0.5, nullptr); }, true },
    };

    // Only the lowCutOn 0.5 change converts. The chain tree must hold each table id exactly once,
    // each with a valid value, and a switch value of 0.5 counts as valid.
    for (const auto& [name, change, valid] : cases)
    {
        auto tree = chainTree();
        change (tree);
        EXPECT_EQ (toColorParameters (tree).isValid(), valid) << name;
    }

    auto missing = defaultColorParameters();
    missing.getChild (4).removeProperty ("value", nullptr);
    // The reverse direction also needs a value on every row.
    EXPECT_FALSE (fromColorParameters (missing).isValid());
    EXPECT_FALSE (fromColorParameters (chainTree()).isValid()) << "not a ColorParameters tree";
}

//==============================================================================
TEST (ColorAb, OwnModeFlipsUndoablyAndChainModeUsesTheSlotsSides)
{
    PluginProcessor own;
    setPlain (own, "drive", 0.4f);
    // In own mode, toggling to B and back restores A's drive of 0.4, and each action leaves an
    // undoable step named after it.
    ASSERT_TRUE (own.toggleAB());
    EXPECT_FALSE (own.isAActive());
    setPlain (own, "drive", 0.9f);
    ASSERT_TRUE (own.toggleAB());
    EXPECT_TRUE (own.isAActive());
    EXPECT_FLOAT_EQ (readPlain (own, "drive"), 0.4f);
    EXPECT_EQ (own.undoManager()->getUndoDescription(), "Toggle A/B");
    own.copyAB();
    EXPECT_EQ (own.undoManager()->getUndoDescription(), "Copy A/B");

    // In chain mode the sides live in the slot; copyAB copies the active A side (0.4) over B, so
    // the next toggle to B still reads 0.4.
    TestChain chain;
    const auto source = chain.newestSource (colorSlot);
    PluginProcessor inChain (source.get());
    setPlain (inChain, "drive", 0.4f);
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_FALSE (inChain.isAActive());
    setPlain (inChain, "drive", 0.9f);
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_TRUE (inChain.isAActive());
    EXPECT_FLOAT_EQ (readPlain (inChain, "drive"), 0.4f);
    inChain.copyAB();
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_FLOAT_EQ (readPlain (inChain, "drive"), 0.4f);
}

TEST (ColorPresets, LoadingDrumEdgeResetsEverythingElseAndLeavesNothingToUndo)
{
    TestChain chain;
    const auto source = chain.newestSource (colorSlot);
    PluginProcessor own, inChain (source.get());

    for (auto* processor : { &own, &inChain })
    {
        setPlain (*processor, "bypass", 1.0f);
        setPlain (*processor, "outputDb", 6.0f);
        setPlain (*processor, "lowCutOn", 1.0f);
        setPlain (*processor, "style", 2.0f);

        // Preset 3 is Drum Edge. Loading it sets the preset's own fields and turns dynamicsOn on,
        // and every other row, including the bypass, outputDb, lowCutOn and style 2.0 set above,
        // goes to its preset or default value.
        ASSERT_TRUE (loadColorPreset (*processor, 3));
        const auto tree = processor->copyParameterState();
        const auto& preset = colorPresets[3];
        EXPECT_EQ (colorPresetNames[3], juce::String ("Drum Edge"));

        for (const auto& row : colorParameterTable)
        {
            const juce::String id (row.id);
            double expected = row.defaultValue;
            if (id == "style") expected = preset.style;
            if (id == "drive") expected = preset.drive;
            if (id == "character") expected = preset.character;
            if (id == "dynamics") expected = preset.dynamics;
            if (id == "dynamicsOn") expected = 1.0;
            if (id == "mix") expected = preset.mix;
            EXPECT_NEAR (valueOf (tree, row.id), expected, 1.0e-6) << id;
        }
    }

    // The preset load leaves no undo history in own mode; indices 8 and -1 are refused.
    EXPECT_FALSE (own.undoManager()->canUndo());
    EXPECT_FALSE (loadColorPreset (own, 8));
    EXPECT_FALSE (loadColorPreset (own, -1));
}

//==============================================================================
TEST (ColorThreads, ProcessesWhileActivityIsReadAndStatesAndParametersChange)
{
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // Two saved states that differ in style and autoGain, alternated by the loader thread.
    juce::MemoryBlock states[2];
    setPlain (processor, "style", 1.0f);
    processor.getStateInformation (states[0]);
    setPlain (processor, "style", 2.0f);
    setPlain (processor, "autoGain", 1.0f);
    processor.getStateInformation (states[1]);

    std::atomic<bool> done { false };
    float peak = 0.0f;

    // Processes a sine continuously until done; peak is written only on this thread and read after
    // the join.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        int block = 0;

        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    b.setSample (c, i, 0.8f * (float) std::sin (0.07 * (block * 256 + i)));
            processor.processBlock (b, midi);
            peak = std::max (peak, b.getMagnitude (0, 256));
            ++block;
        }
    });

    // Makes 200 loads, each followed by a drive change and a 300 µs pause; done is set only after
    // this thread is joined, so all 200 run.
    std::thread loader ([&]
    {
        for (int step = 0; step < 200 && ! done.load(); ++step)
        {
            processor.setStateInformation (states[step % 2].getData(), (int) states[step % 2].getSize());
            setPlain (processor, "drive", (float) (step % 10) / 10.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // Reads at least as long as the loader runs, and on until the audio thread has been seen to process.
    std::uint64_t last = 0;
    int step = 0;
    // Each activity read must carry a sequence no lower than the previous one; soak keeps reading
    // until 200 reads have been made and a nonzero sequence has been seen.
    EXPECT_TRUE (qn::test::soak ({}, [&] { return step >= 200 && last > 0; }, [&]
    {
        const auto activity = processor.readActivity();
        EXPECT_GE (activity.sequence, last);
        last = activity.sequence;
        ++step;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }));

    loader.join();
    done = true;
    audio.join();
    // A finite peak shows that no NaN or infinity reached the output while states and parameters
    // changed underneath.
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (last, 0u);
}

} // namespace
} // namespace qn::color
