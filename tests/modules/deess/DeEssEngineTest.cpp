/*
 * Unit tests that drive the de-esser engine with synthetic tones, noise and constants and check
 * what it outputs and publishes against exact or closely derived numbers. Each test builds
 * settings, prepares an engine, renders a buffer through it and compares the result with the
 * delayed input, a filter gain or a steady-state tone level. Steady-state levels are read from the
 * second half of each render, so attack, release and filter settling are already over. Some tests
 * also call the detector and the score helpers directly, for their clamping, their handling of
 * non-finite input and their equality with a plain formula.
 */
#include "tests/modules/deess/DeEssSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

namespace deess
{
namespace
{
using namespace deess::test;

// The sample rate for most tests; sectionGainDb also assumes it, so its gains are right only for
// sections designed at 48 kHz.
constexpr double fs = 48000.0;

// Sets the parameters before prepare, so prepare designs for them at the given rate; returns the
// engine so a call such as setListenMode can follow.
DeEssEngine& prepared (DeEssEngine& engine, const DeEssSettings& settings, double rate = fs)
{
    engine.setParameters (settings);
    engine.prepare (rate);
    return engine;
}

/** A section's gain at hz, from its transfer function. */
double sectionGainDb (const qn::dsp::BiquadSection& s, double hz)
{
    // z here is e^(-jω), so numerator and denominator are the section's polynomials in z^-1
    // evaluated on the unit circle at hz.
    const auto z = std::polar (1.0, -2.0 * pi * hz / fs);
    return dbOf (std::abs ((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z)));
}

// Settings with detect mode 1 and the given band mode and range; every other field keeps its
// default.
DeEssSettings fullBand (int bandMode, float rangeDb = 12.0f)
{
    DeEssSettings s;
    s.detectMode = 1;
    s.bandMode = bandMode;
    s.rangeDb = rangeDb;
    return s;
}

TEST (DeEssEngine, DelayLinesHoldFifteenMillisecondsAndTheLookaheadRoundsToSamples)
{
    DeEssEngine engine;
    EXPECT_EQ (engine.delayLength(), 0);
    DeEssSettings s;
    prepared (engine, s);
    // One more than 15 ms at 48 kHz (720 samples); the default lookahead asks for 576 samples,
    // i.e. 12 ms.
    EXPECT_EQ (engine.delayLength(), 721);
    EXPECT_EQ (engine.lookaheadSamples(), 576);

    prepared (engine, s, 44100.0);
    EXPECT_EQ (engine.delayLength(), 663);
    EXPECT_EQ (engine.lookaheadSamples(), 529);

    s.lookaheadMs = 0.0f;
    prepared (engine, s);
    EXPECT_EQ (engine.lookaheadSamples(), 0);

    // A hand-over between blocks moves the lookahead at once, never past the line.
    for (const auto& [ms, samples] : { std::pair { 5.0f, 240 }, std::pair { 40.0f, 720 }, std::pair { -3.0f, 0 } })
    {
        s.lookaheadMs = ms;
        engine.setParameters (s);
        EXPECT_EQ (engine.lookaheadSamples(), samples) << ms;
    }

    EXPECT_EQ (lookaheadToSamples (12.0, 0.0), 0);
    EXPECT_EQ (lookaheadToSamples (-1.0, fs), 0);
    // 0.03125 ms at 48 kHz is exactly 1.5 samples.
    EXPECT_EQ (lookaheadToSamples (0.0312500, fs), 2) << "1.5 samples round away from zero";
}

TEST (DeEssEngine, WithoutReductionTheOutputIsTheDelayedInput)
{
    // A quiet 6 kHz tone stays far below a 0 dB threshold, so nothing is taken away.
    const auto input = makeSignal (2, 4096, [] (int n, int ch) { return sine (6000.0 + 1000.0 * ch, 0.01, n, fs) + 0.001f * (float) ch; });

    for (const auto lookahead : { 576, 0 })
        for (const auto bandMode : { 0, 1 })
            for (const auto channelMode : { 0, 1 })
            {
                auto settings = fullBand (bandMode);
                settings.thresholdDb = 0.0f;
                settings.channelMode = channelMode;
                settings.lookaheadMs = (float) lookahead * 1000.0f / (float) fs;
                DeEssEngine engine;
                ASSERT_EQ (prepared (engine, settings).lookaheadSamples(), lookahead);
                auto output = input;
                render (engine, output);

                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < input.getNumSamples(); ++n)
                    {
                        const auto expected = n >= lookahead ? input.getSample (ch, n - lookahead) : 0.0f;

                        // Plain stereo must pass the samples exactly; mid/side encoding and
                        // decoding round, so only closeness is asked.
                        if (channelMode == 0)
                            ASSERT_EQ (output.getSample (ch, n), expected) << "band mode " << bandMode << " lookahead " << lookahead << " at " << n;
                        else
                            ASSERT_NEAR (output.getSample (ch, n), expected, 1.0e-8f) << "mid/side, band mode " << bandMode << " at " << n;
                    }

                EXPECT_EQ (engine.blockMaxReductionDb(), 0.0);
            }
}

// The longest lookahead, and a line shorter than the engine's inner steps (a low rate), in blocks longer
// than both: still the input delayed exactly.
TEST (DeEssEngine, TheDelayHoldsAtTheLongestLookaheadAndWhenTheLineIsShort)
{
    struct Case { double rate; float lookaheadMs; int lookahead; };
    // At 2000 Hz, 15 ms is 30 samples, 14.5 ms is 29 and 0.5 ms is 1, all shorter than the
    // 100-sample blocks rendered below.
    const Case cases[] = { { fs, 15.0f, 720 }, { 2000.0, 15.0f, 30 }, { 2000.0, 14.5f, 29 }, { 2000.0, 0.5f, 1 } };
    const auto input = makeSignal (2, 3000, [] (int n, int ch) { return 0.01f * std::sin (0.37f * (float) n * (float) (ch + 1)); });

    for (const auto& c : cases)
    {
        auto settings = fullBand (1);
        settings.thresholdDb = 0.0f;
        // The band is moved to 200-600 Hz so it lies below the 1000 Hz Nyquist limit of the 2000
        // Hz cases; with a 0 dB threshold the 0.01 signal is never reduced anyway.
        settings.bandLowHz = 200.0;
        settings.bandHighHz = 600.0;
        settings.lookaheadMs = c.lookaheadMs;
        DeEssEngine engine;
        ASSERT_EQ (prepared (engine, settings, c.rate).lookaheadSamples(), c.lookahead);
        ASSERT_LT (c.lookahead, engine.delayLength());
        auto output = input;
        render (engine, output, 100);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < input.getNumSamples(); ++n)
                ASSERT_EQ (output.getSample (ch, n), n >= c.lookahead ? input.getSample (ch, n - c.lookahead) : 0.0f)
                    << "rate " << c.rate << ", lookahead " << c.lookahead << ", channel " << ch << ", at " << n;
    }
}

/** Steady-state gain in dB of a tone at hz mixed with a -12 dBFS 6 kHz tone that keeps the detector at full
    reduction (for 6 kHz itself: the 6 kHz tone alone).
*/
double gainBesideSixKilohertz (DeEssSettings settings, double hz)
{
    const int n = 48000;
    // About 0.251, a level well above the default threshold, so the detector stays at full
    // reduction through the second half.
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);
    const auto input = makeSignal (2, n, [&] (int i, int) {
        return sine (6000.0, amplitude, i, fs) + (hz != 6000.0 ? sine (hz, 0.01, i, fs) : 0.0f);
    });
    DeEssEngine engine;
    prepared (engine, settings);
    auto output = input;
    render (engine, output);

    // Only the second half (samples 24000 onward) is measured; the ratio of tone amplitudes does
    // not depend on the lookahead delay.
    const int start = n / 2, count = n / 2;
    return dbOf (toneIn (output, 0, hz, fs, start, count) / toneIn (input, 0, hz, fs, start, count));
}

TEST (DeEssEngine, WideLowersEverythingByTheRangeAndSplitOnlyTheBand)
{
    struct Case
    {
        int bandMode;
        float rangeDb;
        double hz;
        double gainDb;
        double tolerance;
    };

    // Split is d - (1 - g) x band (d): the band filters' phase makes it a partial cut at 6 kHz and a small
    // lift around both corners.
    const Case cases[] = {
        { 1, 12.0f, 6000.0, -12.00, 0.005 },
        { 1, 6.0f, 6000.0, -6.00, 0.005 },
        { 1, 12.0f, 500.0, -12.00, 0.005 },
        { 0, 12.0f, 6000.0, -6.07, 0.01 },
        { 0, 12.0f, 500.0, 0.0, 0.05 },
        { 0, 12.0f, 3000.0, 1.39, 0.01 },
        { 0, 12.0f, 3500.0, 1.90, 0.01 },
        { 0, 12.0f, 4000.0, 1.82, 0.01 },
        { 0, 12.0f, 10000.0, 1.82, 0.01 },
        { 0, 12.0f, 11000.0, 1.91, 0.01 },
        { 0, 12.0f, 12000.0, 1.52, 0.01 },
    };

    // Wide (band mode 1) drops 500 Hz by the full range as well as 6 kHz. Split leaves 500 Hz near
    // 0 dB, cuts 6 kHz by only about 6 dB, and lifts the corners by up to about 1.9 dB.
    for (const auto& c : cases)
        EXPECT_NEAR (gainBesideSixKilohertz (fullBand (c.bandMode, c.rangeDb), c.hz), c.gainDb, c.tolerance)
            << (c.bandMode == 0 ? "Split" : "Wide") << " range " << c.rangeDb << " at " << c.hz << " Hz";
}

TEST (DeEssEngine, ListenPlaysTheRemovedSignalOrTheBandAfterASixMillisecondFade)
{
    const auto input = makeSignal (2, 24000, [] (int n, int) { return sine (6000.0, 0.25, n, fs) + sine (500.0, 0.1, n, fs); });

    DeEssEngine plain;
    prepared (plain, fullBand (0));
    auto processed = input;
    render (plain, processed);

    DeEssEngine delta;
    prepared (delta, fullBand (0)).setListenMode (0);
    auto removed = input;
    render (delta, removed);

    DeEssEngine band;
    prepared (band, fullBand (0)).setListenMode (1);
    auto bandOnly = input;
    render (band, bandOnly);

    // Past the fade: the delta is the delayed input minus the processed output.
    for (int n = 4800; n < input.getNumSamples(); ++n)
        ASSERT_NEAR (removed.getSample (0, n), input.getSample (0, n - 576) - processed.getSample (0, n), 1.0e-5f) << n;

    EXPECT_LT (toneIn (bandOnly, 0, 500.0, fs, 12000, 12000), 1.0e-4) << "the band holds no 500 Hz";
    // Each Butterworth design is counted twice, for a band of two 4 kHz high-pass and two 10 kHz
    // low-pass sections.
    const auto bandGainDb = 2.0 * (sectionGainDb (qn::dsp::butterworthHighPass (4000.0, fs), 6000.0) + sectionGainDb (qn::dsp::butterworthLowPass (10000.0, fs), 6000.0));
    EXPECT_NEAR (dbOf (toneIn (bandOnly, 0, 6000.0, fs, 12000, 12000) / 0.25), bandGainDb, 0.01) << "the band passes 6 kHz as its filters do";

    // The fade: with nothing removed, delta listening fades the signal out as (1 - c)^n, 1/e after 6 ms.
    auto quiet = fullBand (1);
    // A 0 dB threshold and no lookahead: nothing is removed, so the delta output is only the
    // fading signal.
    quiet.thresholdDb = 0.0f;
    quiet.lookaheadMs = 0.0f;
    DeEssEngine fading;
    prepared (fading, quiet).setListenMode (0);
    auto constant = makeSignal (1, 1000, [] (int, int) { return 0.01f; });
    render (fading, constant);
    // 6 ms at 48 kHz is 288 steps of the fade; sample 287 is the 288th output, where (1 - c)^288
    // should be close to 1/e.
    EXPECT_NEAR (constant.getSample (0, 287) / 0.01f, std::exp (-1.0), 1.0e-3);

    fading.setListenMode (-1);
    auto back = makeSignal (1, 4800, [] (int, int) { return 0.01f; });
    render (fading, back);
    // 4800 samples are about sixteen fade time constants, so the fade back has settled within
    // 1e-7.
    EXPECT_NEAR (back.getSample (0, 4799), 0.01f, 1.0e-7f) << "listening off restores the output";
}

TEST (DeEssEngine, OneChannelProcessesChannelZeroAndFurtherChannelsStay)
{
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);

    for (const auto channels : { 1, 3 })
    {
        auto settings = fullBand (1);
        // Range 12 dB in Wide mode, so channel 0 should fall by 12 dB whatever the channel count.
        settings.channelMode = 1; // mid/side needs two channels: ignored with one
        DeEssEngine engine;
        prepared (engine, settings);
        const auto input = makeSignal (channels, 24000, [&] (int n, int) { return sine (6000.0, amplitude, n, fs); });
        auto output = input;
        render (engine, output);

        EXPECT_NEAR (dbOf (toneIn (output, 0, 6000.0, fs, 12000, 12000) / amplitude), -12.0, 0.01) << channels;

        // With three channels, channel 2 lies outside what the engine processes and must come back
        // untouched, bit for bit.
        if (channels == 3)
        {
            for (int n = 0; n < input.getNumSamples(); ++n)
                ASSERT_EQ (output.getSample (2, n), input.getSample (2, n));
        }
    }
}

TEST (DeEssEngine, NonFiniteInputBecomesSilenceAndLeavesNoTrace)
{
    for (const auto detectMode : { 0, 1 })
    {
        auto settings = fullBand (0);
        settings.detectMode = detectMode;
        DeEssEngine engine;
        prepared (engine, settings);

        // A repeating pattern of NaN, infinity and 0.5, so every block holds each kind of sample.
        auto poisoned = makeSignal (2, 2048, [] (int n, int) {
            return n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (n % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.5f);
        });
        render (engine, poisoned);

        auto after = makeSignal (2, 8192, [] (int n, int) { return sine (6000.0, 0.25, n, fs); });
        render (engine, after);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < after.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (after.getSample (ch, n))) << "detect mode " << detectMode << " at " << n;

        EXPECT_TRUE (std::isfinite (engine.spectralDetector().levelDb));
        EXPECT_TRUE (std::isfinite (engine.blockMaxReductionDb()));
        // A level above -30 dB shows the detector is not stuck after the poisoned block but still
        // follows the 0.25 tone.
        EXPECT_GT (engine.spectralDetector().levelDb, -30.0) << "the detector still hears the tone";
    }
}

TEST (DeEssEngine, VoiceAnalysesAtThe1024thSampleAfterAResetThenEvery512)
{
    DeEssEngine engine;
    prepared (engine, DeEssSettings {});
    juce::Random random (7);
    std::vector<int> frames;

    // One sample per block, so the sample on which a frame lands is seen exactly; random noise
    // makes bin 200 change at every frame.
    for (int n = 1; n <= 2600; ++n)
    {
        auto one = makeSignal (2, 1, [&] (int, int) { return random.nextFloat() - 0.5f; });
        const auto before = engine.spectralDetector().slowSpectrum[200];
        engine.process (one);

        if (engine.spectralDetector().slowSpectrum[200] != before)
            frames.push_back (n);
    }

    EXPECT_EQ (frames, (std::vector<int> { 1024, 1536, 2048, 2560 }));
}

// The settings are handed over before each block and designed there, only where a value changed: handing
// the same ones every block must sound as handing them once, and a prepare at another rate must design
// the ones handed before it for its own rate, as a fresh engine does.
TEST (DeEssEngine, HandedSettingsSoundTheSameHoweverOftenHandedAndArePreparedForTheRate)
{
    auto settings = fullBand (0, 18.0f);
    settings.attackMs = 2.0f;
    settings.releaseMs = 60.0f;
    const int n = 24000;
    const auto input = makeSignal (2, n, [&] (int i, int ch) {
        return sine (6500.0, i % 9000 < 3000 ? 0.5 : 0.02, i, fs) + (ch == 0 ? sine (300.0, 0.2, i, fs) : 0.0f);
    });

    for (const auto rate : { fs, 96000.0 })
    {
        DeEssEngine once, everyBlock, reprepared;
        prepared (once, settings, rate);
        prepared (everyBlock, settings, rate);
        // Prepared first at another rate, then at this one: its filters must be designed again for
        // the later rate.
        prepared (reprepared, settings, rate == fs ? 44100.0 : fs).prepare (rate);

        auto a = input, b = input, c = input;
        render (once, a);

        for (int start = 0; start < n; start += 256)
        {
            // A view into b's channels starting at start, so the engine processes b in place, 256
            // samples at a time.
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, std::min (256, n - start));
            everyBlock.setParameters (settings);
            everyBlock.process (block);
        }

        render (reprepared, c);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (std::bit_cast<uint32_t> (b.getSample (ch, i)), std::bit_cast<uint32_t> (a.getSample (ch, i))) << rate << " " << i;
                ASSERT_EQ (std::bit_cast<uint32_t> (c.getSample (ch, i)), std::bit_cast<uint32_t> (a.getSample (ch, i))) << rate << " " << i;
            }

        if (rate == fs)
        {
            // Channel 1 holds only the 6500 Hz tone; between samples 1000 and 3000 it is in its
            // loud 0.5 stretch, which must be cut by more than half.
            EXPECT_LT (toneIn (a, 1, 6500.0, fs, 1000, 2000), 0.5 * toneIn (input, 1, 6500.0, fs, 1000, 2000)) << "the settings must act";
        }
    }
}

TEST (DeEssEngine, ScoreThresholdFollowsTheThresholdAndAnyChangeOrNaNIsTaken)
{
    // Pairs of threshold and expected score threshold: 0 and -45 dB both give 1, -62.5 gives 0.75
    // and -80 gives -1.
    const std::pair<float, double> cases[] = { { 0.0f, 1.0 }, { -45.0f, 1.0 }, { -62.5f, 0.75 }, { -80.0f, -1.0 } };
    DeEssEngine engine;
    prepared (engine, DeEssSettings {});
    juce::AudioBuffer<float> block (2, 16);
    block.clear();

    DeEssSettings settings;

    for (const auto& [threshold, scoreThreshold] : cases)
    {
        settings.thresholdDb = threshold;
        engine.setParameters (settings);
        engine.process (block);
        EXPECT_DOUBLE_EQ (engine.spectralDetector().scoreThreshold, scoreThreshold) << threshold;
    }

    // Unchanged settings are not taken again; a NaN field never compares equal, so it is taken at every
    // hand-over.
    SpectralDetector detector;
    // thresholdDb is overwritten by hand so that a later takeSettings shows whether the settings
    // were taken again.
    detector.takeSettings (settings);
    detector.thresholdDb = 5.0;
    detector.takeSettings (settings);
    EXPECT_EQ (detector.thresholdDb, 5.0);
    // With a NaN field the settings never compare equal, so the next takeSettings takes the -80 dB
    // threshold left from the last case.
    settings.stereoLink = std::numeric_limits<float>::quiet_NaN();
    detector.takeSettings (settings);
    detector.thresholdDb = 5.0;
    detector.takeSettings (settings);
    EXPECT_EQ (detector.thresholdDb, -80.0);
}

// The level weight skips its logarithm where bounds settle it: across both edges, to the last bits, and
// for powers the logarithm refuses, it must give what the logarithm gives, bit for bit.
TEST (DeEssEngine, LevelWeightEqualsItsLogarithmicFormAcrossBothEdges)
{
    DeEssEngine engine;
    prepared (engine, DeEssSettings {});
    juce::AudioBuffer<float> block (2, 16);
    block.clear();

    const auto direct = [] (double power, double thresholdDb)
    {
        // The reference weight: power plus 1e-12 in dB, its excess over the threshold divided by 3
        // and clamped to 0..1, so it rises from 0 at the threshold to 1 at 3 dB above it.
        return std::clamp (std::max (qn::dsp::fastDecibels (power + 1.0e-12, 10.0, 0.0) - thresholdDb, 0.0) / 3.0, 0.0, 1.0);
    };
    const auto expectSame = [&] (double power, float threshold)
    {
        EXPECT_EQ (std::bit_cast<uint64_t> (engine.spectralDetector().levelWeight (power)), std::bit_cast<uint64_t> (direct (power, threshold)))
            << "power " << power << ", threshold " << threshold;
    };

    for (const auto threshold : { -80.0f, -60.3f, -35.0f, -12.7f, -3.0f, 0.0f })
    {
        DeEssSettings settings;
        settings.thresholdDb = threshold;
        engine.setParameters (settings);
        // A block is processed so the handed threshold takes effect in the detector before
        // levelWeight is called.
        engine.process (block);

        for (const auto edgeDb : { 0.0, 3.0 })
        {
            // The power at which power + 1e-12 lands exactly on the lower or upper edge of the
            // weight.
            const auto edge = std::pow (10.0, (threshold + edgeDb) / 10.0) - 1.0e-12;

            for (const auto relative : { -1.0e-3, -1.0e-6, -1.0e-9, -1.0e-12, 0.0, 1.0e-12, 1.0e-9, 1.0e-6, 1.0e-3 })
            {
                auto power = edge * (1.0 + relative);

                // Stepping back three doubles and then testing seven consecutive ones covers the
                // representable values nearest each scaled edge.
                for (int i = 0; i < 3; ++i)
                    power = std::nextafter (power, 0.0);

                for (int step = -3; step <= 3; ++step, power = std::nextafter (power, 1.0e300))
                    expectSame (power, threshold);
            }
        }

        // Zero, negative, huge, infinite and NaN powers, where the logarithm's input or result is
        // out of range or undefined.
        for (const auto power : { 0.0, -1.0, -1.0e-12, 1.0e301, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
            expectSame (power, threshold);
    }
}

TEST (DeEssEngine, ListenModeSurvivesPrepare)
{
    DeEssEngine engine;
    engine.setListenMode (1);
    engine.prepare (fs);
    // Listen mode set before prepare must still hold after it.
    EXPECT_EQ (engine.listenMode(), 1);
}

TEST (DeEssScore, FunctionsClampAndTreatNonFiniteInputsAsZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct ScoreCase
    {
        float ratioDb, flatness, contrast, character, expected;
    };

    const ScoreCase scores[] = {
        { 12.0f, 0.5f, 0.25f, 1.0f, 1.0f },   // 0.5 + 0.5
        { 12.0f, 0.5f, 0.25f, 0.0f, 0.75f },  // 0.5 + 0.25
        { 48.0f, 2.0f, 2.0f, 0.5f, 2.0f },    // every term at its ceiling
        { -24.0f, -1.0f, -1.0f, 0.5f, 0.0f }, // and at its floor
        { nan, inf, nan, nan, 0.0f },
        { 24.0f, 1.0f, 0.0f, 7.0f, 2.0f },    // character clamps to 1
    };

    for (const auto& c : scores)
        EXPECT_FLOAT_EQ (combineScore (c.ratioDb, c.flatness, c.contrast, c.character), c.expected) << c.ratioDb << " " << c.character;

    const float flat[] { 2.0f, 2.0f, 2.0f, 2.0f };
    const float peaked[] { 1.0f, 0.0f, 0.0f, 0.0f };
    const float twoLevels[] { 1.0f, 4.0f };
    const float withNaN[] { nan, 1.0f };
    EXPECT_NEAR (spectralFlatness (flat, 4), 1.0f, 1.0e-6f);
    EXPECT_NEAR (spectralFlatness (peaked, 4), 0.0f, 1.0e-6f);
    // For 1 and 4 the geometric mean is 2 and the arithmetic mean 2.5, so the flatness is 0.8.
    EXPECT_NEAR (spectralFlatness (twoLevels, 2), 2.0f / 2.5f, 1.0e-6f);
    EXPECT_NEAR (spectralFlatness (withNaN, 2), 0.0f, 1.0e-5f) << "NaN counts as 0";
    // A count of zero gives 0 rather than dividing by zero.
    EXPECT_EQ (spectralFlatness (flat, 0), 0.0f);

    // 3 against 1 gives 0.5 and the reverse is floored at 0. Non-finite values count as zero:
    // infinity against 1 gives 0 and 1 against NaN gives 1, as does 1 against a negative power.
    const std::tuple<float, float, float> contrasts[] = {
        { 3.0f, 1.0f, 0.5f }, { 1.0f, 3.0f, 0.0f }, { 1.0f, -5.0f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { inf, 1.0f, 0.0f }, { 1.0f, nan, 1.0f },
    };

    for (const auto& [a, b, expected] : contrasts)
        EXPECT_NEAR (powerContrast (a, b), expected, 1.0e-6f) << a << " against " << b;
}

} // namespace
} // namespace deess
