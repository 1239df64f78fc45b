#include "modules/comp/CompEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qn::comp
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Stereo blocks of loud noise over a slow sine, the same for every engine given the same seed. */
struct Source
{
    explicit Source (unsigned seed) : random (seed) {}

    void fill (std::array<std::vector<float>, 2>& channels, int n)
    {
        for (auto& channel : channels)
        {
            channel.resize ((size_t) n);

            for (auto& x : channel)
                x = 0.4f * std::uniform_real_distribution<float> (-1.0f, 1.0f) (random) + 0.3f * (float) std::sin (0.01 * (double) count++);
        }
    }

    std::mt19937 random;
    long count = 0;
};

/** Runs blocks of the source (of up to block samples, every third one shorter) through the engine's
    first `channels`; returns every output sample and the levels' sum.
*/
std::vector<float> render (CompEngine& engine, Source& source, int blocks, double& levelSum, int block = blockSize, int channels = 2)
{
    std::vector<float> out;
    std::array<std::vector<float>, 2> io;

    for (int b = 0; b < blocks; ++b)
    {
        const auto n = b % 3 == 2 ? std::min (77, block - 1) : block;
        source.fill (io, n);
        std::array<float*, 2> main { io[0].data(), io[1].data() };
        const auto levels = engine.process (main.data(), channels, nullptr, 0, n);
        levelSum += levels.inputDb + levels.outputDb + levels.gainReductionDb + levels.detectorDb + levels.saturationDb;

        for (int c = 0; c < channels; ++c)
            out.insert (out.end(), io[(size_t) c].begin(), io[(size_t) c].end());
    }

    return out;
}

/** What a used engine goes through before it runs again: a reset, or a prepare (again) in a format. */
struct Again
{
    bool prepare = false;
    double rate = qn::comp::rate;
    int block = blockSize, channels = 2;
};

struct ResetCase
{
    std::string name;
    int hq;
    float lookaheadMs, amount, mix;
    Again again;
};

// Each case keeps a different set of states busy: lookahead and dry lines, oversampler filters,
// saturators' DC blockers, the detector's followers, the sidechain filter and the mix ramp. Prepared
// again, the engine keeps what it built where the format allows (its oversamplers' designs, say): it
// must still run as a new one prepared in that format.
TEST (CompEngine, AResetOrPreparedAgainEngineRunsAsAFreshlyPreparedOne)
{
    const ResetCase cases[] {
        { "reset: base rate, lookahead, saturation", 0, 5.0f, 0.8f, 100.0f, {} },
        { "reset: 2x, saturation, half mix", 1, 0.0f, 0.5f, 50.0f, {} },
        { "reset: 4x, lookahead, no saturation", 2, 12.0f, 0.0f, 100.0f, {} },
        { "prepared again: 2x, saturation, half mix", 1, 0.0f, 0.5f, 50.0f, { true } },
        { "prepared again: 4x, lookahead, saturation", 2, 5.0f, 0.8f, 100.0f, { true } },
        { "prepared again: 4x, a smaller block", 2, 5.0f, 0.8f, 100.0f, { true, rate, 64 } },
        { "prepared again: 4x, a larger block", 2, 5.0f, 0.8f, 100.0f, { true, rate, 1024 } },
        { "prepared again: 4x, mono", 2, 5.0f, 0.8f, 100.0f, { true, rate, blockSize, 1 } },
        { "prepared again: 2x at 96 kHz", 1, 5.0f, 0.5f, 100.0f, { true, 96000.0 } },
        { "prepared again: 4x at 44.1 kHz", 2, 12.0f, 0.8f, 50.0f, { true, 44100.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CompEngine::Settings settings;
        settings.detector.thresholdDb = -30.0f;
        settings.detector.ratio = 6.0f;
        settings.detector.autoRelease = c.hq != 1;
        settings.hq = c.hq;
        settings.lookaheadMs = c.lookaheadMs;
        settings.amount = c.amount;
        settings.character = 0.4f;
        settings.mix = c.mix;
        settings.scHpHz = 150.0f;
        settings.autoMakeup = true;

        const auto& again = c.again;
        CompEngine used, fresh;
        used.prepare (rate, 2, blockSize);
        used.setParameters (settings);
        double ignored = 0.0;
        Source warmUp (7);
        render (used, warmUp, 40, ignored);

        if (again.prepare)
        {
            used.prepare (again.rate, again.channels, again.block);
            used.setParameters (settings);
        }
        else
        {
            used.reset();
        }

        fresh.prepare (again.rate, again.channels, again.block);
        fresh.setParameters (settings);
        EXPECT_EQ (used.latencySamples(), fresh.latencySamples());

        double usedLevels = 0.0, freshLevels = 0.0;
        Source a (11), b (11);
        const auto afterReset = render (used, a, 30, usedLevels, again.block, again.channels);
        const auto fromFresh = render (fresh, b, 30, freshLevels, again.block, again.channels);

        ASSERT_EQ (afterReset.size(), fromFresh.size());
        EXPECT_EQ (std::memcmp (afterReset.data(), fromFresh.data(), afterReset.size() * sizeof (float)), 0);
        EXPECT_EQ (usedLevels, freshLevels);
    }
}

TEST (CompEngine, CallsBeyondWhatWasPreparedLeaveTheAudioAlone)
{
    std::array<std::vector<float>, 2> io { std::vector<float> (2 * blockSize, 0.5f), std::vector<float> (2 * blockSize, 0.5f) };
    std::array<float*, 2> main { io[0].data(), io[1].data() };

    CompEngine unprepared;
    unprepared.setParameters ({});
    unprepared.reset();
    EXPECT_EQ (unprepared.latencySamples(), 0);
    EXPECT_EQ (unprepared.process (main.data(), 2, nullptr, 0, blockSize).inputDb, -100.0f);

    CompEngine mono;
    mono.prepare (rate, 1, blockSize);
    mono.setParameters ({});
    mono.process (main.data(), 2, nullptr, 0, blockSize);        // more channels than prepared
    mono.process (main.data(), 1, nullptr, 0, 2 * blockSize);    // a longer block than prepared
    mono.process (main.data(), 1, nullptr, 0, 0);

    for (const auto& channel : io)
        for (const auto x : channel)
            ASSERT_EQ (x, 0.5f);
}

} // namespace
} // namespace qn::comp
