/*
 * Drives a VornProcessor built from probe modules through audio and checks its signal path. The
 * tests cover which modules sound, what latency the chain reports, and how bypass, reorders, the
 * Color extension and listening change the output. They also check how long host blocks are cut
 * into prepared sub-blocks and how sidechains, refused layouts and released resources are handled.
 * Each probe passes its input on delayed and scaled as the test sets it, so the expected output
 * can be computed sample by sample.
 */
#include "legacy/VornProcessor.h"
#include "tests/legacy/LegacyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using qn::vorn::VornProcessor;
using qn::test::probeOf;

constexpr double rate = 48000.0;
// Indices into chain.modules; probeFactories puts type i at index i.
constexpr int eq = 0, comp = 1, deess = 2, gate = 3, limit = 4, color = 5;

/** A chain of probe modules and the audio it renders: every probe passes its input, the EQ's doubles it. */
struct Rig
{
    // The EQ probe doubles its input, so a sounding chain gives twice the input and a dry one
    // gives it unchanged. Tests tell the two apart as 2 versus 1.
    Rig() { probeOf (chain, eq).gain.store (2.0f); }

    void prepare (int blockSize) { chain.prepareToPlay (rate, blockSize); }

    /** Renders a signal (channel 0 = channel 1) in host blocks and returns channel 0 of the output. */
    std::vector<float> render (const std::function<float (int)>& signal, int samples, int hostBlock)
    {
        std::vector<float> out;
        // The buffer has every input channel of the chain; channels past the first two are the
        // sidechain and are filled with sidechainLevel.
        juce::AudioBuffer<float> buffer (chain.getTotalNumInputChannels(), hostBlock);
        juce::MidiBuffer midi;

        for (int done = 0; done < samples; done += hostBlock)
        {
            // The last block may be shorter. For example, 1000 samples in blocks of 64 give 15
            // full blocks and one of 40.
            const auto n = std::min (hostBlock, samples - done);
            // Resizes to n while avoiding reallocation, so the buffer keeps its storage across
            // blocks.
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, ch < 2 ? signal (position + i) : sidechainLevel);

            chain.processBlock (buffer, midi);
            // position carries over between calls, so consecutive renders continue the signal
            // instead of restarting it at sample 0.
            position += n;

            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i));
        }

        return out;
    }

    std::vector<float> renderConstant (float value, int samples, int hostBlock = 64)
    {
        return render ([value] (int) { return value; }, samples, hostBlock);
    }

    VornProcessor chain { qn::test::probeFactories() };
    float sidechainLevel = 0.0f;
    int position = 0;
};

// A deterministic signal that changes every sample, so a delay shows as an exact shift.
float noise (int n)
{
    return (float) std::sin (n * 0.37) * 0.5f + (float) ((n * 7919) % 13) * 0.01f;
}

// Checks that out[i] equals gain * noise(i - delay) from sample delay on. The first samples come
// from the probes' cleared delay lines and are skipped. The check holds only for a render that
// starts at position 0.
void expectDelayedCopy (const std::vector<float>& out, int delay, float gain)
{
    for (size_t i = (size_t) delay; i < out.size(); ++i)
        ASSERT_NEAR (out[i], gain * noise ((int) i - delay), 1.0e-5f) << "sample " << i;
}

bool allNear (const std::vector<float>& values, float expected, size_t from = 0, float tolerance = 1.0e-5f)
{
    for (size_t i = from; i < values.size(); ++i)
        if (std::abs (values[i] - expected) > tolerance)
            return false;

    return true;
}

// Only the EQ is powered by default. The other probes' tripling never appears and the limiter's 13
// samples aren't counted, so the output is the input doubled and 7 samples late.
TEST (LegacyAudioPath, ByDefaultOnlyTheEqSoundsAndSetsTheLatency)
{
    Rig rig;
    probeOf (rig.chain, eq).setDelay (7);
    probeOf (rig.chain, limit).setDelay (13);

    for (const auto other : { comp, deess, gate, limit, color })
        probeOf (rig.chain, other).gain.store (3.0f);

    rig.prepare (64);
    EXPECT_EQ (rig.chain.getLatencySamples(), 7);
    expectDelayedCopy (rig.render (noise, 2000, 100), 7, 2.0f);
}

// With bypass on, the output is the dry input delayed by the whole reported latency: 7 for the EQ
// plus 13 for the powered limiter.
TEST (LegacyAudioPath, BypassGivesTheInputDelayedByTheReportedLatency)
{
    Rig rig;
    probeOf (rig.chain, eq).setDelay (7);
    probeOf (rig.chain, limit).setDelay (13);
    rig.chain.setModulePower (limit, true);
    rig.chain.bypassParameter->setValueNotifyingHost (1.0f);

    rig.prepare (64);
    EXPECT_EQ (rig.chain.getLatencySamples(), 20);
    expectDelayedCopy (rig.render (noise, 2000, 100), 20, 1.0f);
}

TEST (LegacyAudioPath, RealModulesReportTheEqLatencyAlone)
{
    VornProcessor chain;
    chain.prepareToPlay (rate, 256);
    // With real modules only the EQ is powered by default, so the chain reports the EQ's own
    // latency.
    EXPECT_EQ (chain.getLatencySamples(), chain.modules[eq]->processor().getLatencySamples());
}

/** The chain fades to its dry signal (exactly 1 for a DC input of 1), swaps, stays dry for the
    sub-block plus the powered latencies and fades back in (2, the EQ's doubling). */
TEST (LegacyAudioPath, AReorderFadesOutSwapsWaitsAndFadesIn)
{
    constexpr int subBlock = 64;

    // Runs once with no limiter latency and once with 400 samples, to show that the dry stretch
    // grows by the powered latency.
    for (const auto limiterLatency : { 0, 400 })
    {
        Rig rig;
        probeOf (rig.chain, limit).setDelay (limiterLatency);
        rig.chain.setModulePower (limit, true);
        rig.prepare (subBlock);
        // Settles first, so that after 1000 samples the chain is steady at 2.
        ASSERT_TRUE (allNear (rig.renderConstant (1.0f, 2000), 2.0f, 1000));

        ASSERT_TRUE (rig.chain.reorder ({ limit, gate, eq, comp, deess }, std::nullopt));
        const auto trace = rig.renderConstant (1.0f, 4000);

        const auto isDry = [] (float x) { return std::abs (x - 1.0f) < 1.0e-6f; };
        // The first sample of exactly 1 marks where the fade out reaches the dry signal.
        const auto firstDry = (size_t) (std::find_if (trace.begin(), trace.end(), isDry) - trace.begin());
        auto lastDry = firstDry;

        while (lastDry + 1 < trace.size() && isDry (trace[lastDry + 1]))
            ++lastDry;

        const auto dryRun = (int) (lastDry - firstDry + 1);
        SCOPED_TRACE (limiterLatency);
        // 480 samples is 10 ms at 48 kHz; the first dry sample may land up to one sub-block from
        // it.
        EXPECT_NEAR ((double) firstDry, 480.0, subBlock) << "a 10 ms fade out";
        // Dry for at least a sub-block plus the powered latency (0 or 400), and for less than two
        // further sub-blocks beyond that.
        EXPECT_GE (dryRun, subBlock + limiterLatency);
        EXPECT_LT (dryRun, subBlock + limiterLatency + 2 * subBlock);
        // Halfway through, the equal-power mix is sqrt(0.5) * 1 dry plus sqrt(0.5) * 2 wet, which
        // is sqrt(0.5) * 3, about 2.12.
        EXPECT_NEAR (trace[lastDry + 240], std::sqrt (0.5f) * 3.0f, 0.01f) << "halfway through the equal-power fade in";
        // The 480 samples of fade in plus a sub-block of slack later, the output is back to 2.
        EXPECT_TRUE (allNear (trace, 2.0f, lastDry + 480 + subBlock));
    }
}

// Adding an unpowered Color leaves the output at 2 and resets the Color probe once. Powering Color
// then crossfades only Color, taking the output from 2 to 2 * 3 = 6 without passing through the
// dry 1.
TEST (LegacyAudioPath, AnIdleColorEntersWithoutAFadeAndPoweringItFadesOnlyItself)
{
    Rig rig;
    auto& colorProbe = probeOf (rig.chain, color);
    colorProbe.gain.store (3.0f);
    rig.prepare (64);
    ASSERT_TRUE (allNear (rig.renderConstant (1.0f, 2000), 2.0f, 1000));
    const auto resets = colorProbe.resets.load();

    ASSERT_TRUE (rig.chain.addColorExtension());
    EXPECT_TRUE (allNear (rig.renderConstant (1.0f, 1000), 2.0f)) << "no fade at all";
    EXPECT_EQ (colorProbe.resets.load(), resets + 1) << "Color starts afresh";

    rig.chain.setModulePower (color, true);
    const auto fading = rig.renderConstant (1.0f, 2000);
    EXPECT_GE (*std::min_element (fading.begin(), fading.end()), 2.0f - 1.0e-4f) << "the chain never went dry";
    EXPECT_TRUE (allNear (fading, 6.0f, 1000, 1.0e-4f));

    rig.chain.setModulePower (color, false);
    // The unpowered Color is removed and added again, and that insertion resets it a second time.
    rig.renderConstant (1.0f, 2000);
    ASSERT_TRUE (rig.chain.removeColorExtension());
    ASSERT_TRUE (rig.chain.addColorExtension());
    rig.renderConstant (1.0f, 2000);
    EXPECT_EQ (colorProbe.resets.load(), resets + 2) << "a re-inserted Color starts afresh too";
}

// A listening compressor makes every module after it dry. Before the EQ, the doubling is lost and
// the output is 1; after the EQ, the output stays 2. Once listening ends, both orders give 2.
TEST (LegacyAudioPath, AListeningModuleDriesEveryLaterOne)
{
    struct Case
    {
        const char* what;
        std::vector<int> order;
        float expected;
    };

    const Case cases[] = {
        { "listening compressor before the EQ, off", { comp, gate, eq, deess, limit }, 1.0f },
        { "listening compressor after the EQ", { gate, eq, comp, deess, limit }, 2.0f },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        probeOf (rig.chain, comp).listening.store (true);
        ASSERT_TRUE (rig.chain.reorder (c.order, std::nullopt));
        rig.prepare (64);
        EXPECT_TRUE (allNear (rig.renderConstant (1.0f, 3000), c.expected, 2000)) << c.what;

        probeOf (rig.chain, comp).listening.store (false);
        EXPECT_TRUE (allNear (rig.renderConstant (1.0f, 3000), 2.0f, 2000)) << c.what << ", listening ended";
    }
}

TEST (LegacyAudioPath, LongHostBlocksAreCutIntoPreparedSubBlocks)
{
    Rig rig;
    rig.prepare (256);
    rig.renderConstant (1.0f, 1000, 1000);

    const auto& probe = probeOf (rig.chain, deess);
    // With 1000 samples and a prepared block of 256, the blocks are 256, 256, 256 and 232. The
    // deesser runs each of them even though it is unpowered.
    ASSERT_EQ (probe.blocks.load(), 4) << "an unpowered module in the order runs too";
    EXPECT_EQ (std::vector<int> (probe.blockLengths.begin(), probe.blockLengths.begin() + 4), (std::vector<int> { 256, 256, 256, 232 }));
}

TEST (LegacyAudioPath, AMonoSidechainFeedsBothScratchChannels)
{
    // Comp and gate are the probes built with a sidechain. A mono sidechain must reach both of
    // their channels after the main ones, and a disabled one gives zeros.
    for (const auto& sidechain : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() })
    {
        Rig rig;
        auto layout = rig.chain.getBusesLayout();
        layout.inputBuses.getReference (1) = sidechain;
        ASSERT_TRUE (rig.chain.setBusesLayout (layout));
        rig.prepare (64);
        rig.sidechainLevel = 0.5f;
        rig.renderConstant (0.0f, 256);

        const auto expected = sidechain.isDisabled() ? 0.0f : 0.5f;
        SCOPED_TRACE (sidechain.getDescription());

        for (const auto module : { comp, gate })
        {
            EXPECT_FLOAT_EQ (probeOf (rig.chain, module).sidechainPeaks[0].load(), expected);
            EXPECT_FLOAT_EQ (probeOf (rig.chain, module).sidechainPeaks[1].load(), expected);
        }
    }
}

TEST (LegacyAudioPath, AModuleRefusingTheLayoutStaysDryAndUnprocessed)
{
    Rig rig;
    // A probe that refuses every layout never processes, so the chain gives the dry 1 from the
    // start instead of the EQ's 2.
    probeOf (rig.chain, eq).refusesEveryLayout = true;
    rig.prepare (64);
    EXPECT_TRUE (allNear (rig.renderConstant (1.0f, 2000), 1.0f));
    EXPECT_EQ (probeOf (rig.chain, eq).blocks.load(), 0);
}

TEST (LegacyAudioPath, AfterReleaseResourcesBlocksPassUntouched)
{
    Rig rig;
    rig.prepare (64);
    rig.renderConstant (1.0f, 1000);
    const auto blocks = probeOf (rig.chain, eq).blocks.load();

    rig.chain.releaseResources();
    // After releaseResources the output equals the input exactly. The render continues at position
    // 1000, hence noise(i + 1000), and the EQ probe runs no further blocks.
    const auto out = rig.render (noise, 1000, 100);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], noise ((int) i + 1000)) << i;

    EXPECT_EQ (probeOf (rig.chain, eq).blocks.load(), blocks);
}

TEST (LegacyAudioPath, WithBypassOnAnOrderChangeCompletesWithoutAFadeIn)
{
    Rig rig;
    // With bypass on, the reorder completes without a fade in. Once bypass is off, the chain
    // settles at 2 and adding Color causes no dip.
    rig.chain.bypassParameter->setValueNotifyingHost (1.0f);
    rig.prepare (64);
    ASSERT_TRUE (rig.chain.reorder ({ limit, gate, eq, comp, deess }, std::nullopt));
    rig.renderConstant (1.0f, 1000);

    // Idle again: a power change of an idle Color is taken at once rather than behind a fade.
    rig.chain.bypassParameter->setValueNotifyingHost (0.0f);
    const auto back = rig.renderConstant (1.0f, 2000);
    EXPECT_TRUE (allNear (back, 2.0f, 1000));
    ASSERT_TRUE (rig.chain.addColorExtension());
    EXPECT_TRUE (allNear (rig.renderConstant (1.0f, 500), 2.0f));
}

} // namespace
