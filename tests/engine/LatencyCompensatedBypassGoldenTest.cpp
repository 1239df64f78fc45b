/*
 * Runs each seeded scenario through a LatencyCompensatedBypass for 4000 blocks and folds every
 * output sample, plus each block's mix and current delay, into one hash that is compared with the
 * stored value. Blocks vary in length and channel count, and inputs carry NaN, infinities,
 * denormals or silence. Between blocks the target flips, the delay jumps among edge cases, and
 * reset or setDelayNow may fire. Dice is seeded per scenario and drawn in a fixed order, so
 * adding, dropping or reordering any draw shifts every later draw and with it the expected hashes.
 */
#include "engine/LatencyCompensatedBypass.h"
#include "tests/support/GoldenHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

// A regression net for the crossfader's exact output: seeded scenarios of uneven and oversized blocks,
// target flips (also mid-fade), delay changes beyond the line, non-finite and silent input, resets and
// odd channel counts, hashed bit for bit. The hashes were taken from the straightforward per-sample
// implementation; any faster form must reproduce them exactly.

namespace
{
using qn::vorn::LatencyCompensatedBypass;

using qn::test::Dice;
using qn::test::Hash;

struct Scenario
{
    const char* name;
    double rate;
    int blockSize;
    int channels;
    float maxMs;
    bool active;
    int delay;
    int ringChannels; // configure() again with fewer rings than captured channels; 0 leaves it
    uint64_t seed;
    uint64_t expected;
};

// Out of 200 outcomes of one draw, four replace x with NaN, +infinity, -infinity or the smallest
// denormal, and all others pass x through; the caller's dice.signal() argument is drawn before
// this draw.
float withFaults (Dice& dice, float x)
{
    const auto inf = std::numeric_limits<float>::infinity();

    switch (dice.below (200))
    {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return inf;
        case 2:
            return -inf;
        case 3:
            return std::numeric_limits<float>::denorm_min();
        default:
            return x;
    }
}

uint64_t renderScenario (const Scenario& s)
{
    Dice dice (s.seed);
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = s.rate, .blockSize = s.blockSize, .channels = s.channels, .maxMs = s.maxMs, .active = s.active, .delaySamples = s.delay });

    // Configuring again after prepare leaves fewer rings than the blocks' channel counts, which
    // reach up to channels + 2.
    if (s.ringChannels > 0)
        xfade.configure (s.rate, s.maxMs, s.ringChannels);

    const auto line = xfade.getLineLength();
    const auto maxChannels = s.channels + 2;
    // Sized for the largest block ever drawn, at most maxChannels channels and blockSize + 8
    // samples, so the setSize calls below, which avoid reallocating, stay within this allocation.
    juce::AudioBuffer<float> block (maxChannels, s.blockSize + 8);
    Hash hash;
    auto delay = s.delay;

    for (int b = 0; b < 4000; ++b)
    {
        // Long settled stretches alternate with stretches of frequent changes.
        const auto busy = (b / 200) % 2 == 1;

        // Any target at or above 1 becomes 0 and anything else becomes 1.
        if (dice.chance (busy ? 20 : 2))
            xfade.setTarget (xfade.getTarget() >= 1.0f ? 0.0f : 1.0f);

        if (dice.chance (busy ? 25 : 3))
        {
            switch (dice.below (6))
            {
                case 0:
                    delay = 0;
                    break;
                case 1:
                    delay = 1 + dice.below (4);
                    break;
                case 2:
                    delay = line - 1;
                    break;
                case 3:
                    // Beyond the line: from line to line + 49 samples.
                    delay = line + dice.below (50);
                    break;
                case 4:
                    // Negative: from -1 to -5.
                    delay = -1 - dice.below (5);
                    break;
                default:
                    delay = dice.below (line);
                    break;
            }
        }

        if (dice.chance (1))
            xfade.reset();

        // Sets the delay at once to a value from -1 to line + 1, overshooting both ends.
        if (dice.chance (1))
            xfade.setDelayNow (dice.below (line + 3) - 1);

        // Block length is blockSize + 1 to blockSize + 8, zero, or 1 to blockSize; the second
        // chance is drawn only when the first fails.
        const auto n = dice.chance (3)   ? s.blockSize + 1 + dice.below (8)
                       : dice.chance (5) ? 0
                                         : 1 + dice.below (s.blockSize);
        // With rings reconfigured every block gets a random count from 1 to channels + 2; the ||
        // short-circuits, so chance(10) is drawn only when ringChannels is 0.
        const auto numChannels = s.ringChannels > 0 || dice.chance (10) ? 1 + dice.below (maxChannels) : s.channels;
        block.setSize (numChannels, n, false, false, true);

        if (dice.chance (5))
        {
            block.clear();
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, withFaults (dice, 0.5f * dice.signal()));
        }

        // A host may skip the capture; the previous block's dry signal then stands.
        if (! dice.chance (3))
            xfade.captureDry (block);

        // Overwrites the captured block with the processed signal, so the dry side has to come
        // from what captureDry stored, not from this buffer.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, withFaults (dice, 0.5f * dice.signal()));

        xfade.process (block, delay);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                hash.add (block.getSample (ch, i));

        hash.add (xfade.getMix());
        hash.add ((uint32_t) xfade.getCurrentDelay());
    }

    return hash.value;
}
} // namespace

TEST (LatencyCompensatedBypass, SeededScenariosReproduceTheirOutputBitForBit)
{
    const Scenario scenarios[]{
        { "stereo, 10 ms line, starts processed", 48000.0, 64, 2, 10.0f, true, 0, 0, 1, 8670774714172431701ull },
        { "stereo, 1 ms line shorter than a block", 48000.0, 64, 2, 1.0f, false, 20, 0, 2, 4701824802661318716ull },
        { "mono, 200 ms line, 512-sample blocks", 44100.0, 512, 1, 200.0f, true, 300, 0, 3, 13463228160315289228ull },
        { "stereo, shortest line", 48000.0, 32, 2, 0.0f, true, 0, 0, 4, 10699677490869078589ull },
        { "no sample rate: instant fades", 0.0, 16, 2, 10.0f, false, 0, 0, 5, 10199702462703320737ull },
        { "two captured channels, one ring", 48000.0, 64, 2, 2.0f, true, 0, 1, 6, 15636119864502267902ull },
    };

    for (const auto& s : scenarios)
        EXPECT_EQ (renderScenario (s), s.expected) << s.name;
}
