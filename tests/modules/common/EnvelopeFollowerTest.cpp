#include "modules/common/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <limits>

namespace qn::dsp
{
namespace
{
EnvelopeFollower followerOf (float attackMs, float releaseMs, int mode, double state = 0.0)
{
    EnvelopeFollower f;
    f.attackMs = attackMs;
    f.releaseMs = releaseMs;
    f.releaseMode = mode;
    f.setTimes();
    f.state = state;
    return f;
}

TEST (EnvelopeFollower, ZeroTimesJumpAndDropInEveryMode)
{
    for (const auto mode : { 0, 1, 2 })
    {
        auto f = followerOf (0.0f, 0.0f, mode);
        f.process (0.8);
        EXPECT_EQ (f.state, 0.8) << "attack 0, mode " << mode;
        f.process (0.2);
        EXPECT_EQ (f.state, 0.2) << "release 0, mode " << mode;
    }
}

TEST (EnvelopeFollower, NonFiniteInputsKeepTheState)
{
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto mode : { 0, 1, 2 })
        for (const auto x : { std::numeric_limits<double>::quiet_NaN(), inf, -inf })
        {
            auto f = followerOf (5.0f, 50.0f, mode, 0.25);
            f.process (x);
            EXPECT_EQ (f.state, 0.25) << "mode " << mode << ", x " << x;
        }
}

TEST (EnvelopeFollower, TimesAreOnePoleTimeConstants)
{
    // Attack is gradual, not a jump: after one attack time a step has covered 1 - 1/e.
    auto rising = followerOf (10.0f, 100.0f, 0);
    for (int i = 0; i < 480; ++i)
        rising.process (1.0);
    EXPECT_NEAR (rising.state, 1.0 - std::exp (-1.0), 1e-9);

    auto falling = followerOf (10.0f, 100.0f, 0, 1.0);
    for (int i = 0; i < 4800; ++i)
        falling.process (0.0);
    EXPECT_NEAR (falling.state, std::exp (-1.0), 1e-9);
}

TEST (EnvelopeFollower, LinearReleaseFallsSixtyPerReleaseTime)
{
    // Fed decibels, a linear release of 100 ms falls 60 dB in 4800 samples and stops at its target.
    auto f = followerOf (0.0f, 100.0f, 2, 0.0);
    for (int i = 0; i < 2400; ++i)
        f.process (-1000.0);
    EXPECT_NEAR (f.state, -30.0, 1e-9);

    for (int i = 0; i < 2400; ++i)
        f.process (-1000.0);
    EXPECT_NEAR (f.state, -60.0, 1e-9);

    for (int i = 0; i < 4800; ++i)
        f.process (-70.0);
    EXPECT_EQ (f.state, -70.0);

    // Curved release: the mean of the exponential and the linear step.
    auto curved = followerOf (0.0f, 100.0f, 1, 0.0);
    const auto exponential = followerOf (0.0f, 100.0f, 0).releaseCoeff * 100.0 - 100.0;
    curved.process (-100.0);
    EXPECT_NEAR (curved.state, (exponential + (0.0 - 60.0 / 4800.0)) * 0.5, 1e-12);
}

TEST (EnvelopeFollower, FreshFollowerReleasesLinearlyByOnePerSample)
{
    // Never given times: coefficients 0 jump to the input, and a linear step of 1 per sample.
    EnvelopeFollower f;
    f.releaseMode = 2;
    f.process (10.0);
    EXPECT_EQ (f.state, 10.0);
    f.process (0.0);
    EXPECT_EQ (f.state, 9.0);
}

TEST (EnvelopeFollower, ExponentialStepIsTheExponentialProcessBitForBit)
{
    // Attacks from instant to as slow as the release, over inputs that rise, fall, sit on the state
    // and cross zero, from subnormal to huge.
    const std::tuple<float, float> times[] = { { 0.0f, 400.0f }, { 400.0f, 400.0f }, { 0.05f, 2500.0f }, { 5.0f, 5.0f } };
    const double inputs[] = { 0.0, -0.0, 1.0, 0.25, 0.25, 1.0e-310, -3.0, 1.0e300, 0.5, -1.0e-300, 7.0, 7.0, 0.0 };

    for (const auto& [attackMs, releaseMs] : times)
    {
        auto f = followerOf (attackMs, releaseMs, 0, 0.3);
        auto state = f.state;

        for (int round = 0; round < 50; ++round)
            for (const auto x : inputs)
            {
                f.process (x * (1.0 + 0.01 * round));
                state = exponentialStep (state, x * (1.0 + 0.01 * round), f.attackCoeff, f.releaseCoeff);
                ASSERT_EQ (std::bit_cast<std::uint64_t> (state), std::bit_cast<std::uint64_t> (f.state)) << attackMs << " " << releaseMs << " " << x;
            }
    }
}

TEST (EnvelopeFollower, UnknownModeHoldsOnRelease)
{
    auto f = followerOf (0.0f, 10.0f, 7, 0.5);
    f.process (0.1);
    EXPECT_EQ (f.state, 0.5);
    f.process (0.9);
    EXPECT_EQ (f.state, 0.9);
}

} // namespace
} // namespace qn::dsp
