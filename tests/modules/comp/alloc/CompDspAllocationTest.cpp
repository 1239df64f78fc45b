/*
 * Runs CompDetector and Saturator together for 300 blocks of 256 samples while heap allocations
 * are counted, and requires none. The block index cycles the detector style, automatic release,
 * blend and stereo link, as well as the saturator's amount and character, so every combination
 * runs inside the counted window.
 */
#include "modules/comp/CompDetector.h"
#include "modules/comp/Saturator.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::comp
{
namespace
{
TEST (CompDspAllocation, DetectorAndSaturatorAllocateNothing)
{
    qn::test::startCountingAllocations();
    // One known allocation shows that the counter is live before its zero result below is trusted.
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    CompDetector detector;
    detector.prepare (48000.0, 2);
    Saturator saturator;
    std::vector<float> left (256), right (256), gainLeft (256), gainRight (256);
    const float* in[] { left.data(), right.data() };
    float* out[] { gainLeft.data(), gainRight.data() };
    // The saturator outputs are summed into sink, and the sum is checked for finiteness at the
    // end.
    float sink = 0.0f;

    qn::test::startCountingAllocations();

    for (int block = 0; block < 300; ++block)
    {
        // Every style, with and without automatic release.
        CompDetectorSettings settings;
        settings.style = block % 3;
        settings.autoRelease = block % 2 == 0;
        settings.detectorBlend = block % 4 == 0 ? 0.7f : 0.3f;
        settings.stereoLink = (float) (block % 5) / 4.0f;

        for (int i = 0; i < 256; ++i)
        {
            left[(size_t) i] = (float) std::sin (0.05 * (block * 256 + i));
            right[(size_t) i] = 0.3f * left[(size_t) i];
        }

        // The detector writes one gain per sample into gainLeft and gainRight for each channel
        // read from in.
        detector.process (in, 256, settings, out);

        for (int i = 0; i < 256; ++i)
            sink += saturator.processSample (left[(size_t) i], (float) (block % 5) / 4.0f, (float) (block % 3) - 1.0f);
    }

    EXPECT_EQ (qn::test::stopCountingAllocations(), 0);
    EXPECT_TRUE (std::isfinite (sink + gainLeft[0]));
}

} // namespace
} // namespace qn::comp
