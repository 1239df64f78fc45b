#include "modules/color/TransientShaper.h"
#include "tests/modules/color/ColorTestSignals.h"
#include "tests/support/NarrowBuilds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::color::test;

// Gains the stage returns for a signal (pre and post alike, both channels), in dB.
std::vector<double> gainsDb (TransientShaper& t, const std::vector<float>& x)
{
    std::vector<double> out;
    out.reserve (x.size());

    for (const auto v : x)
        out.push_back (gainToDb (t.process (v, v, v, v)));

    return out;
}

TransientShaper prepared (float dynamics, bool on = true, int channels = 2)
{
    TransientShaper t;
    t.prepare (osRate, channels);
    t.setTargets (dynamics, on);
    return t;
}

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TEST (ColorDynamics, SoftenLiftsQuietAndLowersLoudBySixDecibels)
{
    const struct { double levelDb, expectedDb; } cases[] = { { -40.0, 6.0 }, { 0.0, -6.0 } };

    for (const auto& c : cases)
        for (const auto channels : { 1, 2 })
        {
            auto t = prepared (-1.0f, true, channels);
            const auto g = gainsDb (t, sine (1000.0, dbToGain (c.levelDb), 96000));
            EXPECT_NEAR (g.back(), c.expectedDb, 0.01) << c.levelDb << " dBFS, " << channels << " channels";
            EXPECT_NEAR (t.displayDb(), c.expectedDb, 0.01);
        }

    // Half the amount, half the decibels' worth of gain change.
    auto half = prepared (-0.5f);
    EXPECT_NEAR (dbToGain (gainsDb (half, sine (1000.0, 0.01, 96000)).back()), 1.0 + 0.5 * (1.9952623149688795 - 1.0), 1e-5);
}

TEST (ColorDynamics, PreserveLeavesASteadyToneAndLiftsAnAttackByAtMostSixDecibels)
{
    auto steady = prepared (1.0f);
    const auto g = gainsDb (steady, sine (1000.0, dbToGain (-12.0), 768000));

    // Once the onset's transient envelope has died away (40 ms release), the gain is exactly 1.
    for (size_t k = 700000; k < g.size(); ++k)
        ASSERT_EQ (g[k], 0.0) << k;

    auto burst = prepared (1.0f);
    const auto attack = gainsDb (burst, concat (std::vector<float> (96000, 0.0f), sine (1000.0, dbToGain (-12.0), 96000)));
    const auto most = *std::max_element (attack.begin(), attack.end());
    EXPECT_GT (most, 3.0);
    EXPECT_LE (most, 6.0);
    EXPECT_EQ (*std::max_element (attack.begin(), attack.begin() + 96000), 0.0) << "silence is not lifted";
    EXPECT_NEAR (burst.displayDb(), attack.back(), 1e-4);
}

TEST (ColorDynamics, NothingBelowMinus80DecibelsIsLifted)
{
    auto t = prepared (1.0f);
    const auto g = gainsDb (t, concat (std::vector<float> (96000, 0.0f), sine (1000.0, dbToGain (-85.0), 96000)));
    EXPECT_EQ (*std::max_element (g.begin(), g.end()), 0.0);
    EXPECT_EQ (t.getTransientEnvelope(), 0.0);
}

TEST (ColorDynamics, OffOrZeroAmountGivesUnityAndSwitchingRampsOverTwentyMilliseconds)
{
    const auto loud = sine (1000.0, 1.0, 20000);

    for (const auto& [amount, on] : { std::pair { 0.0f, true }, std::pair { -1.0f, false }, std::pair { 1.0f, false } })
    {
        auto t = prepared (amount, on);
        const auto g = gainsDb (t, loud);
        EXPECT_EQ (*std::max_element (g.begin(), g.end()), 0.0);
        EXPECT_EQ (*std::min_element (g.begin(), g.end()), 0.0);
    }

    // From 0 the switch and the amount ramp in together over 7680 samples (20 ms at 384 kHz).
    auto t = prepared (-1.0f);
    const auto g = gainsDb (t, loud);
    EXPECT_GT (g[3000], -6.0 + 0.5);
    EXPECT_NEAR (g[7679], -6.0, 1e-5);

    // Non-finite amounts count as 0; non-finite samples as silence.
    auto n = prepared (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (gainsDb (n, loud).back(), 0.0);
    auto q = prepared (-1.0f);
    (void) gainsDb (q, std::vector<float> (8000, std::numeric_limits<float>::infinity()));
    EXPECT_NEAR (gainsDb (q, { 0.0f }).back(), 6.0, 1e-6);
}

// Runs the sample form and the block form side by side over blocks of 256 and 37 frames; schedule gives
// each block's amount and switch. The block form rounds its envelopes apart from the sample form's and
// takes the attack amounts' logarithm in single precision; its held peak is the same.
template <typename Schedule>
void expectBlockFormMatchesSampleForm (const std::vector<float>& left, const std::vector<float>& right, int channels, float first,
                                       Schedule schedule)
{
    auto sampled = prepared (first, true, channels);
    auto blocked = prepared (first, true, channels);
    std::vector<double> work ((size_t) TransientShaper::workSize (256));
    size_t start = 0;

    for (size_t b = 0; start < left.size(); ++b)
    {
        const auto n = std::min ((size_t) (b % 2 == 0 ? 256 : 37), left.size() - start);
        const auto [amount, on] = schedule (b);
        sampled.setTargets (amount, on);
        blocked.setTargets (amount, on);
        std::vector<float> expected, gains (n);

        for (size_t i = start; i < start + n; ++i)
            expected.push_back (sampled.process (left[i], right[i], 0.8f * left[i], 0.8f * right[i]));

        const std::vector<float> postL (left.begin() + (long) start, left.begin() + (long) (start + n));
        const std::vector<float> postR (right.begin() + (long) start, right.begin() + (long) (start + n));
        std::vector<float> scaledL (n), scaledR (n);
        std::transform (postL.begin(), postL.end(), scaledL.begin(), [] (float v) { return 0.8f * v; });
        std::transform (postR.begin(), postR.end(), scaledR.begin(), [] (float v) { return 0.8f * v; });
        const std::array<const float*, 4> signals { postL.data(), postR.data(), scaledL.data(), scaledR.data() };

        // Off, the block form only follows: its gains are 1 without being written.
        if (blocked.isUnity())
        {
            blocked.followBlock (signals, (int) n, work.data());
            std::fill (gains.begin(), gains.end(), 1.0f);
        }
        else
        {
            blocked.processBlock (signals, gains.data(), (int) n, work.data());
        }

        // Gains up to 2 on a full-scale signal: 6 dB inside the output's bound.
        ASSERT_LT (largestDifferenceDb (gains, expected), formBoundDb - 6.0) << channels << " channels, block " << b;
        ASSERT_NEAR (blocked.displayDb(), sampled.displayDb(), 1.0e-5f) << channels << " channels, block " << b;
        ASSERT_NEAR (blocked.getTransientEnvelope(), sampled.getTransientEnvelope(), 1.0e-7);
        start += n;
    }
}

TEST (ColorDynamics, BlockFormStaysWithinTheBoundOfTheSampleFormsGainsAndDisplay)
{
    // Both forms of the block's recursion: four lanes, and the halves a processor without four-lane registers runs.
    for (const auto narrow : { false, true })
    {
        SCOPED_TRACE (narrow ? "two-lane halves" : "four lanes");
        std::optional<qn::test::NarrowBuilds> halves;

        if (narrow)
            halves.emplace();

        // Attacks, a decay, quiet passages, non-finite samples (which count as silence), denormals and full
        // scale; the amount changes between blocks.
        auto left = concat (concat (sine (900.0, 0.05, 3000), sine (2500.0, 0.9, 2000)), std::vector<float> (1500, 2.0e-5f));
        left.insert (left.end(), { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), 0.3f, -std::numeric_limits<float>::infinity(), 1.0f, -1.0f,
                                   std::numeric_limits<float>::max(), -0.0f });
        left = concat (left, std::vector<float> (300, -1.0e-41f));
        left = concat (left, sine (400.0, 0.6, 2000));
        auto right = left;
        std::reverse (right.begin(), right.end());

        for (const auto channels : { 1, 2 })
        {
            expectBlockFormMatchesSampleForm (left, right, channels, -0.7f, [] (size_t b)
                                              { return std::pair { b < 20 ? -0.7f : 0.8f, b % 9 != 8 }; });
        }

        // Held amounts and switches, long enough for the ramps to settle: soften, preserve, off and zero.
        const auto longLeft = concat (left, left);
        const auto longRight = concat (right, right);
        const std::pair<float, bool> settled[] { { -0.7f, true }, { 0.8f, true }, { 0.6f, false }, { 0.0f, true } };

        for (const auto channels : { 1, 2 })
            for (const auto& held : settled)
                expectBlockFormMatchesSampleForm (longLeft, longRight, channels, held.first, [held] (size_t) { return held; });

        // A tone held long enough (100 ms) for both envelopes to settle, where whole batches have no attack,
        // then a step up: preserving and softening.
        const auto held = concat (sine (700.0, 0.3, 38400), sine (700.0, 0.9, 4000));
        const auto heldOther = concat (sine (300.0, 0.2, 38400), sine (300.0, 0.6, 4000));

        for (const auto amount : { 0.8f, -0.6f })
            expectBlockFormMatchesSampleForm (held, heldOther, 2, amount, [amount] (size_t) { return std::pair { amount, true }; });

        // Off through loud bursts and then attacks between -80 and -60 dBFS over silence, where the gate
        // opens gradually; then on, preserving and later softening: what the block form kept while off
        // must be what the sample form kept.
        std::vector<float> program (24000), other (24000);

        for (size_t k = 0; k < program.size(); ++k)
        {
            const auto burst = (k / 1500) % 2 == 1;
            const auto level = k < 9000 ? (burst ? 0.9f : 0.05f) : (burst ? 4.0e-4f : 0.0f);
            program[k] = level * std::sin (0.31f * (float) k) * std::sin (0.002f * (float) k + 0.5f);
            other[k] = 0.5f * level * std::cos (0.17f * (float) k);
        }

        for (const auto channels : { 1, 2 })
        {
            expectBlockFormMatchesSampleForm (program, other, channels, 0.8f, [] (size_t b)
                                              { return std::pair { b < 140 ? 0.8f : -0.6f, b >= 110 }; });
        }
    }
}

TEST (ColorDynamics, SwitchedOnAfterALongTimeOffGivesTheGainsOfAStageThatRanAllAlong)
{
    // Off through a swelling burst of noise at the oversampled rate (the held peak rises and its hold
    // restarts over and over), then quiet noise that never reaches the held peak again: the hold runs out
    // and the peak releases while the stage only follows. It then comes on softening while the peak holds
    // and while it releases; its gains hang on the peak it kept (up to 0.4, where they follow it short of
    // their limits) and must be the sample form's, which ran all along. A hold one frame off moves them by
    // about 1e-5.
    std::vector<float> left (24000), right (24000);
    std::uint32_t seed = 99;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((double) seed / 4294967296.0 * 2.0 - 1.0);
    };

    for (size_t k = 0; k < left.size(); ++k)
    {
        const auto level = k < 9000 ? 0.2f + 0.2f * (float) k / 9000.0f : 0.05f;
        left[k] = level * noise();
        right[k] = 0.7f * level * noise();
    }

    // Blocks alternate 256 and 37 frames: the amount has settled by block 52, from which the stage only
    // follows; the burst ends in block 60, the hold in block 86.
    for (const auto onAt : { 61, 66, 75, 110 })
        for (const auto channels : { 1, 2 })
            expectBlockFormMatchesSampleForm (left, right, channels, -0.8f, [onAt] (size_t b)
                                              { return std::pair { -0.8f, b >= (size_t) onAt }; });
}

} // namespace
