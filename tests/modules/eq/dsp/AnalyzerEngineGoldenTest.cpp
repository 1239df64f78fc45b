#include "modules/eq/dsp/AnalyzerEngine.h"
#include "tests/support/GoldenHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// A regression net for the frames the analyzer publishes: seeded runs that feed the three taps with
// different left and right programmes in uneven blocks and change the source, channel mode, tilt,
// profile and averaging between analysis passes, hashed bit for bit over every published frame (traces,
// display frequencies and both curves of every trace). Any restructured form must reproduce them.

namespace qn::plugin
{
namespace
{
using qn::test::Dice;
using qn::test::Hash;

AnalyzerSettings randomSettings (Dice& dice)
{
    AnalyzerSettings s;
    s.profile = dice.below (3);
    s.source = dice.below (4);
    s.channelMode = dice.below (3);
    s.slopeComp = dice.below (4);
    s.avgSeconds = 0.05 + dice.below (196) / 100.0;
    return s;
}

/** Per tap and channel a different mix of a swept tone and noise, so that every trace differs. */
float programme (Dice& dice, double rate, int64_t n, int tap, int channel)
{
    const auto t = (double) n / rate;
    const auto hz = 60.0 * (1 + tap + 2 * channel) * (1.0 + 0.5 * std::sin (0.7 * t));
    return (float) (0.3 * std::sin (2.0 * std::numbers::pi * hz * t) + 0.05 * (1 + tap) * dice.signal());
}

void addFrame (Hash& hash, const AnalyzerFrame& frame)
{
    hash.add ((uint32_t) frame.sequence);
    hash.add ((uint32_t) frame.traceCount);
    hash.add (frame.sampleRate);

    for (const auto x : frame.frequencies)
        hash.add (x);

    for (int t = 0; t < frame.traceCount; ++t)
    {
        hash.add ((uint32_t) frame.traces[(size_t) t].tap);
        hash.add ((uint32_t) frame.traces[(size_t) t].channel);

        for (const auto x : frame.averageDb[(size_t) t])
            hash.add (x);

        for (const auto x : frame.peakDb[(size_t) t])
            hash.add (x);
    }
}

uint64_t renderRun (double rate, uint64_t seed)
{
    Dice dice (seed);
    AnalyzerEngine engine;
    engine.prepare (rate, 2048);
    engine.setActive (true);
    engine.setSettings (randomSettings (dice));

    Hash hash;
    std::vector<float> left (2048), right (2048);
    AnalyzerFrame frame;
    int64_t lastSequence = 0;

    for (int64_t position = 0; position < (int64_t) (4.0 * rate);)
    {
        const auto n = 1 + dice.below (2048);

        for (int tap = 0; tap < AnalyzerEngine::numTaps; ++tap)
        {
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = programme (dice, rate, position + i, tap, 0);
                right[(size_t) i] = programme (dice, rate, position + i, tap, 1);
            }

            const float* channels[] { left.data(), right.data() };
            engine.push (tap, channels, 2, n);
        }

        position += n;

        if (dice.chance (5))
            engine.setSettings (randomSettings (dice));

        engine.process (8);

        if (engine.tryFetchFrame (frame) && frame.sequence != lastSequence)
        {
            lastSequence = frame.sequence;
            addFrame (hash, frame);
        }
    }

    hash.add ((uint32_t) lastSequence);
    return hash.value;
}

TEST (AnalyzerEngine, SeededRunsPublishTheirFramesBitForBit)
{
    const struct
    {
        double rate;
        uint64_t seed;
        uint64_t expected;
    } runs[] {
        { 48000.0, 1, 6017772158836982214ull },
        { 44100.0, 2, 9350162179147997059ull },
        { 96000.0, 3, 4892459170772237465ull },
    };

    for (const auto& run : runs)
        EXPECT_EQ (renderRun (run.rate, run.seed), run.expected) << run.rate << " Hz, seed " << run.seed;
}

} // namespace
} // namespace qn::plugin
