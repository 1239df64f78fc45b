#include "modules/deess/DeEssProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace deess
{
namespace
{
constexpr int blockSize = 300; // across chunk boundaries

/** A sine at a quarter of the rate, phased so that every sample has the same magnitude: the gain can be
    read sample by sample.
*/
float quarterRateTone (long n) { return n % 4 < 2 ? 0.5f : -0.5f; }

// Wide and full band with a steady tone far above the threshold: a constant 12 dB reduction, so that the
// mix moves the gain between 1 and that of the reduction.
TEST (DeEssRamp, OutputGainAndMixMoveAcrossTheBlockThatChangesThem)
{
    struct Case
    {
        const char* id;
        float from, to;
    };

    const Case cases[] { { "mix", 1.0f, 0.4f }, { "mix", 0.0f, 1.0f }, { "output_db", 0.0f, 6.0f }, { "output_db", 9.0f, -12.0f } };

    for (const auto& c : cases)
    {
        DeEssProcessor moving, held;

        for (auto* processor : { &moving, &held })
        {
            qn::test::setPlainValue (*processor, "detect_mode", 1.0f);
            qn::test::setPlainValue (*processor, "band_mode", 1.0f);
            qn::test::setPlainValue (*processor, "threshold_db", -80.0f);
            qn::test::setPlainValue (*processor, "range_db", 12.0f);
            qn::test::setPlainValue (*processor, "lookahead_ms", 0.0f);
            qn::test::setPlainValue (*processor, "band_hi_hz", 16000.0f);
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            processor->prepareToPlay (48000.0, blockSize);
        }

        const auto run = qn::test::gainsAcrossAChange (moving, held, c.id, c.from, c.to, blockSize, 80, quarterRateTone);
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (run.gains, blockSize, run.gains.front(), run.held)) << c.id << " " << c.from << " to " << c.to;
        EXPECT_GT (std::abs (run.held - run.gains.front()), 0.2) << c.id << ": the change is audible";
    }
}

} // namespace
} // namespace deess
