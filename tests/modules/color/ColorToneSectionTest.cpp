/*
 * Tests ToneSection, the low cut, tone tilt and high cut that follow it, in its per-sample form
 * and its multi-channel block forms. The first tests drive the sample form with one second of sine
 * and measure the tone's amplitude over the settled second half, checking corner levels, the cap
 * on corners, the tilt's pivot, a smooth start of the tilt and what clearStates keeps. The later
 * tests run sample and block forms side by side over uneven blocks and require the same bits, or
 * agreement within formBoundDb once a cut that was off comes on. A block form takes one on/off
 * value per call, so blocks are cut at the switch-on sample.
 */
#include "modules/color/ToneSection.h"
#include "tests/modules/color/ColorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::color::test;

// The block forms' call lengths in turn: the longest run a switched-off cut's state advances at once (the
// engine's chunk), a short one, and one the blocks must split.
int pieceLength (int piece)
{
    // The third length is 1.5 x maxLength + 5, longer than maxLength, so the block forms must
    // split it internally, while 37 leaves states mid-run between calls.
    constexpr int lengths[] { BiquadStateAdvance::maxLength, 37, 3 * BiquadStateAdvance::maxLength / 2 + 5 };
    return lengths[piece % 3];
}

// Amplitude of a sine through the low cut or the post filters (tilt at tone, high cut), against its input, in dB.
double lowCutGainDb (double rate, double cornerHz, double hz)
{
    ToneSection t;
    t.prepare (rate);
    // One second of samples; the measurement takes its second half, so the filter's start-up
    // transient has half a second to die away first.
    const auto n = (int) rate;
    const auto in = sine (hz, 0.5, n, rate);
    std::vector<float> out (in.size());

    for (size_t k = 0; k < in.size(); ++k)
        out[k] = t.processLowCut (in[k], cornerHz, 1.0);

    // Dividing by the input's 0.5 amplitude gives the gain; a corner's -3.01 dB is 20 log10 (1 /
    // sqrt 2).
    return gainToDb (amplitudeAt (out, hz, n / 2, n / 2, rate) / 0.5);
}

// highCutOn is passed on to processPost as given, so 0.0 measures the tilt alone with the high cut
// bypassed.
double postGainDb (double rate, double tone, double highCutHz, double highCutOn, double hz)
{
    ToneSection t;
    t.prepare (rate);
    t.setToneAndHighCut (tone, highCutHz);
    const auto n = (int) rate;
    const auto in = sine (hz, 0.5, n, rate);
    std::vector<float> out (in.size());

    for (size_t k = 0; k < in.size(); ++k)
        out[k] = t.processPost (in[k], tone, highCutOn);

    return gainToDb (amplitudeAt (out, hz, n / 2, n / 2, rate) / 0.5);
}

TEST (ColorToneSection, BothCutsAreThreeDecibelsDownAtTheirCorners)
{
    for (const auto corner : { 20.0, 60.0, 150.0, 350.0 })
    {
        // Eight times the corner (three octaves up) the low cut must already be within 0.02 dB of
        // flat.
        EXPECT_NEAR (lowCutGainDb (osRate, corner, corner), -3.01, 0.02) << "low cut " << corner;
        EXPECT_NEAR (lowCutGainDb (osRate, corner, corner * 8.0), 0.0, 0.02) << "low cut " << corner;
    }

    for (const auto corner : { 3000.0, 8000.0, 14000.0, 20000.0 })
    {
        EXPECT_NEAR (postGainDb (osRate, 0.0, corner, 1.0, corner), -3.01, 0.02) << "high cut " << corner;
        EXPECT_NEAR (postGainDb (osRate, 0.0, corner, 1.0, corner / 8.0), 0.0, 0.02) << "high cut " << corner;
        // With the high cut switched off, the corner itself passes within 0.01 dB, so the switch
        // takes the filter out fully.
        EXPECT_NEAR (postGainDb (osRate, 0.0, corner, 0.0, corner), 0.0, 0.01) << "high cut off " << corner;
    }
}

TEST (ColorToneSection, CornersAreCappedAtFortyFiveHundredthsOfTheRate)
{
    // At 48 kHz a 30 kHz high cut acts at 21.6 kHz.
    EXPECT_NEAR (postGainDb (48000.0, 0.0, 30000.0, 1.0, 21600.0), -3.01, 0.02);
    // 0.45 x 48000 = 21600 Hz: asking for 30 kHz must give the very same response as asking for
    // 21.6 kHz.
    EXPECT_NEAR (postGainDb (48000.0, 0.0, 30000.0, 1.0, 21600.0), postGainDb (48000.0, 0.0, 21600.0, 1.0, 21600.0), 1e-9);
}

TEST (ColorToneSection, TiltPivotsAtOneKilohertz)
{
    // Tone +1 lifts 10 kHz and lowers 100 Hz by 5.8 dB against tone 0 and leaves 1 kHz alone; tone
    // -1 mirrors both, one decade either side of the pivot.
    const struct { double hz, plusDb; } points[] = { { 100.0, -5.8 }, { 1000.0, 0.0 }, { 10000.0, 5.8 } };

    for (const auto& p : points)
    {
        const auto flat = postGainDb (osRate, 0.0, 20000.0, 0.0, p.hz);
        EXPECT_NEAR (postGainDb (osRate, 1.0, 20000.0, 0.0, p.hz) - flat, p.plusDb, 0.05) << p.hz;
        EXPECT_NEAR (postGainDb (osRate, -1.0, 20000.0, 0.0, p.hz) - flat, -p.plusDb, 0.05) << p.hz;
    }
}

TEST (ColorToneSection, ToneStartsWithoutAStepAfterTone0)
{
    // While tone is 0 the tilt's state follows the signal, so switching tone on continues smoothly.
    ToneSection t;
    t.prepare (osRate);
    // At 100 Hz the period is 384000 / 100 = 3840 samples, so sample 20160 is 5.25 periods in, a
    // crest where a jump would be largest.
    const auto in = sine (100.0, 0.5, 21000);  // switched at a crest
    float last = 0.0f;

    for (size_t k = 0; k < 20160; ++k)
    {
        t.setToneAndHighCut (0.0, 20000.0);
        last = t.processPost (in[k], 0.0, 0.0);
    }

    t.setToneAndHighCut (1.0, 20000.0);
    const auto first = t.processPost (in[20160], 1.0, 0.0);
    // 0.05 is 10 % of the 0.5 amplitude, the allowed step across the switch.
    EXPECT_LT (std::abs (first - last), 0.05f) << "before " << last << " after " << first;
}

TEST (ColorToneSection, ClearingKeepsTheDesigns)
{
    ToneSection a, b;
    a.prepare (osRate);
    b.prepare (osRate);
    a.setToneAndHighCut (0.5, 5000.0);
    b.setToneAndHighCut (0.5, 5000.0);
    const auto in = sine (3000.0, 0.5, 3000);

    for (const auto x : in)
        (void) a.processPost (a.processLowCut (x, 200.0, 1.0), 0.5, 1.0);

    a.clearStates();
    (void) b.processLowCut (0.0f, 200.0, 1.0);
    b.clearStates();

    for (const auto x : in)
        EXPECT_EQ (a.processPost (a.processLowCut (x, 200.0, 1.0), 0.5, 1.0),
                   b.processPost (b.processLowCut (x, 200.0, 1.0), 0.5, 1.0));
}

TEST (ColorToneSection, BlockFormsOfSwitchedOnCutsGiveTheSampleBySampleResultsBitForBitInMonoAndStereo)
{
    struct Case
    {
        double lowCutHz, lowCutOn, tone, highCutHz, highCutOn;
    };

    const Case cases[] { { 20.0, 1.0, 0.0, 20000.0, 1.0 }, { 120.0, 1.0, 0.4, 6000.0, 1.0 }, { 300.0, 0.5, -0.8, 3000.0, 0.25 } };
    // Hostile values near the end: huge, denormal, negative zero and, last, non-finite ones, which the
    // block forms must carry exactly as the sample form does (compared as bit patterns).
    std::array<std::vector<float>, 2> in { sine (3000.0, 0.7, 900), sine (150.0, 0.4, 900) };
    // Each hostile value sits on its own sample and in one channel only, so each lane meets some
    // that the other does not.
    in[0][800] = 3.0e38f;
    in[1][801] = -3.0e38f;
    in[0][820] = 1.0e-40f;
    in[1][821] = -0.0f;
    in[0][880] = std::numeric_limits<float>::infinity();
    in[1][890] = std::numeric_limits<float>::quiet_NaN();
    // Compared as bit patterns, NaN matches NaN and -0 is told from +0, which comparing floats
    // would not do.
    const auto bits = [] (const std::vector<float>& x)
    {
        std::vector<std::uint32_t> b;

        for (const auto v : x)
            b.push_back (std::bit_cast<std::uint32_t> (v));

        return b;
    };

    for (const auto channels : { 1, 2 })
    {
        for (const auto& c : cases)
        {
            std::array<ToneSection, 2> sampled, blocked;
            std::array<std::vector<float>, 2> expected, cut, post;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                sampled[ch].prepare (osRate);
                blocked[ch].prepare (osRate);
                cut[ch].resize (in[ch].size());
            }

            // With one channel only the first section and input are run; the block calls get both
            // pointers but a channel count of 1.
            for (size_t ch = 0; ch < (size_t) channels; ++ch)
            {
                sampled[ch].setToneAndHighCut (c.tone, c.highCutHz);

                for (const auto x : in[ch])
                    expected[ch].push_back (sampled[ch].processPost (sampled[ch].processLowCut (x, c.lowCutHz, c.lowCutOn), c.tone, c.highCutOn));
            }

            // Uneven blocks, so that states carry across calls.
            for (int start = 0, piece = 0; start < (int) in[0].size(); ++piece)
            {
                const auto n = std::min (pieceLength (piece), (int) in[0].size() - start);
                const std::array<const float*, 2> from { in[0].data() + start, in[1].data() + start };
                const std::array<float*, 2> to { cut[0].data() + start, cut[1].data() + start };
                // The low cut writes into cut, and the post filters then work on cut in place, the
                // same order the sample form nests its two calls in.
                ToneSection::processLowCutBlocks (blocked.data(), channels, from.data(), to.data(), n, c.lowCutHz, c.lowCutOn);
                ToneSection::processPostBlocks (blocked.data(), channels, to.data(), n, c.tone, c.highCutHz, c.highCutOn);
                start += n;
            }

            for (size_t ch = 0; ch < (size_t) channels; ++ch)
                EXPECT_EQ (bits (cut[ch]), bits (expected[ch])) << channels << " channels, channel " << ch << ", tone " << c.tone;
        }
    }
}

TEST (ColorToneSection, SwitchedOffCutsPassTheirInputAndKeepTheirStateWithinTheBound)
{
    // The block forms advance a switched-off cut's state without its output. While off they must give
    // the sample form's samples (tilt and DC blocker unchanged), and once the cuts come on, after a long
    // time off, stay within the bound of the sample form that ran the filters all along. Full-scale noise
    // over a low tone, denormal stretches, signed zeros and the largest input the engine passes (+-8e6).
    constexpr int length = 120000, onAt = 100000;
    std::array<std::vector<float>, 2> in { sine (150.0, 0.5, length), sine (40.0, 0.5, length) };
    std::uint32_t seed = 12345;

    for (int k = 0; k < length; ++k)
    {
        for (auto& channel : in)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[(size_t) k] += 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }

        // The last 1000 samples of every 20000 alternate a denormal with negative zero, so the off
        // cuts carry denormal states for long stretches.
        if (k % 20000 >= 19000)
            in[0][(size_t) k] = in[1][(size_t) k] = (k % 2 == 0 ? 1.0e-41f : -0.0f);

        // 200 samples of +-8e6 at 30000, well before the cuts come on, so the advanced state has
        // to recover from them unseen.
        if (k >= 30000 && k < 30200)
            in[0][(size_t) k] = in[1][(size_t) k] = (k % 3 == 0 ? 8.0e6f : -8.0e6f);
    }

    for (const auto channels : { 1, 2 })
    {
        for (const auto tone : { 0.0, -0.8 })
        {
            std::array<ToneSection, 2> sampled, blocked;
            std::array<std::vector<float>, 2> expected, cut;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                sampled[ch].prepare (osRate);
                blocked[ch].prepare (osRate);
                cut[ch].resize (in[ch].size());
            }

            for (size_t ch = 0; ch < (size_t) channels; ++ch)
            {
                sampled[ch].setToneAndHighCut (tone, 9000.0);

                for (int k = 0; k < length; ++k)
                {
                    // The sample form runs its filters all along and only switches their output in
                    // at onAt.
                    const auto on = k >= onAt ? 1.0 : 0.0;
                    const auto x = in[ch][(size_t) k];
                    expected[ch].push_back (sampled[ch].processPost (sampled[ch].processLowCut (x, 80.0, on), tone, on));
                }
            }

            for (int start = 0, piece = 0; start < length; ++piece)
            {
                // A block never runs past onAt while off, since each call takes a single on value;
                // from onAt on only the piece length and the end limit it.
                const auto n = std::min ({ pieceLength (piece), length - start, start < onAt ? onAt - start : length });
                const auto on = start >= onAt ? 1.0 : 0.0;
                const std::array<const float*, 2> from { in[0].data() + start, in[1].data() + start };
                const std::array<float*, 2> to { cut[0].data() + start, cut[1].data() + start };
                ToneSection::processLowCutBlocks (blocked.data(), channels, from.data(), to.data(), n, 80.0, on);
                ToneSection::processPostBlocks (blocked.data(), channels, to.data(), n, tone, 9000.0, on);
                start += n;
            }

            for (size_t ch = 0; ch < (size_t) channels; ++ch)
            {
                // While off, the block form must equal the sample form exactly; over the whole
                // run, including after switch-on, it need only stay below -120 dB.
                const std::vector<float> offPart (cut[ch].begin(), cut[ch].begin() + onAt);
                const std::vector<float> offExpected (expected[ch].begin(), expected[ch].begin() + onAt);
                EXPECT_EQ (offPart, offExpected) << channels << " channels, channel " << ch << ", tone " << tone;
                EXPECT_LT (largestDifferenceDb (cut[ch], expected[ch]), formBoundDb) << channels << " channels, channel " << ch << ", tone " << tone;
            }
        }
    }
}

TEST (ColorToneSection, MovingToneBlockFormGivesTheSampleFormsSamples)
{
    // The tone moves every sample (through 0 and resting there a while) with the high cut off; then the
    // high cut comes on, where the state the block form advanced must stay within the bound.
    constexpr int length = 30000, onAt = 24000;
    std::array<std::vector<float>, 2> in { sine (2000.0, 0.9, length), sine (90.0, 0.6, length) };
    std::vector<double> tones ((size_t) length);

    // The tone ramps from -0.6 toward +0.5, crossing 0 near k = 16364, and is held at 0 for
    // samples 8000 to 8999 to exercise tone 0 in the middle of the ramp.
    for (int k = 0; k < length; ++k)
        tones[(size_t) k] = k >= 8000 && k < 9000 ? 0.0 : -0.6 + 1.1 * k / length;

    for (const auto channels : { 1, 2 })
    {
        std::array<ToneSection, 2> sampled, blocked;
        // The outputs start as copies of the inputs because both forms here work in place.
        std::array<std::vector<float>, 2> expected { in[0], in[1] }, out { in[0], in[1] };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            sampled[ch].prepare (osRate);
            blocked[ch].prepare (osRate);
        }

        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            for (int k = 0; k < length; ++k)
            {
                // After onAt the tone is frozen at its last moving value, about 0.28 (-0.6 + 1.1 x
                // 23999 / 30000), which the post blocks also take.
                const auto tone = k < onAt ? tones[(size_t) k] : tones[onAt - 1];
                sampled[ch].setToneAndHighCut (tone, 9000.0);
                expected[ch][(size_t) k] = sampled[ch].processPost (in[ch][(size_t) k], tone, k < onAt ? 0.0 : 1.0);
            }
        }

        for (int start = 0, piece = 0; start < length; ++piece)
        {
            const auto n = std::min ({ pieceLength (piece), length - start, start < onAt ? onAt - start : length });
            const std::array<float*, 2> io { out[0].data() + start, out[1].data() + start };

            // The moving-tone form takes a tone per sample and no high-cut switch, matching the
            // sample form's high cut off before onAt.
            if (start < onAt)
                ToneSection::processMovingToneBlocks (blocked.data(), channels, io.data(), n, tones.data() + start, 9000.0);
            else
                ToneSection::processPostBlocks (blocked.data(), channels, io.data(), n, tones[onAt - 1], 9000.0, 1.0);

            start += n;
        }

        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            EXPECT_EQ (std::vector<float> (out[ch].begin(), out[ch].begin() + onAt), std::vector<float> (expected[ch].begin(), expected[ch].begin() + onAt))
                << channels << " channels, channel " << ch;
            EXPECT_LT (largestDifferenceDb (out[ch], expected[ch]), formBoundDb) << channels << " channels, channel " << ch;
        }
    }
}

} // namespace

TEST (ColorToneSection, DesignsMadeAheadLeaveEveryBlockAsTheFirstBlockWouldDesignIt)
{
    // designFor takes the design work off the first block; the blocks must not tell, bit for bit, with
    // the cuts off (their states advanced) and on, the tilt at 0 and moved.
    const auto in = sine (300.0, 0.7, 4096);

    for (const auto on : { 0.0, 1.0 })
    {
        for (const auto tone : { 0.0, 0.4 })
        {
            std::array<ToneSection, 2> lazy, ahead;
            std::array<std::vector<float>, 2> lazyOut, aheadOut;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                lazy[ch].prepare (osRate);
                ahead[ch].prepare (osRate);
                // The same corner, tone and high cut the blocks then ask for, so the blocks find
                // their designs already made; lazy instead makes them in its first block.
                ahead[ch].designFor (120.0, tone, 7000.0);
                lazyOut[ch] = aheadOut[ch] = in;
            }

            for (int start = 0; start < (int) in.size(); start += 256)
            {
                for (auto* pair : { &lazy, &ahead })
                {
                    auto& out = pair == &lazy ? lazyOut : aheadOut;
                    const std::array<float*, 2> io { out[0].data() + start, out[1].data() + start };
                    // Input and output are the same buffers, so the low cut runs in place, and
                    // 4096 samples give 16 equal blocks of 256 for both.
                    ToneSection::processLowCutBlocks (pair->data(), 2, io.data(), io.data(), 256, 120.0, on);
                    ToneSection::processPostBlocks (pair->data(), 2, io.data(), 256, tone, 7000.0, on);
                }
            }

            EXPECT_EQ (aheadOut, lazyOut) << "on " << on << ", tone " << tone;
        }
    }
}
