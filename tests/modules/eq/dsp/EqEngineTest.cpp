/*
 * Tests EqEngine through EngineRig, which renders a multichannel signal in blocks. Each block
 * takes either a fixed EqParameterFrame or one chosen by the block's start sample, and an optional
 * beforeBlock hook gets the block start and the engine before each block. The checks cover several
 * behaviours: bit-exact pass-through, adoption of new frames on 32-sample chunk boundaries, and
 * independence from block size. They also cover crossfades when a band changes type or switches on
 * and off, gain glides, and stereo, left, right, mid and side placement. The last group covers
 * delta listening, solo, switching dynamics off and recovery from non-finite input.
 */
#include "tests/modules/eq/dsp/EqEngineRig.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::plugin
{
namespace
{
using namespace qn::plugin::test;

// Index of the first sample where the two vectors differ, or -1 if none does; b must be at least
// as long as a.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n] != b[n])
            return (int) n;

    return -1;
}

// Largest absolute sample over [from, to); an empty range gives 0.
double peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;

    for (auto n = from; n < to; ++n)
        p = std::max (p, (double) std::abs (x[n]));

    return p;
}

// Widens to double because toneAmplitude is given double vectors here.
std::vector<double> asDouble (const std::vector<float>& x) { return { x.begin(), x.end() }; }

//==============================================================================
TEST (EqEngine, AllBandsOffPassesTheInputBitForBit)
{
    // Band 4 is bypassed and band 9 is inactive, so neither may alter the signal; output must
    // equal input exactly for both mono and stereo, with a block size of 333 that does not line up
    // with 32-sample chunks.
    EqParameterFrame frame;
    frame.bands[4] = bandOf (EqBandType::bell, 1000.0, 12.0, 1.0);
    frame.bands[4].bypass = true;
    frame.bands[9] = bandOf (EqBandType::highPass, 5000.0, 0.0, 1.0);
    frame.bands[9].active = false;

    for (const auto channels : { 1, 2 })
    {
        EngineRig rig (48000.0, 512, channels);
        const auto input = noiseSignal (channels, 20000);
        const auto output = rig.render (input, 333, frame);
        EXPECT_EQ (output, input) << channels << " channels";
    }
}

TEST (EqEngine, NewFrameIsAdoptedAtTheNextMultipleOf32Samples)
{
    for (const auto blockSize : { 7, 31, 33, 512 })
    {
        EngineRig rig (48000.0, 512, 2);
        // The new frame first arrives with block 11. For example, a block size of 7 gives 77, and
        // a size of 33 gives 363.
        const auto changeAt = blockSize * 11; // the first block that carries the new frame
        const auto input = noiseSignal (2, changeAt + 1024);
        EqParameterFrame louder;
        louder.outputGainDb = 6.0;

        const auto output = rig.render (input, blockSize, [&] (int start) { return start >= changeAt ? louder : EqParameterFrame {}; });

        // Rounds changeAt up to the next multiple of 32. For example, 77 becomes 96, 363 becomes
        // 384, and 5632 (block size 512) stays 5632, since it is already a multiple.
        const auto expected = (changeAt + 31) / 32 * 32;
        // Every sample before the boundary must be untouched, and the first sample of that chunk
        // must already show the louder output gain.
        EXPECT_EQ (firstDifference (output[0], input[0]), expected) << "block size " << blockSize;
        EXPECT_EQ (firstDifference (output[1], input[1]), expected) << "block size " << blockSize;
    }
}

TEST (EqEngine, OutputDoesNotDependOnBlockSize)
{
    EqParameterFrame frame;
    frame.bands[0] = bandOf (EqBandType::bell, 300.0, 6.0, 1.0, 0, 48.0);
    frame.bands[5] = bandOf (EqBandType::lowShelf, 150.0, -4.0, 0.7071, 3);
    frame.bands[7] = bandOf (EqBandType::highPass, 60.0, 0.0, 0.7071, 0, 18.0);
    frame.outputGainDb = -2.0;

    // The output gain moves half way through, so that its glide runs across calls that split chunks.
    auto louder = frame;
    louder.outputGainDb = 9.0;
    // The frame depends only on the absolute start sample, so every block size sees the change at
    // the same point.
    const auto frameAt = [&] (int start) { return start >= 3000 ? louder : frame; };

    const auto input = noiseSignal (2, 6000);
    EngineRig reference (48000.0, 512, 2);
    // Block size 500 is the reference; 1, 7 and 64 split chunks differently, and 500 itself checks
    // that a repeat render matches.
    const auto expected = reference.render (input, 500, frameAt);

    for (const auto blockSize : { 1, 7, 64, 500 })
    {
        EngineRig rig (48000.0, 512, 2);
        // An empty process call with a null buffer before every block must not shift chunk timing
        // or state, because the result still has to match the reference.
        rig.beforeBlock = [] (int, EqEngine& e) { e.process (nullptr, 2, 0); };
        EXPECT_EQ (rig.render (input, blockSize, frameAt), expected) << "block size " << blockSize;
    }
}

//==============================================================================
struct TransitionCase
{
    // Sample rate of the run.
    double fs;
    // Crossfade length in samples at that rate: 1200 at 48 kHz, 1103 at 44.1 kHz, both about 25
    // ms.
    int fadeSamples;
};

void PrintTo (const TransitionCase& c, std::ostream* os)
{
    *os << c.fs << " Hz";
}

class EqEngineTransition : public ::testing::TestWithParam<TransitionCase>
{
};

TEST_P (EqEngineTransition, TypeChangeCrossfadesWithoutAStep)
{
    const auto [fs, fadeSamples] = GetParam();
    const auto input = sineSignal (2, (int) fs, 1000.0, fs, 0.25);
    // 16384 is 32 × 512, so the change lands on both a block start and a chunk start.
    const auto changeAt = 16384; // a multiple of 32: adopted at once

    EqParameterFrame bell;
    bell.bands[2] = bandOf (EqBandType::bell, 1000.0, 12.0, 0.7071);
    auto notch = bell;
    notch.bands[2].type = EqBandType::notch;

    EngineRig steady (fs, 512, 2), changing (fs, 512, 2);
    // The steady bell render is the "old" signal the crossfade is measured against.
    const auto old = steady.render (input, 512, bell);
    const auto out = changing.render (input, 512, [&] (int start) { return start >= changeAt ? notch : bell; });

    // The crossfade's first sample is still all old.
    EXPECT_EQ (firstDifference (out[0], old[0]), changeAt + 1);

    // The old design fades out linearly while the notch (silent at 1 kHz once its start has rung out) fades in.
    for (int j = 200; j < fadeSamples; ++j)
    {
        // Starting at j = 200 lets the notch's start-up transient decay, so the output is the old
        // signal scaled by the fade alone.
        const auto n = (size_t) (changeAt + j);

        // Only samples where the boosted tone (0.25 lifted about 12 dB, so near 1.0) is above 0.5
        // are used, which keeps the ratio away from a small divisor.
        if (std::abs (old[0][n]) > 0.5)
        {
            // Linear fade-out gain: for example, j = 600 at 48 kHz must give a ratio of 0.5.
            ASSERT_NEAR (out[0][n] / old[0][n], 1.0 - (double) j / fadeSamples, 2.0e-4) << j;
        }
    }

    // Once the fade ends only the notch remains, and it removes the 1 kHz tone, so 2000 following
    // samples stay below 1e-4.
    EXPECT_LT (peakOf (out[0], (size_t) (changeAt + fadeSamples), (size_t) (changeAt + fadeSamples + 2000)), 1.0e-4);

    // Compares the largest sample-to-sample jump across the whole fade (plus 100 samples each
    // side) with the steady bell's; a click would raise it above 1.01 times the steady value.
    double largestStep = 0.0, largestOldStep = 0.0;

    for (auto n = (size_t) changeAt - 100; n < (size_t) (changeAt + fadeSamples + 100); ++n)
    {
        largestStep = std::max (largestStep, (double) std::abs (out[0][n] - out[0][n - 1]));
        largestOldStep = std::max (largestOldStep, (double) std::abs (old[0][n] - old[0][n - 1]));
    }

    EXPECT_LE (largestStep, largestOldStep * 1.01);
}

TEST_P (EqEngineTransition, SwitchingABandOnAndOffFades)
{
    const auto [fs, fadeSamples] = GetParam();
    const auto input = sineSignal (2, (int) fs, 1000.0, fs, 0.25);
    // Both points are multiples of 512 and 32, so each change is adopted exactly at that sample.
    const auto onAt = 8192, offAt = 24576;

    EqParameterFrame on;
    on.bands[11] = bandOf (EqBandType::bell, 1000.0, 12.0, 0.7071);
    auto off = on;
    off.bands[11].active = false;

    EngineRig alwaysOn (fs, 512, 2), switching (fs, 512, 2);
    const auto filtered = alwaysOn.render (input, 512, on);
    // Band 11 starts off, so output equals input up to onAt; the fade's first sample has weight 0,
    // making onAt + 1 the first difference.
    const auto out = switching.render (input, 512, [&] (int start) { return start >= onAt && start < offAt ? on : off; });

    EXPECT_EQ (firstDifference (out[0], input[0]), onAt + 1);

    for (int j = 300; j < fadeSamples + 300; ++j)
    {
        const auto n = (size_t) (onAt + j);
        // The band's contribution (filtered minus dry) grows linearly to full and then holds for
        // 300 more samples. For example, j = 600 at 48 kHz gives e = 0.5.
        const auto e = std::min (1.0, (double) j / fadeSamples);
        ASSERT_NEAR (out[0][n] - input[0][n], (filtered[0][n] - input[0][n]) * e, 1.0e-5) << j;
    }

    for (int j = 300; j < fadeSamples; ++j)
    {
        const auto n = (size_t) (offAt + j);
        const auto e = (double) j / fadeSamples;
        // Switch-off mirrors the fade-in: the contribution shrinks from full by 1 - j /
        // fadeSamples.
        ASSERT_NEAR (out[0][n] - input[0][n], (filtered[0][n] - input[0][n]) * (1.0 - e), 1.0e-5) << j;
    }

    // Once faded out the band is skipped: the input passes unchanged.
    const auto silentFrom = (size_t) (offAt + fadeSamples);
    // Both channels must equal the input bit for bit, not just approximately.
    EXPECT_TRUE (std::equal (out[0].begin() + (long) silentFrom, out[0].end(), input[0].begin() + (long) silentFrom));
    EXPECT_TRUE (std::equal (out[1].begin() + (long) silentFrom, out[1].end(), input[1].begin() + (long) silentFrom));
}

INSTANTIATE_TEST_SUITE_P (Rates, EqEngineTransition, ::testing::Values (TransitionCase { 48000.0, 1200 }, TransitionCase { 44100.0, 1103 }));

TEST (EqEngine, GainChangeGlides)
{
    const auto fs = 48000.0;
    // One 0.1-amplitude 1 kHz tone at 48 kHz; the bell starts at 0 dB gain and jumps to +12 dB at
    // changeAt.
    const auto input = sineSignal (2, 24000, 1000.0, fs, 0.1);
    const auto changeAt = 4096;

    EqParameterFrame flat;
    flat.bands[0] = bandOf (EqBandType::bell, 1000.0, 0.0, 0.7071);
    auto boosted = flat;
    boosted.bands[0].gain = 12.0;

    EngineRig rig (fs, 512, 2);
    const auto out = rig.render (input, 512, [&] (int start) { return start >= changeAt ? boosted : flat; });
    // Level of the 1 kHz tone in dB relative to the 0.1 input, measured over one 32-sample chunk
    // starting at from.
    const auto chunkGainDb = [&] (int from)
    { return gainToDb (toneAmplitude (asDouble (out[0]), 1000.0, fs, (size_t) from, 32) / 0.1); };

    // A 15 ms one-pole stepped per 32-sample chunk: 1 - exp (-32 / 720) of the way in the first chunk,
    // 1 - exp (-1) after 15 ms.
    // The bell's own response to each redesign lags by a few samples, hence the margins.
    EXPECT_NEAR (chunkGainDb (changeAt - 32), 0.0, 0.01);
    // The first chunk after the change must already move, but by at most 12 × (1 - exp(-32 /
    // 720)), which is about 0.52 dB, plus margin.
    EXPECT_GT (chunkGainDb (changeAt), 0.1);
    EXPECT_LT (chunkGainDb (changeAt), 12.0 * (1.0 - std::exp (-32.0 / 720.0)) + 0.05);
    // changeAt + 704 is the 23rd chunk, so 23 steps of 32 samples have run: 12 × (1 - exp(-736 /
    // 720)) is about 7.7 dB.
    EXPECT_NEAR (chunkGainDb (changeAt + 704), 12.0 * (1.0 - std::exp (-23.0 * 32.0 / 720.0)), 0.3);
    // 14400 samples is 20 time constants of 720, so the glide has reached 12 dB.
    EXPECT_NEAR (chunkGainDb (changeAt + 14400), 12.0, 0.01);
}

//==============================================================================
struct PlacementCase
{
    const char* name;
    // Placement value given to both filtered bands.
    int placement;
    bool sideInput;  // R = -L
    bool equalInput; // R = L
    // Whether each channel must come out bit-identical to its input.
    bool leftUnchanged, rightUnchanged;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class EqEnginePlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (EqEnginePlacement, LeavesTheUntouchedSignalBitExact)
{
    const auto& c = GetParam();
    auto input = noiseSignal (2, 8000);

    // A pure side input has zero mid and a mono input has zero side, so a band on the empty part
    // has nothing to change.
    if (c.sideInput || c.equalInput)
        for (size_t n = 0; n < input[0].size(); ++n)
            input[1][n] = c.sideInput ? -input[0][n] : input[0][n];

    EqParameterFrame frame;
    frame.bands[6] = bandOf (EqBandType::bell, 2000.0, 9.0, 1.0, c.placement, 24.0);
    frame.bands[8] = bandOf (EqBandType::highPass, 300.0, 0.0, 0.7071, c.placement, 12.0);

    EngineRig rig (48000.0, 256, 2);
    const auto out = rig.render (input, 256, frame);

    // Compares whole channels at once, so even one altered sample makes a channel count as
    // changed.
    EXPECT_EQ (out[0] == input[0], c.leftUnchanged) << c.name;
    EXPECT_EQ (out[1] == input[1], c.rightUnchanged) << c.name;
}

// Each case pairs a placement and an input shape with which output channels must stay exact.
INSTANTIATE_TEST_SUITE_P (EqEngine,
                          EqEnginePlacement,
                          ::testing::Values (PlacementCase { "stereo", EqPlacement::stereo, false, false, false, false },
                                             PlacementCase { "left", EqPlacement::left, false, false, false, true },
                                             PlacementCase { "right", EqPlacement::right, false, false, true, false },
                                             PlacementCase { "mid on a pure side signal", EqPlacement::mid, true, false, true, true },
                                             PlacementCase { "side on a mono signal", EqPlacement::side, false, true, true, true },
                                             PlacementCase { "side on a pure side signal", EqPlacement::side, true, false, false, false }));

TEST (EqEngine, MonoBusRunsEveryPlacementOnChannelZero)
{
    const auto input = noiseSignal (1, 6000);
    Signal expected;

    // A mono bus has no second channel, so every placement value 0 to 4 must give exactly the
    // output of placement 0, and that output must differ from the input.
    for (const auto placement : { 0, 1, 2, 3, 4 })
    {
        EqParameterFrame frame;
        frame.bands[3] = bandOf (EqBandType::bell, 1500.0, -8.0, 2.0, placement);
        EngineRig rig (48000.0, 512, 1);
        const auto out = rig.render (input, 512, frame);

        if (placement == 0)
        {
            expected = out;
            EXPECT_NE (out, input);
        }

        EXPECT_EQ (out, expected) << "placement " << placement;
    }
}

TEST (EqEngine, MidAndSideFilterTheirOwnPart)
{
    // L = tone + noise, R = tone - noise (or the other way round): a notch at the tone on the part that
    // carries it leaves only the other part.
    const auto fs = 48000.0;
    const auto tone = sineSignal (1, 9600, 1000.0, fs, 0.3)[0];
    const auto other = noiseSignal (1, 9600, 0.3f)[0];

    for (const auto placement : { (int) EqPlacement::mid, (int) EqPlacement::side })
    {
        const bool toneIsMid = placement == EqPlacement::mid;
        Signal input (2, std::vector<float> (tone.size()));

        for (size_t n = 0; n < tone.size(); ++n)
        {
            // The tone is put on the part the notch targets (m for mid, s for side); L = m + s and
            // R = m - s.
            const auto m = toneIsMid ? tone[n] : other[n], s = toneIsMid ? other[n] : tone[n];
            input[0][n] = m + s;
            input[1][n] = m - s;
        }

        EqParameterFrame frame;
        frame.bands[0] = bandOf (EqBandType::notch, 1000.0, 0.0, 0.7071, placement);
        EngineRig rig (fs, 512, 2);
        const auto out = rig.render (input, 512, frame);

        // From sample 4800 (100 ms) on, the notch has settled. Only the untouched part should
        // remain: other on the left, and on the right -other when other is the side, +other when
        // it is the mid.
        for (size_t n = 4800; n < tone.size(); ++n)
        {
            const auto expectedLeft = (double) other[n], expectedRight = toneIsMid ? -(double) other[n] : (double) other[n];
            ASSERT_NEAR (out[0][n], expectedLeft, 1.0e-5) << placement << " " << n;
            ASSERT_NEAR (out[1][n], expectedRight, 1.0e-5) << placement << " " << n;
        }
    }
}

//==============================================================================
EqParameterFrame threeBands()
{
    // Three bands reused below: a 200 Hz boost, a narrow 48 dB/oct cut at 1000 Hz (band 1), and a
    // 24 dB/oct high-pass at 50 Hz.
    EqParameterFrame frame;
    frame.bands[0] = bandOf (EqBandType::bell, 200.0, 6.0, 1.0);
    frame.bands[1] = bandOf (EqBandType::bell, 1000.0, -9.0, 2.0, 0, 48.0);
    frame.bands[2] = bandOf (EqBandType::highPass, 50.0, 0.0, 0.7071, 0, 24.0);
    return frame;
}

TEST (EqEngine, DeltaOfABandIsTheEqMinusTheOtherBands)
{
    const auto input = noiseSignal (2, 12000);
    const auto all = threeBands();
    auto others = all;
    // Reference without band 1: the delta of band 1 must be the full EQ minus this.
    others.bands[1].active = false;

    EngineRig full (48000.0, 512, 2), withoutBand (48000.0, 512, 2), delta (48000.0, 512, 2);
    const auto eq = full.render (input, 512, all);
    const auto rest = withoutBand.render (input, 512, others);
    // The request is set before rendering; the engine picks it up on its first process call, as
    // OnlyTheAudioThreadDerivesTheDeltaBand checks.
    delta.engine->setDeltaListenBand (1);
    const auto out = delta.render (input, 512, all);

    // The first 384 samples are skipped, the span the delta's transition takes in
    // ClearedDeltaFadesBackAndReleasesTheBand.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 384; n < input[0].size(); ++n)
            ASSERT_NEAR (out[ch][n], eq[ch][n] - rest[ch][n], 1.0e-6) << n;
}

TEST (EqEngine, DeltaOfTheWholeEqIsTheEqMinusDry)
{
    const auto input = noiseSignal (2, 6000);
    EngineRig full (48000.0, 512, 2), delta (48000.0, 512, 2);
    const auto eq = full.render (input, 512, threeBands());
    // Whole-EQ delta: output must be the EQ minus the dry input.
    delta.engine->setDeltaListenAll (true);
    const auto out = delta.render (input, 512, threeBands());

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 384; n < input[0].size(); ++n)
            ASSERT_NEAR (out[ch][n], eq[ch][n] - input[ch][n], 1.0e-6) << n;
}

TEST (EqEngine, ClearedDeltaFadesBackAndReleasesTheBand)
{
    const auto input = noiseSignal (2, 12000);
    EngineRig full (48000.0, 64, 2), delta (48000.0, 64, 2);
    const auto eq = full.render (input, 64, threeBands());

    const auto clearAt = 4096;
    int releasedAt = -1;
    delta.engine->setDeltaListenBand (1);
    // The hook clears the request at clearAt and records the first later block where the engine
    // reports no active delta band. Up to clearAt + 384 the reference chain must keep skipping
    // band 1 (bit 1), from the first processed block through the fade-out.
    delta.beforeBlock = [&] (int start, EqEngine& e)
    {
        if (start == clearAt)
            e.setDeltaListenBand (-1);

        if (start > clearAt && releasedAt < 0 && e.activeDeltaListenBand() < 0)
            releasedAt = start;

        if (start > 0 && start < clearAt + 384)
        {
            EXPECT_EQ (e.getReferenceChain().getSkipMask(), 1u << 1) << start;
        }
    };
    const auto out = delta.render (input, 64, threeBands());

    // The fade-out lasts 384 samples, six 64-sample blocks, before the band is released.
    EXPECT_EQ (releasedAt, clearAt + 384);
    // The last block of the fade still differs from the plain EQ; from release onward the output
    // is exactly the plain EQ.
    EXPECT_FALSE (std::equal (out[0].begin() + clearAt + 320, out[0].begin() + clearAt + 384, eq[0].begin() + clearAt + 320));
    EXPECT_TRUE (std::equal (out[0].begin() + clearAt + 384, out[0].end(), eq[0].begin() + clearAt + 384));
    // After release no band is skipped in the reference chain.
    EXPECT_EQ (delta.engine->getReferenceChain().getSkipMask(), 0u);
}

TEST (EqEngine, OnlyTheAudioThreadDerivesTheDeltaBand)
{
    EngineRig rig (48000.0, 64, 2);
    const auto input = noiseSignal (2, 64);

    // The editor's request alone changes nothing the audio thread works with.
    rig.engine->setDeltaListenBand (5);
    // The requested band is readable at once, but the active band and the skip mask change only
    // when process runs.
    EXPECT_EQ (rig.engine->deltaListenBand(), 5);
    EXPECT_EQ (rig.engine->activeDeltaListenBand(), -1);
    EXPECT_EQ (rig.engine->getReferenceChain().getSkipMask(), 0u);

    rig.render (input, 64, threeBands());
    EXPECT_EQ (rig.engine->activeDeltaListenBand(), 5);
    EXPECT_EQ (rig.engine->getReferenceChain().getSkipMask(), 1u << 5);

    // An out-of-range request counts as none: the delta fades out and the band is released.
    rig.engine->setDeltaListenBand (24);
    rig.render (noiseSignal (2, 512), 64, threeBands());
    EXPECT_EQ (rig.engine->activeDeltaListenBand(), -1);
    EXPECT_EQ (rig.engine->getReferenceChain().getSkipMask(), 0u);
}

TEST (EqEngine, DeltaOfTheWholeEqTakesOverFromABandDelta)
{
    const auto input = noiseSignal (2, 8000);
    EngineRig full (48000.0, 64, 2), delta (48000.0, 64, 2);
    const auto eq = full.render (input, 64, threeBands());

    delta.engine->setDeltaListenBand (1);
    // At 2048 the band delta is dropped and the whole-EQ delta requested in the same block.
    delta.beforeBlock = [] (int start, EqEngine& e)
    {
        if (start == 2048)
        {
            e.setDeltaListenBand (-1);
            e.setDeltaListenAll (true);
        }
    };
    const auto out = delta.render (input, 64, threeBands());

    // The whole-EQ delta must hold from sample 2048 on, with no fade between the two delta modes.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 2048; n < input[0].size(); ++n)
            ASSERT_NEAR (out[ch][n], eq[ch][n] - input[ch][n], 1.0e-6) << n;
}

TEST (EqEngine, SoloPlaysTheBandPassedDryInputPlacedLikeTheBand)
{
    const auto fs = 48000.0;
    const auto input = noiseSignal (2, 8000);
    auto frame = threeBands();
    frame.bands[1].placement = EqPlacement::left;
    frame.bands[1].bypass = true; // a bypassed band can still be soloed

    EngineRig rig (fs, 512, 2);
    rig.engine->setSoloBand (1);
    const auto out = rig.render (input, 512, frame);

    // Reference: a band-pass at the band's 1000 Hz and Q 2, run sample by sample on the dry left
    // input.
    BandSections bandPass;
    designBandPass (1000.0, 2.0, 12.0, fs, bandPass);
    SectionRunner runner (bandPass);

    for (size_t n = 0; n < input[0].size(); ++n)
    {
        const auto expected = runner.tick (input[0][n]);

        if (n >= 384)
        {
            ASSERT_NEAR (out[0][n], expected, 1.0e-6) << n;
            // The soloed band is placed left, so the right channel must be silent.
            ASSERT_NEAR (out[1][n], 0.0, 1.0e-9) << n;
        }
    }
}

TEST (EqEngine, InactiveBandCannotBeSoloed)
{
    const auto input = noiseSignal (2, 4000);
    auto frame = threeBands();
    frame.bands[1].active = false;

    EngineRig plain (48000.0, 512, 2), soloed (48000.0, 512, 2);
    soloed.engine->setSoloBand (1);
    // Soloing an inactive band must change nothing: output matches the same frame rendered without
    // solo.
    EXPECT_EQ (soloed.render (input, 512, frame), plain.render (input, 512, frame));
}

TEST (EqEngine, SwitchingDynamicsOffReturnsTheBandToItsGain)
{
    const auto fs = 48000.0;
    const auto input = sineSignal (2, 48000, 1000.0, fs, 0.5);
    const auto offAt = 24000;

    EqParameterFrame dynamic;
    dynamic.bands[0] = bandOf (EqBandType::bell, 1000.0, 0.0, 1.0);
    // Band 0 is flat at 0 dB, so any gain at 1 kHz comes from its dynamics; the other record
    // values are passed as they stand.
    dynamic.dynamics[0] = { true, -10.0, false, -60.0, 5.0, 50.0, 1000.0, 1.0 };
    auto fixed = dynamic;
    fixed.dynamics[0].dynActive = false;

    EngineRig rig (fs, 512, 2);
    const auto out = rig.render (input, 512, [&] (int start) { return start >= offAt ? fixed : dynamic; });
    // Tone level in dB over 480 samples, ten cycles of 1 kHz at 48 kHz.
    const auto gainDbAt = [&] (int from) { return gainToDb (toneAmplitude (asDouble (out[0]), 1000.0, fs, (size_t) from, 480) / 0.5); };

    // With dynamics on, the 0.5 tone is held near -10 dB; 12000 samples after switching off, the
    // band is back at its 0 dB gain.
    EXPECT_NEAR (gainDbAt (offAt - 2000), -10.0, 0.05);
    EXPECT_NEAR (gainDbAt (offAt + 12000), 0.0, 0.01);
    // Once dynamics are off, the offset readback is exactly 0 and the band level reads -120 dB.
    EXPECT_EQ (rig.engine->dynamicOffsetsDb()[0], 0.0);
    EXPECT_EQ (rig.engine->bandLevelsDb()[0], -120.0);
}

//==============================================================================
struct ListeningCase
{
    const char* name;
    // Band for delta listening and band to solo; -1 means none.
    int deltaBand, soloBand;
    // Whether the whole-EQ delta is requested.
    bool deltaAll;
};

void PrintTo (const ListeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class EqEngineNonFinite : public ::testing::TestWithParam<ListeningCase>
{
};

TEST_P (EqEngineNonFinite, NanInputLeavesEveryStateFiniteFromTheNextChunk)
{
    const auto& c = GetParam();
    auto frame = threeBands();
    // Extra bands on side and mid placements, plus dynamics on bands 0 and 1, so every kind of
    // state can be reached by the bad samples.
    frame.bands[3] = bandOf (EqBandType::tiltShelf, 700.0, 6.0, 0.7071, EqPlacement::side);
    frame.bands[4] = bandOf (EqBandType::bell, 4000.0, 3.0, 1.0, EqPlacement::mid);
    frame.dynamics[0] = { true, -6.0, true, -30.0, 20.0, 150.0, 200.0, 1.0 };
    frame.dynamics[1] = { true, 6.0, false, -40.0, 20.0, 150.0, 1000.0, 2.0 };

    auto input = noiseSignal (2, 8000);
    // The NaN at 1000 and the infinity at 1001 both fall in the 32-sample chunk from 992 to 1023.
    input[0][1000] = std::numeric_limits<float>::quiet_NaN();
    input[1][1001] = std::numeric_limits<float>::infinity();

    EngineRig rig (48000.0, 64, 2);
    rig.engine->setDeltaListenBand (c.deltaBand);
    rig.engine->setDeltaListenAll (c.deltaAll);
    rig.engine->setSoloBand (c.soloBand);
    const auto out = rig.render (input, 64, frame);

    // 1024 is the first chunk boundary after both bad samples; from there every output sample must
    // be finite.
    const auto nextChunk = (size_t) 1024;

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = nextChunk; n < out[ch].size(); ++n)
            ASSERT_TRUE (std::isfinite (out[ch][n])) << c.name << " channel " << ch << " sample " << n;

    // The dynamic offsets and band level readouts of every band must also come out finite.
    for (int k = 0; k < numBands; ++k)
    {
        EXPECT_TRUE (std::isfinite (rig.engine->dynamicOffsetsDb()[k])) << c.name;
        EXPECT_TRUE (std::isfinite (rig.engine->bandLevelsDb()[k])) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (EqEngine,
                          EqEngineNonFinite,
                          ::testing::Values (ListeningCase { "plain", -1, -1, false },
                                             ListeningCase { "delta band", 1, -1, false },
                                             ListeningCase { "delta all", -1, -1, true },
                                             ListeningCase { "solo", -1, 4, false }));

} // namespace
} // namespace qn::plugin
