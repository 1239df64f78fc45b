#include "modules/color/ColorEngine.h"
#include "tests/modules/color/ColorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace qn::color
{
namespace
{
using Channels = std::vector<std::vector<float>>;

/** An engine fed block by block, its parameters applied before every block as the processor does. */
struct EngineRig
{
    std::unique_ptr<ColorEngine> engine = ColorEngine::create();
    ColorParameterSnapshot parameters;

    bool prepare (double rate, int maxBlock = 512, int channels = 2)
    {
        engine->applyParameters (parameters);
        return engine->prepare ({ rate, maxBlock, channels });
    }

    /** Runs signal through in blocks; before each block, change (block start) may alter the parameters. */
    void run (Channels& signal, int block, const std::function<void (int)>& change = {})
    {
        const auto length = (int) signal[0].size();

        for (int start = 0; start < length; start += block)
        {
            if (change)
                change (start);

            engine->applyParameters (parameters);
            std::array<float*, 2> pointers {};

            for (size_t c = 0; c < signal.size(); ++c)
                pointers[c] = signal[c].data() + start;

            engine->process (pointers.data(), std::min (block, length - start));
        }
    }
};

Channels stereoSine (double hz, double amplitude, int length, double rate)
{
    const auto s = test::sine (hz, amplitude, length, rate);
    return { s, s };
}

TEST (ColorEngine, ChoosesItsOversamplingByRateAndRefusesUnsupportedRates)
{
    struct Case
    {
        double rate;
        int factor; // 0: refused
        bool handBuilt;
    };

    const Case cases[] = {
        { 31999.0, 0, false }, { 192001.0, 0, false }, { std::numeric_limits<double>::quiet_NaN(), 0, false },
        { 32000.0, 8, true }, { 44100.0, 8, false }, { 48000.0, 8, false }, { 80000.0, 8, false },
        { 88200.0, 4, false }, { 96000.0, 4, false }, { 160000.0, 4, false }, { 176400.0, 2, false }, { 192000.0, 2, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (chooseOversamplingFactor (c.rate), c.factor) << c.rate;

        EngineRig rig;
        rig.parameters.drive = 1.0f;
        const auto accepted = rig.prepare (c.rate);
        EXPECT_EQ (accepted, c.factor != 0) << c.rate;

        auto signal = stereoSine (1000.0, 0.5, 2048, 48000.0);
        const auto input = signal;
        rig.run (signal, 512);

        if (! accepted)
        {
            EXPECT_EQ (rig.engine->latencySamples(), 0) << c.rate;
            EXPECT_EQ (signal, input) << c.rate;
            continue;
        }

        EXPECT_EQ (rig.engine->oversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (rig.engine->usesHandBuiltStages(), c.handBuilt) << c.rate;
        EXPECT_GT (rig.engine->latencySamples(), 0) << c.rate;
        EXPECT_NE (signal, input) << c.rate;
    }
}

TEST (ColorEngine, RefusesChannelCountsAndBlockSizesItCannotTake)
{
    const ColorPrepareSpec refused[] = { { 48000.0, 512, 3 }, { 48000.0, 512, 0 }, { 48000.0, 0, 2 }, { 48000.0, 1048577, 2 } };

    for (const auto& spec : refused)
    {
        auto engine = ColorEngine::create();
        ASSERT_TRUE (engine->prepare ({ 48000.0, 512, 2 }));
        EXPECT_FALSE (engine->prepare (spec)) << spec.numChannels << " " << spec.maxBlockSize;
        EXPECT_EQ (engine->latencySamples(), 0);

        std::vector<float> left (64, 0.5f), right (64, 0.5f);
        std::array<float*, 2> pointers { left.data(), right.data() };
        engine->process (pointers.data(), 64);
        EXPECT_EQ (left, std::vector<float> (64, 0.5f));
    }

    // A missing second channel leaves the block as it was.
    auto engine = ColorEngine::create();
    ASSERT_TRUE (engine->prepare ({ 48000.0, 1048576, 2 }));
    std::vector<float> left (64, 0.5f);
    std::array<float*, 2> pointers { left.data(), nullptr };
    engine->process (pointers.data(), 64);
    EXPECT_EQ (left, std::vector<float> (64, 0.5f));
}

TEST (ColorEngine, BypassGivesTheInputDelayedByTheLatencyBitForBitAndNonFiniteInputBecomesSilence)
{
    EngineRig rig;
    rig.parameters.drive = 1.0f;
    rig.parameters.outputDb = 6.0f;
    ASSERT_TRUE (rig.prepare (48000.0));
    const auto latency = rig.engine->latencySamples();

    auto signal = stereoSine (440.0, 0.7, 24000, 48000.0);
    const int nanAt = 12000;
    signal[0][nanAt] = std::numeric_limits<float>::quiet_NaN();
    signal[1][nanAt + 1] = std::numeric_limits<float>::infinity();
    const auto input = signal;

    rig.run (signal, 256, [&] (int start) { rig.parameters.bypass = start >= 4800; });

    // From 20 ms after the switch on, the dry path alone.
    for (int i = 4800 + 960 + 256; i < (int) input[0].size(); ++i)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const auto expected = i - latency == nanAt + (int) c ? 0.0f : input[c][(size_t) (i - latency)];
            ASSERT_EQ (signal[c][(size_t) i], expected) << "channel " << c << " sample " << i;
        }
    }

    // Blocks shorter than the latency carry the dry samples across calls just as exactly.
    EngineRig bypassed;
    bypassed.parameters.bypass = true;
    ASSERT_TRUE (bypassed.prepare (48000.0));
    auto uneven = input;
    const int sizes[] { 1, 2, 5, 7, 300 };

    for (int start = 0, b = 0; start < 6000; ++b)
    {
        const auto n = sizes[b % 5];
        std::array<float*, 2> pointers { uneven[0].data() + start, uneven[1].data() + start };
        bypassed.engine->process (pointers.data(), n);
        start += n;
    }

    for (int i = 0; i < 6000; ++i)
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (uneven[c][(size_t) i], i < latency ? 0.0f : input[c][(size_t) (i - latency)]) << "channel " << c << " sample " << i;

    // Not bypassed, the NaN clears the chain and nothing non-finite comes out.
    EngineRig running;
    running.parameters.drive = 1.0f;
    ASSERT_TRUE (running.prepare (48000.0));
    auto again = input;
    running.run (again, 256);

    for (const auto& channel : again)
        for (const auto v : channel)
            ASSERT_TRUE (std::isfinite (v));

    EXPECT_GT (test::rms (again[0], nanAt + 2400, 4800), 0.1);
}

TEST (ColorEngine, PreparedAgainAtAnotherRateItSoundsAsAFreshEngine)
{
    // The settled design made at the first rate must not outlive the second prepare.
    const std::tuple<double, double> rates[] = { { 48000.0, 96000.0 }, { 96000.0, 44100.0 }, { 48000.0, 48000.0 } };

    for (const auto& [first, second] : rates)
    {
        for (const auto style : { 0, 1, 2 })
        {
            EngineRig used, fresh;

            for (auto* rig : { &used, &fresh })
            {
                rig->parameters.style = style;
                rig->parameters.drive = 0.8f;
                rig->parameters.character = 0.4f;
            }

            ASSERT_TRUE (used.prepare (first));
            auto warmUp = stereoSine (330.0, 0.5, 4096, first);
            used.run (warmUp, 512);

            ASSERT_TRUE (used.prepare (second));
            ASSERT_TRUE (fresh.prepare (second));
            auto a = stereoSine (220.0, 0.6, 4096, second);
            auto b = a;
            used.run (a, 512);
            fresh.run (b, 512);
            EXPECT_EQ (a, b) << first << " then " << second << ", style " << style;
        }
    }
}

TEST (ColorEngine, SubBlocksEndWhereTheOversampledRampsEnd)
{
    EngineRig rig;
    ASSERT_TRUE (rig.prepare (48000.0, 512));
    auto signal = stereoSine (100.0, 0.3, 4096, 48000.0);

    rig.run (signal, 4096);
    EXPECT_EQ (rig.engine->lastSubBlockCount(), 8);

    // A 20 ms drive ramp is 960 host samples: 512 + 448, then 512 x 6 + 64.
    rig.parameters.drive = 0.8f;
    rig.run (signal, 4096);
    EXPECT_EQ (rig.engine->lastSubBlockCount(), 9);
}

TEST (ColorEngine, StaticAndRampingFormsGiveTheSameSamplesInMonoAndStereo)
{
    for (const auto channels : { 1, 2 })
    {
        for (const auto style : { 0, 1, 2 })
        {
            EngineRig plain, ramping;

            for (auto* rig : { &plain, &ramping })
            {
                rig->parameters.style = style;
                rig->parameters.lowCutOn = true;
                rig->parameters.lowCutHz = 80.0f;
                rig->parameters.tone = 0.3f;
                ASSERT_TRUE (rig->prepare (48000.0, 512, channels));
            }

            ramping.engine->forceRampingForm (true);

            auto a = stereoSine (220.0, 0.6, 14400, 48000.0);
            a.resize ((size_t) channels);
            auto b = a;

            // The drive ramps, then holds: the static continuation must join the ramp seamlessly.
            const auto change = [] (EngineRig& rig)
            {
                return [&rig] (int start)
                {
                    rig.parameters.drive = start >= 4800 ? 0.9f : 0.2f;
                    rig.parameters.compensate = start >= 9600;
                };
            };

            plain.run (a, 480, change (plain));
            ramping.run (b, 480, change (ramping));
            EXPECT_EQ (a, b) << channels << " channels, style " << style;
        }
    }

    // One channel and two equal channels give the same left output.
    EngineRig mono, stereo;
    mono.parameters.drive = 0.7f;
    stereo.parameters.drive = 0.7f;
    ASSERT_TRUE (mono.prepare (48000.0, 512, 1));
    ASSERT_TRUE (stereo.prepare (48000.0, 512, 2));
    auto m = stereoSine (300.0, 0.5, 4800, 48000.0);
    auto s = m;
    m.resize (1);
    mono.run (m, 512);
    stereo.run (s, 512);
    EXPECT_EQ (m[0], s[0]);
}

TEST (ColorEngine, OversamplingInPiecesGivesTheWholeSubBlocksSamples)
{
    // At 8x (the framework's stages at 48 kHz, the hand-built ones at 32 kHz) a sub-block runs in pieces,
    // each one's downsampling with the next one's upsampling: the same samples as whole
    // sub-blocks, whatever the block lengths (shorter than a piece, not a multiple of one), through the
    // settled, ramping and sample-by-sample forms, style changes, bypass and non-finite inputs.
    for (const auto rate : { 48000.0, 32000.0 })
        for (const auto channels : { 1, 2 })
            for (const auto form : { 0, 1, 2 })
            {
                EngineRig whole, pieces;

                for (auto* rig : { &whole, &pieces })
                {
                    rig->parameters.drive = 0.6f;
                    rig->parameters.dynamicsOn = true;
                    rig->parameters.dynamics = 0.5f;
                    ASSERT_TRUE (rig->prepare (rate, 512, channels));
                    rig->engine->forceRampingForm (form > 0);
                    rig->engine->rampSampleBySample (form == 2);
                }

                whole.engine->oversampleWholeSubBlocks (true);

                auto a = stereoSine (330.0, 0.7, 12000, rate);
                a[0][3001] = std::numeric_limits<float>::quiet_NaN();
                a[1][7777] = -std::numeric_limits<float>::infinity();
                a.resize ((size_t) channels);
                auto b = a;

                const auto change = [] (ColorParameterSnapshot& p, int start)
                {
                    p.style = start >= 6000 ? 2 : (start >= 2000 ? 1 : 0);
                    p.drive = start >= 4000 ? 0.3f : 0.6f;
                    p.tone = start >= 5000 ? 0.4f : 0.0f;
                    p.bypass = start >= 9000 && start < 10000;
                };

                const int sizes[] { 7, 512, 33, 100, 1, 260, 64, 65 };

                for (int start = 0, k = 0; start < (int) a[0].size(); ++k)
                {
                    const auto n = std::min (sizes[k % 8], (int) a[0].size() - start);
                    Channels x, y;

                    for (size_t c = 0; c < a.size(); ++c)
                    {
                        x.emplace_back (a[c].begin() + start, a[c].begin() + start + n);
                        y.emplace_back (b[c].begin() + start, b[c].begin() + start + n);
                    }

                    change (whole.parameters, start);
                    change (pieces.parameters, start);
                    whole.run (x, n);
                    pieces.run (y, n);
                    ASSERT_EQ (x, y) << rate << " Hz, " << channels << " channels, form " << form << ", block at " << start;
                    start += n;
                }
            }
}

TEST (ColorEngine, StaticAndRampingFormsAgreeWithTheDynamicsStageOn)
{
    // The settled form runs the dynamics stage over whole chunks; its gains must still follow the
    // held peak and envelopes sample by sample.
    for (const auto dynamics : { -0.6f, 0.6f })
    {
        EngineRig plain, ramping;

        for (auto* rig : { &plain, &ramping })
        {
            rig->parameters.style = 1;
            rig->parameters.drive = 0.6f;
            rig->parameters.dynamicsOn = true;
            rig->parameters.dynamics = dynamics;
            ASSERT_TRUE (rig->prepare (48000.0, 512, 2));
        }

        ramping.engine->forceRampingForm (true);

        // Bursts over a quiet tone, so that attacks, holds and releases all occur.
        auto a = stereoSine (180.0, 0.05, 9600, 48000.0);

        for (size_t k = 0; k < a[0].size(); ++k)
            if ((k / 1200) % 2 == 1)
                a[0][k] = a[1][k] = 0.8f * std::sin (0.37f * (float) k) * std::sin (0.011f * (float) k);

        auto b = a;
        plain.run (a, 480);
        ramping.run (b, 480);
        EXPECT_EQ (a, b) << "dynamics " << dynamics;
    }
}

TEST (ColorEngine, SwitchedOnAfterALongTimeOffTheSettledFormContinuesAsTheSampleBySampleForm)
{
    // The settled form keeps only the state of the dynamics stage and the cuts while they are off; when
    // they come on, its output must stay within the bound of the sample-by-sample form that ran them all
    // along. Loud bursts at full scale, a quiet passage with attacks between -80 and -60 dBFS and denormal
    // stretches, non-finite samples, loud again, then everything on; the display and the dynamics readings
    // are compared after every block.
    const auto program = [] (int channels)
    {
        auto x = stereoSine (150.0, 0.02, 43200, 48000.0);

        for (size_t k = 0; k < x[0].size(); ++k)
        {
            const auto burst = (k / 2400) % 3 == 1;
            const auto quiet = k >= 14400 && k < 26400;
            const auto v = 0.9f * std::sin (0.41f * (float) k) * std::sin (0.0023f * (float) k);
            const auto level = quiet ? (burst ? 4.0e-4f : 1.0e-6f) : (burst ? 1.0f : 0.3f);
            x[0][k] = level * (burst ? v / 0.9f : x[0][k] / 0.02f);
            x[1][k] = 0.7f * x[0][k] - 0.3f * level * std::cos (0.13f * (float) k);

            if (quiet && k % 4800 < 480)
                x[0][k] = x[1][k] = (k % 2 == 0 ? 1.0e-41f : -1.0e-41f);
        }

        x[1][14000] = std::numeric_limits<float>::quiet_NaN();
        x[0][26000] = std::numeric_limits<float>::infinity();
        x[1][26001] = -std::numeric_limits<float>::infinity();
        x.resize ((size_t) channels);
        return x;
    };

    const auto change = [] (ColorParameterSnapshot& p, int start)
    {
        const auto on = start >= 33600;
        p.drive = 0.7f;
        p.dynamicsOn = on;
        p.dynamics = start >= 38400 ? -0.8f : 0.7f;
        p.lowCutOn = on;
        p.lowCutHz = 120.0f;
        p.highCutOn = on;
        p.highCutHz = 9000.0f;
        p.tone = start >= 24000 ? -0.4f : 0.0f;
    };

    for (const auto channels : { 1, 2 })
    {
        EngineRig reference, settled;

        for (auto* rig : { &reference, &settled })
        {
            change (rig->parameters, 0);
            ASSERT_TRUE (rig->prepare (48000.0, 512, channels));
            (void) rig->engine->readActivity(); // an editor shows the display from the start
        }

        reference.engine->forceRampingForm (true);
        reference.engine->rampSampleBySample (true);

        auto a = program (channels);
        auto b = a;

        for (int start = 0; start < (int) a[0].size(); start += 480)
        {
            change (reference.parameters, start);
            change (settled.parameters, start);
            Channels ra, rb;

            for (size_t c = 0; c < a.size(); ++c)
            {
                ra.emplace_back (a[c].begin() + start, a[c].begin() + start + 480);
                rb.emplace_back (b[c].begin() + start, b[c].begin() + start + 480);
            }

            reference.run (ra, 480);
            settled.run (rb, 480);

            for (size_t c = 0; c < ra.size(); ++c)
                ASSERT_LT (test::largestDifferenceDb (ra[c], rb[c]), test::formBoundDb) << channels << " channels, block at " << start;

            const auto x = reference.engine->readActivity(), y = settled.engine->readActivity();
            ASSERT_NEAR (x.inputLevel, y.inputLevel, 1.0e-6f) << start;
            ASSERT_NEAR (x.saturation, y.saturation, 1.0e-6f) << start;
            ASSERT_NEAR (x.transient, y.transient, 1.0e-6f) << start;
            ASSERT_NEAR (x.dynamicsGainDb, y.dynamicsGainDb, 1.0e-5f) << start;
        }
    }
}

TEST (ColorEngine, HeardAgainAfterRunningUnheardItSoundsAsIfItHadBeenHeardAllAlong)
{
    // What the chain's switch maps to: unheard for 0.55 s (from a block's start), then heard. From then on
    // the output must stay within the bound of an engine heard all along, whatever comes on after: the
    // dynamics (both ways), the auto gain, the cuts, the tone, the own bypass going off, a style change
    // started while unheard.
    // The input reaches every branch: full-scale bursts and squares, a quiet passage with attacks between
    // -80 and -60 dBFS, denormal stretches, silence long enough for the auto gain to hold, non-finite
    // samples before and after the switch.
    constexpr int length = 43200, block = 397, heardFrom = 66 * block;
    const auto program = [] (int channels)
    {
        auto x = stereoSine (150.0, 0.3, length, 48000.0);

        for (size_t k = 0; k < x[0].size(); ++k)
        {
            const auto burst = (k / 2400) % 3 == 1;
            const auto quiet = k >= 9600 && k < 16800;
            const auto v = std::sin (0.41f * (float) k) * std::sin (0.0023f * (float) k);
            const auto level = quiet ? (burst ? 4.0e-4f : 1.0e-6f) : (burst ? 1.0f : 0.3f);
            x[0][k] = level * (burst ? v : x[0][k] / 0.3f);
            x[1][k] = 0.7f * x[0][k] - 0.3f * level * std::cos (0.13f * (float) k);

            if (quiet && k % 2400 < 240)
                x[0][k] = x[1][k] = (k % 2 == 0 ? 1.0e-41f : -1.0e-41f);

            if (k >= 16800 && k < 24000)
                x[0][k] = x[1][k] = 0.0f;

            if (k >= 30000 && k < 30400)
                x[0][k] = x[1][k] = (k / 7) % 2 == 0 ? 1.0f : -1.0f;
        }

        x[1][5000] = std::numeric_limits<float>::quiet_NaN();
        x[0][25000] = std::numeric_limits<float>::infinity();
        x[0][33000] = -std::numeric_limits<float>::infinity();
        x[1][33001] = std::numeric_limits<float>::quiet_NaN();
        x.resize ((size_t) channels);
        return x;
    };

    enum Setting
    {
        atRest,      // the factory settings: dynamics, cuts and auto gain off, tone flat
        waking,      // at rest while unheard; then the dynamics softening, the tone, the auto gain, the cuts
                     // and the dynamics lifting come on one after another
        allOn,       // everything on from the start, the dynamics lifting attacks
        changing     // softening, a style change and a drive ramp while unheard; bypassed at the switch, then
                     // the bypass off, the dynamics lifting, the auto gain and the cuts on
    };

    const auto settings = [] (Setting setting, int style, int start)
    {
        ColorParameterSnapshot p;
        p.style = style;
        const auto after = [start] (double seconds) { return start >= heardFrom + (int) (seconds * 48000.0); };

        if (setting == waking)
        {
            p.dynamicsOn = after (0.02);
            p.dynamics = after (0.15) ? 0.8f : -0.8f;
            p.tone = after (0.05) ? -0.5f : 0.0f;
            p.autoGain = after (0.08);
            p.lowCutOn = p.highCutOn = after (0.12);
            p.lowCutHz = 150.0f;
            p.highCutHz = 7000.0f;
        }
        else if (setting == allOn)
        {
            p.drive = 0.8f;
            p.character = 0.5f;
            p.dynamicsOn = true;
            p.dynamics = 0.7f;
            p.tone = -0.4f;
            p.lowCutOn = p.highCutOn = p.autoGain = p.compensate = true;
            p.lowCutHz = 120.0f;
            p.highCutHz = 9000.0f;
            p.mix = 0.7f;
            p.inputDb = 3.0f;
        }
        else if (setting == changing)
        {
            p.style = start < 20000 ? (style + 1) % 3 : style;
            p.drive = start < 22000 ? 0.3f : 0.9f;
            p.character = -0.6f;
            p.dynamicsOn = true;
            p.dynamics = after (0.1) ? 0.8f : -0.8f;
            p.tone = 0.5f;
            p.bypass = start >= 21000 && ! after (0.05);
            p.autoGain = after (0.12);
            p.lowCutOn = p.highCutOn = after (0.15);
            p.lowCutHz = 200.0f;
            p.highCutHz = 6000.0f;
            p.outputDb = -4.0f;
        }

        return p;
    };

    for (const auto setting : { atRest, waking, allOn, changing })
    {
        for (const auto style : { 0, 1, 2 })
        {
            for (const auto channels : { 1, 2 })
            {
                EngineRig reference, unheard;

                for (auto* rig : { &reference, &unheard })
                {
                    rig->parameters = settings (setting, style, 0);
                    ASSERT_TRUE (rig->prepare (48000.0, 512, channels));
                }

                auto a = program (channels);
                auto b = a;
                reference.run (a, block, [&] (int start) { reference.parameters = settings (setting, style, start); });
                unheard.run (b, block, [&] (int start)
                {
                    unheard.parameters = settings (setting, style, start);
                    unheard.engine->setOutputHeard (start >= heardFrom);
                });

                for (size_t c = 0; c < a.size(); ++c)
                {
                    const std::vector<float> expected (a[c].begin() + heardFrom, a[c].end());
                    const std::vector<float> heard (b[c].begin() + heardFrom, b[c].end());
                    EXPECT_LT (test::largestDifferenceDb (expected, heard), test::formBoundDb)
                        << "setting " << setting << ", style " << style << ", " << channels << " channels, channel " << c;
                }
            }
        }
    }
}

TEST (ColorEngine, ChunkedRampingFormStaysWithinTheBoundOfTheSampleBySampleForm)
{
    // Many ramps at once, retargeted while they run, two style changes (the second waiting for the
    // first, both ending inside a block), non-finite inputs during ramps, uneven blocks. The chunked
    // form's dynamics stage rounds its envelopes apart from the sample form's.
    const auto change = [] (ColorParameterSnapshot& p, int start)
    {
        p.drive = start >= 3300 ? 0.1f : (start >= 2400 ? 0.9f : 0.3f);
        p.character = start >= 9000 ? -0.5f : (start >= 2400 ? 0.4f : 0.0f);
        p.tone = start >= 9000 ? -0.7f : (start >= 2400 ? 0.5f : 0.0f);
        p.mix = start >= 2400 ? 0.6f : 1.0f;
        p.lowCutOn = start >= 2400;
        p.lowCutHz = start >= 3300 ? 300.0f : 150.0f;
        p.highCutOn = start >= 2400 && start < 9000;
        p.highCutHz = start >= 2700 ? 6000.0f : 12000.0f;
        p.compensate = start >= 2400;
        p.style = start >= 10500 ? 0 : (start >= 9000 ? 2 : (start >= 2900 ? 1 : 0));
        p.dynamicsOn = start >= 2900;
        p.dynamics = 0.5f;
        p.inputDb = start >= 6000 ? 4.0f : 0.0f;
    };

    for (const auto channels : { 1, 2 })
    {
        EngineRig reference, chunked;

        for (auto* rig : { &reference, &chunked })
        {
            ASSERT_TRUE (rig->prepare (48000.0, 512, channels));
            rig->engine->forceRampingForm (true);
        }

        reference.engine->rampSampleBySample (true);

        auto a = stereoSine (330.0, 0.5, 19200, 48000.0);
        a[0][3500] = std::numeric_limits<float>::quiet_NaN();
        a[1][9100] = std::numeric_limits<float>::infinity();
        a.resize ((size_t) channels);
        auto b = a;

        reference.run (a, 333, [&] (int start) { change (reference.parameters, start); });
        chunked.run (b, 333, [&] (int start) { change (chunked.parameters, start); });

        for (size_t c = 0; c < a.size(); ++c)
            EXPECT_LT (test::largestDifferenceDb (a[c], b[c]), test::formBoundDb) << channels << " channels";

        const auto ra = reference.engine->readActivity(), rb = chunked.engine->readActivity();
        EXPECT_NEAR (ra.inputLevel, rb.inputLevel, 1.0e-6f);
        EXPECT_NEAR (ra.saturation, rb.saturation, 1.0e-6f);
        EXPECT_NEAR (ra.transient, rb.transient, 1.0e-6f);
    }
}

TEST (ColorEngine, ChunkedRampingFormRunsStillCutsAndToneAsLanesWhileTheDriveMoves)
{
    // Only the drive (and compensation) moves, while the style changes into the Tape or out of it: the
    // cuts and tone run as channel lanes (and the Tape's channels as one pair) and must still give the
    // sample-by-sample form's samples, tone on and off, across a non-finite input.
    for (const auto channels : { 1, 2 })
    {
        for (const auto style : { 0, 1, 2 })
        {
            for (const auto tone : { 0.0f, -0.4f })
            {
                EngineRig reference, chunked;

                for (auto* rig : { &reference, &chunked })
                {
                    rig->parameters.style = style;
                    rig->parameters.tone = tone;
                    rig->parameters.lowCutOn = true;
                    rig->parameters.lowCutHz = 120.0f;
                    rig->parameters.highCutOn = true;
                    rig->parameters.highCutHz = 7000.0f;
                    ASSERT_TRUE (rig->prepare (48000.0, 512, channels));
                    rig->engine->forceRampingForm (true);
                }

                reference.engine->rampSampleBySample (true);

                Channels a { test::sine (270.0, 0.6, 9600, 48000.0), test::sine (410.0, 0.3, 9600, 48000.0) };
                a[(size_t) channels - 1][2000] = std::numeric_limits<float>::infinity();
                a.resize ((size_t) channels);
                auto b = a;

                const auto change = [style] (ColorParameterSnapshot& p, int start)
                {
                    p.drive = start >= 4000 ? 0.15f : (start >= 1000 ? 0.85f : 0.4f);
                    p.compensate = start >= 5000;
                    // Into the Tape, or out of it, while the drive moves.
                    p.style = start >= 1000 && start < 4000 ? (style == 2 ? 0 : 2) : style;
                };

                reference.run (a, 395, [&] (int start) { change (reference.parameters, start); });
                chunked.run (b, 395, [&] (int start) { change (chunked.parameters, start); });

                // Bit for bit until the Tape first runs; from there its block form (its shorter series) may differ
                // from its sample form within the form bound (ColorTapeShaper holds it there).
                const auto tapeFrom = (std::ptrdiff_t) (style == 2 ? 0 : 3 * 395);

                for (size_t c = 0; c < a.size(); ++c)
                {
                    EXPECT_TRUE (std::equal (a[c].begin(), a[c].begin() + tapeFrom, b[c].begin()))
                        << channels << " channels, style " << style << ", tone " << tone;
                    EXPECT_LT (test::largestDifferenceDb (a[c], b[c]), test::formBoundDb) << channels << " channels, style " << style
                                                                                         << ", tone " << tone;
                }
            }
        }
    }
}

TEST (ColorEngine, AStyleChangeIsHeardAfterItsWarmUpAndARequestDuringOneWaits)
{
    constexpr double rate = 48000.0;
    constexpr int at = 9600;
    EngineRig steady, changing;
    steady.parameters.drive = 0.8f;
    changing.parameters.drive = 0.8f;
    ASSERT_TRUE (steady.prepare (rate, 480));
    ASSERT_TRUE (changing.prepare (rate, 480));
    const auto latency = steady.engine->latencySamples();

    auto a = stereoSine (500.0, 0.5, 28800, rate);
    auto b = a;
    steady.run (a, 480);

    // To Tube and back before the first change has ended: the change to Tube runs to its end first.
    changing.run (b, 480, [&] (int start) { changing.parameters.style = start >= at + 480 ? 0 : (start >= at ? 1 : 0); });

    int firstDifference = -1;
    for (int i = 0; i < (int) a[0].size() && firstDifference < 0; ++i)
        if (a[0][(size_t) i] != b[0][(size_t) i])
            firstDifference = i;

    // 50 ms of warm-up (2400 samples) before the new style is heard at all.
    EXPECT_GE (firstDifference, at + 2400);
    EXPECT_LE (firstDifference, at + 2400 + latency + 2);

    // Tube fully heard 70 ms after the request, although Preamp was asked back after 10 ms.
    const auto differenceRms = [&] (int from, int count)
    {
        std::vector<float> d ((size_t) count);
        for (int i = 0; i < count; ++i)
            d[(size_t) i] = a[0][(size_t) (from + i)] - b[0][(size_t) (from + i)];
        return test::rms (d, 0, count);
    };

    EXPECT_GT (differenceRms (at + 3360 + latency, 2400), 0.01);
    // The fade back to Preamp ends 70 ms after that.
    EXPECT_LT (differenceRms (at + 3360 * 2 + 4800, 4800), 0.002);
}

TEST (ColorEngine, OnlyChangesOfTheSoundMakeTheAutoGainAdaptFast)
{
    EngineRig rig;
    rig.parameters.autoGain = true;
    ASSERT_TRUE (rig.prepare (48000.0));
    auto signal = stereoSine (1000.0, 0.25, 512, 48000.0);
    rig.run (signal, 512);
    const auto before = rig.engine->autoGainBoostCount();

    rig.parameters.outputDb = 6.0f;
    rig.run (signal, 512);
    rig.parameters.lowCutHz = 200.0f; // the low cut is off: no change of sound
    rig.run (signal, 512);
    EXPECT_EQ (rig.engine->autoGainBoostCount(), before);

    rig.parameters.mix = 0.5f;
    rig.run (signal, 512);
    EXPECT_EQ (rig.engine->autoGainBoostCount(), before + 1);
}

TEST (ColorEngine, ActivityOfAMonoEngineReportsNothingOnTheSecondChannel)
{
    EngineRig rig;
    rig.parameters.drive = 1.0f;
    ASSERT_TRUE (rig.prepare (48000.0, 512, 1));
    const auto first = rig.engine->readActivity().sequence;

    Channels signal { test::sine (1000.0, 0.5, 4800, 48000.0) };
    rig.run (signal, 480);
    const auto activity = rig.engine->readActivity();

    EXPECT_EQ (activity.sequence, first + 10);
    EXPECT_NEAR (activity.inputPeak[0], 0.5f, 0.01f);
    EXPECT_GT (activity.outputPeak[0], 0.1f);
    EXPECT_EQ (activity.inputPeak[1], 0.0f);
    EXPECT_EQ (activity.outputPeak[1], 0.0f);
    EXPECT_GT (activity.saturation, 0.0f);
    EXPECT_LE (activity.saturation, 1.0f);
    EXPECT_GT (activity.inputLevel, 0.2f);
}

TEST (ColorEngine, WorksOutTheDisplayOnlyWhileItIsRead)
{
    EngineRig rig;
    rig.parameters.drive = 1.0f;
    ASSERT_TRUE (rig.prepare (48000.0, 512, 2));
    auto signal = stereoSine (1000.0, 0.5, 48000, 48000.0);
    const auto silent = [] (const ColorActivity& a)
    {
        return a.inputPeak == std::array<float, 2> {} && a.outputPeak == std::array<float, 2> {} && a.inputLevel == 0.0f
            && a.saturation == 0.0f;
    };

    // Nobody has read it: a first reader after a second of audio sees silence, then the live display.
    rig.run (signal, 480);
    const auto first = rig.engine->readActivity();
    EXPECT_TRUE (silent (first));

    auto shortRun = stereoSine (1000.0, 0.5, 4800, 48000.0);
    rig.run (shortRun, 480);
    const auto live = rig.engine->readActivity();
    EXPECT_EQ (live.sequence, first.sequence + 10);
    EXPECT_NEAR (live.inputPeak[0], 0.5f, 0.01f);
    EXPECT_NEAR (live.inputPeak[1], 0.5f, 0.01f);
    EXPECT_GT (live.outputPeak[0], 0.1f);
    EXPECT_GT (live.inputLevel, 0.2f);
    EXPECT_GT (live.saturation, 0.0f);

    // Unread for more than a second, the display lapses to silence.
    rig.run (signal, 480);
    rig.run (shortRun, 480);
    EXPECT_TRUE (silent (rig.engine->readActivity()));
}

TEST (ColorEngine, SanitisesEveryParameter)
{
    ColorParameterSnapshot p;
    p.style = 3;
    p.drive = std::numeric_limits<float>::quiet_NaN();
    p.character = 4.0f;
    p.mix = -1.0f;
    p.inputDb = std::numeric_limits<float>::infinity();
    p.outputDb = -40.0f;
    p.lowCutHz = 1000.0f;
    p.highCutHz = 100.0f;
    const auto s = sanitizeParameters (p);

    EXPECT_EQ (s.style, 0);
    EXPECT_EQ (s.drive, 0.25f);
    EXPECT_EQ (s.character, 1.0f);
    EXPECT_EQ (s.mix, 0.0f);
    EXPECT_EQ (s.inputDb, 0.0f);
    EXPECT_EQ (s.outputDb, -18.0f);
    EXPECT_EQ (s.lowCutHz, 350.0f);
    EXPECT_EQ (s.highCutHz, 3000.0f);
}

} // namespace
} // namespace qn::color
