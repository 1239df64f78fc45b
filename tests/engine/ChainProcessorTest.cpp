#include "engine/Identity.h"
#include "engine/InstanceDirectory.h"
#include "tests/support/StandInProcessor.h"
#include "engine/VornV3Processor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/StandInChain.h"
#include "tests/support/TestChain.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <cmath>

using qn::vorn::StandInProcessor;
using Identity = qn::vorn::schema::Identity;

namespace
{
// The first field is the module type: addModule (3) yields gate1, and ScopedVoicing (0, ...)
// shapes eq1.
constexpr Identity eq1 { 0, 1 }, comp1 { 1, 1 }, gate1 { 3, 1 }, limit1 { 4, 1 }, color1 { 5, 1 };
constexpr double rate = 48000.0;

/** Sets the gain and delay new stand-ins of a type start with, for its scope. */
class ScopedVoicing
{
public:
    ScopedVoicing (int t, StandInProcessor::Voicing voicing) : type (t) { StandInProcessor::setVoicing (type, voicing); }
    // Resetting to a default Voicing keeps one test's gain and delay out of the next.
    ~ScopedVoicing() { StandInProcessor::setVoicing (type, {}); }

private:
    int type;
};

/** A stand-in chain prepared at 48 kHz that renders whole signals in host blocks. */
struct Chain : qn::test::StandInChain
{
    // Only the sidechain test asks for more than the two main channels; every other test keeps the
    // disabled default.
    void prepare (int blockSize = 256, juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled())
    {
        StandInChain::prepare (rate, blockSize, sidechain);
    }

    /** Renders input in host blocks; the buffer is as wide as the processor's buses. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int hostBlock)
    {
        // Width covers the sidechain too: a stereo sidechain gives four inputs against two
        // outputs, so the buffer is four wide and channels 2 and 3 feed the sidechain bus.
        const auto width = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> output (width, input.getNumSamples());
        output.clear();

        // Only channels both buffers have are copied. With a mono sidechain the width is 3, so
        // input channel 3 never arrives; output channels past the input stay silent.
        for (int ch = 0; ch < juce::jmin (width, input.getNumChannels()); ++ch)
            output.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += hostBlock)
        {
            // Each block aliases output at offset start, so the processor works in place and
            // output ends up holding the processed signal. The last block is shorter: 9000 samples
            // in blocks of 256 end with one of 40.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), width, start, juce::jmin (hostBlock, input.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        return output;
    }

    /** Lets the 30 Hz timer run until the reported latency is the expected one. */
    bool latencySettlesAt (int expected)
    {
        // Returns false rather than hanging when the latency never reaches expected within the
        // limit.
        return qn::test::runMessageLoopUntil ([&] { return processor.getLatencySamples() == expected; }, 2000);
    }
};

// Constant input makes steady-state outputs plain products of the module gains.
juce::AudioBuffer<float> constant (int samples, float value, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

    return buffer;
}

// Seeded, so two chains or two renders see the same samples, each in [-0.5, 0.5).
juce::AudioBuffer<float> noise (int samples, int seed)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (seed);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    return buffer;
}

/** Index of the first sample from `from` on whose distance to value is within tolerance, or -1. */
int firstNear (const juce::AudioBuffer<float>& buffer, float value, int from = 0, float tolerance = 1.0e-5f)
{
    // Only channel 0 is searched, and the tolerance bound is inclusive.
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i) - value) <= tolerance)
            return i;

    return -1;
}

/** Index of the first sample from `from` on that leaves value by more than tolerance, or -1. */
int firstAway (const juce::AudioBuffer<float>& buffer, float value, int from = 0, float tolerance = 1.0e-5f)
{
    // A result of -1 means channel 0 stayed within tolerance of value from from to the end.
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i) - value) > tolerance)
            return i;

    return -1;
}
} // namespace

TEST (ChainProcessor, OutputDoesNotDependOnTheHostBlockSize)
{
    const ScopedVoicing eq (0, { 0.5f, 13 });
    const ScopedVoicing comp (1, { 0.8f, 40 });
    Chain a, b;

    for (auto* chain : { &a, &b })
    {
        chain->power (comp1, true);
        chain->prepare (256);
    }

    const auto input = noise (9000, 3);
    // Chain a gets blocks of 1000, longer than the prepared 256, and b gets the prepared size. The
    // samples must be bit-equal, so splitting a long host block must not change what any module
    // produces.
    const auto inLongBlocks = a.render (input, 1000);
    const auto inPreparedBlocks = b.render (input, 256);

    // The check after the loop relies on eq1 and comp1 in series: gain 0.5 × 0.8 = 0.4 and delay
    // 13 + 40 = 53 samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (inLongBlocks.getSample (ch, i), inPreparedBlocks.getSample (ch, i)) << "channel " << ch << " sample " << i;

    // The modules did act: the output is neither the input nor silence.
    EXPECT_NEAR (inLongBlocks.getSample (0, 8000), input.getSample (0, 8000 - 53) * 0.4f, 1.0e-5f);
}

TEST (ChainProcessor, ReportsTheLatencyOfPoweredModulesAndNoneAfterRelease)
{
    Chain chain;
    chain.power (comp1, true);
    chain.prepare();

    chain.standIn (eq1).setDelaySamples (10);
    chain.standIn (comp1).setDelaySamples (20);
    chain.standIn (limit1).setDelaySamples (30); // off: does not count

    // The powered modules add up to 10 + 20 = 30.
    EXPECT_TRUE (chain.latencySettlesAt (30));

    chain.power (limit1, true);
    // Powering limit1 adds its 30, for 60.
    EXPECT_TRUE (chain.latencySettlesAt (60));

    chain.processor.releaseResources();
    // Once released, the chain reports no latency at all.
    EXPECT_TRUE (chain.latencySettlesAt (0));
}

TEST (ChainProcessor, BypassPassesAnImpulseAtExactlyTheReportedLatency)
{
    const ScopedVoicing eq (0, { 0.5f, 0 });
    Chain chain;
    chain.power (comp1, true);
    chain.set ("vorn.bypass", 1.0f);
    chain.prepare();
    // These calls replace the voicing's delay of 0: 17 + 29 = 46 samples of latency.
    chain.standIn (eq1).setDelaySamples (17);
    chain.standIn (comp1).setDelaySamples (29);
    ASSERT_TRUE (chain.latencySettlesAt (46));

    juce::AudioBuffer<float> input (2, 4096);
    input.clear();
    input.setSample (0, 2000, 1.0f);
    input.setSample (1, 2000, -0.5f);

    const auto output = chain.render (input, 512);

    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        // Under bypass the impulse at 2000 must come out unscaled, despite eq1's gain of 0.5,
        // exactly 46 samples later at 2046. Every other sample must be silent on both channels.
        const auto expectedLeft = i == 2046 ? 1.0f : 0.0f;
        const auto expectedRight = i == 2046 ? -0.5f : 0.0f;
        ASSERT_NEAR (output.getSample (0, i), expectedLeft, 1.0e-6f) << "sample " << i;
        ASSERT_NEAR (output.getSample (1, i), expectedRight, 1.0e-6f) << "sample " << i;
    }
}

TEST (ChainProcessor, PowerToggleFadesOnlyTheModuleOver10Ms)
{
    const ScopedVoicing comp (1, { 0.5f, 0 });
    Chain chain;
    chain.prepare();
    // This warm-up runs with comp1 off, so the power change starts from a settled chain.
    chain.render (constant (1024, 1.0f), 256);

    chain.power (comp1, true);
    // The 10 ms fade is 480 samples at 48 kHz, starting with this render.
    const auto output = chain.render (constant (2048, 1.0f), 256);

    // Equal-power halfway: cos 45° of the dry 1 plus sin 45° of the processed 0.5.
    EXPECT_NEAR (output.getSample (0, 240), 0.7071f * 1.5f, 0.01f);
    // At 470, ten samples before the fade ends, the blend must not yet have reached 0.5.
    EXPECT_GT (std::abs (output.getSample (0, 470) - 0.5f), 1.0e-4f);
    // A chain fade would still be on its dry signal (1.0) here.
    EXPECT_EQ (firstAway (output, 0.5f, 480), -1);
}

TEST (ChainProcessor, TellsAModuleItIsUnheardOnlyOnceItsCrossfadeIsAllDry)
{
    // Unheard, a module may skip what only its output needs: never while any of it reaches the output.
    Chain chain;
    chain.power (comp1, true);
    chain.prepare();
    auto& comp = chain.standIn (comp1);
    chain.render (constant (1024, 1.0f), 256);
    EXPECT_TRUE (comp.isOutputHeard());
    // limit1 was never powered, so it is unheard from the start.
    EXPECT_FALSE (chain.standIn (limit1).isOutputHeard());

    // Switched off: heard through its 10 ms fade to dry (480 samples), unheard from the block after it.
    chain.power (comp1, false);
    // This block holds samples 0 to 255 of the fade; the next holds 256 to 511, which contains its
    // end at 480.
    chain.render (constant (256, 1.0f), 256);
    EXPECT_TRUE (comp.isOutputHeard());
    chain.render (constant (256, 1.0f), 256);
    EXPECT_TRUE (comp.isOutputHeard());
    // This is the third block, and the fade ended inside the second one, so the module is now all
    // dry.
    chain.render (constant (256, 1.0f), 256);
    EXPECT_FALSE (comp.isOutputHeard());

    // Heard again in the very block it comes back on.
    chain.power (comp1, true);
    chain.render (constant (256, 1.0f), 256);
    EXPECT_TRUE (comp.isOutputHeard());

    // Behind a listening module it is on, but unheard once its fade to dry has ended.
    chain.standIn (eq1).setListening (true);
    chain.render (constant (1024, 1.0f), 256);
    // The 1024 samples outlast the 480-sample fade, so by the end comp1 sits dry behind the
    // listening eq1.
    EXPECT_FALSE (comp.isOutputHeard());
    chain.standIn (eq1).setListening (false);
    chain.render (constant (256, 1.0f), 256);
    // One block after listening stops, comp1 is heard again.
    EXPECT_TRUE (comp.isOutputHeard());
}

TEST (ChainProcessor, AddingAModuleIsInaudible)
{
    const ScopedVoicing eq (0, { 0.5f, 0 });
    Chain chain;
    chain.prepare();
    chain.render (constant (1024, 1.0f), 256);

    ASSERT_TRUE (chain.processor.addModule (3));
    const auto output = chain.render (constant (2048, 1.0f), 256);

    // The output never leaves eq1's 0.5, so the new module joins without a step.
    EXPECT_EQ (firstAway (output, 0.5f), -1);
    // A new module is appended last and takes the focus.
    EXPECT_EQ (chain.processor.liveModules().back(), gate1);
    EXPECT_EQ (chain.processor.focusedModule(), gate1);
}

TEST (ChainProcessor, StateLoadFadesToDryWaitsForTheNewPlanAndFadesBack)
{
    const ScopedVoicing comp (1, { 0.5f, 100 });
    Chain chain;
    chain.power (comp1, true);
    chain.prepare (256);
    chain.render (constant (2048, 1.0f), 256);

    juce::MemoryBlock state;
    chain.processor.getStateInformation (state);
    // Reloading the very state just saved still takes the load path checked below.
    chain.processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto output = chain.render (constant (4096, 1.0f), 256);

    // With comp1 halving the level, 1.0 means fully dry. Reaching it between 470 and 490 matches
    // the 480-sample fade.
    const auto dry = firstNear (output, 1.0f);
    ASSERT_GE (dry, 470);
    ASSERT_LE (dry, 490);

    const auto back = firstAway (output, 1.0f, dry);
    ASSERT_GT (back, dry);
    // Dry lasts at least one 256-sample block plus comp1's 100-sample delay before the fade back
    // begins.
    EXPECT_GE (back - dry, 256 + 100);
    EXPECT_NEAR (output.getSample (0, 4095), 0.5f, 1.0e-5f);
    // After the fade back, the output holds 0.5 to the end.
    EXPECT_EQ (firstAway (output, 0.5f, back + 480), -1);
}

TEST (ChainProcessor, SidechainReachesTheModulesThatWantIt)
{
    struct Case { const char* name; juce::AudioChannelSet sidechain; float left, right; };
    // These are the peaks comp1 should see. A mono sidechain shows channel 2's 0.5 on both sides,
    // since render copies only three channels. A disabled one shows nothing.
    const Case cases[] = {
        { "mono", juce::AudioChannelSet::mono(), 0.5f, 0.5f },
        { "stereo", juce::AudioChannelSet::stereo(), 0.5f, 0.25f },
        { "disabled", juce::AudioChannelSet::disabled(), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Chain chain;
        chain.power (comp1, true);
        chain.prepare (256, c.sidechain);

        juce::AudioBuffer<float> input (4, 512);
        input.clear();
        // In the last sub-block, whose sidechain the module saw last.
        input.setSample (2, 400, 0.5f);
        input.setSample (3, 400, 0.25f);

        chain.render (input, 512);

        const auto peaks = chain.standIn (comp1).sidechainPeaks();
        EXPECT_FLOAT_EQ (peaks[0], c.left) << c.name;
        EXPECT_FLOAT_EQ (peaks[1], c.right) << c.name;
        // eq1 receives no sidechain audio whatever the layout.
        EXPECT_EQ (chain.standIn (eq1).sidechainPeaks()[0], 0.0f) << c.name;
    }
}

TEST (ChainProcessor, AListeningModuleLeavesEveryLaterModuleDry)
{
    Chain chain;
    chain.power (color1, true);
    chain.power (comp1, true);
    chain.prepare();
    chain.standIn (color1).setGain (0.8f);
    chain.standIn (eq1).setGain (0.5f);
    chain.standIn (comp1).setGain (0.25f);

    // With all three in series: 0.8 × 0.5 × 0.25 = 0.1.
    EXPECT_NEAR (chain.render (constant (2048, 1.0f), 256).getSample (0, 2047), 0.1f, 1.0e-5f);

    chain.standIn (eq1).setListening (true);
    // With eq1 listening, 0.8 × 0.5 = 0.4: color1 and eq1 still act, so color1 runs before eq1,
    // and comp1 after it is left dry.
    EXPECT_NEAR (chain.render (constant (2048, 1.0f), 256).getSample (0, 2047), 0.4f, 1.0e-5f);
}

TEST (ChainProcessor, WholeChainABFirstFlipIsSilentSecondRestores)
{
    const ScopedVoicing comp (1, { 0.5f, 0 });
    Chain chain;
    chain.power (comp1, true);
    chain.prepare();
    chain.render (constant (2048, 1.0f), 256);

    juce::MemoryBlock before, afterFirstFlip;
    chain.processor.getStateInformation (before);

    // The first flip lands on a B holding the same state as A, so the saved state and the output
    // are unchanged.
    ASSERT_TRUE (chain.processor.toggleAB());
    EXPECT_FALSE (chain.processor.isA());
    chain.processor.getStateInformation (afterFirstFlip);
    EXPECT_EQ (afterFirstFlip, before);
    EXPECT_EQ (firstAway (chain.render (constant (2048, 1.0f), 256), 0.5f), -1);

    chain.power (comp1, false);
    // Edits now reach B only: comp1 off gives the dry 1.0.
    EXPECT_NEAR (chain.render (constant (2048, 1.0f), 256).getSample (0, 2047), 1.0f, 1.0e-5f);

    ASSERT_TRUE (chain.processor.toggleAB());
    EXPECT_TRUE (chain.processor.isA());
    EXPECT_TRUE (chain.processor.isModulePowered (comp1));
    // Flipping back restores A, with comp1 on and its 0.5.
    EXPECT_NEAR (chain.render (constant (2048, 1.0f), 256).getSample (0, 2047), 0.5f, 1.0e-5f);

    // Copying A to B, then flipping, lands on the same chain.
    chain.processor.copyABToOtherSide();
    ASSERT_TRUE (chain.processor.toggleAB());
    EXPECT_TRUE (chain.processor.isModulePowered (comp1));
}

TEST (ChainProcessor, UnpreparedOrReleasedChainLeavesAudioUntouched)
{
    const ScopedVoicing eq (0, { 0.5f, 0 });
    Chain chain;
    const auto input = noise (1024, 5);

    // Never prepared, the chain passes audio through even though eq1 would halve it.
    const auto unprepared = chain.render (input, 256);
    // Prepared with a block size of 0 and then released; the audio must again come out as it went
    // in.
    chain.prepare (0);
    chain.processor.releaseResources();
    const auto released = chain.render (input, 256);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (unprepared.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (released.getSample (1, i), input.getSample (1, i));
    }
}

TEST (ChainProcessor, EditsKeepOtherInstancesAndStaleReordersAreRefused)
{
    Chain chain;
    chain.prepare();

    auto* eqBefore = &chain.standIn (eq1);
    const auto eqPrepares = eqBefore->prepareCount();
    ASSERT_TRUE (chain.processor.addModule (3));
    // Adding gate1 keeps eq1's instance and does not prepare it again; only the new module is
    // prepared, once.
    EXPECT_EQ (&chain.standIn (eq1), eqBefore);
    EXPECT_EQ (eqBefore->prepareCount(), eqPrepares);
    EXPECT_EQ (chain.standIn (gate1).prepareCount(), 1);

    const auto revision = chain.processor.layoutRevision();
    // setFocus moves the layout revision on, so the revision read before it is stale.
    ASSERT_TRUE (chain.processor.setFocus (eq1));
    auto order = chain.processor.liveModules();
    std::reverse (order.begin(), order.end());
    // The stale reorder is refused, while the same order with the current revision is applied and
    // keeps eq1's instance.
    EXPECT_FALSE (chain.processor.reorderModules (order, revision));
    EXPECT_TRUE (chain.processor.reorderModules (order, chain.processor.layoutRevision()));
    EXPECT_EQ (chain.processor.liveModules(), order);
    EXPECT_EQ (&chain.standIn (eq1), eqBefore);

    ASSERT_TRUE (chain.processor.removeModule (limit1));
    EXPECT_EQ (chain.processor.removedModules(), std::vector<Identity> { limit1 });
    // A removed module is listed as removed and gets no editor lease.
    EXPECT_FALSE (chain.processor.leaseEditor (limit1));
}

TEST (ChainProcessor, AModuleRefusingTheLayoutLeavesTheChainAsItWas)
{
    Chain chain;
    auto layout = chain.processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (chain.processor.setBusesLayout (layout));
    chain.processor.prepareToPlay (rate, 256);

    const auto before = chain.processor.liveModules();
    // Faults for type 3 stay armed while this object lives. The add must fail and leave the live
    // list exactly as before.
    const qn::test::ScopedStandInFaults faults (3, { false, true });
    EXPECT_FALSE (chain.processor.addModule (3));
    EXPECT_EQ (chain.processor.liveModules(), before);
}

TEST (ChainProcessor, ListsItselfInTheDirectoryAndTakesTheHostsTrackProperties)
{
    auto& directory = qn::vorn::vornInstanceDirectory();
    juce::Uuid id;

    {
        Chain chain;
        id = chain.processor.instanceId();
        // The processor is findable by its id as soon as it is constructed.
        ASSERT_EQ (directory.findProcessor (id), &chain.processor);

        juce::AudioProcessor::TrackProperties properties;
        properties.name = "Lead Vox";
        properties.colour = juce::Colours::orange;
        chain.processor.updateTrackProperties (properties);

        const auto labelOf = [&] {
            for (const auto& row : directory.rows (&chain.processor))
                if (row.id == id)
                    return row.label;
            return juce::String();
        };

        // The label reaches the directory asynchronously, so the loop runs until the track name
        // shows.
        ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return labelOf() == "Lead Vox"; }, 2000));

        // A name-less update keeps the name.
        chain.processor.updateTrackProperties ({});
        // This wait never ends early; it only gives a pending update time to land before the
        // check.
        qn::test::runMessageLoopUntil ([] { return false; }, 50);
        EXPECT_EQ (labelOf(), "Lead Vox");
    }

    // Destruction removes the entry.
    EXPECT_EQ (directory.findProcessor (id), nullptr);
}

TEST (ChainProcessor, AModuleThatCannotBeBuiltFailsConstruction)
{
    const qn::test::ScopedStandInFaults faults (0, { true, false });

    try
    {
        // Faults armed for type 0 make the chain's constructor throw, so reaching the next line
        // means it did not.
        Chain chain;
        FAIL() << "constructed";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Cannot create Vorn modules");
    }
}

TEST (ChainProcessor, LivesAndDiesOnAHostThreadWithOrWithoutTheMessageManagerLock)
{
    // A host without a run loop creates and deletes plug-ins holding the lock; others post and wait.
    auto& directory = qn::vorn::vornInstanceDirectory();
    const auto entriesBefore = directory.snapshot().size();

    for (const bool holdLock : { true, false })
    {
        SCOPED_TRACE (holdLock ? "holding the lock" : "without the lock");
        // Each pass creates and destroys a processor on a worker thread. It must register and
        // unregister once and leave the directory size as before.
        const auto changes = qn::test::directoryChangesDuringWorker (directory, [] { qn::vorn::VornV3Processor processor; }, holdLock);
        EXPECT_EQ (changes, 2) << "registered, then unregistered";
        EXPECT_EQ (directory.snapshot().size(), entriesBefore);
    }
}
