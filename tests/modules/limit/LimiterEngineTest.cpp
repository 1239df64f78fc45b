/*
 * Unit tests of LimiterEngine at 48 kHz. They cover lookahead per style, the timing of an impulse
 * and its reduction, the knee, stereo link, the ceiling on loud noise, non-finite input, release
 * times with and without the crest factor, the detector blend of the third style, style changes,
 * repeated settings, preparing at a new rate and channel indices out of range. Rig prepares an
 * engine and hands it settings once, and its constant method renders constant blocks through the
 * engine.
 */
#include "modules/common/CrestRelease.h"
#include "modules/limit/LimiterEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace qn::limit
{
namespace
{
constexpr double rate = 48000.0;

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Defaults to style 0, fixed release and 100 ms, and leaves every other setting at its Settings
// default.
LimiterEngine::Settings settings (float thresholdDb, float ceilingDb, std::int32_t style = 0, bool autoRelease = false, float releaseMs = 100.0f)
{
    LimiterEngine::Settings s;
    s.thresholdDb = thresholdDb;
    s.ceilingDb = ceilingDb;
    s.style = style;
    s.autoRelease = autoRelease;
    s.releaseMs = releaseMs;
    return s;
}

struct Rig
{
    // prepare comes before setParameters. Preparing for 512 samples covers every block these tests
    // render.
    explicit Rig (const LimiterEngine::Settings& s, int channels = 2)
    {
        engine.prepare (rate, channels, 512);
        engine.setParameters (s);
    }

    /** Renders a block of constant per-channel values. */
    juce::AudioBuffer<float> constant (std::initializer_list<float> values, int samples)
    {
        // The channel count comes from the list, so a single value makes a mono block.
        juce::AudioBuffer<float> b ((int) values.size(), samples);
        int c = 0;
        for (auto v : values)
            juce::FloatVectorOperations::fill (b.getWritePointer (c++), v, samples);
        engine.process (b);
        return b;
    }

    LimiterEngine engine;
};

TEST (LimiterEngine, StyleLookaheadsAndCapacityAt48k)
{
    // Style 7 is not a known style and gets style 0's 72 samples. At 48 kHz, 72 samples are 1.5 ms
    // and 120 are 2.5 ms.
    const std::tuple<std::int32_t, int> cases[] = { { 0, 72 }, { 1, 38 }, { 2, 120 }, { 7, 72 } };

    for (const auto& [style, lookahead] : cases)
    {
        Rig rig (settings (0.0f, -0.3f, style));
        // Capacity is 121 for every style, one more than the longest lookahead, while the window
        // is one more than the current lookahead.
        EXPECT_EQ (rig.engine.getCapacity(), 121) << style;
        EXPECT_EQ (rig.engine.getLookaheadSamples(), lookahead) << style;
        EXPECT_EQ (rig.engine.getWindowLength(), lookahead + 1) << style;
    }
}

TEST (LimiterEngine, ImpulseLeavesTheLineAtTheCeilingWithTheFullReduction)
{
    for (std::int32_t style : { 0, 1 })
    {
        Rig rig (settings (0.0f, -0.3f, style));
        const auto la = rig.engine.getLookaheadSamples();
        juce::AudioBuffer<float> b (1, la + 1);
        b.clear();
        b.setSample (0, 0, 2.0f);

        // A block that ends before the impulse leaves: the reduction is already under way.
        juce::AudioBuffer<float> head (b.getArrayOfWritePointers(), 1, la / 2);
        rig.engine.process (head);
        // Halfway through the lookahead the reduction has started but not reached the full 6.02
        // dB.
        EXPECT_GT (rig.engine.gainReductionDb (0), 1.0f) << style;
        EXPECT_LT (rig.engine.gainReductionDb (0), 6.0f) << style;

        // The rest of b, starting at la / 2. With la = 72 that is 37 samples, from 36 to 72.
        juce::AudioBuffer<float> tail (b.getArrayOfWritePointers(), 1, la / 2, la + 1 - la / 2);
        rig.engine.process (tail);

        // The output is delayed by the lookahead, so every sample before la is still silent.
        for (int i = 0; i < la; ++i)
            ASSERT_EQ (b.getSample (0, i), 0.0f) << style << " " << i;

        // A peak of 2.0 is 6.02 dB over a threshold of 0 dB. It is reduced by exactly that much
        // and then scaled by the -0.3 dB ceiling, so it leaves at 10^(-0.3 / 20).
        EXPECT_NEAR (b.getSample (0, la), dbToGain (-0.3f), 1.0e-5f) << style;
        EXPECT_NEAR (rig.engine.gainReductionDb (0), 20.0f * std::log10 (2.0f), 1.0e-3f) << style;
    }
}

TEST (LimiterEngine, TransparentKneeReducesJustAboveTheThreshold)
{
    // The cases are consistent with a quadratic knee of width 0.5 dB: 0.2 dB over gives (0.2 +
    // 0.25)^2 / (2 × 0.5) = 0.2025. Levels under the knee get nothing, and 3 dB over gets the full
    // 3 dB.
    const std::tuple<float, float> cases[] = { { 0.2f, 0.2025f }, { -0.3f, 0.0f }, { 3.0f, 3.0f } };

    for (const auto& [overDb, reductionDb] : cases)
    {
        Rig rig (settings (-10.0f, -10.0f));
        rig.constant ({ dbToGain (-10.0f + overDb), dbToGain (-10.0f + overDb) }, 2000);
        EXPECT_NEAR (rig.engine.gainReductionDb (0), reductionDb, 1.0e-3f) << overDb;
        EXPECT_NEAR (rig.engine.gainReductionDb (1), reductionDb, 1.0e-3f) << overDb;
    }
}

TEST (LimiterEngine, StereoLinkSharesTheLouderChannelsLevel)
{
    // Left at -6 dB, right at -30 dB, threshold -20 (knee 0.5 is far from both).
    const std::tuple<float, float, float> cases[] = { { 100.0f, 14.0f, 14.0f }, { 50.0f, 14.0f, 2.0f }, { 0.0f, 14.0f, 0.0f } };

    for (const auto& [link, left, right] : cases)
    {
        auto s = settings (-20.0f, -20.0f);
        s.stereoLinkPercent = link;
        Rig rig (s);
        rig.constant ({ dbToGain (-6.0f), dbToGain (-30.0f) }, 2000);
        EXPECT_NEAR (rig.engine.gainReductionDb (0), left, 1.0e-3f) << link;
        EXPECT_NEAR (rig.engine.gainReductionDb (1), right, 1.0e-3f) << link;
    }
}

TEST (LimiterEngine, OutputNeverPassesTheCeilingOnLoudNoise)
{
    for (std::int32_t style : { 0, 1, 2 })
    {
        for (bool autoRelease : { false, true })
        {
            // The 5 ms release lets the reduction recover during the quieter blocks, so each loud
            // block that follows meets a fresh attack.
            Rig rig (settings (-18.0f, -1.0f, style, autoRelease, 5.0f));
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
            juce::AudioBuffer<float> b (2, 480);
            auto peak = 0.0f;

            for (int block = 0; block < 100; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample (c, i, noise (random) * (block % 7 == 0 ? 0.05f : 1.0f));
                rig.engine.process (b);
                peak = std::max (peak, b.getMagnitude (0, b.getNumSamples()));
            }

            EXPECT_LE (peak, dbToGain (-1.0f)) << style << autoRelease;
            // The lower bound makes sure the peak comes close to the ceiling and does not stay far
            // beneath it.
            EXPECT_GT (peak, dbToGain (-2.0f)) << style << autoRelease;
        }
    }
}

TEST (LimiterEngine, NonFiniteInputIsSilenceAndDoesNotPoisonTheState)
{
    Rig rig (settings (-6.0f, -6.0f));
    // The NaN and the infinity are processed as silence.
    rig.constant ({ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }, 300);
    const auto after = rig.constant ({ 0.1f, 0.1f }, 300);
    // At 0.1 (-20 dB) the signal is under the -6 dB threshold, and the makeup is 0 dB. Unchanged
    // output and zero reduction show that no state was left poisoned.
    EXPECT_FLOAT_EQ (after.getSample (0, 299), 0.1f);
    EXPECT_FLOAT_EQ (after.getSample (1, 299), 0.1f);
    EXPECT_EQ (rig.engine.gainReductionDb (0), 0.0f);
}

/** Samples until the reduction falls from its settled value to 1/e of it once the signal stops. */
int releaseSamples (LimiterEngine::Settings s, float levelDb)
{
    Rig rig (s, 1);
    rig.constant ({ dbToGain (levelDb) }, 48000);
    const auto settled = rig.engine.gainReductionDb (0);
    juce::AudioBuffer<float> silence (1, 1);

    for (int n = 1; n < 10 * 48000; ++n)
    {
        silence.clear();
        rig.engine.process (silence);
        if (rig.engine.gainReductionDb (0) < settled / std::exp (1.0f))
            return n;
    }

    return -1;
}

TEST (LimiterEngine, ReleaseTimesFollowStyleAndCrest)
{
    // The window and the average hold the reduction for two window lengths before the release starts.
    const auto expectMs = [] (int samples, float ms, int window)
    { EXPECT_NEAR ((samples - 2 * window) / 48.0, ms, ms * 0.02 + 0.1) << ms; };

    // For style 0 the window is 73 samples, its 72 lookahead samples plus one.
    expectMs (releaseSamples (settings (-20.0f, -20.0f, 0, false, 50.0f), -6.0f), 50.0f, 73);
    // With a 50 ms setting, style 2 measures 220 ms; with a 300 ms setting it measures 300 ms.
    expectMs (releaseSamples (settings (-20.0f, -20.0f, 2, false, 50.0f), -6.0f), 220.0f, 121);
    expectMs (releaseSamples (settings (-20.0f, -20.0f, 2, false, 300.0f), -6.0f), 300.0f, 121);
    // After DC (crest 0) into silence the crest stays at or below 0: four times the set release.
    expectMs (releaseSamples (settings (-20.0f, -20.0f, 0, true, 50.0f), -6.0f), 200.0f, 73);
}

TEST (LimiterEngine, CrestReleaseFactors)
{
    // The table fits 4 · 2^(-crest / 6), clamped between 0.25 and 4. For example, 3 dB gives 4 /
    // √2 ≈ 2.83 and 12 dB gives 1. NaN is treated like the low clamp.
    const std::tuple<double, double> cases[] = {
        { 20.0 * std::log10 (std::sqrt (2.0)), 2.83 }, { 0.0, 4.0 }, { -5.0, 4.0 }, { 12.0, 1.0 }, { 18.0, 0.5 }, { 24.0, 0.25 },
        { 40.0, 0.25 }, { std::nan (""), 4.0 },
    };

    for (const auto& [crest, factor] : cases)
        EXPECT_NEAR (qn::dsp::crestReleaseFactor (crest), factor, 0.005) << crest;

    // The inline form the engine's loops use, over finite crests past both clamps.
    for (double crest = -400.0; crest < 400.0; crest += 0.00731)
        ASSERT_NEAR (qn::dsp::fastCrestReleaseFactor (crest) / qn::dsp::crestReleaseFactor (crest), 1.0, 1.0e-14) << crest;
}

TEST (LimiterEngine, SteadySineReleasesWithTheFactorOfItsCrest)
{
    // Unlinked, the right channel bursts and stops while the mono mix stays one steady 1 kHz sine
    // (crest 3 dB): the right channel's reduction releases with 2.83 times the set 100 ms. Three seconds
    // let the 400 ms mean-square follower settle on the sine.
    auto s = settings (-20.0f, -20.0f, 0, true, 100.0f);
    s.stereoLinkPercent = 0.0f;
    Rig rig (s);
    juce::AudioBuffer<float> b (2, 1);
    const auto sine = [] (int n) { return std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) n / 48000.0f); };

    float settled = 0.0f;
    int released = -1;
    constexpr int burst = 3 * 48000;
    for (int n = 0; n < 2 * burst && released < 0; ++n)
    {
        const auto mix = 0.1f * sine (n);
        const auto right = n < burst ? 0.5f * sine (n) : 0.0f;
        // The left channel is set so that (left + right) / 2 equals the mix, which keeps the mono
        // mix a steady sine while the right channel stops.
        b.setSample (0, 0, 2.0f * mix - right);
        b.setSample (1, 0, right);
        rig.engine.process (b);

        if (n == burst - 1)
            settled = rig.engine.gainReductionDb (1);
        else if (n >= burst && rig.engine.gainReductionDb (1) < settled / std::exp (1.0f))
            released = n - burst;
    }

    // A 0.5 peak is -6.02 dB, which is 13.98 dB over the -20 dB threshold.
    EXPECT_NEAR (settled, 20.0f * std::log10 (0.5f) + 20.0f, 0.01f);
    // 283 ms is 2.83 × 100 ms, measured after the two 73-sample windows, with 3 % tolerance.
    EXPECT_NEAR ((released - 2 * 73) / 48.0, 283.0, 283.0 * 0.03);
}

TEST (LimiterEngine, SmoothBlendsTheMixRmsIntoTheDetector)
{
    const auto first = [] (std::int32_t style)
    {
        Rig rig (settings (0.0f, 0.0f, style), 1);
        rig.constant ({ 0.5f }, 1);
        return rig.engine.detectorLevelDb (0);
    };

    const auto level = 20.0f * std::log10 (0.5f);
    // After one sample, the 400 ms mean-square follower holds 0.25 · (1 − e^(−1 / 19200)).
    const auto meanSquare = 0.25 * (1.0 - std::exp (-1.0 / (0.4 * rate)));
    EXPECT_NEAR (first (0), level, 1.0e-4f);
    // Style 0 reads the plain peak, -6.02 dB. Style 2 takes 65 % of that level and 35 % of the
    // mean-square level in dB.
    EXPECT_NEAR (first (2), 0.65f * level + 0.35f * (float) (10.0 * std::log10 (meanSquare)), 1.0e-3f);
}

TEST (LimiterEngine, StyleChangeEmptiesTheWindowButKeepsTheRelease)
{
    Rig rig (settings (-20.0f, -20.0f, 0, false, 1000.0f));
    rig.constant ({ 0.5f, 0.5f }, 4800);
    const auto settled = rig.engine.gainReductionDb (0);

    // The style changes without any processing in between: the lookahead becomes 38 at once, while
    // the meter keeps the settled reduction.
    rig.engine.setParameters (settings (-20.0f, -20.0f, 1, false, 1000.0f));
    EXPECT_EQ (rig.engine.getLookaheadSamples(), 38);
    EXPECT_EQ (rig.engine.gainReductionDb (0), settled);

    // One sample of silence: an emptied window gives no new reduction, the release keeps the old one.
    rig.constant ({ 0.0f, 0.0f }, 1);
    // With a 1000 ms release, one sample of silence lets the reduction fall by well under 0.01 dB.
    EXPECT_NEAR (rig.engine.gainReductionDb (0), settled, 0.01f);
}

TEST (LimiterEngine, SettingsHandedOverEveryBlockSoundAsHandedOnceAndEachChangeIsHeard)
{
    // A processor may hand its settings over before every block: the repeats must leave the state alone,
    // and a change of any one value must still be taken up.
    const auto base = settings (-12.0f, -1.0f, 0, true, 80.0f);
    // Each entry changes exactly one field of the base settings.
    const std::function<void (LimiterEngine::Settings&)> changes[] = {
        [] (auto& s) { s.thresholdDb = -18.0f; },  [] (auto& s) { s.ceilingDb = -3.0f; },
        [] (auto& s) { s.releaseMs = 400.0f; },    [] (auto& s) { s.autoRelease = false; },
        [] (auto& s) { s.stereoLinkPercent = 30.0f; }, [] (auto& s) { s.style = 2; },
    };

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> input (2, 9600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, noise (random) * (i % 2400 < 1200 ? 1.0f : 0.1f));

    for (size_t k = 0; k < std::size (changes); ++k)
    {
        auto changed = base;
        changes[k] (changed);

        // Once: base, then the change half way. Every block: the same. Unchanged: base throughout.
        const auto render = [&] (bool everyBlock, bool change)
        {
            Rig rig (base);
            auto b = input;
            // Twenty pieces of 480 samples, so the change lands exactly at sample 4800, the start
            // of a piece.
            for (int start = 0; start < b.getNumSamples(); start += 480)
            {
                const auto late = change && start >= b.getNumSamples() / 2;
                if (everyBlock || (late && start == b.getNumSamples() / 2))
                    rig.engine.setParameters (late ? changed : base);

                juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), 2, start, 480);
                rig.engine.process (piece);
            }
            return b;
        };

        const auto once = render (false, true);
        const auto repeated = render (true, true);
        const auto unchanged = render (false, false);
        bool same = true, heard = false;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Outputs must match bit for bit, not just within a tolerance.
                same = same && once.getSample (c, i) == repeated.getSample (c, i);
                heard = heard || once.getSample (c, i) != unchanged.getSample (c, i);
            }

        EXPECT_TRUE (same) << "change " << k;
        EXPECT_TRUE (heard) << "change " << k;
    }
}

TEST (LimiterEngine, PrepareDesignsTheSettingsHandedBeforeForItsRate)
{
    LimiterEngine engine;
    engine.prepare (rate, 2, 512);
    // Style 1 at 48 kHz: 0.8 ms rounds 38.4 samples to 38.
    engine.setParameters (settings (0.0f, -0.3f, 1));
    EXPECT_EQ (engine.getLookaheadSamples(), 38);

    // Punch looks 0.8 ms ahead.
    engine.prepare (2.0 * rate, 2, 512);
    EXPECT_EQ (engine.getLookaheadSamples(), 77);
    EXPECT_EQ (engine.getWindowLength(), 78);
}

TEST (LimiterEngine, ChannelsOutsideTheEngine)
{
    Rig rig (settings (0.0f, -0.3f));
    // Channel indices outside the prepared two give no reduction and a detector level of -200 dB.
    EXPECT_EQ (rig.engine.gainReductionDb (5), 0.0f);
    EXPECT_EQ (rig.engine.detectorLevelDb (-1), -200.0f);

    // A third channel is left untouched.
    juce::AudioBuffer<float> b (3, 10);
    juce::FloatVectorOperations::fill (b.getWritePointer (2), 3.0f, 10);
    rig.engine.process (b);
    EXPECT_EQ (b.getSample (2, 9), 3.0f);
}

} // namespace
} // namespace qn::limit
