#include "modules/common/SoftKnee.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::dsp
{
namespace
{
// The compressor's and limiter's static curves and the compressor's automatic makeup share this knee.
// A knee that does not meet both lines in value and slope is heard as a kink in the gain as a level
// crosses it.
TEST (SoftKnee, NothingBelowTheKneeTheSlopeAboveAndAParabolaThatMeetsBothLines)
{
    struct Case
    {
        float slope, kneeDb;
    };

    for (const auto [slope, kneeDb] : { Case { 0.75f, 6.0f }, Case { 1.0f, 0.5f }, Case { 0.95f, 24.0f }, Case { 0.5f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "slope " << slope << ", knee " << kneeDb);
        const auto h = kneeDb / 2.0f;

        EXPECT_EQ (softKneeReductionDb (-h - 1.0f, slope, kneeDb), 0.0f);
        EXPECT_EQ (softKneeReductionDb (-h, slope, kneeDb), 0.0f);
        EXPECT_FLOAT_EQ (softKneeReductionDb (h + 3.0f, slope, kneeDb), -slope * (h + 3.0f));

        // The same value and slope from both sides of each edge, and never rising across the knee.
        const auto e = 1.0e-3f;

        for (const auto edge : { -h, h })
        {
            const auto below = softKneeReductionDb (edge - e, slope, kneeDb);
            const auto at = softKneeReductionDb (edge, slope, kneeDb);
            const auto above = softKneeReductionDb (edge + e, slope, kneeDb);
            EXPECT_NEAR (below, at, 2.0f * e);
            EXPECT_NEAR (above, at, 2.0f * e);

            if (kneeDb > 0.0f)
            {
                EXPECT_NEAR ((above - at) / e, (at - below) / e, 0.01f);
            }
        }

        auto previous = softKneeReductionDb (-kneeDb - 1.0f, slope, kneeDb);

        for (auto over = -kneeDb - 1.0f; over <= kneeDb + 1.0f; over += 0.01f)
        {
            const auto reduction = softKneeReductionDb (over, slope, kneeDb);
            EXPECT_LE (reduction, previous + 1.0e-6f) << over;
            previous = reduction;
        }

        // At the threshold the parabola reduces by the slope times an eighth of the knee's width.
        if (kneeDb > 0.0f)
        {
            EXPECT_FLOAT_EQ (softKneeReductionDb (0.0f, slope, kneeDb), -slope * kneeDb / 8.0f);
        }
    }
}
} // namespace
} // namespace qn::dsp
