#include "modules/gate/ExactGain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace gate
{
namespace
{
// The conversion promises the library's float, bit for bit, with and without denormals flushed.
template <typename Check>
void withAndWithoutFlushing (Check&& check)
{
    check();
    const juce::ScopedNoDenormals flushing;
    check();
}

TEST (ExactGain, GainIsTheLibraryFloatOverTheWholeRange)
{
    withAndWithoutFlushing ([]
    {
        int mismatches = 0;

        // An irregular step, so that the sweep lands on every kind of fraction.
        for (double db = -900.0; db <= 800.0 && mismatches < 5; db += 0.000731)
        {
            const auto expected = (float) std::pow (10.0, db / 20.0);
            if (std::bit_cast<std::uint32_t> (gainFromDb (db)) != std::bit_cast<std::uint32_t> (expected))
                ADD_FAILURE() << db << ": " << gainFromDb (db) << " != " << expected << " (" << ++mismatches << ")";
        }

        for (const auto db : { 0.0, -0.0, 20.0, -20.0, -6.0, 6.0 })
            EXPECT_EQ (gainFromDb (db), (float) std::pow (10.0, db / 20.0)) << db;
    });
}

} // namespace
} // namespace gate
