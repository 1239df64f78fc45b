#include "modules/deess/DeEssEngine.h"
#include "tests/support/GoldenHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// A regression net for the engine's exact output: seeded scenarios of a voice with sibilant bursts and
// tones, uneven blocks, settings and listen changes (also mid-fade), one or two channels and stray
// non-finite samples, hashed bit for bit with the reduction, level and spectrum it publishes. The
// hashes were taken from the plain per-sample engine, and retaken where a changed mix or output gain
// began to ramp across its block; any faster form must reproduce them exactly.

namespace deess
{
namespace
{
using qn::test::Dice;
using qn::test::Hash;

struct Scenario
{
    const char* name;
    double rate;
    int channels;
    int maxBlock;
    uint64_t seed;
    uint64_t expected;     // every value changing at random between blocks
    uint64_t expectedHeld; // the same with the mix and output gain held (they ramp when they change)
};

DeEssSettings randomSettings (Dice& dice)
{
    DeEssSettings s;
    s.detectMode = dice.below (2);
    s.bandMode = dice.below (2);
    s.channelMode = dice.below (2);
    s.thresholdDb = -80.0f + 80.0f * (float) dice.below (1000) / 1000.0f;
    s.rangeDb = dice.chance (10) ? 0.0f : 24.0f * (float) dice.below (1000) / 1000.0f;
    s.releaseMs = 20.0f + (float) dice.below (480);
    s.attackMs = 0.1f + (float) dice.below (200) / 10.0f;
    s.character = (float) dice.below (101) / 100.0f;
    s.bandLowHz = 1000.0 + dice.below (8000);
    s.bandHighHz = s.bandLowHz + 1000.0 + dice.below (8000);
    s.lookaheadMs = dice.chance (20) ? 0.0f : 15.0f * (float) dice.below (1000) / 1000.0f;
    s.mix = dice.chance (70) ? 1.0f : (float) dice.below (101) / 100.0f;
    s.outputDb = dice.chance (70) ? 0.0f : -12.0f + (float) dice.below (25);
    return s;
}

/** A 150 Hz voice with 5-9 kHz-ish noise bursts and a 6 kHz tone, channels slightly apart. */
float sample (Dice& dice, double rate, int64_t n, int channel)
{
    const auto t = (double) n / rate;
    double voice = 0.0;

    for (int k = 1; k <= 20; k += 3)
        voice += std::sin (2.0 * std::numbers::pi * 150.0 * k * t + channel) / k;

    const auto burst = std::fmod (t, 0.4) < 0.1 ? 0.3 * dice.signal() : 0.0;
    const auto tone = std::fmod (t, 1.3) > 0.9 ? 0.25 * std::sin (2.0 * std::numbers::pi * 6000.0 * t) : 0.0;
    return (float) (0.2 * voice + burst + tone);
}

uint64_t renderScenario (const Scenario& s, BandCascades::Registers registers, bool holdMixAndOutput = false)
{
    Dice dice (s.seed);
    DeEssEngine engine;
    engine.setRegisters (registers);
    const auto first = randomSettings (dice);
    engine.setParameters (first);
    engine.prepare (s.rate);
    Hash hash;
    int64_t position = 0;
    juce::AudioBuffer<float> block (s.channels, s.maxBlock);
    engine.setListenMode (-1);

    int64_t nextChange = 0;

    while (position < (int64_t) (4.0 * s.rate))
    {
        // Settings, listen mode and re-preparing change every 0.6 s at most, at block starts.
        if (position >= nextChange)
        {
            nextChange = position + dice.below ((int) (0.6 * s.rate));
            auto settings = randomSettings (dice);

            if (holdMixAndOutput)
            {
                settings.mix = first.mix;
                settings.outputDb = first.outputDb;
            }

            engine.setParameters (settings);

            if (dice.chance (40))
                engine.setListenMode (dice.below (3) - 1);

            if (dice.chance (15))
                engine.prepare (s.rate);
        }

        const auto n = 1 + dice.below (s.maxBlock);
        block.setSize (s.channels, n, false, false, true);

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, sample (dice, s.rate, position + i, ch));

        if (dice.chance (2))
            block.setSample (dice.below (s.channels), dice.below (n), dice.chance (50) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());

        position += n;
        engine.process (block);

        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < n; ++i)
                hash.add (block.getSample (ch, i));

        hash.add (engine.blockMaxReductionDb());
        hash.add (engine.spectralDetector().levelDb);

        for (int k = 0; k < SpectralDetector::numBins; k += 16)
            hash.add (engine.spectralDetector().slowSpectrum[(size_t) k]);
    }

    return hash.value;
}

// The seeded scenarios, and the same with the mix and output gain held through every other change: then
// neither moves, and the output is bit for bit what the engine gave before they ramped.
TEST (DeEssEngine, SeededScenariosReproduceTheirOutputBitForBit)
{
    const Scenario scenarios[] {
        { "stereo, 48 kHz, blocks up to 512", 48000.0, 2, 512, 1, 12633713252918493209ull, 7543912475223576041ull },
        { "stereo, 44.1 kHz, blocks up to 1500", 44100.0, 2, 1500, 2, 1858496628850332453ull, 17174175265070295989ull },
        { "mono, 48 kHz, blocks up to 64", 48000.0, 1, 64, 3, 18024423305966995017ull, 11339882341306237084ull },
        { "three channels, 96 kHz, blocks up to 700", 96000.0, 3, 700, 4, 15243058632957717136ull, 6140385045754741573ull },
        { "stereo, 48 kHz, blocks up to 3 samples", 48000.0, 2, 3, 5, 6495155304391430734ull, 17387351648435799570ull },
    };

    for (const auto registers : { BandCascades::Registers::best, BandCascades::Registers::plain })
        for (const auto& s : scenarios)
            for (const auto held : { false, true })
                EXPECT_EQ (renderScenario (s, registers, held), held ? s.expectedHeld : s.expected)
                    << s.name << (registers == BandCascades::Registers::plain ? ", plain" : "") << (held ? ", mix and output held" : "");
}

// Both register paths, against three separate chains of sections, over coefficient changes and loud,
// quiet and silent stretches.
TEST (DeEssEngine, BandCascadeLanesEqualSeparateSectionChainsBitForBit)
{
    for (const auto registers : { BandCascades::Registers::best, BandCascades::Registers::plain })
    {
        Dice dice (9);
        BandCascades lanes;
        std::array<std::array<qn::dsp::BiquadSection, BandCascades::sections>, 3> chains;
        constexpr int n = 300;
        std::array<std::array<float, n>, 3> in;
        std::array<std::array<double, n>, 3> out;

        for (int round = 0; round < 40; ++round)
        {
            const auto rate = round % 2 == 0 ? 48000.0 : 44100.0;
            const auto highPass = qn::dsp::butterworthHighPass (1000.0 + dice.below (8000), rate);
            const auto lowPass = qn::dsp::butterworthLowPass (10000.0 + dice.below (10000), rate);

            for (int i = 0; i < BandCascades::sections; ++i)
            {
                lanes.design[(size_t) i].setCoefficients (i < 2 ? highPass : lowPass);

                for (auto& chain : chains)
                    chain[(size_t) i].setCoefficients (i < 2 ? highPass : lowPass);
            }

            const auto scale = round % 5 == 4 ? 0.0f : std::pow (10.0f, (float) -dice.below (8));

            for (auto& channel : in)
                for (auto& x : channel)
                    x = scale * dice.signal();

            const auto count = 1 + dice.below (n);
            lanes.process (in[0].data(), in[1].data(), in[2].data(), out[0].data(), out[1].data(), out[2].data(), count, registers);

            for (size_t c = 0; c < 3; ++c)
                for (int k = 0; k < count; ++k)
                {
                    auto x = in[c][(size_t) k];

                    for (auto& section : chains[c])
                        x = section.processSampleUnchecked (x);

                    ASSERT_EQ (std::bit_cast<uint64_t> (out[c][(size_t) k]), std::bit_cast<uint64_t> ((double) x))
                        << "cascade " << c << ", round " << round << ", sample " << k << (registers == BandCascades::Registers::plain ? ", plain" : "");
                }
        }
    }
}

} // namespace
} // namespace deess
