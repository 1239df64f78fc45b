#include "modules/eq/dsp/EqEngine.h"
#include "tests/support/GoldenHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

// A regression net for the engine's exact output: seeded scenarios of a tone-and-noise programme with
// loud and quiet stretches, uneven blocks, random bands (every type, placement and slope) and dynamics
// changing between blocks, solo and delta listening, one or two channels and stray non-finite samples,
// hashed bit for bit with the dynamics offsets and levels the detector reports. Any restructured or
// faster form of the band chain or the detector must reproduce them exactly.

namespace qn::plugin
{
namespace
{
using qn::test::Dice;
using qn::test::Hash;

double fraction (Dice& dice) { return dice.below (1001) / 1000.0; }

EqBandRecord randomBand (Dice& dice)
{
    EqBandRecord b;
    b.active = dice.chance (60);
    b.bypass = dice.chance (10);
    b.type = dice.below (8);
    b.placement = dice.chance (60) ? 0 : dice.below (5);
    b.freq = 20.0 * std::pow (1000.0, fraction (dice));
    b.gain = -24.0 + 48.0 * fraction (dice);
    b.q = 0.1 * std::pow (200.0, fraction (dice));
    b.shape = fraction (dice);
    b.slope = 12.0 + 6.0 * dice.below (15);
    return b;
}

EqDynamicsRecord randomDynamics (Dice& dice, const EqBandRecord& band)
{
    EqDynamicsRecord d;
    d.dynActive = dice.chance (50);
    d.dynRange = -24.0 + 48.0 * fraction (dice);
    d.dynAuto = dice.chance (50);
    d.dynThreshold = -80.0 + 80.0 * fraction (dice);
    d.dynAttack = 0.5 + 100.0 * fraction (dice);
    d.dynRelease = 5.0 + 1000.0 * fraction (dice);
    d.freq = band.freq;
    d.q = band.q;
    return d;
}

/** Mostly small moves: a few bands change at a time, as under automation. */
void changeFrame (Dice& dice, EqParameterFrame& frame)
{
    for (int n = 1 + dice.below (4); n > 0; --n)
    {
        const auto k = (size_t) dice.below (numBands);
        auto& b = frame.bands[k];

        if (dice.chance (50))
            b = randomBand (dice);
        else
            b.gain = -24.0 + 48.0 * fraction (dice);

        frame.dynamics[k] = randomDynamics (dice, b);
    }

    if (dice.chance (20))
        frame.outputGainDb = dice.chance (30) ? 0.0 : -12.0 + 24.0 * fraction (dice);

    if (dice.chance (10))
        frame.gainScale = 2.0 * fraction (dice);
}

/** Tones at 80 Hz and 2.5 kHz with noise, loud and quiet in turns, channels slightly apart. */
float programme (Dice& dice, double rate, int64_t n, int channel)
{
    const auto t = (double) n / rate;
    const auto level = std::fmod (t, 0.7) < 0.35 ? 0.5 : 0.0004;
    const auto tones = std::sin (2.0 * std::numbers::pi * 80.0 * t + channel) + 0.5 * std::sin (2.0 * std::numbers::pi * 2500.0 * t);
    return (float) (level * (0.6 * tones + 0.4 * dice.signal()));
}

struct Scenario
{
    const char* name;
    double rate;
    int channels;
    int maxBlock;
    uint64_t seed;
    uint64_t expected;
};

uint64_t renderScenario (const Scenario& s)
{
    Dice dice (s.seed);
    auto engine = std::make_unique<EqEngine>();
    engine->prepare (s.rate, s.maxBlock);
    EqParameterFrame frame;

    for (int k = 0; k < numBands; ++k)
    {
        frame.bands[(size_t) k] = randomBand (dice);
        frame.dynamics[(size_t) k] = randomDynamics (dice, frame.bands[(size_t) k]);
    }

    Hash hash;
    std::vector<std::vector<float>> block ((size_t) s.channels, std::vector<float> ((size_t) s.maxBlock));
    std::vector<float*> pointers;

    for (auto& channel : block)
        pointers.push_back (channel.data());

    for (int64_t position = 0; position < (int64_t) (3.0 * s.rate);)
    {
        if (dice.chance (8))
            changeFrame (dice, frame);

        if (dice.chance (1))
            engine->setSoloBand (dice.chance (50) ? -1 : dice.below (numBands));

        if (dice.chance (1))
            engine->setDeltaListenBand (dice.chance (60) ? -1 : dice.below (numBands));

        const auto n = 1 + dice.below (s.maxBlock);

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < n; ++i)
                block[(size_t) ch][(size_t) i] = programme (dice, s.rate, position + i, ch);

        if (dice.chance (1))
            block[(size_t) dice.below (s.channels)][(size_t) dice.below (n)] = dice.chance (50) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

        engine->publishFrame (frame);
        engine->process (pointers.data(), s.channels, n);
        position += n;

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < n; ++i)
                hash.add (block[(size_t) ch][(size_t) i]);

        for (int k = 0; k < numBands; ++k)
        {
            hash.add (engine->dynamicOffsetsDb()[k]);
            hash.add (engine->bandLevelsDb()[k]);
        }
    }

    return hash.value;
}

TEST (EqEngine, SeededScenariosReproduceTheirOutputAndDetectorReadingsBitForBit)
{
    const Scenario scenarios[] {
        { "stereo, 48 kHz, blocks up to 512", 48000.0, 2, 512, 1, 10978690321317708677ull },
        { "stereo, 44.1 kHz, blocks up to 1500", 44100.0, 2, 1500, 2, 11993742219476880646ull },
        { "mono, 48 kHz, blocks up to 64", 48000.0, 1, 64, 3, 14372914351788355571ull },
        { "stereo, 96 kHz, blocks up to 700", 96000.0, 2, 700, 4, 6735789365322706844ull },
        { "stereo, 48 kHz, blocks up to 3 samples", 48000.0, 2, 3, 5, 18191864541709806896ull },
    };

    for (const auto& s : scenarios)
        EXPECT_EQ (renderScenario (s), s.expected) << s.name;
}

} // namespace
} // namespace qn::plugin
