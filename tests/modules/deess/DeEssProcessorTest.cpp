/*
 * Tests the de-esser processor in two modes: standalone, where it owns its parameters, undo
 * manager and state, and inside a test chain, where it is built on a chain's parameter bank source
 * and exposes no parameters of its own. The tests cover how the source is checked at construction,
 * lookahead latency and when it takes effect, the delay of the audio, decaying peak meters and the
 * history fed to a reader. They also cover the detector level and spectrum, the saved-state format
 * and the refusal of bad states, A/B switching, and re-preparing while another thread drains the
 * history. Helpers set parameters through their normalised range and feed signals as in-place
 * blocks.
 */
#include "tests/modules/deess/DeEssSignals.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Soak.h"
#include "tests/support/TestChain.h"

#include "modules/deess/DeEssProcessor.h"

#include <gtest/gtest.h>

namespace deess
{
namespace
{
using namespace deess::test;
using qn::test::TestChain;

// The sample rate used by most tests, on which the latency and spectrum numbers below are based.
constexpr double fs = 48000.0;

void setPlain (DeEssProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.findParameter (id);
    // setValueNotifyingHost takes a 0 to 1 value, so the plain value is converted through the
    // parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float readPlain (DeEssProcessor& processor, const juce::String& id)
{
    // The raw parameter is called to give its plain, unnormalised value.
    return processor.rawParameter (id)();
}

void processInBlocks (DeEssProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The block refers to the signal's own channel memory from start onwards, so processing
        // writes the result back into signal, and the last block is shorter when the length is not
        // a multiple of blockSize.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                        std::min (blockSize, signal.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}

juce::MemoryBlock savedState (DeEssProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock binaryOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // Hand-built trees are packed the same way the processor packs its state, so they reach
    // setStateInformation exactly as a saved state would.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

/** A de-esser that is live in a test chain, so that its slot accepts states. */
struct ChainDeEss
{
    // The initialisers depend on the declaration order: slot comes from chain, source from slot,
    // and the processor from source.
    ChainDeEss() : slot (*chain.addModule (2)), source (chain.newestSource (slot)), processor (source.get()) {}

    TestChain chain;
    qn::vorn::schema::Identity slot;
    std::shared_ptr<qn::vorn::runtime::ParameterAuthority::BankSource> source;
    DeEssProcessor processor;
};

//==============================================================================
TEST (DeEssProcessorConstruction, NamesTheWayASourceFails)
{
    TestChain chain;
    const auto real = chain.newestSource ({ 2, 1 });
    using Flaw = qn::test::FlawedSource::Flaw;

    const std::pair<Flaw, const char*> cases[] = {
        { Flaw::missingParameter, "Incomplete external DeEss parameter source" },
        { Flaw::noReader, "Incomplete external DeEss parameter source" },
        { Flaw::otherRange, "Incompatible external DeEss parameter source" },
        { Flaw::sameObjectAsAnother, "Incompatible external DeEss parameter source" },
    };

    for (const auto& [flaw, message] : cases)
    {
        // The flawed wrapper copies the real source but breaks it in one way, using the two band
        // frequency parameters named here.
        qn::test::FlawedSource flawed (*real, flaw, "band_hi_hz", "band_lo_hz");

        try
        {
            DeEssProcessor refused (&flawed);
            // Reaching this line means the constructor accepted a broken source.
            ADD_FAILURE() << message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), message);
        }
    }

    // A source from a different module kind is refused as well.
    EXPECT_THROW (DeEssProcessor (chain.newestSource ({ 1, 1 }).get()), std::invalid_argument) << "a compressor's source";

    const DeEssProcessor accepted (real.get());
    EXPECT_TRUE (accepted.getParameters().isEmpty()) << "inside the chain the parameters are the source's";
}

TEST (DeEssProcessorLatency, ReportsTheLookaheadInSamples)
{
    DeEssProcessor own;
    EXPECT_EQ (own.getLatencySamples(), 0) << "before prepare";
    own.prepareToPlay (fs, 512);
    // Both values are 12 ms of lookahead rounded to samples: 0.012 × 48000 = 576 and 0.012 × 44100
    // = 529.2, which gives 529.
    EXPECT_EQ (own.getLatencySamples(), 576);
    own.prepareToPlay (44100.0, 512);
    EXPECT_EQ (own.getLatencySamples(), 529);

    // On its own a lookahead change arrives asynchronously.
    setPlain (own, "lookahead_ms", 0.0f);
    // The standalone processor applies the new latency only once the message loop runs, so the
    // test pumps the loop until the value appears.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return own.getLatencySamples() == 0; }));
    setPlain (own, "lookahead_ms", 10.0f);
    // 10 ms at 44.1 kHz gives 441 samples.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return own.getLatencySamples() == 441; }));

    // In the chain it waits for updateLatency (the adapter's tick).
    ChainDeEss inChain;
    inChain.processor.prepareToPlay (fs, 512);
    setPlain (inChain.processor, "lookahead_ms", 2.0f);
    // Inside the chain the value stays at the old 576 until updateLatency is called, and 2 ms at
    // 48 kHz then gives 96.
    EXPECT_EQ (inChain.processor.getLatencySamples(), 576);
    inChain.processor.updateLatency();
    EXPECT_EQ (inChain.processor.getLatencySamples(), 96);
}

TEST (DeEssProcessorAudio, UnpreparedBlocksPassAndPreparedOnesAreDelayedByTheLatency)
{
    DeEssProcessor processor;
    // The two channels carry different values at sample 10, so mixed-up channels or a wrong gain
    // would show.
    auto impulse = makeSignal (2, 2048, [] (int n, int ch) { return n == 10 ? (ch == 0 ? 0.5f : -0.25f) : 0.0f; });
    const auto input = impulse;
    // An unprepared processor must leave every sample untouched.
    processInBlocks (processor, impulse, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (impulse.getSample (ch, n), input.getSample (ch, n)) << "unprepared";

    // A quiet impulse arrives whole, exactly the reported latency later.
    processor.prepareToPlay (fs, 512);
    impulse = input;
    processInBlocks (processor, impulse, 512);
    EXPECT_EQ (impulse.getSample (0, 10 + processor.getLatencySamples()), 0.5f);
    EXPECT_EQ (impulse.getSample (1, 10 + processor.getLatencySamples()), -0.25f);
    // Nothing before the delayed impulse may be non-zero, so no part of it arrives early.
    EXPECT_EQ (impulse.getMagnitude (0, 0, 10 + processor.getLatencySamples()), 0.0f);
}

TEST (DeEssProcessorAudio, PeaksFallBy20DbPerSecondAndOneChannelMetersOnlyItself)
{
    DeEssProcessor processor;
    // A block of 480 samples is 10 ms at 48 kHz, so the 48000 samples of silence are 100 blocks,
    // or exactly one second.
    processor.prepareToPlay (fs, 480);
    EXPECT_EQ (processor.meterChannelCount(), 2);
    auto peak = makeSignal (2, 480, [] (int n, int) { return n == 3 ? 1.0f : 0.0f; });
    processInBlocks (processor, peak, 480);
    EXPECT_EQ (processor.inputPeak (0), 1.0f);

    auto silence = makeSignal (2, 48000, [] (int, int) { return 0.0f; });
    processInBlocks (processor, silence, 480);
    // After one second at 20 dB per second, the peak of 1.0 has fallen to 0.1.
    EXPECT_NEAR (processor.inputPeak (0), 0.1f, 1.0e-5f);
    // The delayed impulse lands at sample 3 + 576, inside the first silent block, so it then
    // decays for 99 blocks: −19.8 dB, or 10^−0.99.
    EXPECT_NEAR (processor.outputPeak (0), std::pow (10.0f, -0.99f), 1.0e-5f) << "the impulse left one block later, delayed";
    // Reading a channel beyond the meter count gives 0.
    EXPECT_EQ (processor.inputPeak (2), 0.0f);

    DeEssProcessor mono;
    auto layout = mono.getBusesLayout();
    // Input and output are both set to mono, so the processor meters a single channel.
    layout.inputBuses.getReference (0) = layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (mono.setBusesLayout (layout));
    mono.prepareToPlay (fs, 512);
    mono.history().open();
    EXPECT_EQ (mono.meterChannelCount(), 1);

    // Its own samples, not halved, feed the history.
    auto one = makeSignal (1, 256, [] (int n, int) { return 0.5f + 0.001f * (float) n; });
    processInBlocks (mono, one, 256);
    // The ramp runs from 0.5 to 0.755, so a peak above 0.7 shows that the samples were not halved.
    EXPECT_GT (mono.inputPeak (0), 0.7f);
    EXPECT_EQ (mono.inputPeak (1), 0.0f);
    std::vector<float> laneA (512), laneB (512);
    // Although there is room for 512 samples, pop returns only the 256 that were pushed.
    ASSERT_EQ (mono.history().pop (laneA.data(), laneB.data(), 512), 256);
    EXPECT_EQ (laneA[0], 0.5f);
    EXPECT_EQ (laneA[255], 0.5f + 0.001f * 255.0f);
}

TEST (DeEssProcessorAudio, PublishesReductionLevelAndSpectrumAndFeedsOnlyBlocksThatFit)
{
    DeEssProcessor processor;
    setPlain (processor, "detect_mode", 0.0f);
    processor.prepareToPlay (fs, 512);
    processor.history().open();
    // Before any audio, the level sits at its −120 dB floor and no spectrum is ready.
    EXPECT_EQ (processor.detectorLevelDb(), -120.0f);
    EXPECT_FALSE (processor.spectrumReady());

    auto tone = makeSignal (2, 4096, [] (int n, int) { return sine (6000.0, 0.25, n, fs); });
    processInBlocks (processor, tone, 512);
    EXPECT_TRUE (processor.spectrumReady());
    EXPECT_GT (processor.detectorLevelDb(), -20.0f);
    // 6000 / 48000 × 1024 = 128, so bin 128 of a 1024-point spectrum holds the 6 kHz tone.
    EXPECT_GT (processor.spectrum (128), processor.spectrum (20)) << "bin 128 is 6 kHz";

    std::vector<float> laneA (8192), laneB (8192);
    // Eight blocks of 512 samples give 4096 history samples.
    ASSERT_EQ (processor.history().pop (laneA.data(), laneB.data(), 8192), 4096);
    // Lane A holds the unprocessed input tone.
    EXPECT_FLOAT_EQ (laneA[100], sine (6000.0, 0.25, 100, fs));

    // Full-band detection: a block longer than prepared is processed but not pushed.
    setPlain (processor, "detect_mode", 1.0f);
    auto longBlock = makeSignal (2, 24000, [] (int n, int) { return sine (6000.0, 0.25, n, fs); });
    juce::MidiBuffer midi;
    // 24000 samples is far more than the 512 that were prepared, yet the block is still processed.
    processor.processBlock (longBlock, midi);
    EXPECT_NEAR (processor.gainReductionDb(), 12.0f, 0.01f);
    // The tone is measured over the second half, after the detector has settled: the default split
    // band mode takes only about 6 dB off the tone, even though the reduction reads 12 dB.
    EXPECT_NEAR (dbOf (toneIn (longBlock, 0, 6000.0, fs, 12000, 12000) / 0.25), -6.07, 0.01) << "Split by default";
    // The oversized block added nothing to the history.
    EXPECT_EQ (processor.history().pop (laneA.data(), laneB.data(), 8192), 0);

    auto next = makeSignal (2, 512, [] (int n, int) { return sine (6000.0, 0.25, n, fs); });
    processor.processBlock (next, midi);
    ASSERT_EQ (processor.history().pop (laneA.data(), laneB.data(), 8192), 512);
    EXPECT_EQ (laneB[0], processor.gainReductionDb()) << "lane B carries the block's reduction";
}

TEST (DeEssProcessorAudio, ListenModeIsTheEnginesAndSurvivesPrepare)
{
    DeEssProcessor processor;
    // The listen mode is −1 until it is set, and prepareToPlay below keeps the value that was set.
    EXPECT_EQ (processor.listenMode(), -1);
    processor.setListenMode (1);
    processor.prepareToPlay (fs, 512);
    EXPECT_EQ (processor.listenMode(), 1);
}

//==============================================================================
TEST (DeEssProcessorState, RoundTripsInBothModes)
{
    DeEssProcessor own;
    setPlain (own, "threshold_db", -50.0f);
    setPlain (own, "band_mode", 1.0f);
    // The saved state carries a non-default threshold and band mode, so the round trip can be
    // seen.
    const auto saved = savedState (own);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    // The state's format is a root of this type with version 1 and a single PARAMETERS child.
    EXPECT_EQ (tree.getType().toString(), "QuarnelDeEss");
    EXPECT_EQ ((int) tree["version"], 1);
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChildWithName ("PARAMETERS").isValid());

    DeEssProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (readPlain (fresh, "threshold_db"), -50.0f);
    EXPECT_EQ (readPlain (fresh, "band_mode"), 1.0f);

    ChainDeEss inChain;
    // The chain's slot takes a state saved by a standalone processor, and the state it saves in
    // turn loads back into a standalone one.
    inChain.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (readPlain (inChain.processor, "threshold_db"), -50.0f);
    const auto fromChain = savedState (inChain.processor);
    DeEssProcessor back;
    back.setStateInformation (fromChain.getData(), (int) fromChain.getSize());
    EXPECT_EQ (readPlain (back, "band_mode"), 1.0f);
}

TEST (DeEssProcessorState, RefusedStatesChangeNothingAndResetNothing)
{
    DeEssProcessor source;
    setPlain (source, "threshold_db", -50.0f);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedState (source).getData(), (int) savedState (source).getSize());
    const auto good = juce::ValueTree::fromXml (*xml);

    // Each variant breaks exactly one requirement of the format: a wrong version, a wrong root
    // type, a missing version or missing parameters.
    auto versionTwo = good.createCopy();
    versionTwo.setProperty ("version", 2, nullptr);
    auto otherType = juce::ValueTree ("QuarnelComp");
    otherType.copyPropertiesAndChildrenFrom (good, nullptr);
    auto noVersion = good.createCopy();
    noVersion.removeProperty ("version", nullptr);
    auto noParameters = good.createCopy();
    noParameters.removeAllChildren (nullptr);

    ChainDeEss inChain;
    DeEssProcessor own;

    for (auto* processor : { &own, &inChain.processor })
    {
        processor->prepareToPlay (fs, 512);
        auto loud = makeSignal (2, 512, [] (int n, int) { return n == 0 ? 0.8f : 0.0f; });
        // The 0.8 impulse leaves a held input peak, and checking that peak later shows that no
        // refused state reset the meters.
        processInBlocks (*processor, loud, 512);

        for (const auto& refused : { versionTwo, otherType, noVersion, noParameters })
        {
            const auto data = binaryOf (refused);
            processor->setStateInformation (data.getData(), (int) data.getSize());
        }

        const char garbage[] = "not a state";
        // The data is not XML at all, and the call after it passes a null pointer with zero size.
        processor->setStateInformation (garbage, (int) sizeof (garbage));
        processor->setStateInformation (nullptr, 0);

        // −35 is the default threshold, so none of the refused states changed it.
        EXPECT_EQ (readPlain (*processor, "threshold_db"), -35.0f);
        EXPECT_EQ (processor->inputPeak (0), 0.8f) << "nothing was reset";
    }
}

TEST (DeEssProcessorAb, FlipsAndCopiesInBothModes)
{
    DeEssProcessor own;
    // A standalone processor has its own undo manager, while the chained one below has none.
    ASSERT_NE (own.undoManager(), nullptr);
    setPlain (own, "range_db", 6.0f);
    ASSERT_TRUE (own.toggleAB());
    EXPECT_FALSE (own.isAActive());
    setPlain (own, "range_db", 20.0f);
    ASSERT_TRUE (own.toggleAB());
    EXPECT_TRUE (own.isAActive());
    EXPECT_FLOAT_EQ (readPlain (own, "range_db"), 6.0f);
    // The copy goes from the active slot A onto B.
    own.copyAB();
    ASSERT_TRUE (own.toggleAB());
    EXPECT_FLOAT_EQ (readPlain (own, "range_db"), 6.0f) << "B holds the copy of A";
    // Undo reverts the last A/B switch, so A is active again.
    own.undoManager()->undo();
    EXPECT_TRUE (own.isAActive());

    ChainDeEss inChain;
    auto& chained = inChain.processor;
    EXPECT_EQ (chained.undoManager(), nullptr);
    setPlain (chained, "range_db", 6.0f);
    ASSERT_TRUE (chained.toggleAB());
    EXPECT_FALSE (chained.isAActive());
    setPlain (chained, "range_db", 20.0f);
    chained.copyAB(); // onto A
    ASSERT_TRUE (chained.toggleAB());
    EXPECT_TRUE (chained.isAActive());
    // After switching back, A shows the 20 dB that was copied from B.
    EXPECT_FLOAT_EQ (readPlain (chained, "range_db"), 20.0f);
}

//==============================================================================
TEST (DeEssProcessorHistory, RepreparingWhileAReaderDrainsStaysClean)
{
    DeEssProcessor processor;
    processor.prepareToPlay (fs, 256);
    std::vector<float> a (1024), b (1024);
    auto block = makeSignal (2, 256, [] (int n, int) { return sine (6000.0, 0.25, n, fs); });
    juce::MidiBuffer midi;
    int round = 0;

    // The first lambda drains the history on a reader thread, while the second re-prepares the
    // processor and pushes blocks in each round.
    const auto drained = qn::test::runRoundsBesideReader (
        [&] { return processor.history().pop (a.data(), b.data(), 1024); },
        [&]
        {
            // Each round alternates between the two sample rates, so every prepare changes the
            // history's setup while the reader is popping.
            processor.prepareToPlay (round++ % 2 == 0 ? 44100.0 : fs, 256);

            for (int i = 0; i < 20; ++i)
                processor.processBlock (block, midi);
        },
        60, 20);

    // The reader must have received samples despite the repeated re-preparing.
    EXPECT_GT (drained, 0);
}

} // namespace
} // namespace deess
