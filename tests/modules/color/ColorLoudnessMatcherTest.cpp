#include "modules/color/LoudnessMatcher.h"
#include "tests/modules/color/ColorTestSignals.h"
#include "tests/support/NarrowBuilds.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::color::test;

constexpr double baseRate = 48000.0;

// Runs the matcher for seconds on a 1 kHz reference of the given amplitude (left and right as given)
// and a processed signal wetGainDb louder; returns the last gain in dB.
float run (LoudnessMatcher& m, double seconds, double amplitude, double wetGainDb, bool rightToo = true)
{
    const auto n = (int) (seconds * baseRate);
    const auto wet = dbToGain (wetGainDb);
    float g = 1.0f;

    for (int k = 0; k < n; ++k)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * pi * 1000.0 * k / baseRate));
        const auto r = rightToo ? x : 0.0f;
        g = m.process (x, r, (float) (x * wet), (float) (r * wet));
    }

    return (float) gainToDb (g);
}

LoudnessMatcher enabled (int channels = 2)
{
    LoudnessMatcher m;
    m.prepare (baseRate, channels);
    m.setEnabled (true);
    return m;
}

TEST (ColorLoudnessMatcher, UsesThePublishedKWeightingAt48kHzAndMapsOtherRates)
{
    LoudnessMatcher m;
    m.prepare (48000.0, 2);
    const auto& s1 = m.kWeightingStage (0);
    const auto& s2 = m.kWeightingStage (1);
    EXPECT_EQ (s1.b0, 1.53512485958697);
    EXPECT_EQ (s1.b1, -2.69169618940638);
    EXPECT_EQ (s1.b2, 1.19839281085285);
    EXPECT_EQ (s1.a1, -1.69065929318241);
    EXPECT_EQ (s1.a2, 0.73248077421585);
    EXPECT_EQ (s2.b0, 1.0);
    EXPECT_EQ (s2.b1, -2.0);
    EXPECT_EQ (s2.b2, 1.0);
    EXPECT_EQ (s2.a1, -1.99004745483398);
    EXPECT_EQ (s2.a2, 0.99007225036621);

    // At 44.1 kHz the mapped shelf still gives about +4 dB at high frequencies and unity at DC.
    LoudnessMatcher other;
    other.prepare (44100.0, 2);
    const auto& o = other.kWeightingStage (0);
    EXPECT_NE (o.a1, s1.a1);
    EXPECT_NEAR ((o.b0 + o.b1 + o.b2) / (1.0 + o.a1 + o.a2), 1.0, 0.01);
    EXPECT_NEAR (gainToDb (std::abs ((o.b0 - o.b1 + o.b2) / (1.0 - o.a1 + o.a2))), 4.0, 0.1);

    // Rates out of range fall back to 48 kHz.
    LoudnessMatcher fallback;
    fallback.prepare (8000.0, 2);
    EXPECT_EQ (fallback.kWeightingStage (0).a1, s1.a1);
}

TEST (ColorLoudnessMatcher, SettlesOnTheLevelDifferenceWithinTwelveDecibels)
{
    const struct { double wetDb, expectedDb; } cases[] = { { 6.0, -6.0 }, { -4.0, 4.0 }, { 20.0, -12.0 }, { -20.0, 12.0 } };

    for (const auto& c : cases)
    {
        auto m = enabled();
        EXPECT_NEAR (run (m, 12.0, 0.3, c.wetDb), c.expectedDb, 0.05) << c.wetDb;
        EXPECT_NEAR (m.gainDb(), c.expectedDb, 0.05);
    }

    LoudnessMatcher off;
    off.prepare (baseRate, 2);
    EXPECT_EQ (run (off, 2.0, 0.3, 6.0), 0.0f);
    EXPECT_EQ (off.gainDb(), 0.0f);
}

TEST (ColorLoudnessMatcher, SilenceHoldsTheGain)
{
    auto m = enabled();
    const auto settled = run (m, 10.0, 0.3, 6.0);
    const auto afterTenth = run (m, 0.1, 0.0, 0.0);
    EXPECT_NEAR (afterTenth, settled, 0.05);
    EXPECT_EQ (run (m, 5.0, 0.0, 0.0), afterTenth);

    // A muted output says nothing about loudness either: the ratio is not updated.
    auto muted = enabled();
    EXPECT_EQ (run (muted, 3.0, 0.3, -400.0), 0.0f);
}

TEST (ColorLoudnessMatcher, MonoWeighsItsOneChannelFully)
{
    // A level whose power passes the 1e-8 floor only when not halved: the mono matcher adapts, a
    // stereo one with the same signal on its left alone does not, and one with it on both sides does.
    const auto amplitude = 1.6e-4;
    auto mono = enabled (1);
    auto leftOnly = enabled (2);
    auto both = enabled (2);
    EXPECT_NEAR (run (mono, 6.0, amplitude, 6.0, false), -6.0, 0.1);
    EXPECT_EQ (run (leftOnly, 6.0, amplitude, 6.0, false), 0.0f);
    EXPECT_NEAR (run (both, 6.0, amplitude, 6.0, true), -6.0, 0.1);
}

TEST (ColorLoudnessMatcher, FastAdaptationIsArmedBySwitchingOnAndByBoostOnly)
{
    auto again = enabled();
    auto boosted = enabled();
    (void) run (again, 8.0, 0.3, 6.0);
    (void) run (boosted, 8.0, 0.3, 6.0);

    again.setEnabled (true);
    boosted.boost();
    const auto slow = run (again, 0.5, 0.3, 0.0);
    const auto fast = run (boosted, 0.5, 0.3, 0.0);
    EXPECT_LT (slow, -5.0) << "a repeated enable keeps the slow averaging";
    EXPECT_GT (fast, -3.5) << "a boost adapts fast";

    // Switching off fades the gain out over 20 ms.
    again.setEnabled (false);
    EXPECT_EQ (run (again, 0.02, 0.3, 0.0), 0.0f);
}

TEST (ColorLoudnessMatcher, BlockFormGivesTheSampleBySampleGainsBitForBit)
{
    // Both forms of the block's chains: four lanes, and the halves a processor without four-lane registers runs.
    for (const auto narrow : { false, true })
    {
        SCOPED_TRACE (narrow ? "two-lane halves" : "four lanes");
        std::optional<qn::test::NarrowBuilds> halves;

        if (narrow)
            halves.emplace();

        // Fast and slow adaptation, a silence long enough to hold, switching off and on, full-scale,
        // denormal and non-finite samples, uneven blocks; mono and stereo.
        constexpr int length = 30000;
        std::array<std::vector<float>, 4> signals;

        for (size_t s = 0; s < signals.size(); ++s)
            signals[s] = sine (700.0 + 300.0 * (double) s, 0.2 + 0.2 * (double) s, length, baseRate);

        for (int k = 9000; k < 15000; ++k)
            for (auto& x : signals)
                x[(size_t) k] = k < 14000 ? 0.0f : 1.0e-40f;

        signals[0][20000] = std::numeric_limits<float>::quiet_NaN();
        signals[3][20001] = std::numeric_limits<float>::infinity();
        signals[1][21000] = 1.0f;
        signals[2][21001] = -1.0f;

        for (const auto channels : { 1, 2 })
        {
            auto sampled = enabled (channels);
            auto blocked = enabled (channels);
            std::vector<float> expected, gains ((size_t) length);

            for (int start = 0, b = 0; start < length; ++b)
            {
                const auto n = std::min (b % 2 == 0 ? 512 : 37, length - start);

                for (auto* m : { &sampled, &blocked })
                {
                    if (b == 40)
                        m->boost();

                    if (b == 60 || b == 64)
                        m->setEnabled (b == 64);
                }

                for (int k = start; k < start + n; ++k)
                {
                    const auto i = (size_t) k;
                    expected.push_back (sampled.process (signals[0][i], signals[1][i], signals[2][i], signals[3][i]));
                }

                const auto i = (size_t) start;
                blocked.processBlock (signals[0].data() + i, signals[1].data() + i, signals[2].data() + i, signals[3].data() + i,
                                      gains.data() + i, n);
                start += n;
            }

            EXPECT_EQ (gains, expected) << channels << " channels";
            EXPECT_EQ (blocked.gainDb(), sampled.gainDb());
        }
    }
}

} // namespace
