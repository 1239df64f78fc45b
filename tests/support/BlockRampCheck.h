#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::test
{

/** Whether a measured gain (output over input, per sample) moves across the block that takes a new
    value as a straight line would: gains holds the last sample before that block, then its n samples,
    then any samples after it. The gain must start at from, move in steps no larger than (to - from) / n
    (plus tolerance), reach to on the block's last sample and stay there.
*/
inline testing::AssertionResult rampsAcrossTheBlock (const std::vector<double>& gains, int n, double from, double to,
                                                     double tolerance = 1.0e-5)
{
    if ((int) gains.size() < n + 1)
        return testing::AssertionFailure() << "only " << gains.size() << " gains for a block of " << n;

    if (! (std::abs (gains[0] - from) <= tolerance))
        return testing::AssertionFailure() << "starts at " << gains[0] << ", not " << from;

    const auto largestStep = std::abs (to - from) / n + tolerance;

    for (int i = 1; i <= n; ++i)
        if (! (std::abs (gains[(size_t) i] - gains[(size_t) i - 1]) <= largestStep))
            return testing::AssertionFailure() << "steps from " << gains[(size_t) i - 1] << " to " << gains[(size_t) i] << " at sample "
                                               << i - 1 << " of the block; a ramp's step is " << largestStep;

    for (size_t i = (size_t) n; i < gains.size(); ++i)
        if (! (std::abs (gains[i] - to) <= tolerance))
            return testing::AssertionFailure() << "sits at " << gains[i] << ", not " << to << ", " << (int) i - n << " samples after the block's last";

    return testing::AssertionSuccess();
}

} // namespace qn::test
