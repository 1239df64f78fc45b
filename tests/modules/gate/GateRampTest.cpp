#include "modules/gate/GateProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

namespace gate
{
namespace
{
constexpr int blockSize = 300; // across the engine's pieces of 64

// An open gate: a 100 Hz tone holds it open (its key filter takes out the DC), and the DC under the tone
// keeps the input away from zero, so that the output over the input is the gain on every sample.
TEST (GateRamp, OutputMovesAcrossTheBlockThatChangesIt)
{
    const std::tuple<float, float> cases[] { { 0.0f, -12.0f }, { -3.0f, 6.0f } };

    for (const auto& [from, to] : cases)
    {
        GateProcessor moving, held;

        for (auto* gate : { &moving, &held })
        {
            gate->setRateAndBufferSizeDetails (48000.0, 512);
            gate->prepareToPlay (48000.0, 512);
        }

        const auto run = qn::test::gainsAcrossAChange (moving, held, "output_db", from, to, blockSize, 40, [] (long i)
                                                       { return (float) (0.25 + 0.05 * std::sin (2.0 * std::numbers::pi * 100.0 * (double) i / 48000.0)); });
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (run.gains, blockSize, std::pow (10.0, from / 20.0), run.held)) << from << " to " << to;
        EXPECT_NEAR (run.held, std::pow (10.0, to / 20.0), 1.0e-5) << from << " to " << to;
    }
}

} // namespace
} // namespace gate
