#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::comp
{
namespace
{
constexpr int blockSize = 300;
constexpr float level = 0.5f;

// A constant input 14 dB over the threshold: a steady reduction, so that the mix moves the gain between 1
// and that of the reduction, at every rate the gain runs at.
TEST (CompRamp, MakeupAndMixMoveAcrossThePieceThatChangesThem)
{
    struct Case
    {
        const char* id;
        float from, to;
        int hq;
    };

    const Case cases[] { { "makeup_db", 0.0f, 6.0f, 0 }, { "makeup_db", 6.0f, -3.0f, 2 }, { "mix", 100.0f, 40.0f, 0 },
                         { "mix", 30.0f, 100.0f, 1 }, { "mix", 0.0f, 70.0f, 2 } };

    for (const auto& c : cases)
    {
        QuarnelCompAudioProcessor moving, held;

        for (auto* comp : { &moving, &held })
        {
            qn::test::setPlainValue (*comp, "threshold_db", -20.0f);
            qn::test::setPlainValue (*comp, "ratio", 4.0f);
            qn::test::setPlainValue (*comp, "knee_db", 0.0f);
            qn::test::setPlainValue (*comp, "release_auto", 0.0f);
            qn::test::setPlainValue (*comp, "hq", (float) c.hq);
            comp->setRateAndBufferSizeDetails (48000.0, 512);
            comp->prepareToPlay (48000.0, 512);
        }

        const auto run = qn::test::gainsAcrossAChange (moving, held, c.id, c.from, c.to, blockSize, 160, [] (long) { return level; });
        const auto name = testing::PrintToString (std::tuple { c.id, c.from, c.to, c.hq });
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (run.gains, blockSize, run.gains.front(), run.held)) << name;
        EXPECT_GT (std::abs (run.held - run.gains.front()), 0.1) << name << ": the change is audible";
    }
}

} // namespace
} // namespace qn::comp
