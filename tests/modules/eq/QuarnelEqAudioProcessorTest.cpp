/*
 * Tests the EQ processor as a plugin. It covers state save and load, and the A/B comparison in own
 * mode (no source) and chain mode (parameters from a TestChain source). It also covers checks on
 * an external source, the audio path, meters, bypass fading and the delta tap, and survival of
 * unusual call orders. Lifetime across threads and the auto-gain tick round it out. Own-mode tests
 * construct with no arguments; chain-mode tests pass false and a source from
 * TestChain::newestSource. Helpers turn a processor's state into a ValueTree and back, so tests
 * can edit saved states directly.
 */
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestChain.h"
#include "tests/support/WorkerThread.h"

#include "engine/InertAudioProcessor.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/EqState.h"
#include "modules/eq/RawParams.h"

#include <gtest/gtest.h>

#include <thread>

namespace qn::plugin
{
namespace
{
using namespace qn::plugin::test;
using qn::test::TestChain;

// The identity handed to TestChain to get the EQ module's parameter source; {1, 1} gives a
// compressor's source instead.
const qn::vorn::schema::Identity eqSlot { 0, 1 };

/** A saved state as a tree, and back. */
juce::ValueTree stateTree (QuarnelEqAudioProcessor& eq)
{
    // Serialises through the host-facing getStateInformation and unpacks the XML binary. A block
    // that holds no XML gives an invalid tree, so later checks fail instead of crashing.
    juce::MemoryBlock block;
    eq.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    // createXml gives nothing for an invalid tree, and the block then stays empty, which
    // setStateInformation must refuse.
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

void load (QuarnelEqAudioProcessor& eq, const juce::MemoryBlock& block)
{
    eq.setStateInformation (block.getData(), (int) block.getSize());
}

EqUiSettings unusualUi()
{
    // The values differ from the defaults the UI reader gives (profile 1, source 2, 0.25 s, 120
    // dB, 12 dB). A round trip that matches therefore proves they were saved, not defaulted.
    EqUiSettings ui;
    ui.analyzer = { 2, 0, 1, 3, 1.5, true, 90.0 };
    ui.traceMode = 2;
    ui.displayRangeDb = 60;
    ui.levelRangeDb = 30.0f;
    ui.analyzerSmoothingOct = 1.0f / 3.0f;
    return ui;
}

void expectSameUi (const EqUiSettings& a, const EqUiSettings& b)
{
    // Each field gets its own EXPECT rather than an ASSERT, so one mismatch still reports the
    // others.
    EXPECT_EQ (a.analyzer.profile, b.analyzer.profile);
    EXPECT_EQ (a.analyzer.source, b.analyzer.source);
    EXPECT_EQ (a.analyzer.channelMode, b.analyzer.channelMode);
    EXPECT_EQ (a.analyzer.slopeComp, b.analyzer.slopeComp);
    EXPECT_DOUBLE_EQ (a.analyzer.avgSeconds, b.analyzer.avgSeconds);
    EXPECT_EQ (a.analyzer.frozen, b.analyzer.frozen);
    EXPECT_EQ (a.traceMode, b.traceMode);
    EXPECT_EQ (a.displayRangeDb, b.displayRangeDb);
    EXPECT_FLOAT_EQ (a.levelRangeDb, b.levelRangeDb);
    EXPECT_FLOAT_EQ (a.analyzerSmoothingOct, b.analyzerSmoothingOct);
    EXPECT_EQ (a.instanceName, b.instanceName);
}

/** Edits every test below checks for: a shelf on band 5 and a lower output. */
void editSome (QuarnelEqAudioProcessor& eq)
{
    // The band's switch, type and gain, plus the output, are all moved away from their defaults,
    // so a load that ignored any of them would show.
    setPlain (eq, "b05_active", 1.0f);
    setPlain (eq, "b05_type", 2.0f);
    setPlain (eq, "b05_gain", 7.5f);
    setPlain (eq, "out_gain", -3.0f);
}

//==============================================================================
TEST (QuarnelEqState, RoundTripsParametersAndUiSettingsInBothModes)
{
    QuarnelEqAudioProcessor saved;
    editSome (saved);
    auto ui = unusualUi();
    ui.instanceName = "Vocal bus";
    // The name is set, but an EQ built with no arguments keeps none, as the saved tree checks
    // below.
    saved.applyUiSettings (ui, false);

    const auto tree = stateTree (saved);
    ASSERT_TRUE (tree.hasType ("QuarnelEQ"));
    // Version 4 is the current format; the refused-state test shows 1 to 4 are loaded and 0 or 5
    // are refused.
    EXPECT_EQ ((int) tree.getProperty ("version"), 4);
    EXPECT_EQ (tree.getChildWithName ("PARAMETERS").getNumChildren(), numParameters);
    const auto uiTree = tree.getChildWithName ("UI");
    ASSERT_TRUE (uiTree.isValid());
    EXPECT_FALSE (uiTree.hasProperty ("instanceName")) << "an unregistered EQ has no instance name";
    EXPECT_EQ ((int) uiTree.getProperty ("displayRangeDb"), 60);

    const auto blob = blobOf (tree);
    // The saved state held no name, so neither loader should come back with one.
    ui.instanceName = {};

    QuarnelEqAudioProcessor own;
    load (own, blob);

    TestChain chain;
    const auto source = chain.newestSource (eqSlot);
    // Chain mode reads its parameters from the source rather than from a tree of its own, so the
    // same blob must land on the source's values.
    QuarnelEqAudioProcessor inChain (false, source.get());
    load (inChain, blob);

    for (auto* eq : { &own, &inChain })
    {
        SCOPED_TRACE (eq == &own ? "own" : "chain");
        EXPECT_EQ (readPlain (*eq, "b05_active"), 1.0f);
        EXPECT_EQ (readPlain (*eq, "b05_type"), 2.0f);
        EXPECT_FLOAT_EQ (readPlain (*eq, "b05_gain"), 7.5f);
        EXPECT_FLOAT_EQ (readPlain (*eq, "out_gain"), -3.0f);
        EXPECT_FLOAT_EQ (readPlain (*eq, "b06_gain"), 0.0f);
        expectSameUi (eq->uiSettings(), ui);
    }

    // The source keeps its UI record as a bare "UI" child; wrapping it in a "QuarnelEQ" root lets
    // readUiTree check it as a saved state.
    juce::ValueTree holder ("QuarnelEQ");
    holder.appendChild (source->uiState(), nullptr);
    const auto propagated = readUiTree (holder);
    ASSERT_TRUE (propagated.has_value()) << "a chain-mode load hands its UI record to the source";
    expectSameUi (*propagated, ui);
}

TEST (QuarnelEqState, RefusedStatesChangeNothingInEitherMode)
{
    QuarnelEqAudioProcessor donor;
    setPlain (donor, "b02_gain", 9.0f);
    donor.applyUiSettings (unusualUi(), false);
    const auto good = stateTree (donor);

    // Copies the good tree before each edit, so every case changes exactly one thing from a state
    // that loads.
    const auto edited = [&good] (auto edit)
    {
        auto tree = good.createCopy();
        edit (tree);
        return blobOf (tree);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    const Case cases[] = {
        { "version 0", edited ([] (juce::ValueTree& t) { t.setProperty ("version", 0, nullptr); }) },
        { "version 5", edited ([] (juce::ValueTree& t) { t.setProperty ("version", 5, nullptr); }) },
        { "no version", edited ([] (juce::ValueTree& t) { t.removeProperty ("version", nullptr); }) },
        { "no parameters", edited ([] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("PARAMETERS"), nullptr); }) },
        { "another root", blobOf ([&] { juce::ValueTree t ("QuarnelComp"); t.copyPropertiesAndChildrenFrom (good, nullptr); return t; }()) },
        { "not a state", juce::MemoryBlock ("garbage!garbage!", 16) },
        { "empty", juce::MemoryBlock() },
    };

    TestChain chain;
    const auto source = chain.newestSource (eqSlot);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuarnelEqAudioProcessor own;
        QuarnelEqAudioProcessor inChain (false, source.get());

        for (auto* eq : { &own, &inChain })
        {
            // Each processor is moved away from the good state's values (b02_gain 9, unusual UI)
            // before the load. Any partial load would therefore show.
            setPlain (*eq, "b02_gain", -4.0f);
            eq->applyUiSettings ({}, true);
        }

        // Snapshots of the source's trees, taken after the setup, let the checks below prove a
        // refused load wrote nothing through the source.
        const auto chainValues = source->parameterState();
        const auto chainUi = source->uiState();
        // In own mode the flip is an undoable step. After the refused load, an empty history shows
        // that own mode still rebuilt its tree.
        own.toggleAB();

        for (auto* eq : { &own, &inChain })
        {
            load (*eq, c.blob);
            EXPECT_FLOAT_EQ (readPlain (*eq, "b02_gain"), -4.0f);
            expectSameUi (eq->uiSettings(), {});
        }

        EXPECT_TRUE (source->parameterState().isEquivalentTo (chainValues));
        EXPECT_TRUE (source->uiState().isEquivalentTo (chainUi));
        EXPECT_FALSE (own.undoManager()->canUndo()) << "own mode rebuilds its tree and drops the history";
        const auto rebuilt = stateTree (own).getChildWithName ("PARAMETERS");
        EXPECT_EQ (rebuilt.getNumChildren(), numParameters);
        // The rebuilt tree holds the value set before the load, -4, not the refused state's 9.
        EXPECT_FLOAT_EQ ((float) rebuilt.getChildWithProperty ("id", "b02_gain").getProperty ("value"), -4.0f);
    }

    for (int version = 1; version <= 4; ++version)
    {
        QuarnelEqAudioProcessor own;
        // Every version from 1 to 4 is accepted and brings the donor's b02_gain of 9 dB.
        load (own, edited ([version] (juce::ValueTree& t) { t.setProperty ("version", version, nullptr); }));
        EXPECT_FLOAT_EQ (readPlain (own, "b02_gain"), 9.0f) << "version " << version;
    }
}

TEST (QuarnelEqState, OwnModeKeepsParametersTheStateDoesNotName)
{
    QuarnelEqAudioProcessor donor;
    setPlain (donor, "b04_gain", 6.0f);
    auto tree = stateTree (donor);
    auto parameters = tree.getChildWithName ("PARAMETERS");
    // One parameter loses its child entirely, and another keeps its child but loses the value
    // property; the two cases are treated differently.
    parameters.removeChild (parameters.getChildWithProperty ("id", "b05_gain"), nullptr);
    parameters.getChildWithProperty ("id", "b06_gain").removeProperty ("value", nullptr);

    QuarnelEqAudioProcessor eq;
    setPlain (eq, "b05_gain", -12.0f);
    setPlain (eq, "b06_gain", 5.0f);
    load (eq, blobOf (tree));

    EXPECT_FLOAT_EQ (readPlain (eq, "b04_gain"), 6.0f);
    EXPECT_FLOAT_EQ (readPlain (eq, "b05_gain"), -12.0f) << "no child: the value stays";
    EXPECT_FLOAT_EQ (readPlain (eq, "b06_gain"), 0.0f) << "a child without a value: the default";
}

TEST (QuarnelEqState, ARegisteredEqLivesAndDiesOnAHostThreadWithOrWithoutTheMessageManagerLock)
{
    auto& directory = eqInstanceDirectory();
    const auto entriesBefore = directory.snapshot().size();

    for (const bool holdLock : { true, false })
    {
        SCOPED_TRACE (holdLock ? "holding the lock" : "without the lock");
        // Builds and destroys a registered EQ on a worker thread, with and without the message
        // manager lock held. Each pass must record exactly two directory changes and leave the
        // directory as large as before.
        const auto changes = qn::test::directoryChangesDuringWorker (directory, [] { QuarnelEqAudioProcessor eq (true, nullptr); }, holdLock);
        EXPECT_EQ (changes, 2) << "registered, then unregistered";
        EXPECT_EQ (directory.snapshot().size(), entriesBefore);
    }
}

TEST (QuarnelEqState, ARegisteredEqNamesItsDirectoryEntryAndSavesTheName)
{
    auto& directory = eqInstanceDirectory();
    const auto entriesBefore = directory.snapshot().size();
    juce::Uuid id;

    {
        QuarnelEqAudioProcessor eq (true, nullptr);
        id = eq.instanceId();
        ASSERT_FALSE (id.isNull());
        ASSERT_EQ (directory.snapshot().size(), entriesBefore + 1);

        auto ui = eq.uiSettings();
        ui.instanceName = "Drums";
        eq.applyUiSettings (ui, false);
        // Track name and colour from the host reach the same directory entry as the label.
        eq.updateTrackProperties ({ juce::String ("Track 4"), juce::Colours::red });

        // The newest entry is this EQ's, since it was registered last.
        const auto entry = directory.snapshot().back();
        EXPECT_EQ (entry.id, id);
        EXPECT_EQ (entry.label, "Drums");
        EXPECT_EQ (entry.trackName, "Track 4");
        EXPECT_EQ (entry.colour, juce::Colours::red);

        ui.instanceName = {};
        eq.applyUiSettings (ui, false);
        EXPECT_EQ (eq.uiSettings().instanceName, "Drums") << "an empty name never clears the label";
        // The kept name is also what the saved state's UI child holds.
        EXPECT_EQ (stateTree (eq).getChildWithName ("UI").getProperty ("instanceName").toString(), "Drums");
    }

    EXPECT_EQ (directory.snapshot().size(), entriesBefore);
    // Destruction removes both the entry and the id's lookup.
    EXPECT_EQ (directory.findProcessor (id), nullptr);
}

//==============================================================================
TEST (QuarnelEqAb, OwnModeFlipsAndCopiesAsUndoableSteps)
{
    QuarnelEqAudioProcessor eq;
    auto& undo = *eq.undoManager();
    setPlain (eq, "b01_gain", 3.0f);

    // The first flip copies A into the new B side, so the value stays 3.
    ASSERT_TRUE (eq.toggleAB());
    EXPECT_FALSE (eq.isAActive());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), 3.0f) << "B starts from A's settings";

    // A new transaction keeps the B edit apart from the flip. Flushing writes it into the state
    // before the next flip records its step.
    undo.beginNewTransaction ("edit");
    setPlain (eq, "b01_gain", -8.0f);
    eq.flushParameterState();

    ASSERT_TRUE (eq.toggleAB());
    EXPECT_TRUE (eq.isAActive());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), 3.0f);

    // Undo reverses the last flip, back to B and its -8.
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (eq.isAActive());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), -8.0f);

    // A copy while B is edited writes A; undoing it puts A's previous content back.
    eq.copyAB();
    ASSERT_TRUE (eq.toggleAB());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), -8.0f) << "A now holds the copy";
    // The first undo reverses the flip to A and leaves B active. The second reverses the copy,
    // restoring A's 3, so the flip at 789 shows A's own settings.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (eq.toggleAB());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), 3.0f) << "with the copy undone A has its own settings";
}

TEST (QuarnelEqAb, ChainModeFlipsOnTheSlotsSidesAndRefusalChangesNothing)
{
    TestChain chain;
    const auto source = chain.newestSource (eqSlot);
    QuarnelEqAudioProcessor eq (false, source.get());
    // A chain-mode EQ keeps no undo history of its own.
    EXPECT_EQ (eq.undoManager(), nullptr);
    setPlain (eq, "b01_gain", 3.0f);
    const auto before = source->parameterState();

    ASSERT_TRUE (eq.toggleAB());
    EXPECT_FALSE (eq.isAActive());
    // As in own mode, B starts as a copy of A, so the source's values are unchanged.
    EXPECT_TRUE (source->parameterState().isEquivalentTo (before)) << "the first flip changes no value";

    setPlain (eq, "b01_gain", -8.0f);
    ASSERT_TRUE (eq.toggleAB());
    EXPECT_TRUE (eq.isAActive());
    EXPECT_FLOAT_EQ (readPlain (eq, "b01_gain"), 3.0f);

    // A module outside the chain refuses every state: the flip fails and the side stays.
    ASSERT_TRUE (chain.removeModule (eqSlot));
    // Once the module is gone, the source's values are taken as the reference that the failed flip
    // must leave alone.
    const auto held = source->parameterState();
    EXPECT_FALSE (eq.toggleAB());
    EXPECT_TRUE (eq.isAActive());
    EXPECT_TRUE (source->parameterState().isEquivalentTo (held));
}

//==============================================================================
TEST (QuarnelEqConstruction, RefusesASourceThatDoesNotMatchTheLayout)
{
    using Flaw = qn::test::FlawedSource::Flaw;
    TestChain chain;
    const auto real = chain.newestSource ({ 0, 1 });

    // Each flaw is applied to a source that otherwise matches; the two ids name the parameters the
    // flaw is applied to.
    for (const auto flaw : { Flaw::missingParameter, Flaw::otherRange, Flaw::sameObjectAsAnother, Flaw::noReader })
    {
        qn::test::FlawedSource source (*real, flaw, "b05_gain", "b04_gain");

        // A try block, not EXPECT_THROW, so the message text can be checked as well as the
        // exception type.
        try
        {
            QuarnelEqAudioProcessor eq (false, &source);
            ADD_FAILURE() << "accepted flaw " << (int) flaw;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Incompatible external EQ parameter source");
        }
    }

    EXPECT_THROW (QuarnelEqAudioProcessor (false, chain.newestSource ({ 1, 1 }).get()), std::invalid_argument) << "a compressor's source";
    // The real source passes the same checks, so the throws come from the flaws alone.
    EXPECT_NO_THROW (QuarnelEqAudioProcessor (false, real.get()));
}

//==============================================================================
TEST (QuarnelEqAudio, AppliesItsBandsAndTheGlobalBypassGivesTheInputBack)
{
    constexpr double amplitude = 0.1;
    // At 48 kHz, 9600 samples is 0.2 s: first to let the filters settle, then to measure over.
    const auto settle = 9600, window = 9600;

    for (const auto chainMode : { false, true })
    {
        SCOPED_TRACE (chainMode ? "chain" : "own");
        TestChain chain;
        const auto source = chain.newestSource (eqSlot);
        // The EQ is registered (false) in neither mode; chainMode only decides whether parameters
        // come from the source.
        QuarnelEqAudioProcessor eq (false, chainMode ? source.get() : nullptr);
        setPlain (eq, "b07_active", 1.0f);
        setPlain (eq, "b07_freq", 1000.0f);
        setPlain (eq, "b07_gain", 12.0f);
        setPlain (eq, "b07_prop_q", 0.0f);
        eq.prepareToPlay (48000.0, 512);

        const auto at1k = renderSine (eq, 1000.0, amplitude, settle + window);
        // The bell is centred on the tone, so the tone should come out 12 dB louder, within 0.1
        // dB.
        EXPECT_NEAR (gainToDb (toneAmplitude (at1k, 1000.0, 48000.0, (size_t) settle, (size_t) window) / amplitude), 12.0, 0.1);

        const auto at50 = renderSine (eq, 50.0, amplitude, settle + window);
        // 50 Hz lies far below the bell, so it should pass at 0 dB within 0.25 dB.
        EXPECT_NEAR (gainToDb (toneAmplitude (at50, 50.0, 48000.0, (size_t) settle, (size_t) window) / amplitude), 0.0, 0.25);

        setPlain (eq, "global_bypass", 1.0f);
        // Blocks of 256 and a start of 2400 samples (50 ms) leave the 25 ms bypass fade well
        // behind.
        const auto bypassed = renderSine (eq, 1000.0, amplitude, 2400 + 4800, 256);

        // renderSine starts its phase at sample 0 on each call, so sample i of the output lines up
        // with sin(2π·1000·i/48000). The output must match the dry input to 1e-6.
        for (size_t i = 2400; i < bypassed.size(); ++i)
            ASSERT_NEAR (bypassed[i], amplitude * std::sin (2.0 * pi * 1000.0 * (double) i / 48000.0), 1.0e-6) << "sample " << i;
    }
}

TEST (QuarnelEqAudio, MetersTheLayoutsChannelsAndLetsPeaksFallBy20DbPerSecond)
{
    QuarnelEqAudioProcessor eq;
    // A mono-in, mono-out layout must be accepted and should meter exactly one channel.
    ASSERT_TRUE (eq.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    eq.prepareToPlay (48000.0, 480);
    EXPECT_EQ (eq.meterChannelCount(), 1);
    // Band levels read -120 dB before any audio, and a negative band index gives 0 dB of dynamic
    // gain.
    EXPECT_EQ (eq.bandLevelDb (0), -120.0f);
    EXPECT_EQ (eq.bandLevelDb (24), -120.0f);
    EXPECT_EQ (eq.dynamicGainDb (-1), 0.0f);

    juce::AudioBuffer<float> block (1, 480);
    juce::MidiBuffer midi;
    juce::FloatVectorOperations::fill (block.getWritePointer (0), -1.0f, 480);
    eq.processBlock (block, midi);
    // A constant -1 input reads as a peak of 1, so peaks are magnitudes.
    EXPECT_FLOAT_EQ (eq.inputPeak (0), 1.0f);
    EXPECT_NEAR (eq.outputPeak (0), 1.0f, 1.0e-3f);

    // 50 silent blocks of 480 are 24000 samples, or 0.5 s. At 20 dB per second the peak falls 10
    // dB, to 10^-0.5 ≈ 0.316.
    for (int i = 0; i < 50; ++i)
    {
        block.clear();
        eq.processBlock (block, midi);
    }

    EXPECT_NEAR (eq.inputPeak (0), std::pow (10.0f, -0.5f), 1.0e-4f) << "-10 dB after half a second";
    // Channel 1 is outside the mono layout and reads 0 on both meters.
    EXPECT_EQ (eq.inputPeak (1), 0.0f);
    EXPECT_EQ (eq.outputPeak (1), 0.0f);
}

TEST (QuarnelEqAudio, BypassFadesLinearlyOver25Milliseconds)
{
    QuarnelEqAudioProcessor eq;
    setPlain (eq, "b00_active", 1.0f);
    setPlain (eq, "b00_type", 3.0f); // a high-pass that removes a constant input entirely
    setPlain (eq, "b00_freq", 200.0f);
    eq.prepareToPlay (48000.0, 480);

    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    const auto run = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 480);

        eq.processBlock (block, midi);
    };

    // 50 blocks of 480 (0.5 s) let the high-pass take out the constant 0.5, so the wet output
    // starts near 0.
    for (int i = 0; i < 50; ++i)
        run();

    ASSERT_NEAR (block.getSample (0, 479), 0.0f, 1.0e-3f);

    setPlain (eq, "global_bypass", 1.0f);
    run();
    // 25 ms is 1200 samples. Sample 239 is the 240th of the fade, so output ≈ 0 + 0.5·240/1200 =
    // 0.1.
    EXPECT_NEAR (block.getSample (0, 239), 0.5f * 240.0f / 1200.0f, 1.0e-3f) << "a fifth of the way after 5 ms";
    run();
    run();
    // Three blocks are 1440 samples, past the 1200-sample fade, so the last part of the third
    // block is fully dry.
    EXPECT_NEAR (block.getSample (1, 399), 0.5f, 1.0e-4f) << "all dry after 25 ms";
}

TEST (QuarnelEqAudio, TheDeltaTapCarriesWhatTheEqAddsOrTheAuditionedDeltaItself)
{
    // The analyzer's level near 1 kHz of one source: 0 the input, 3 the delta tap.
    const auto levelAt1k = [] (int analyzerSource, bool auditioned)
    {
        QuarnelEqAudioProcessor eq;
        setPlain (eq, "b00_active", 1.0f);
        setPlain (eq, "b00_gain", 12.0f);
        setPlain (eq, "b00_prop_q", 0.0f);
        eq.setDeltaListenAll (auditioned);
        eq.prepareToPlay (48000.0, 512);

        auto ui = eq.uiSettings();
        // Profile 0 with the chosen source. The frame read below must hold exactly one trace, or
        // the level stays at -1000.
        ui.analyzer.profile = 0;
        ui.analyzer.source = analyzerSource;
        eq.applyUiSettings (ui, false);
        eq.acquireAnalyzer();

        // 94 blocks of 512 are about one second of tone, with the analyzer run after each block so
        // its average can fill.
        for (int block = 0; block < 94; ++block)
        {
            juce::ignoreUnused (renderSine (eq, 1000.0, 0.25, 512));
            eq.analyzer().process (8);
        }

        AnalyzerFrame frame;
        auto loudest = -1000.0f;

        // Takes the loudest averaged bin between 900 and 1100 Hz, so the result does not depend on
        // where the analyzer's points fall.
        if (eq.analyzer().tryFetchFrame (frame) && frame.traceCount == 1)
            for (int i = 0; i < AnalyzerFrame::numPoints; ++i)
                if (frame.frequencies[(size_t) i] > 900.0f && frame.frequencies[(size_t) i] < 1100.0f)
                    loudest = std::max (loudest, frame.averageDb[0][(size_t) i]);

        return loudest;
    };

    // A +12 dB bell adds 10^(12/20) - 1 of the input at its centre: the delta tap shows that much, as
    // output minus input and, while the whole EQ's delta is auditioned, as the output itself.
    const auto input = levelAt1k (0, false);
    // 10^(12/20) ≈ 3.98, so the bell adds 2.98 times the input, about 9.5 dB above it.
    const auto addedDb = (float) gainToDb (std::pow (10.0, 12.0 / 20.0) - 1.0);
    EXPECT_NEAR (levelAt1k (3, false) - input, addedDb, 0.3f);
    // With the whole EQ's delta auditioned, the output is the delta itself, and the tap must still
    // show the same added level.
    EXPECT_NEAR (levelAt1k (3, true) - input, addedDb, 0.3f);
}

TEST (QuarnelEqAudio, SurvivesAnyCallOrderAndBlocksLongerThanPrepared)
{
    QuarnelEqAudioProcessor eq;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 10, 0.5f);

    eq.releaseResources();
    eq.processBlock (block, midi);
    // Without a prepare the block is passed through unchanged.
    EXPECT_EQ (block.getSample (0, 10), 0.5f) << "unprepared: audio passes untouched";

    // A prepare with a block size of 0 must also leave audio untouched rather than fail.
    eq.prepareToPlay (48000.0, 0);
    eq.processBlock (block, midi);
    EXPECT_EQ (block.getSample (0, 10), 0.5f);

    // A block three and a half times the prepared size, with an extra channel, runs in pieces.
    eq.prepareToPlay (48000.0, 128);
    setPlain (eq, "out_gain", -6.0f);
    juce::AudioBuffer<float> longBlock (3, 448);

    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (longBlock.getWritePointer (ch), 0.25f, 448);

    eq.processBlock (longBlock, midi);
    // -6 dB scales 0.25 to about 0.125. The tolerance of 2e-3 allows for a gain still gliding at
    // the block's end.
    EXPECT_NEAR (longBlock.getSample (1, 447), 0.25f * std::pow (10.0f, -6.0f / 20.0f), 2.0e-3f);
    EXPECT_EQ (longBlock.getSample (2, 447), 0.25f) << "a channel beyond the prepared ones is left alone";

    juce::AudioBuffer<float> empty (2, 0);
    // An empty block and a second release in a row must both be handled without harm.
    eq.processBlock (empty, midi);
    eq.releaseResources();
    eq.releaseResources();
}

//==============================================================================
TEST (QuarnelEqLifetime, DiesOnAnotherThreadWhileItsTickMayRun)
{
    TestChain chain;
    const auto source = chain.newestSource (eqSlot);

    for (int round = 0; round < 12; ++round)
    {
        // Each round builds an EQ with auto-gain and an active band, holding the analyzer and
        // having processed audio. Its tick then has work to do when the EQ dies.
        auto eq = std::make_unique<QuarnelEqAudioProcessor> (false, source.get());
        setPlain (*eq, "auto_gain", 1.0f);
        setPlain (*eq, "b03_active", 1.0f);
        eq->prepareToPlay (48000.0, 512);
        eq->acquireAnalyzer();
        juce::ignoreUnused (renderSine (*eq, 440.0, 0.3, 8192));

        std::atomic<bool> gone { false };
        std::thread killer ([&]
                            {
                                // The delay grows from 70 ms to 191 ms over the 12 rounds, so
                                // destruction lands at different points of the message loop's
                                // work.
                                std::this_thread::sleep_for (std::chrono::milliseconds (70 + 11 * round));
                                eq.reset();
                                gone = true; });

        // The message loop keeps running on this thread while the other thread destroys the EQ.
        EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return gone.load(); }));
        killer.join();
    }

    // Let the posted releases run.
    qn::test::runMessageLoopUntil ([] { return false; }, 100);
}

TEST (QuarnelEqAutoGain, TickMeasuresWhileOnAndLetsGoOfTheAnalyzerWhenOff)
{
    QuarnelEqAudioProcessor eq;
    // A +12 dB bell right on the input's only tone.
    boostWithAutoGain (eq);
    eq.prepareToPlay (48000.0, 512);
    // Preparing alone does not give the analyzer buffers; only a request does.
    EXPECT_FALSE (eq.analyzer().hasBuffers()) << "nobody has asked for the analyzer yet";

    // With auto-gain on, the tick itself acquires the analyzer.
    eq.runAutoGainTick();
    EXPECT_TRUE (eq.analyzer().isActive()) << "the tick holds the analyzer";

    juce::ignoreUnused (renderSine (eq, 1000.0, 0.3, 8192));
    // The tick after 8192 samples of boosted tone starts the measurement; the following second of
    // tone lets the gain fall below -6 dB.
    eq.runAutoGainTick();
    juce::ignoreUnused (renderSine (eq, 1000.0, 0.3, 48000));
    EXPECT_LT (eq.autoGainDb(), -6.0f) << "the processed signal is turned down";

    setPlain (eq, "auto_gain", 0.0f);
    // With auto-gain off, the next tick releases the analyzer.
    eq.runAutoGainTick();
    EXPECT_FALSE (eq.analyzer().isActive());
    // 96000 samples is 2 s, enough for the gain to return within 0.1 dB of unity.
    juce::ignoreUnused (renderSine (eq, 1000.0, 0.3, 96000));
    EXPECT_NEAR (eq.autoGainDb(), 0.0f, 0.1f) << "glides back to unity";
}

} // namespace
} // namespace qn::plugin
