/*
 * Runs LimiterEngine alongside test::ReferenceLimiterEngine on identical copies of each block and
 * bounds how far they drift apart. render prepares both engines and walks them through a schedule
 * of settings and a rotation of block lengths and test signals. It records the worst output and
 * meter differences. The first test sweeps rate, channel count, style, auto release and link. The
 * second covers calls with fewer channels than prepared, and a long silence that drives the
 * followers into subnormals before a release.
 */
#include "modules/limit/LimiterEngine.h"
#include "tests/modules/limit/LimitTestSignals.h"
#include "tests/modules/limit/ReferenceLimiterEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace qn::limit
{
namespace
{
// The chunked engine against the sample-by-sample form it replaced: its output may differ from that
// form's by at most -120 dB relative to full scale, and its meters by a thousandth of a dB.
constexpr float outputBound = 1.0e-6f;
constexpr float meterBoundDb = 1.0e-3f;

using Settings = LimiterEngine::Settings;

// One combination of the swept settings. When flushDenormals is true, the whole render runs with
// denormals flushed.
struct Scenario
{
    double rate;
    int channels;
    std::int32_t style;
    bool autoRelease;
    float linkPercent;
    bool flushDenormals;
};

// Each field holds the largest absolute difference seen over the whole render.
struct Worst
{
    float output = 0.0f, reductionDb = 0.0f, detectorDb = 0.0f;
};

/** Renders both forms through blocks of several lengths with settings changing on the way: threshold and
    ceiling, the release time (down to 0), the link (into and out of full link) and the style.
*/
Worst render (const Scenario& scenario, int blocks)
{
    // Optional, so the denormal guard exists only when the scenario asks for it, and it lasts
    // until render returns.
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (scenario.flushDenormals)
        noDenormals.emplace();

    LimiterEngine engine;
    test::ReferenceLimiterEngine reference;
    engine.prepare (scenario.rate, scenario.channels, 512);
    reference.prepare (scenario.rate, scenario.channels, 512);

    // Each settings phase lasts 12 blocks, and the six phases repeat every 72 blocks. For example,
    // block 30 gives 30 / 12 % 6 = 2, the 2 ms release, and blocks 72 to 79 fall back into phase
    // 0.
    const auto settingsAt = [&] (int block)
    {
        Settings s;
        s.thresholdDb = -12.0f;
        s.ceilingDb = -1.0f;
        s.releaseMs = 100.0f;
        s.autoRelease = scenario.autoRelease;
        s.stereoLinkPercent = scenario.linkPercent;
        s.style = scenario.style;

        switch (block / 12 % 6)
        {
            case 1: s.thresholdDb = -0.2f; s.ceilingDb = -0.3f; break;
            case 2: s.releaseMs = 2.0f; break;
            // Moves the link away from its scenario value: to 50 % when the scenario uses full
            // link, and to full link otherwise.
            case 3: s.stereoLinkPercent = scenario.linkPercent == 100.0f ? 50.0f : 100.0f; break;
            // Steps to the next style of the three and drops the release to zero together with it.
            case 4: s.style = (scenario.style + 1) % 3; s.releaseMs = 0.0f; break;
            case 5: s.thresholdDb = -30.0f; s.ceilingDb = 0.0f; s.releaseMs = 1000.0f; break;
            default: break;
        }

        return s;
    };

    // Lengths cycle by block % 7 and signal kinds by block % 9. Since 7 and 9 share no factor,
    // every length meets every signal kind within 63 blocks.
    constexpr int lengths[] = { 512, 1, 17, 64, 65, 300, 3 };
    std::mt19937 random (17);
    int phase = 0;
    Worst worst;

    for (int block = 0; block < blocks; ++block)
    {
        engine.setParameters (settingsAt (block));
        reference.setParameters (settingsAt (block));

        juce::AudioBuffer<float> a (scenario.channels, lengths[block % 7]);
        test::fillBlock (a, block % 9, random, phase);
        // Copies a so both engines process the same input, which includes the NaN and infinities
        // of kind 1.
        juce::AudioBuffer<float> b (a);
        engine.process (a);
        reference.process (b);

        for (int c = 0; c < scenario.channels; ++c)
        {
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst.output = std::max (worst.output, std::abs (a.getSample (c, i) - b.getSample (c, i)));

            // Meters are compared after each block, per channel, for both reduction and detector
            // level.
            worst.reductionDb = std::max (worst.reductionDb, std::abs (engine.gainReductionDb (c) - reference.gainReductionDb (c)));
            worst.detectorDb = std::max (worst.detectorDb, std::abs (engine.detectorLevelDb (c) - reference.detectorLevelDb (c)));
        }
    }

    return worst;
}

TEST (LimiterEngineAgainstReference, EveryStyleLinkReleaseAndRateStaysWithinTheBound)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
        for (const auto channels : { 1, 2 })
            for (std::int32_t style = 0; style < 3; ++style)
                for (const auto autoRelease : { true, false })
                    for (const auto link : { 100.0f, 50.0f, 0.0f })
                    {
                        // Only style 1 runs with denormals flushed, so the sweep covers both the
                        // flushed and the unflushed case.
                        const Scenario scenario { rate, channels, style, autoRelease, link, style == 1 };
                        // 80 blocks pass through all six phases of 12 and come back into the
                        // first.
                        const auto worst = render (scenario, 80);
                        const auto name = testing::PrintToString (std::tuple { rate, channels, style, autoRelease, link });
                        EXPECT_LE (worst.output, outputBound) << name;
                        EXPECT_LE (worst.reductionDb, meterBoundDb) << name;
                        EXPECT_LE (worst.detectorDb, meterBoundDb) << name;
                    }
}

TEST (LimiterEngineAgainstReference, AFewerChannelCallAndFollowersDecayingIntoSubnormals)
{
    // A mono call on a stereo engine leaves the right channel where it was: shorter and longer than its
    // window.
    {
        LimiterEngine engine;
        test::ReferenceLimiterEngine reference;
        engine.prepare (48000.0, 2, 512);
        reference.prepare (48000.0, 2, 512);
        Settings s;
        s.thresholdDb = -20.0f;
        engine.setParameters (s);
        reference.setParameters (s);

        std::mt19937 random (5);
        int phase = 0;
        float worst = 0.0f;

        for (int block = 0; block < 30; ++block)
        {
            // Every third block is mono. A mono block on an even index is 20 samples long and one
            // on an odd index is 200, so block 4 gives 20 and block 1 gives 200.
            const auto mono = block % 3 == 1;
            juce::AudioBuffer<float> a (mono ? 1 : 2, mono && block % 2 == 0 ? 20 : 200);
            test::fillBlock (a, block % 2 == 0 ? 0 : 5, random, phase);
            juce::AudioBuffer<float> b (a);
            engine.process (a);
            reference.process (b);

            for (int c = 0; c < a.getNumChannels(); ++c)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }

        EXPECT_LE (worst, outputBound);
        // The right channel's meter is checked after the run; mono blocks must not have moved it
        // away from the reference.
        EXPECT_NEAR (engine.gainReductionDb (1), reference.gainReductionDb (1), meterBoundDb);
    }

    // At 1 kHz the 400 ms programme followers fall below the smallest normal double within five minutes
    // of silence; the release that follows must still match.
    {
        LimiterEngine engine;
        test::ReferenceLimiterEngine reference;
        engine.prepare (1000.0, 2, 512);
        reference.prepare (1000.0, 2, 512);
        Settings s;
        s.thresholdDb = -20.0f;
        // Unlinked, so each channel's followers decay on their own.
        s.stereoLinkPercent = 0.0f;
        engine.setParameters (s);
        reference.setParameters (s);

        std::mt19937 random (9);
        int phase = 0;
        float worst = 0.0f;

        // 700 blocks of 512 samples at 1 kHz make about 358 seconds. Only the first and the last
        // block carry a sine (kind 4); every block between is silence (kind 2).
        for (int block = 0; block < 700; ++block)
        {
            juce::AudioBuffer<float> a (2, 512);
            test::fillBlock (a, block == 0 || block == 699 ? 4 : 2, random, phase);
            juce::AudioBuffer<float> b (a);
            engine.process (a);
            reference.process (b);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }

        EXPECT_LE (worst, outputBound);
        // The closing sine must give a real reduction, so the matched output includes an active
        // release and not just silence.
        EXPECT_GT (engine.gainReductionDb (0), 1.0f);
    }
}

} // namespace
} // namespace qn::limit
