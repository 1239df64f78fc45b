/*
 * Exercises GateProcessor end to end through its public surface, both on its own parameters and
 * bound to a parameter source taken from a TestChain. The helpers setPlain, readPlain, steppedTone
 * and render drive parameters and audio the way a host would, feeding blocks of any size. The
 * tests cover source validation at construction, state save and restore, latency from the
 * lookahead, meters, bit-exact output under any chunking, sidechain keying, the history FIFO
 * (including a concurrent reader), and A/B switching. The A/B behaviour differs by mode:
 * undo-based when the processor owns its parameters, and source-based when it is in the chain.
 */
#include "modules/gate/GateProcessor.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Soak.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace gate
{
namespace
{
using qn::test::TestChain;

// The slot the chain hands out for a module of kind 3. The state and latency tests assert that
// addModule (3) returns exactly this.
const qn::vorn::schema::Identity gateSlot { 3, 1 };

// Converts the plain value to 0..1 and sets it through the host path, so that listeners and
// attachments see the change as they would from automation.
void setPlain (GateProcessor& gate, const juce::String& id, float value)
{
    auto* parameter = gate.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// rawParameter returns a callable reader of the plain value. Calling it reads the parameter's
// current plain value.
float readPlain (GateProcessor& gate, const juce::String& id)
{
    return gate.rawParameter (id)();
}

/** A stereo 1 kHz tone at 48 kHz whose level steps through segments of {dBFS, samples}. */
std::vector<float> steppedTone (std::initializer_list<std::pair<double, int>> segments)
{
    // The sample index is the running output size, not a per-segment counter. This keeps the
    // sine's phase continuous across level steps, so each step changes only the amplitude. For
    // example, -20 dBFS gives a peak of 0.1.
    std::vector<float> out;

    for (const auto& [db, n] : segments)
        for (int i = 0; i < n; ++i)
            out.push_back ((float) (std::pow (10.0, db / 20.0) * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) out.size() / 48000.0)));

    return out;
}

/** Runs a mono signal on both main channels through the processor in blocks of blockSize. */
std::vector<float> render (GateProcessor& gate, const std::vector<float>& in, int blockSize)
{
    std::vector<float> out;
    juce::MidiBuffer midi;

    // The last block may be short. For example, 10 samples in blocks of 7 are processed as 7 and
    // then 3.
    for (size_t start = 0; start < in.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, in.size() - start);
        // The buffer is sized to every input channel, including any sidechain channels. It is
        // cleared so that channels past the two main ones carry silence.
        juce::AudioBuffer<float> block (gate.getTotalNumInputChannels(), n);
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, in.data() + start, n);

        gate.processBlock (block, midi);
        // Only channel 0 is collected. Both main channels carry the same signal, so one is enough
        // to compare.
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }

    return out;
}

TEST (GateProcessorConstruction, NamesTheFirstWayASourceFailsTheLayout)
{
    using Flaw = qn::test::FlawedSource::Flaw;
    TestChain chain;
    const auto real = chain.newestSource (gateSlot);

    // Missing parameters and missing readers are reported as "Incomplete". Two ids sharing one
    // object, or a parameter with another range, are reported as "Incompatible". The flaw is
    // applied to hold_ms, with attack_ms as the second id.
    const std::pair<Flaw, const char*> cases[] = {
        { Flaw::missingParameter, "Incomplete external Gate parameter source" },
        { Flaw::noReader, "Incomplete external Gate parameter source" },
        { Flaw::sameObjectAsAnother, "Incompatible external Gate parameter source" },
        { Flaw::otherRange, "Incompatible external Gate parameter source" },
    };

    for (const auto& [flaw, message] : cases)
    {
        qn::test::FlawedSource source (*real, flaw, "hold_ms", "attack_ms");

        try
        {
            GateProcessor gate (&source);
            // Reached only if the constructor accepts the flawed source without throwing.
            ADD_FAILURE() << "accepted flaw " << (int) flaw;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), message) << (int) flaw;
        }
    }

    // A source built for slot {4, 1} is refused, because its layout is not the gate's.
    EXPECT_THROW (GateProcessor (chain.newestSource ({ 4, 1 }).get()), std::invalid_argument) << "a limiter's source";
    EXPECT_NO_THROW (GateProcessor (real.get()));
}

TEST (GateProcessorState, RoundTripsEveryValueAndRefusesOtherTrees)
{
    // One plain value for every parameter. The last three are choice indices.
    const std::pair<const char*, float> values[] = {
        { "threshold_db", -30.0f }, { "ratio", 4.0f },       { "range_db", 20.0f },   { "knee_db", 6.0f },
        { "attack_ms", 10.0f },     { "hold_ms", 50.0f },    { "release_ms", 300.0f }, { "lookahead_ms", 5.0f },
        { "sc_lo_hz", 100.0f },     { "sc_hi_hz", 8000.0f }, { "sc_gain_db", 6.0f },  { "hysteresis_db", 2.0f },
        { "output_db", -3.0f },     { "detect_mode", 1.0f }, { "sc_source", 1.0f },   { "release_slope", 2.0f },
    };

    GateProcessor saved;
    for (const auto& [id, v] : values)
        setPlain (saved, id, v);

    juce::MemoryBlock blob;
    saved.getStateInformation (blob);

    TestChain chain;
    ASSERT_EQ (chain.addModule (3), gateSlot);
    const auto source = chain.newestSource (gateSlot);
    GateProcessor own;
    GateProcessor inChain (source.get());

    // The same blob must restore into a processor that owns its parameters and into one bound to a
    // chain source.
    for (auto* gate : { &own, &inChain })
    {
        gate->setStateInformation (blob.getData(), (int) blob.getSize());

        for (const auto& [id, v] : values)
            EXPECT_NEAR (readPlain (*gate, id), v, 1e-3f) << id << (gate == &own ? " own" : " chain");
    }

    // Refused: another version, another root, no parameters, empty data, no XML.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    // Each copy below changes exactly one thing about the saved tree, so each is refused for that
    // reason alone.
    auto version2 = tree.createCopy();
    version2.setProperty ("version", 2, nullptr);
    auto noVersion = tree.createCopy();
    noVersion.removeProperty ("version", nullptr);
    auto otherRoot = juce::ValueTree ("QuarnelLimit");
    otherRoot.copyPropertiesAndChildrenFrom (tree, nullptr);
    auto noParameters = tree.createCopy();
    noParameters.removeAllChildren (nullptr);

    // A refused tree leaves the defaults untouched: threshold at -45 and release_slope at 0.
    for (const auto& refused : { version2, noVersion, otherRoot, noParameters })
    {
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (*refused.createXml(), data);
        GateProcessor gate;
        gate.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (readPlain (gate, "threshold_db"), -45.0f) << refused.toXmlString();
        EXPECT_EQ (readPlain (gate, "release_slope"), 0.0f);
    }

    GateProcessor gate;
    // Both null data and bytes that hold no XML are ignored, leaving the defaults in place.
    gate.setStateInformation (nullptr, 0);
    const char junk[] = "not a state";
    gate.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (readPlain (gate, "threshold_db"), -45.0f);
}

TEST (GateProcessorLatency, ReportsTheLookaheadInSamples)
{
    GateProcessor gate;
    // Latency is the lookahead in whole samples. The 3 ms default gives 0.003 × 48000 = 144
    // samples, and 0.003 × 44100 = 132.3, which rounds down to 132.
    EXPECT_EQ (gate.getLatencySamples(), 0) << "before prepare";

    gate.prepareToPlay (48000.0, 512);
    EXPECT_EQ (gate.getLatencySamples(), 144);
    gate.prepareToPlay (44100.0, 512);
    EXPECT_EQ (gate.getLatencySamples(), 132);

    // On its own the change arrives asynchronously on the message thread.
    gate.prepareToPlay (48000.0, 512);
    // At 10 ms and 48 kHz the latency becomes 480 samples. On its own, the update has to be pumped
    // through the message loop before it appears.
    setPlain (gate, "lookahead_ms", 10.0f);
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return gate.getLatencySamples() == 480; }));
    setPlain (gate, "lookahead_ms", 0.0f);
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return gate.getLatencySamples() == 0; }));

    // In the chain, at the next poll.
    TestChain chain;
    ASSERT_EQ (chain.addModule (3), gateSlot);
    const auto source = chain.newestSource (gateSlot);
    GateProcessor inChain (source.get());
    inChain.prepareToPlay (48000.0, 512);
    EXPECT_EQ (inChain.getLatencySamples(), 144);
    auto* lookahead = source->parameterForId ("lookahead_ms");
    lookahead->setValueNotifyingHost (lookahead->convertTo0to1 (10.0f));
    // When bound to a chain source, the processor picks up the new lookahead only when pollLatency
    // runs.
    inChain.pollLatency();
    EXPECT_EQ (inChain.getLatencySamples(), 480);
}

TEST (GateProcessorMeters, HeldPeakFallsTwentyDecibelsPerSecond)
{
    GateProcessor gate;
    gate.prepareToPlay (48000.0, 480);
    // The input is a single full-scale sample at index 10 followed by just over 1 s of silence.
    // Falling at 20 dB per second from 0 dB leaves a reading of about -20 dB, which is 0.1 on a
    // linear scale.
    std::vector<float> in (48480, 0.0f);
    in[10] = 1.0f;
    juce::ignoreUnused (render (gate, in, 480));

    EXPECT_NEAR (gate.inputPeak (0), 0.1f, 1e-5f);
    EXPECT_NEAR (gate.inputPeak (1), 0.1f, 1e-5f);
    // Index 2 is past the two meter channels and reads 0.
    EXPECT_EQ (gate.inputPeak (2), 0.0f);
    EXPECT_EQ (gate.meterChannelCount(), 2);
}

TEST (GateProcessorAudio, OneBlockEqualsAnyChunking)
{
    // The input is 0.2 s at -20 dBFS, then 3 s at -60 dBFS, then 0.2 s at -20 dBFS. This makes the
    // gate close and open again.
    const auto in = steppedTone ({ { -20, 9600 }, { -60, 144000 }, { -20, 9600 } });

    GateProcessor whole;
    whole.prepareToPlay (48000.0, (int) in.size());
    const auto reference = render (whole, in, (int) in.size());

    // Blocks of 1, 7 and 64 samples must give output identical, sample for sample, to a single
    // whole-signal block.
    for (const auto chunk : { 1, 7, 64 })
    {
        GateProcessor chunked;
        chunked.prepareToPlay (48000.0, (int) in.size());
        EXPECT_EQ (render (chunked, in, chunk), reference) << chunk;
    }

    // The gate really worked on it: the quiet middle is 40 dB down.
    float inPeak = 0.0f, outPeak = 0.0f;
    // Input samples 150000 to 151000 lie inside the quiet middle, which spans samples 9600 to
    // 153600. The output is read 144 samples later to match the default lookahead delay.
    for (size_t i = 150000; i < 151000; ++i)
    {
        inPeak = std::max (inPeak, std::abs (in[i]));
        outPeak = std::max (outPeak, std::abs (reference[i + 144]));
    }
    // A ratio of 0.01 means the output is 40 dB below the input.
    EXPECT_NEAR (outPeak / inPeak, 0.01f, 1e-5f);
}

TEST (GateProcessorAudio, OnlyAStereoSidechainViewKeysExternally)
{
    const auto quiet = steppedTone ({ { -60, 144000 } });
    const auto loud = steppedTone ({ { -20, 144000 } });

    // Feeds 3 s of blocks in which the main channels are quiet and every sidechain channel is
    // loud. It returns the last block's output peak over its input peak, in dB.
    const auto settledGain = [&] (GateProcessor& gate, int sidechainChannels)
    {
        gate.prepareToPlay (48000.0, 480);
        juce::MidiBuffer midi;
        float lastOut = 0.0f, lastIn = 0.0f;

        for (int start = 0; start < 144000; start += 480)
        {
            juce::AudioBuffer<float> block (2 + sidechainChannels, 480);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, (c < 2 ? quiet : loud).data() + start, 480);

            gate.processBlock (block, midi);
            lastOut = block.getMagnitude (0, 0, 480);
            lastIn = juce::FloatVectorOperations::findMaximum (quiet.data() + start, 480);
        }

        return 20.0 * std::log10 ((double) lastOut / (double) lastIn);
    };

    struct Case
    {
        const char* name;
        juce::AudioChannelSet sidechain;
        float source;
        double expectedDb;
    };

    // The gate opens (0 dB) only when the sidechain bus is stereo and sc_source is 1. Internal
    // keying, a mono sidechain and a disabled sidechain all leave the quiet signal gated at -40
    // dB.
    const Case cases[] = {
        { "stereo, external", juce::AudioChannelSet::stereo(), 1.0f, 0.0 },
        { "stereo, internal", juce::AudioChannelSet::stereo(), 0.0f, -40.0 },
        { "mono, external", juce::AudioChannelSet::mono(), 1.0f, -40.0 },
        { "disabled, external", juce::AudioChannelSet::disabled(), 1.0f, -40.0 },
    };

    for (const auto& c : cases)
    {
        GateProcessor gate;
        auto layout = gate.getBusesLayout();
        layout.inputBuses.getReference (1) = c.sidechain;
        ASSERT_TRUE (gate.setBusesLayout (layout)) << c.name;
        setPlain (gate, "sc_source", c.source);
        EXPECT_NEAR (settledGain (gate, c.sidechain.size()), c.expectedDb, 0.01) << c.name;
    }
}

TEST (GateProcessorHistory, OneItemPerSampleAndOverlongOrEmptyBlocksPushNone)
{
    GateProcessor gate;
    gate.prepareToPlay (48000.0, 256);
    // The FIFO must be opened before blocks push anything into it.
    gate.historyFifo.open();
    juce::MidiBuffer midi;
    std::vector<float> a (4096), b (4096);

    const auto runBlock = [&] (int n)
    {
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        gate.processBlock (block, midi);
    };

    const auto countBefore = gate.blockCounter.load();
    runBlock (256);
    runBlock (100);
    // Each sample pushes one item, so blocks of 256 and 100 give 356 items.
    EXPECT_EQ (gate.historyFifo.pop (a.data(), b.data(), 4096), 356);

    runBlock (512);
    runBlock (0);
    // A 512-sample block (larger than the prepared 256) and an empty block push nothing. The block
    // counter still counts all four blocks.
    EXPECT_EQ (gate.historyFifo.pop (a.data(), b.data(), 4096), 0);
    EXPECT_EQ (gate.blockCounter.load(), countBefore + 4);
    EXPECT_EQ (gate.gainReductionDb.load(), 0.0f) << "an empty block reduces nothing";

    // The lanes: the detector level and the level after gating.
    runBlock (10);
    ASSERT_EQ (gate.historyFifo.pop (a.data(), b.data(), 4096), 10);
    // Lane a holds the detector level, and lane b holds that level minus the gain reduction.
    EXPECT_EQ (a[9], gate.detectorLevelDb.load());
    EXPECT_EQ (b[9], gate.detectorLevelDb.load() - gate.gainReductionDb.load());
}

TEST (GateProcessorHistory, DrainsWhileAnotherThreadRePrepares)
{
    GateProcessor gate;
    gate.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::vector<float> a (8192), b (8192);
    int round = 0;

    // The reader drains the FIFO while the writer repeatedly re-prepares the processor,
    // alternating between 44.1 kHz and 48 kHz, and renders 50 blocks after each prepare.
    const auto drained = qn::test::runRoundsBesideReader (
        [&] { return gate.historyFifo.pop (a.data(), b.data(), 8192); },
        [&]
        {
            gate.prepareToPlay (round++ % 2 == 0 ? 44100.0 : 48000.0, 256);

            for (int k = 0; k < 50; ++k)
            {
                for (int i = 0; i < 256; ++i)
                    block.setSample (0, i, 0.1f * (float) std::sin (0.05 * (k * 256 + i))), block.setSample (1, i, block.getSample (0, i));

                gate.processBlock (block, midi);
            }
        },
        40, 10);

    EXPECT_GT (drained, 0);
    // Values popped during re-preparation are still finite.
    EXPECT_TRUE (std::isfinite (a[0]) && std::isfinite (b[0]));
}

TEST (GateProcessorAb, OwnModeFlipsThroughUndoAndChainModeThroughTheSource)
{
    GateProcessor gate;
    // A keeps -30. After the toggle, B gets -20. Toggling back restores A's -30, and the toggle is
    // recorded as one undoable step.
    setPlain (gate, "threshold_db", -30.0f);
    ASSERT_TRUE (gate.toggleAB());
    EXPECT_FALSE (gate.isAActive());
    setPlain (gate, "threshold_db", -20.0f);
    ASSERT_TRUE (gate.toggleAB());
    EXPECT_TRUE (gate.isAActive());
    EXPECT_NEAR (readPlain (gate, "threshold_db"), -30.0f, 1e-3f);
    ASSERT_NE (gate.undoManager(), nullptr);
    EXPECT_EQ (gate.undoManager()->getUndoDescription(), "Toggle A/B");

    TestChain chain;
    const auto source = chain.newestSource (gateSlot);
    GateProcessor inChain (source.get());
    // In the chain there is no undo manager. The A/B flag lives on the source itself, so the
    // source reports B as active.
    EXPECT_EQ (inChain.undoManager(), nullptr);
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_FALSE (inChain.isAActive());
    EXPECT_FALSE (qn::parameters::isSourceAActive (*source));
}

} // namespace
} // namespace gate
