/*
 * Sweeps gainFromDb and dbFromLevel against the standard library's double results rounded to float
 * and requires identical bits. Each sweep runs once with denormals as they are and once under
 * juce::ScopedNoDenormals. A sweep stops after five mismatches, which keeps a failure report
 * short.
 */
#include "modules/common/FastDecibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn::dsp
{
namespace
{
// The conversions promise the library's float, bit for bit, with and without denormals flushed.
template <typename Check>
void withAndWithoutFlushing (Check&& check)
{
    check();
    // The flush stays in force until the function returns, so only the second check runs flushed.
    const juce::ScopedNoDenormals flushing;
    check();
}

TEST (FastDecibels, GainIsTheLibraryFloatOverTheWholeRange)
{
    withAndWithoutFlushing ([]
    {
        int mismatches = 0;

        // An irregular step, so that the sweep lands on every kind of fraction.
        for (double db = -900.0; db <= 800.0 && mismatches < 5; db += 0.000731)
        {
            // The range covers float results that round to zero or subnormals (around -900 dB,
            // 1e-45) and results that overflow to infinity (800 dB, 1e40).
            const auto expected = (float) std::pow (10.0, db / 20.0);
            if (std::bit_cast<std::uint32_t> (gainFromDb (db)) != std::bit_cast<std::uint32_t> (expected))
                ADD_FAILURE() << db << ": " << gainFromDb (db) << " != " << expected << " (" << ++mismatches << ")";
        }

        for (const auto db : { 0.0, -0.0, 20.0, -20.0, -6.0, 6.0 })
            EXPECT_EQ (gainFromDb (db), (float) std::pow (10.0, db / 20.0)) << db;
    });
}

TEST (FastDecibels, LevelIsTheLibraryFloatOverTheWholeRange)
{
    withAndWithoutFlushing ([]
    {
        int mismatches = 0;

        for (const auto scale : { 20.0, 10.0 })
        {
            // Multiplying by 1.000731 per step covers 600 decades in nearly 1.9 million points.
            for (double x = 1.0e-300; x < 1.0e300 && mismatches < 5; x *= 1.000731)
            {
                const auto expected = (float) (scale * std::log10 (x));
                if (std::bit_cast<std::uint32_t> (dbFromLevel (x, scale)) != std::bit_cast<std::uint32_t> (expected))
                    ADD_FAILURE() << x << " x" << scale << ": " << dbFromLevel (x, scale) << " != " << expected << " (" << ++mismatches << ")";
            }

            // Among these, 1.0e-310 and 4.9e-324 are subnormal doubles; 4.9e-324 is the smallest.
            for (const auto x : { 1.0, 10.0, 0.1, 0.5, 2.0, 1.0 - 1.0e-16, 1.0 + 2.0e-16, 1.0e-310, 4.9e-324, 1.0e305 })
                EXPECT_EQ (dbFromLevel (x, scale), (float) (scale * std::log10 (x))) << x;
        }
    });
}

} // namespace
} // namespace qn::dsp
