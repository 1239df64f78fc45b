/*
 * Tests for the limiter processor, covering how it is built, its state and A/B handling, latency
 * reporting, the audio path and its recovery after format, setting or input changes. Each test
 * drives the processor through a few helpers that act as a host would: set a plain parameter
 * value, prepare with a bus layout, run one block, then save or load state as a blob. Chain mode
 * is built on a parameter source from a TestChain, and own mode is default-constructed. Audio
 * results are checked against closed-form expectations, a fresh instance or a reference engine run
 * inside the framework's oversampler.
 */
#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/modules/limit/LimitTestSignals.h"
#include "tests/modules/limit/ReferenceLimiterEngine.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/TestChain.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace qn::limit
{
namespace
{
using qn::test::TestChain;

// Slot identity passed to TestChain::newestSource to get a Limit source; the construction test
// shows that the source from { 3, 1 } is refused as a gate's.
const qn::vorn::schema::Identity limitSlot { 4, 1 };

// Converts the plain value to the parameter's 0..1 range and sets it as a host edit would. The id
// must exist, because findParameter returns nullptr for an unknown id and that pointer is used
// unchecked.
void setPlain (QuarnelLimitAudioProcessor& limiter, const juce::String& id, float value)
{
    auto* parameter = limiter.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// rawParameter returns a callable reader, and calling it gives the current plain value rather than
// the normalised one.
float readPlain (QuarnelLimitAudioProcessor& limiter, const juce::String& id)
{
    return limiter.rawParameter (id)();
}

// Input and output buses get the same layout. The ASSERTs end only this helper on failure, so a
// caller runs on even with a bus that was refused.
void prepare (QuarnelLimitAudioProcessor& limiter, double rate, int blockSize, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    ASSERT_TRUE (limiter.setChannelLayoutOfBus (true, 0, set));
    ASSERT_TRUE (limiter.setChannelLayoutOfBus (false, 0, set));
    limiter.setRateAndBufferSizeDetails (rate, blockSize);
    limiter.prepareToPlay (rate, blockSize);
}

// Each block gets a fresh empty MIDI buffer, because the processor is only ever fed audio here.
void run (QuarnelLimitAudioProcessor& limiter, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    limiter.processBlock (buffer, midi);
}

// Every channel holds the same value, so a stereo result can be compared channel against channel.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

// An invalid tree yields no XML and so an empty block, which load treats as one more refused
// state.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Parses what getStateInformation wrote back into a tree. If the bytes are not XML the tree is
// invalid, and hasType then fails the caller's check.
juce::ValueTree stateTree (QuarnelLimitAudioProcessor& limiter)
{
    juce::MemoryBlock block;
    limiter.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

void load (QuarnelLimitAudioProcessor& limiter, const juce::MemoryBlock& block)
{
    limiter.setStateInformation (block.getData(), (int) block.getSize());
}

//==============================================================================
TEST (QuarnelLimitConstruction, NamesTheFirstWayASourceFails)
{
    using Flaw = qn::test::FlawedSource::Flaw;
    // The real source supplies the parameters that each FlawedSource spoils in one way, naming
    // out_ceiling and threshold as the parameters to spoil.
    TestChain chain;
    const auto real = chain.newestSource (limitSlot);

    // Each flaw is paired with the exact exception text the constructor must raise. Missing parts
    // report "Incomplete", and parameters that are shared or have the wrong range report
    // "Incompatible".
    const std::tuple<Flaw, const char*> cases[] = {
        { Flaw::missingParameter, "Incomplete external Limit parameter source" },
        { Flaw::noReader, "Incomplete external Limit parameter source" },
        { Flaw::sameObjectAsAnother, "Incompatible external Limit parameter source" },
        { Flaw::otherRange, "Incompatible external Limit parameter source" },
    };

    for (const auto& [flaw, message] : cases)
    {
        qn::test::FlawedSource source (*real, flaw, "out_ceiling", "threshold");
        try
        {
            QuarnelLimitAudioProcessor limiter (true, &source);
            ADD_FAILURE() << "accepted flaw " << (int) flaw;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), message);
        }
    }

    // The limiter was refused in its constructor, so the instance directory must still be empty
    // after all four failures.
    EXPECT_TRUE (limitInstanceDirectory().snapshot().empty()) << "a refused limiter registers nowhere";
    EXPECT_THROW (QuarnelLimitAudioProcessor (false, chain.newestSource ({ 3, 1 }).get()), std::invalid_argument) << "a gate's source";

    // In chain mode the processor has no undo manager and hands out the source's own parameter
    // objects, so findParameter compares pointers equal with the source's. Unknown ids give
    // nullptr and an invalid reader.
    QuarnelLimitAudioProcessor inChain (false, real.get());
    EXPECT_EQ (inChain.getName(), "QN Limit");
    EXPECT_EQ (inChain.undoManager(), nullptr);
    EXPECT_EQ (inChain.findParameter ("threshold"), real->parameterForId ("threshold"));
    EXPECT_EQ (inChain.findParameter ("nothing"), nullptr);
    EXPECT_FALSE (inChain.rawParameter ("nothing").isValid());
}

TEST (QuarnelLimitConstruction, ARegisteredLimiterAppearsAndLeavesFromAHostThread)
{
    auto& directory = limitInstanceDirectory();

    for (const bool holdLock : { true, false })
    {
        // A worker thread builds and destroys a limiter while the directory counts its changes.
        // The run is made once with the lock held and once without, and each run must show exactly
        // one registration and one removal.
        const auto changes = qn::test::directoryChangesDuringWorker (directory, [] { QuarnelLimitAudioProcessor limiter (true, nullptr); }, holdLock);
        EXPECT_EQ (changes, 2) << "registered, then unregistered";
        EXPECT_TRUE (directory.snapshot().empty());
    }

    juce::Uuid id;
    {
        QuarnelLimitAudioProcessor limiter (true, nullptr);
        id = limiter.instanceId();
        ASSERT_EQ (directory.snapshot().size(), 1u);
        EXPECT_EQ (directory.findProcessor (id), &limiter);
        // Track name and colour from the host must show up in the directory entry at once.
        limiter.updateTrackProperties ({ juce::String ("Master"), juce::Colours::blue });
        EXPECT_EQ (directory.snapshot().front().trackName, "Master");
        EXPECT_EQ (directory.snapshot().front().colour, juce::Colours::blue);
    }
    // Leaving the scope destroys the limiter, after which its id must no longer resolve.
    EXPECT_EQ (directory.findProcessor (id), nullptr);

    // A default-constructed limiter gets a null id and does not appear in the directory.
    QuarnelLimitAudioProcessor unregistered;
    EXPECT_TRUE (unregistered.instanceId().isNull());
    EXPECT_TRUE (directory.snapshot().empty());
}

//==============================================================================
TEST (QuarnelLimitState, RoundTripsInBothModesAndRefusesOtherTrees)
{
    QuarnelLimitAudioProcessor saved;
    setPlain (saved, "threshold", -9.0f);
    setPlain (saved, "style", 2.0f);
    // The saved tree holds a version property and a PARAMETERS child with nine entries, one per
    // saved parameter.
    const auto tree = stateTree (saved);
    ASSERT_TRUE (tree.hasType ("QuarnelLimit"));
    EXPECT_EQ ((int) tree.getProperty ("version"), 1);
    EXPECT_EQ (tree.getChildWithName ("PARAMETERS").getNumChildren(), 9);

    TestChain chain;
    const auto source = chain.newestSource (limitSlot);
    QuarnelLimitAudioProcessor own;
    QuarnelLimitAudioProcessor inChain (false, source.get());

    // The same blob must load into a processor with its own parameters and into one that shares a
    // chain source.
    for (auto* limiter : { &own, &inChain })
    {
        load (*limiter, blobOf (tree));
        EXPECT_FLOAT_EQ (readPlain (*limiter, "threshold"), -9.0f);
        EXPECT_EQ (readPlain (*limiter, "style"), 2.0f);
    }

    // Four trees that must be refused follow: a newer version, no parameter child, another
    // module's root type carrying valid parameters, and bytes that are not XML. An empty block is
    // added to them in the loop below.
    auto wrongVersion = tree.createCopy();
    wrongVersion.setProperty ("version", 2, nullptr);
    auto noParameters = tree.createCopy();
    noParameters.removeAllChildren (nullptr);
    auto otherType = juce::ValueTree ("QuarnelGate").setProperty ("version", 1, nullptr);
    otherType.appendChild (tree.getChildWithName ("PARAMETERS").createCopy(), nullptr);
    const juce::MemoryBlock garbage ("not xml", 7);

    for (auto* limiter : { &own, &inChain })
    {
        // Values are set after the good load so that any refused load that still applied a change
        // would show.
        setPlain (*limiter, "threshold", -3.0f);
        // Only own mode has an undo manager, so in chain mode release keeps the value the accepted
        // tree gave it (100). That is why the expected release differs between modes below.
        if (auto* undo = limiter->undoManager())
        {
            undo->beginNewTransaction ("edit");
            setPlain (*limiter, "release", 500.0f);
        }

        for (const auto& blob : { blobOf (wrongVersion), blobOf (noParameters), blobOf (otherType), garbage, juce::MemoryBlock() })
        {
            load (*limiter, blob);
            EXPECT_FLOAT_EQ (readPlain (*limiter, "threshold"), -3.0f);
            EXPECT_NEAR (readPlain (*limiter, "release"), limiter == &own ? 500.0f : 100.0f, 0.01f);
        }

        if (auto* undo = limiter->undoManager())
        {
            // A refused load still clears the undo history in own mode, even though it leaves the
            // values alone.
            EXPECT_FALSE (undo->canUndo()) << "a refused state clears the own history";
        }
    }
}

TEST (QuarnelLimitAb, OwnModeFlipsUndoablyAndChainModeUsesTheSlotsSides)
{
    QuarnelLimitAudioProcessor own;
    setPlain (own, "threshold", -4.0f);
    // toggleAB stores the current values as A and switches to B. Editing B and toggling back must
    // restore A's -4 dB.
    ASSERT_TRUE (own.toggleAB());
    EXPECT_FALSE (own.isAActive());
    setPlain (own, "threshold", -12.0f);
    ASSERT_TRUE (own.toggleAB());
    EXPECT_FLOAT_EQ (readPlain (own, "threshold"), -4.0f);
    // In own mode each toggle and copy is one undo step under a fixed description.
    EXPECT_EQ (own.undoManager()->getUndoDescription(), "Toggle A/B");
    own.copyAB();
    EXPECT_EQ (own.undoManager()->getUndoDescription(), "Copy A/B");

    TestChain chain;
    const auto source = chain.newestSource (limitSlot);
    // In chain mode the A and B sides belong to the source's slot, but the switch must behave the
    // same from the processor's side.
    QuarnelLimitAudioProcessor inChain (false, source.get());
    setPlain (inChain, "threshold", -4.0f);
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_FALSE (inChain.isAActive());
    setPlain (inChain, "threshold", -12.0f);
    ASSERT_TRUE (inChain.toggleAB());
    EXPECT_TRUE (inChain.isAActive());
    EXPECT_FLOAT_EQ (readPlain (inChain, "threshold"), -4.0f);
}

//==============================================================================
TEST (QuarnelLimitLatency, FollowsStyleAndHqInTheBlockOfTheChange)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int hq = 0; hq < 3; ++hq)
        {
            for (int style = 0; style < 3; ++style)
            {
                QuarnelLimitAudioProcessor limiter;
                prepare (limiter, rate, 256);
                // Latency right after prepare, before any parameter change, reflects the default
                // 1.5 ms lookahead. For example 1.5 * 48000 / 1000 gives 72, and at 44100 the
                // 66.15 rounds to 66.
                const auto before = limiter.getLatencySamples();
                setPlain (limiter, "hq", (float) hq);
                setPlain (limiter, "style", (float) style);

                // The oversampler's own report at this rate, taken from a fresh one of the same kind.
                juce::dsp::Oversampling<float> reference (2, (size_t) hq, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
                // The JUCE constructor arguments are channels, stage count (hq stages, so 2x or
                // 4x), filter type, max quality and non-integer latency. initProcessing is needed
                // before the latency it reports is valid.
                reference.initProcessing (256);
                const auto oversampling = hq == 0 ? 0 : (int) std::lround (reference.getLatencyInSamples());
                // Lookahead is 0.8, 2.5 or 1.5 ms for styles 1, 2 and 0. At 48 kHz that gives
                // round(38.4) = 38, 120 and 72 samples.
                const auto lookahead = (int) std::lround ((style == 1 ? 0.8 : style == 2 ? 2.5 : 1.5) * rate / 1000.0);

                auto b = constant (2, 256, 0.0f);
                // The new latency is checked after one block, so it must already be updated in the
                // block that first sees the change.
                run (limiter, b);
                EXPECT_EQ (limiter.getLatencySamples(), lookahead + oversampling) << rate << " hq " << hq << " style " << style;
                EXPECT_EQ (before, (int) std::lround (1.5 * rate / 1000.0));
            }
        }
    }

    QuarnelLimitAudioProcessor limiter;
    prepare (limiter, 48000.0, 64);
    // Entries are (style, hq, latency) at 48 kHz with no oversampling, so only the lookahead
    // counts: 72, 38 and 120 samples.
    const std::tuple<int, int, int> at48k[] = { { 0, 0, 72 }, { 1, 0, 38 }, { 2, 0, 120 } };
    for (const auto& [style, hq, latency] : at48k)
    {
        setPlain (limiter, "style", (float) style);
        setPlain (limiter, "hq", (float) hq);
        auto b = constant (2, 64, 0.0f);
        run (limiter, b);
        EXPECT_EQ (limiter.getLatencySamples(), latency);
    }
}

TEST (QuarnelLimitAudio, InputGainRampsAcrossOneBlockThenHolds)
{
    QuarnelLimitAudioProcessor limiter;
    prepare (limiter, 48000.0, 512);
    setPlain (limiter, "threshold", 0.0f);
    setPlain (limiter, "out_ceiling", 0.0f);
    setPlain (limiter, "in_gain", 6.0f);
    // The first block takes the 0 to 6 dB change and the second runs at the settled gain. The
    // threshold and ceiling of 0 dB keep 0.01 far from any reduction.
    auto ramp = constant (2, 512, 0.01f);
    run (limiter, ramp);
    auto flat = constant (2, 512, 0.01f);
    run (limiter, flat);

    // The output is the input delayed by 72 samples (makeup 0 dB, far below the threshold).
    const auto g = std::pow (10.0f, 6.0f / 20.0f);
    // Output sample i carries input sample i - 72. For example i = 328 gives 0.01 * (1 + 0.995 *
    // 256 / 512), halfway along the ramp.
    for (int i = 72; i < 512; i += 37)
        EXPECT_NEAR (ramp.getSample (0, i), 0.01f * (1.0f + (g - 1.0f) * (float) (i - 72) / 512.0f), 1.0e-6f) << i;
    for (int i = 72; i < 512; i += 37)
        EXPECT_NEAR (flat.getSample (1, i), 0.01f * g, 1.0e-6f) << i;
    EXPECT_NEAR (g, 1.995f, 0.001f);
}

// A changed input gain moves in a straight line across the piece that takes it: the old gain on its first
// sample, the new one from the next piece's first. Measured on a quiet input (no reduction), the gain stays
// within -120 dB FS of that line, up or down, across the whole range, for a single sample and for a
// block cut into pieces of the prepared size.
TEST (QuarnelLimitAudio, InputGainRampKeepsWithinMinus120DbOfItsStraightLine)
{
    struct Case
    {
        float fromDb, toDb;
        int prepared, block;
    };

    // The cases cover up and down moves, a 512-sample block cut into 256-sample pieces,
    // single-sample blocks (piece 1, so the new gain holds from the next sample) and an odd block
    // size.
    const Case cases[] = { { -12.0f, 12.0f, 512, 512 }, { 12.0f, -12.0f, 300, 300 }, { 0.0f, 6.0f, 256, 512 },
                           { -3.0f, -2.5f, 64, 1 }, { 9.0f, 9.5f, 441, 441 } };
    constexpr float level = 0.01f;
    // -120 dB as a linear ratio is 10^(-120 / 20) = 1e-6, compared against the gain the output
    // shows.
    constexpr double minus120Db = 1.0e-6;

    for (const auto& c : cases)
    {
        const auto name = testing::PrintToString (std::tuple { c.fromDb, c.toDb, c.prepared, c.block });
        QuarnelLimitAudioProcessor limiter;
        setPlain (limiter, "threshold", 0.0f);
        setPlain (limiter, "out_ceiling", 0.0f);
        setPlain (limiter, "in_gain", c.fromDb);
        prepare (limiter, 48000.0, c.prepared);
        // The gain is read back through the parameter rather than taken from fromDb, so any
        // rounding in the parameter's range is in the expected value too.
        const auto from = (double) std::pow (10.0f, readPlain (limiter, "in_gain") / 20.0f);

        std::vector<double> expected; // the gain each input sample should get
        std::vector<float> output;
        // Runs whole blocks and records each output sample along with the gain its input sample
        // should get. gainAt is indexed from the start of this call, so the second call counts
        // from the sample of the change.
        const auto play = [&] (int blocks, const std::function<double (int)>& gainAt)
        {
            for (int b = 0; b < blocks; ++b)
            {
                auto block = constant (2, c.block, level);
                run (limiter, block);

                for (int i = 0; i < c.block; ++i)
                {
                    // Both channels get the same input, so any difference between them would mean
                    // they were processed unequally.
                    ASSERT_EQ (block.getSample (0, i), block.getSample (1, i)) << name;
                    output.push_back (block.getSample (0, i));
                    expected.push_back (gainAt (b * c.block + i));
                }
            }
        };

        // Enough blocks to cover at least 200 samples, plus two more. With 512-sample blocks that
        // is 2 blocks, and with single samples it is 202, leaving a margin over the 72-sample
        // latency.
        const auto blocksFor = [&] (int samples) { return samples / c.block + 2; };
        play (blocksFor (200), [&] (int) { return from; });

        setPlain (limiter, "in_gain", c.toDb);
        const auto to = (double) std::pow (10.0f, readPlain (limiter, "in_gain") / 20.0f);
        const auto piece = std::min (c.prepared, c.block);
        // The ramp lasts one piece, min(prepared, block). With prepared 256 and block 512 the gain
        // reaches `to` at sample 256 and holds for the rest of that block.
        play (blocksFor (200), [&] (int i) { return i < piece ? from + (to - from) * i / piece : to; });

        const auto latency = (size_t) limiter.getLatencySamples();
        ASSERT_EQ (latency, 72u) << name;
        double worst = 0.0;

        // Output k holds input k - latency, so the first 72 outputs are only delay-line start-up
        // and are skipped.
        for (auto k = latency; k < output.size(); ++k)
            worst = std::max (worst, std::abs ((double) output[k] / level - expected[k - latency]));

        EXPECT_LT (worst, minus120Db) << name;
        // Guards against the check passing trivially: the gain change must be at least 1e4 times
        // the tolerance.
        EXPECT_GT (std::abs (to - from), 1.0e4 * minus120Db) << name << ": the change is far larger";
    }
}

TEST (QuarnelLimitAudio, DeltaIsTheDelayedInputMinusTheOutput)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> quiet (-0.5f, 0.5f);

    const auto render = [&] (float thresholdDb, float ceilingDb, int hq, float amplitude)
    {
        QuarnelLimitAudioProcessor plain, delta;
        juce::AudioBuffer<float> a (2, 300), b (2, 300), input (2, 300);
        float worst = 0.0f;

        for (auto* limiter : { &plain, &delta })
        {
            prepare (*limiter, 48000.0, 300);
            setPlain (*limiter, "threshold", thresholdDb);
            setPlain (*limiter, "out_ceiling", ceilingDb);
            setPlain (*limiter, "hq", (float) hq);
        }
        // The only difference between the two instances is that one outputs the delta signal and
        // the other the normal signal.
        delta.deltaSolo = true;

        // A delay line of the reported latency gives the reference dry signal.
        std::vector<float> line (4096, 0.0f);
        int written = 0;
        float largest = 0.0f;

        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                    input.setSample (c, i, amplitude * quiet (random));
            a.makeCopyOf (input);
            b.makeCopyOf (input);
            run (plain, a);
            run (delta, b);

            // Latency is read after each run, because it can change in the block that first
            // applies the settings. That first block is therefore left out of the comparison.
            const auto latency = plain.getLatencySamples();
            for (int i = 0; i < 300; ++i, ++written)
            {
                line[(size_t) (written % 4096)] = input.getSample (0, i);
                const auto dry = written >= latency ? line[(size_t) ((written - latency) % 4096)] : 0.0f;
                if (block > 0)
                    worst = std::max (worst, std::abs (b.getSample (0, i) - (dry - a.getSample (0, i))));
                largest = std::max (largest, std::abs (b.getSample (0, i)));
            }
        }

        return std::pair { worst, largest };
    };

    // Input of ±0.25 against a 0 dB threshold and ceiling gets no reduction, so the delta output
    // must be exactly zero.
    const auto [silentError, silentPeak] = render (0.0f, 0.0f, 0, 0.5f);
    EXPECT_EQ (silentPeak, 0.0f) << "T 0, C 0 and a signal below the knee: exact silence";

    // Bit for bit: the delayed input minus the very output.
    for (int hq = 0; hq < 3; ++hq)
    {
        // A 2.0 amplitude into a -12 dB threshold forces heavy limiting, so the delta peak must be
        // real (above 0.1) while the identity still holds to the bit.
        const auto [error, peak] = render (-12.0f, -3.0f, hq, 2.0f);
        EXPECT_EQ (error, 0.0f) << hq;
        EXPECT_GT (peak, 0.1f) << hq;
    }
    juce::ignoreUnused (silentError);
}

TEST (QuarnelLimitAudio, EveryHqStaysWithinMinus120DbOfTheReferenceForm)
{
    // The reference: the framework's oversampler around the sample-by-sample engine, as the processor ran
    // before its own half-band loop and chunked engine.
    const auto render = [] (int hq, int style, float link)
    {
        // The oversampling factor is 1, 2 or 4, and the reference engine is prepared at that
        // multiple of the rate and block size.
        const auto factor = 1 << hq;
        QuarnelLimitAudioProcessor limiter;
        prepare (limiter, 48000.0, 256);
        setPlain (limiter, "hq", (float) hq);
        setPlain (limiter, "style", (float) style);
        setPlain (limiter, "threshold", -12.0f);
        setPlain (limiter, "out_ceiling", -1.0f);
        setPlain (limiter, "stereo_link", link);
        setPlain (limiter, "release", 20.0f);

        juce::dsp::Oversampling<float> oversampler (2, (size_t) hq, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.initProcessing (256);
        test::ReferenceLimiterEngine engine;
        engine.prepare (48000.0 * factor, 2, 256 * factor);
        LimiterEngine::Settings settings;
        settings.thresholdDb = -12.0f;
        settings.ceilingDb = -1.0f;
        settings.releaseMs = 20.0f;
        settings.stereoLinkPercent = link;
        settings.style = style;
        engine.setParameters (settings);

        std::mt19937 random (23);
        int phase = 0;
        float worst = 0.0f;

        for (int block = 0; block < 90; ++block)
        {
            // Every fourth block is 37 samples long, so blocks shorter than the prepared size and
            // not a multiple of the pieces are tested too.
            juce::AudioBuffer<float> a (2, block % 4 == 3 ? 37 : 256);
            test::fillBlock (a, block % 9, random, phase);
            // The copy is made before the processor runs, so the reference sees the same input.
            juce::AudioBuffer<float> b (a);
            run (limiter, a);

            // The reference copy has its non-finite samples set to zero before processing. The
            // comparison therefore holds only if the processor treats such samples the same way.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    if (! std::isfinite (b.getSample (c, i)))
                        b.setSample (c, i, 0.0f);

            juce::dsp::AudioBlock<float> io (b);
            if (hq == 0)
            {
                engine.process (b);
            }
            else
            {
                // Upsample, run the engine on the oversampled channels, then downsample back into
                // b in place.
                auto up = oversampler.processSamplesUp (io);
                std::array<float*, 2> channels { up.getChannelPointer (0), up.getChannelPointer (1) };
                engine.process (channels.data(), 2, (int) up.getNumSamples());
                oversampler.processSamplesDown (io);
                // After downsampling, the reference clips to the -1 dB ceiling, because filtering
                // can overshoot the level the engine held.
                const auto ceiling = std::pow (10.0f, -1.0f / 20.0f);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::clip (b.getWritePointer (c), b.getReadPointer (c), -ceiling, ceiling, b.getNumSamples());
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }

        return worst;
    };

    for (int hq = 0; hq < 3; ++hq)
        for (int style = 0; style < 3; ++style)
            for (const auto link : { 100.0f, 0.0f })
                EXPECT_LE (render (hq, style, link), 1.0e-6f) << "hq " << hq << ", style " << style << ", link " << link;
}

TEST (QuarnelLimitAudio, MonoPublishesChannelZerosReductionTwice)
{
    QuarnelLimitAudioProcessor limiter;
    // With a mono layout the second meter slots must mirror channel 0 rather than stay empty.
    prepare (limiter, 48000.0, 512, 1);
    setPlain (limiter, "threshold", -20.0f);
    auto b = constant (1, 512, 0.5f);
    run (limiter, b);
    EXPECT_GT (limiter.reductionDb[0].load(), 10.0f);
    EXPECT_EQ (limiter.reductionDb[1].load(), limiter.reductionDb[0].load());
    EXPECT_EQ (limiter.detectorLevelDb[1].load(), limiter.detectorLevelDb[0].load());
    // A constant 0.5 input reads as 20 * log10(0.5), about -6.02 dB FS.
    EXPECT_NEAR (limiter.inputLevelDb[0].load(), -6.02f, 0.01f);
}

TEST (QuarnelLimitAudio, NeverPassesTheCeilingAtAnyHqAndLongBlocksRunInPieces)
{
    for (int hq = 0; hq < 3; ++hq)
    {
        QuarnelLimitAudioProcessor limiter;
        prepare (limiter, 48000.0, 128);
        setPlain (limiter, "hq", (float) hq);
        setPlain (limiter, "in_gain", 12.0f);
        setPlain (limiter, "out_ceiling", -6.0f);
        setPlain (limiter, "link", 0.0f);
        setPlain (limiter, "threshold", -6.0f);

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // 1000 samples against a prepared size of 128 means each call is processed in several
        // pieces inside processBlock.
        juce::AudioBuffer<float> b (2, 1000); // longer than prepared
        float peak = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 1000; ++i)
                    b.setSample (c, i, noise (random));
            run (limiter, b);
            peak = std::max (peak, b.getMagnitude (0, 1000));
        }

        // Noise with 12 dB of gain must never pass the -6 dB ceiling, about 0.501. A peak above -7
        // dB also shows the limiter is not holding the level far below it.
        EXPECT_LE (peak, std::pow (10.0f, -6.0f / 20.0f)) << hq;
        EXPECT_GT (peak, std::pow (10.0f, -7.0f / 20.0f)) << hq;
    }
}

//==============================================================================
TEST (QuarnelLimitMends, SwitchingHqStartsTheNewEngineAndOversamplerClean)
{
    // Loud audio at 2x, then silence at 1x, then back to 2x with silence: nothing of the old run may
    // come out.
    QuarnelLimitAudioProcessor limiter;
    // Loud audio fills the 2x oversampler and engine, and four silent blocks at 1x follow.
    // Switching back to 2x must start a clean path, so the next silent block is exactly zero.
    prepare (limiter, 48000.0, 256);
    setPlain (limiter, "hq", 1.0f);
    auto loud = constant (2, 256, 0.9f);
    run (limiter, loud);

    setPlain (limiter, "hq", 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        auto silence = constant (2, 256, 0.0f);
        run (limiter, silence);
    }

    setPlain (limiter, "hq", 1.0f);
    auto silence = constant (2, 256, 0.0f);
    run (limiter, silence);
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f);
}

// A host prepares an instance again and again; what the limiter keeps from the last prepare (its
// oversamplers' designs, say) must leave it playing as a new instance prepared in the new format would.
TEST (QuarnelLimitMends, APrepareAgainSoundsLikeANewInstance)
{
    struct Format
    {
        double rate;
        int block, channels;
    };

    struct Case
    {
        const char* name;
        int hq;
        Format then;
    };

    const Case cases[] = {
        { "2x, the same format", 1, { 48000.0, 256, 2 } },
        { "4x, the same format", 2, { 48000.0, 256, 2 } },
        { "4x, a smaller block", 2, { 48000.0, 64, 2 } },
        { "4x, a larger block", 2, { 48000.0, 1024, 2 } },
        { "4x, mono", 2, { 48000.0, 256, 1 } },
        { "2x at 96 kHz", 1, { 96000.0, 256, 2 } },
        { "4x at 44.1 kHz", 2, { 44100.0, 256, 2 } },
    };

    // Blocks of every kind of signal, every third one shorter than the block.
    const auto render = [] (QuarnelLimitAudioProcessor& limiter, const Format& format, unsigned seed)
    {
        std::mt19937 random (seed);
        int phase = 0;
        std::vector<float> out;

        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> block (format.channels, b % 3 == 2 ? format.block / 2 + 1 : format.block);
            test::fillBlock (block, b % 9, random, phase);
            run (limiter, block);

            for (int c = 0; c < block.getNumChannels(); ++c)
                out.insert (out.end(), block.getReadPointer (c), block.getReadPointer (c) + block.getNumSamples());
        }

        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both get the same settings before any prepare. Only `used` plays in the first format
        // before being prepared again.
        QuarnelLimitAudioProcessor used, fresh;

        for (auto* limiter : { &used, &fresh })
        {
            setPlain (*limiter, "threshold", -12.0f);
            setPlain (*limiter, "hq", (float) c.hq);
        }

        const Format first { 48000.0, 256, 2 };
        prepare (used, first.rate, first.block, first.channels);
        render (used, first, 1);

        prepare (used, c.then.rate, c.then.block, c.then.channels);
        prepare (fresh, c.then.rate, c.then.block, c.then.channels);
        // Latency must match right after the new prepare and again after playing, so neither
        // instance reports a changed latency later.
        EXPECT_EQ (used.getLatencySamples(), fresh.getLatencySamples());
        const auto again = render (used, c.then, 2), fromNew = render (fresh, c.then, 2);
        ASSERT_EQ (again.size(), fromNew.size());
        // Byte-for-byte equality: anything kept from the first format, such as filter state or
        // sizes, would change at least one sample.
        EXPECT_EQ (std::memcmp (again.data(), fromNew.data(), again.size() * sizeof (float)), 0);
        EXPECT_EQ (used.getLatencySamples(), fresh.getLatencySamples());
    }
}

TEST (QuarnelLimitMends, NonFiniteInputDoesNotSilenceTheOversampledPath)
{
    for (int hq = 1; hq < 3; ++hq)
    {
        QuarnelLimitAudioProcessor limiter;
        prepare (limiter, 48000.0, 256);
        setPlain (limiter, "hq", (float) hq);
        auto bad = constant (2, 256, 0.1f);
        // One NaN and one infinity, one on each channel, to see whether the oversampled path stays
        // stuck once it has seen them.
        bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        bad.setSample (1, 20, std::numeric_limits<float>::infinity());
        run (limiter, bad);

        for (int block = 0; block < 4; ++block)
        {
            auto b = constant (2, 256, 0.1f);
            run (limiter, b);
            // Four steady blocks later, channel 0 must carry the 0.1 input again at the expected
            // level, and channel 1 must be finite.
            if (block == 3)
            {
                EXPECT_NEAR (b.getSample (0, 255), 0.1f * std::pow (10.0f, -0.3f / 20.0f), 1.0e-3f) << hq;
                EXPECT_TRUE (std::isfinite (b.getSample (1, 255))) << hq;
            }
        }
    }
}

//==============================================================================
TEST (QuarnelLimitThreads, HqAndStyleSwitchWhileAnotherThreadRenders)
{
    // Under the sanitizers: the audio thread re-runs the latency update while the message thread edits.
    QuarnelLimitAudioProcessor limiter;
    // Only the audio thread writes peak. join() orders that write before the read at the end.
    prepare (limiter, 48000.0, 256);
    std::atomic<bool> done { false };
    float peak = 0.0f;

    std::thread audio ([&]
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
        juce::AudioBuffer<float> b (2, 256);
        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    b.setSample (c, i, noise (random));
            run (limiter, b);
            peak = std::max (peak, b.getMagnitude (0, 256));
        }
    });

    // hq changes every step, style every third step (step / 3 % 3) and delta solo every seventh.
    // The 200 µs pause lets audio blocks run between edits.
    for (int step = 0; step < 300; ++step)
    {
        setPlain (limiter, "hq", (float) (step % 3));
        setPlain (limiter, "style", (float) (step / 3 % 3));
        limiter.deltaSolo = step % 7 == 0;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    done = true;
    audio.join();
    // The test checks only that the output stayed finite under every switch, not its level.
    EXPECT_TRUE (std::isfinite (peak));
}

} // namespace
} // namespace qn::limit
