#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace qn::limit
{
namespace
{
constexpr int blockSize = 300; // across chunk boundaries
constexpr float level = 0.01f; // far below every threshold here: no reduction

// The makeup is the ceiling over the threshold: either moves it.
TEST (LimitRamp, MakeupMovesAcrossThePieceThatChangesIt)
{
    struct Case
    {
        const char* id;
        float from, to;
        int hq;
    };

    const Case cases[] { { "threshold", -6.0f, -12.0f, 0 }, { "out_ceiling", 0.0f, -6.0f, 0 }, { "threshold", -12.0f, -3.0f, 1 },
                         { "threshold", -3.0f, -12.0f, 2 } };

    for (const auto& c : cases)
    {
        QuarnelLimitAudioProcessor moving, held;

        for (auto* limiter : { &moving, &held })
        {
            qn::test::setPlainValue (*limiter, "threshold", -12.0f);
            qn::test::setPlainValue (*limiter, "out_ceiling", 0.0f);
            qn::test::setPlainValue (*limiter, "hq", (float) c.hq);
            limiter->setRateAndBufferSizeDetails (48000.0, 512);
            limiter->prepareToPlay (48000.0, 512);
        }

        // At 2x and 4x the makeup moves inside the oversampled path: the ramp leaves the down filter
        // later by its latency (the reported one but the 1.5 ms lookahead), rounded off at its corners.
        const auto filterLatency = moving.getLatencySamples() - 72;
        const auto run = qn::test::gainsAcrossAChange (moving, held, c.id, c.from, c.to, blockSize, 40, [] (long) { return level; },
                                                       filterLatency);
        const auto name = testing::PrintToString (std::tuple { c.id, c.from, c.to, c.hq });
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (run.gains, blockSize, run.gains.front(), run.held, c.hq == 0 ? 1.0e-5 : 2.0e-3)) << name;
        EXPECT_GT (std::abs (run.held - run.gains.front()), 0.5) << name << ": the change is audible";
    }
}

// Below the threshold, with the ceiling lowered: the makeup and the ceiling move together, so the output
// glides down all the way and the clamp, gliding with them, never holds it flat at the new ceiling.
TEST (LimitRamp, ALoweredCeilingGlidesTheOutputDownWithNoFlatStretch)
{
    constexpr float dc = 0.5f;

    for (int hq = 0; hq < 3; ++hq)
    {
        QuarnelLimitAudioProcessor moving, held;

        for (auto* limiter : { &moving, &held })
        {
            qn::test::setPlainValue (*limiter, "threshold", 0.0f);
            qn::test::setPlainValue (*limiter, "hq", (float) hq);
            limiter->setRateAndBufferSizeDetails (48000.0, 512);
            limiter->prepareToPlay (48000.0, 512);
        }

        const auto run = qn::test::gainsAcrossAChange (moving, held, "out_ceiling", -0.3f, -12.0f, blockSize, 40, [] (long) { return dc; });
        std::vector<double> out;
        for (const auto gain : run.gains)
            out.push_back (gain * dc);

        const auto from = out.front(), to = run.held * dc, straightStep = (from - to) / blockSize;
        EXPECT_NEAR (from, 0.5 * std::pow (10.0, -0.3 / 20.0), 1.0e-4) << hq;
        EXPECT_NEAR (to, 0.5 * std::pow (10.0, -12.0 / 20.0), 1.0e-4) << hq;

        // The down filters of 2x and 4x ring where the glide stops, by about a fifth of a step.
        const auto ripple = hq == 0 ? 1.0e-6 : 0.3 * straightStep;
        std::optional<size_t> rise, jump, flat;

        for (size_t i = 1; i < out.size(); ++i)
        {
            const auto step = out[i] - out[i - 1];
            const auto inside = out[i - 1] < from - 0.02 * (from - to) && out[i] > to + 0.02 * (from - to);

            if (! rise && step > ripple)
                rise = i;
            if (! jump && step < -2.0 * straightStep)
                jump = i;
            if (! flat && inside && step > -0.25 * straightStep)
                flat = i;
        }

        EXPECT_FALSE (rise) << "hq " << hq << ": rises " << out[*rise - 1] << " to " << out[*rise] << " at sample " << *rise;
        EXPECT_FALSE (jump) << "hq " << hq << ": drops " << out[*jump - 1] << " to " << out[*jump] << " at sample " << *jump;
        EXPECT_FALSE (flat) << "hq " << hq << ": stays at " << out[*flat] << " at sample " << *flat;
        EXPECT_NEAR (out.back(), to, ripple) << hq;
    }
}

} // namespace
} // namespace qn::limit
