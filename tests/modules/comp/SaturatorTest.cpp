/*
 * Checks Saturator::processSample against fixed reference outputs. It also covers the bilinear
 * table gain chosen by amount and character, and how out-of-range settings are clamped. At zero or
 * negative amount the test expects a bit-exact pass-through that leaves previousInput and
 * previousOutput as they were. Finally it checks the DC blocker, whose pole comes from the sample
 * rate so that its corner stays at 5 Hz.
 */
#include "modules/comp/Saturator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace qn::comp
{
namespace
{
TEST (Saturator, FirstSampleFromClearedMemory)
{
    struct Case
    {
        float amount, character, expected;
    };

    for (const auto& c : { Case { 1.0f, 1.0f, 0.20879f }, Case { 1.0f, -1.0f, 0.76508f }, Case { 0.5f, 0.0f, 0.43582f } })
    {
        // A new Saturator for each case makes every expectation the first output from cleared
        // filter memory, not a continuation of the case before it.
        Saturator s;
        EXPECT_NEAR (s.processSample (0.5f, c.amount, c.character), c.expected, 1e-5) << c.amount << ", " << c.character;
    }

    // Out-of-range settings clamp onto the table's corner.
    Saturator clamped, corner;
    for (const auto x : { 0.5f, -0.3f, 0.9f })
        EXPECT_EQ (clamped.processSample (x, 2.0f, 5.0f), corner.processSample (x, 1.0f, 1.0f));
}

TEST (Saturator, TableGainIsBilinearBetweenItsPoints)
{
    EXPECT_FLOAT_EQ (saturatorTableGain (0.0f, -1.0f), 1.0f);
    EXPECT_FLOAT_EQ (saturatorTableGain (1.0f, 1.0f), 0.27974585f);
    EXPECT_FLOAT_EQ (saturatorTableGain (0.5f, 0.0f), 0.73633033f);
    // Both axes sit halfway between table points, so each of the four surrounding values, 1, 1,
    // 0.86753154 and 0.83112526, gets a weight of one quarter.
    EXPECT_FLOAT_EQ (saturatorTableGain (0.125f, 0.75f), (0.5f * (1.0f + 1.0f) + 0.5f * (0.86753154f + 0.83112526f)) / 2.0f);
}

TEST (Saturator, NoAmountPassesBitForBitAndKeepsTheMemory)
{
    Saturator s;
    (void) s.processSample (0.7f, 0.5f, 0.2f);
    const auto in = s.previousInput, out = s.previousOutput;

    for (const auto amount : { 0.0f, -0.5f })
        for (const auto x : { 0.3f, -1.7f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() })
        {
            // The bit casts make the comparison exact and let a NaN input match itself, which a
            // float == would not.
            EXPECT_EQ (std::bit_cast<std::uint32_t> (s.processSample (x, amount, 0.4f)), std::bit_cast<std::uint32_t> (x));
            EXPECT_EQ (s.previousInput, in);
            EXPECT_EQ (s.previousOutput, out);
        }
}

TEST (Saturator, DcBlockerCornerStaysAtFiveHertzAtEveryRate)
{
    EXPECT_NEAR (dcBlockerPole (48000.0), 0.9993457, 1e-7);

    // A held input decays to 1/e of its first output after 1 / (2 pi 5) s, at the base rate and at 4x.
    for (const auto rate : { 48000.0, 192000.0 })
    {
        Saturator s;
        s.sampleRate = rate;
        const auto first = s.processSample (0.5f, 0.5f, 0.0f);
        const auto second = s.processSample (0.5f, 0.5f, 0.0f);
        // With a held input the blocker's output shrinks by the pole at each sample, so the ratio
        // of the second output to the first equals dcBlockerPole(rate).
        EXPECT_NEAR (second / first, dcBlockerPole (rate), 1e-6);

        // This is one time constant in samples: lround(48000 / 31.416) = 1528 at the base rate and
        // 6112 at 192 kHz.
        const auto samples = (int) std::lround (rate / (2.0 * std::numbers::pi * 5.0));
        auto last = second;
        for (int i = 2; i <= samples; ++i)
            last = s.processSample (0.5f, 0.5f, 0.0f);

        EXPECT_NEAR (last / first, std::exp (-1.0), 2e-3) << rate << " Hz";
    }
}

} // namespace
} // namespace qn::comp
