#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace qn::limit
