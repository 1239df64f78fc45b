/*
 * Checks the gate engine end to end by rendering synthetic 1 kHz tones and measuring the settled
 * gain against the input shifted back by the lookahead delay. steppedTone builds the signal.
 * render pushes it through a freshly prepared engine in 256-sample blocks, handing the parameters
 * over before every block. settledGainDb compares peaks over the last 50 ms. The tests cover the
 * static curve, agreement with the curve the view draws, a bit-exact delay, channel and key
 * routing, filter corner order, non-finite audio and parameters, and how the timing of parameter
 * hand-overs interacts with prepare.
 */
#include "modules/gate/GateEngine.h"
#include "modules/gate/GateCurveView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace gate
{
namespace
{
// Every sample count in these tests assumes this rate: 144 samples for 3 ms, 2400 for 50 ms, 24000
// for half a second.
constexpr double rate = 48000.0;
// One quiet NaN serves both as a parameter value and as an audio sample.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A 1 kHz tone whose level steps through segments of {dBFS, ms}; its peaks fall on samples. */
std::vector<float> steppedTone (std::initializer_list<std::pair<double, double>> segments)
{
    std::vector<float> out;

    for (const auto& [db, ms] : segments)
    {
        // Converts dBFS to a linear peak, so −20 dB gives 0.1 and −60 dB gives 0.001.
        const auto amplitude = std::pow (10.0, db / 20.0);
        // The sample count is rounded: 3000 ms gives 144000 samples.
        const auto n = (size_t) std::round (ms * rate / 1000.0);

        // The phase comes from out.size(), the running index over all segments, so the sine
        // carries on without a jump at each level step. With 48 samples per cycle, the peaks land
        // on samples 12 and 36 of each cycle, so peak() reads the amplitude itself.
        for (size_t i = 0; i < n; ++i)
            out.push_back ((float) (amplitude * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) out.size() / rate)));
    }

    return out;
}

/** Runs every channel of in (and an optional stereo key) through a prepared engine in blocks of 256. */
std::vector<std::vector<float>> render (const GateParams& params,
                                        std::vector<std::vector<float>> in,
                                        const std::vector<float>* key = nullptr)
{
    // A fresh engine per call means no state carries over between cases.
    GateEngine engine;
    engine.setParameters (params);
    engine.prepare (rate);
    // Every channel is assumed to be as long as the first.
    const auto length = (int) in[0].size();
    const auto channels = (int) in.size();

    for (int start = 0; start < length; start += 256)
    {
        // The last block is shorter when the length is not a multiple of 256: 144000 samples make
        // 562 full blocks plus one of 128.
        const auto n = std::min (256, length - start);
        juce::AudioBuffer<float> block (channels, n);

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, in[(size_t) c].data() + start, n);

        // The parameters are handed over again every block, as a host might do; the hand-over test
        // further down requires that this leaves the sound unchanged.
        engine.setParameters (params);
        // Both key channels get the same pointer, so an external key is the same signal on left
        // and right; a null key means the engine gets no external key.
        const auto* k = key != nullptr ? key->data() + start : nullptr;
        engine.process (block, k, k);

        // The processed block is copied back over the input copy, which is then returned as the
        // output.
        for (int c = 0; c < channels; ++c)
            std::copy_n (block.getReadPointer (c), n, in[(size_t) c].data() + start);
    }

    return in;
}

// Returns the largest absolute sample in [from, to), or 0 when the range is empty.
double peak (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (auto i = from; i < to; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

/** Gain in dB over the last 50 ms, the output compared with the input it delays. */
double settledGainDb (const std::vector<float>& in, const std::vector<float>& out, size_t delay)
{
    const auto to = in.size();
    // This is a precondition: the input must hold at least 2400 plus delay samples, because the
    // indices are unsigned.
    const auto from = to - 2400;
    // Output sample i carries input sample i − delay, so the input window is shifted back by the
    // lookahead. Both peaks are the tone amplitude, one of them scaled by the gain, so the ratio
    // is the gain itself: 0.00001 over 0.001 gives −40 dB.
    return 20.0 * std::log10 (peak (out, from, to) / peak (in, from - delay, to - delay));
}

TEST (GateEngine, SettledGainFollowsThresholdHysteresisKneeRatioAndRange)
{
    // Each case adjusts the default params, describes the tone as {dBFS, ms} segments, and gives
    // the expected settled gain; a tolerance of 0 demands exact unity.
    struct Case
    {
        const char* name;
        std::function<void (GateParams&)> set;
        std::initializer_list<std::pair<double, double>> tone;
        double expectedDb;
        double tolerance;
    };

    // Going by the case names, the defaults put the threshold T at −45 dB and the range at 40 dB.
    const auto none = [] (GateParams&) {};
    // With ratio 2 and a hard knee, −48 dBFS lies 3 dB under T, so the gain is −3 × (2 − 1) = −3
    // dB. A 6 dB knee gives the same value at T − 3, but only about −0.75 dB just under T. Once
    // the gate is open, −47 keeps it open while −49 closes it after the hold.
    const Case cases[] = {
        { "-20 dBFS passes", none, { { -20, 3000 } }, 0.0, 0.0 },
        { "-60 dBFS is floored by the 40 dB range", none, { { -60, 3000 } }, -40.0, 1e-4 },
        { "range 0 never attenuates", [] (GateParams& p) { p.rangeDb = 0; }, { { -60, 3000 } }, 0.0, 0.0 },
        { "ratio 1 never attenuates", [] (GateParams& p) { p.ratio = 1; }, { { -60, 3000 } }, 0.0, 0.0 },
        { "range 100, ratio 100 reaches -100 dB", [] (GateParams& p) { p.rangeDb = 100; }, { { -60, 3000 } }, -100.0, 0.01 },
        // The tone's onset transient may touch T; without hysteresis and hold the gate then closes at once.
        { "knee 6, ratio 2, just below T", [] (GateParams& p) { p.kneeDb = 6; p.ratio = 2; p.hysteresisDb = 0; p.holdMs = 0; }, { { -45.01, 3000 } }, -0.75, 0.02 },
        { "knee 6, ratio 2, at T - 3", [] (GateParams& p) { p.kneeDb = 6; p.ratio = 2; p.hysteresisDb = 0; p.holdMs = 0; }, { { -48, 3000 } }, -3.0, 0.02 },
        { "knee 0, ratio 2, at T - 3", [] (GateParams& p) { p.kneeDb = 0; p.ratio = 2; p.hysteresisDb = 0; p.holdMs = 0; }, { { -48, 3000 } }, -3.0, 0.02 },
        { "a level held at -47 keeps an open gate open", none, { { -40, 100 }, { -47, 3000 } }, 0.0, 0.0 },
        { "falling to -49 closes once the hold ran out", none, { { -40, 100 }, { -47, 200 }, { -49, 3000 } }, -40.0, 1e-4 },
        { "hysteresis 0 closes below T", [] (GateParams& p) { p.hysteresisDb = 0; }, { { -40, 100 }, { -46, 3000 } }, -40.0, 1e-4 },
        { "output trim applies when open", [] (GateParams& p) { p.outputDb = -6; }, { { -20, 3000 } }, -6.0, 1e-4 },
        { "lookahead 0", [] (GateParams& p) { p.lookaheadMs = 0; }, { { -60, 3000 } }, -40.0, 1e-4 },
        { "lookahead 10 ms", [] (GateParams& p) { p.lookaheadMs = 10; }, { { -60, 3000 } }, -40.0, 1e-4 },
        // Non-finite parameters: threshold, hysteresis, knee and range read as 0, ratio as 1.
        { "NaN threshold is 0 dB", [] (GateParams& p) { p.thresholdDb = nan; }, { { -20, 3000 } }, -40.0, 1e-4 },
        { "NaN ratio is 1", [] (GateParams& p) { p.ratio = nan; }, { { -60, 3000 } }, 0.0, 0.0 },
        { "NaN range is 0", [] (GateParams& p) { p.rangeDb = nan; }, { { -60, 3000 } }, 0.0, 0.0 },
        { "NaN knee is 0", [] (GateParams& p) { p.kneeDb = nan; p.ratio = 2; p.hysteresisDb = 0; p.holdMs = 0; }, { { -45.5, 3000 } }, -0.5, 0.02 },
        { "NaN hysteresis is 0", [] (GateParams& p) { p.hysteresisDb = nan; }, { { -40, 100 }, { -46, 3000 } }, -40.0, 1e-4 },
        { "NaN corners keep the designed filter", [] (GateParams& p) { p.scLowHz = nan; p.scHighHz = nan; }, { { -20, 3000 } }, 0.0, 0.0 },
    };

    // Each case runs as a stereo pair of identical channels.
    for (const auto& c : cases)
    {
        GateParams p;
        c.set (p);
        const auto in = steppedTone (c.tone);
        const auto out = render (p, { in, in });
        // The delay comes from the same lookahead the engine got, so the input window lines up
        // with the output window.
        const auto delay = (size_t) lookaheadToSamples (p.lookaheadMs, rate);

        EXPECT_NEAR (settledGainDb (in, out[0], delay), c.expectedDb, c.tolerance) << c.name;
        // Identical channels must come out bit-identical, which means one gain is applied to both.
        EXPECT_EQ (out[0], out[1]) << c.name;
    }
}

// The curve view draws the gain the engine settles on: below the threshold, in and under the knee, with
// and without the range floor.
TEST (GateEngine, SettlesOnTheCurveTheViewDraws)
{
    struct Case
    {
        float ratio, kneeDb, rangeDb;
        double levelDb;
    };

    // Each level lies where the drawn curve bends: under T with a hard knee, inside a knee, or
    // against the range floor.
    const Case cases[] = { { 2.0f, 6.0f, 40.0f, -46.0 }, { 2.0f, 6.0f, 40.0f, -47.5 }, { 4.0f, 12.0f, 40.0f, -49.0 },
                           { 1.5f, 30.0f, 100.0f, -55.0 }, { 3.0f, 0.0f, 40.0f, -50.0 }, { 100.0f, 3.0f, 40.0f, -45.5 } };

    for (const auto& c : cases)
    {
        GateParams p;
        p.ratio = c.ratio;
        p.kneeDb = c.kneeDb;
        p.rangeDb = c.rangeDb;
        p.hysteresisDb = 0;
        p.holdMs = 0;
        const auto in = steppedTone ({ { c.levelDb, 3000 } });
        const auto out = render (p, { in });
        // The view's transfer function returns an output level, so subtracting the input level
        // leaves the gain the view draws.
        const auto drawnDb = ui::gateTransferDb ((float) c.levelDb, { p.thresholdDb, p.ratio, p.kneeDb, p.rangeDb }) - c.levelDb;

        EXPECT_LT (drawnDb, -0.5) << c.levelDb << " dB: the curve bends here";
        EXPECT_NEAR (settledGainDb (in, out[0], (size_t) lookaheadToSamples (p.lookaheadMs, rate)), drawnDb, 0.02)
            << "ratio " << c.ratio << ", knee " << c.kneeDb << ", range " << c.rangeDb << ", level " << c.levelDb;
    }
}

TEST (GateEngine, OpenGateDelaysByTheLookaheadBitExactly)
{
    // At 48 kHz, 3 ms is 144 samples and 10 ms is 480. A request of 25 ms also expects 480, so the
    // lookahead tops out at 10 ms.
    const std::pair<float, size_t> cases[] = { { 3.0f, 144 }, { 10.0f, 480 }, { 0.0f, 0 }, { 25.0f, 480 } };

    for (const auto& [ms, delay] : cases)
    {
        GateParams p;
        p.lookaheadMs = ms;
        const auto in = steppedTone ({ { -20, 3000 } });
        const auto out = render (p, { in, in });

        size_t mismatches = 0;
        // The comparison starts at half a second, after the gate has opened and the line has
        // filled; using != makes the check bit-exact.
        for (size_t i = 24000; i < in.size(); ++i)
            mismatches += out[0][i] != in[i - delay];

        EXPECT_EQ (mismatches, 0u) << ms << " ms";
    }
}

TEST (GateEngine, MonoKeysOnItsOnlyChannelAndAThirdChannelIsLeftAlone)
{
    const auto loud = steppedTone ({ { -20, 3000 } });
    const auto quiet = steppedTone ({ { -60, 3000 } });

    // Default params on a single channel: the −60 dBFS tone is floored at −40 dB behind the
    // 144-sample delay.
    const auto mono = render ({}, { quiet });
    EXPECT_NEAR (settledGainDb (quiet, mono[0], 144), -40.0, 1e-4);

    // The key is the in-phase mean of channels 0 and 1; channel 2 neither keys nor is gated.
    const auto three = render ({}, { quiet, quiet, loud });
    EXPECT_NEAR (settledGainDb (quiet, three[0], 144), -40.0, 1e-4);
    // The third channel must come out bit-identical to its loud input, even though that input
    // alone would have opened the gate.
    EXPECT_EQ (three[2], loud);

    // Opposite phases cancel in the key: the gate stays closed however loud each channel is.
    auto inverted = loud;
    for (auto& x : inverted)
        x = -x;
    const auto cancelled = render ({}, { loud, inverted });
    EXPECT_NEAR (settledGainDb (loud, cancelled[0], 144), -40.0, 1e-4);
}

TEST (GateEngine, ExternalKeyNeedsSourceAndPointersAndOnlyItTakesTheKeyGain)
{
    const auto quiet = steppedTone ({ { -60, 3000 } });
    const auto loudKey = steppedTone ({ { -20, 3000 } });
    const auto faintKey = steppedTone ({ { -60, 3000 } });

    struct Case
    {
        const char* name;
        int source;
        float keyGainDb;
        const std::vector<float>* key;
        double expectedDb;
    };

    // A key gain of 24 dB lifts the −60 dBFS external key to −36, above the −45 threshold, so the
    // gate opens. With the internal key the same gain changes nothing, and the −60 signal stays
    // floored at −40.
    const Case cases[] = {
        { "external key opens", 1, 0.0f, &loudKey, 0.0 },
        { "internal ignores the key", 0, 0.0f, &loudKey, -40.0 },
        { "external without pointers keys internally", 1, 0.0f, nullptr, -40.0 },
        { "key gain lifts a faint external key", 1, 24.0f, &faintKey, 0.0 },
        { "key gain does not touch the internal key", 0, 24.0f, nullptr, -40.0 },
    };

    for (const auto& c : cases)
    {
        GateParams p;
        // As the cases use it, source 1 selects the external key and 0 the internal one.
        p.scSource = c.source;
        p.scGainDb = c.keyGainDb;
        const auto out = render (p, { quiet, quiet }, c.key);
        EXPECT_NEAR (settledGainDb (quiet, out[0], 144), c.expectedDb, 1e-4) << c.name;
    }
}

TEST (GateEngine, ReversedCornersAreSwapped)
{
    // A 1 kHz tone at -30 dBFS, gate at -36: inside a 200 .. 2000 Hz key band it opens; a band that
    // were really 2000 .. 200 Hz would pass nothing and keep it closed.
    const auto in = steppedTone ({ { -30, 3000 } });

    GateParams ordered;
    ordered.thresholdDb = -36;
    ordered.scLowHz = 200;
    ordered.scHighHz = 2000;
    auto reversed = ordered;
    std::swap (reversed.scLowHz, reversed.scHighHz);

    const auto a = render (ordered, { in, in });
    const auto b = render (reversed, { in, in });
    // Bit-equal output shows that the reversed pair yields the same key filter as the ordered one.
    EXPECT_EQ (a[0], b[0]);
    EXPECT_NEAR (settledGainDb (in, a[0], 144), 0.0, 1e-6);
}

TEST (GateEngine, NonFiniteAudioEntersTheLineAsSilence)
{
    auto in = steppedTone ({ { -20, 200 } });
    // The bad samples sit mid-tone at 5000 and 5001, while the −20 dBFS tone holds the gate open.
    in[5000] = nan;
    in[5001] = std::numeric_limits<float>::infinity();
    const auto out = render ({}, { in, in });

    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_TRUE (std::isfinite (out[0][i])) << i;

    // After the 144-sample lookahead the bad samples come out at 5144 and 5145, and both come out
    // as exact zeros.
    EXPECT_EQ (out[0][5144], 0.0f);
    EXPECT_EQ (out[0][5145], 0.0f);
    // Later output equals the delayed input exactly, so the bad samples left no trace on the gain.
    EXPECT_EQ (out[0][6000], in[6000 - 144]);
}

TEST (GateEngine, LookaheadLeavingZeroStartsFromASilentLine)
{
    GateEngine engine;
    GateParams params;
    // With range 0 the gate never attenuates, so any sound in the final silent run can only come
    // from the delay line.
    params.rangeDb = 0;
    engine.setParameters (params);
    engine.prepare (rate);
    const auto tone = steppedTone ({ { -20, 20 } });

    const auto run = [&] (float ms, bool silent)
    {
        juce::AudioBuffer<float> block (2, (int) tone.size());
        for (int c = 0; c < 2; ++c)
            if (silent)
                block.clear (c, 0, block.getNumSamples());
            else
                block.copyFrom (c, 0, tone.data(), (int) tone.size());

        params.lookaheadMs = ms;
        engine.setParameters (params);
        engine.process (block, nullptr, nullptr);
        return block;
    };

    // Fills the line with tone at 3 ms, runs once more at 0 ms, then returns to 3 ms with silence
    // going in.
    run (3.0f, false);
    run (0.0f, false);
    const auto back = run (3.0f, true);
    EXPECT_EQ (back.getMagnitude (0, 0, back.getNumSamples()), 0.0f) << "audio from before lookahead 0 came back";
}

TEST (GateEngine, ParamsSoundTheSameHowEverAndWhenEverTheyAreHandedOver)
{
    // Times, hold and lookahead depend on the rate; the tone opens, closes and opens the gate again.
    constexpr double otherRate = 96000.0;
    GateParams params;
    params.attackMs = 5.0f;
    params.holdMs = 50.0f;
    params.releaseMs = 80.0f;
    params.lookaheadMs = 5.0f;
    params.scLowHz = 200.0;
    params.outputDb = -3.0f;
    // −20 opens the gate, −60 closes it, and −30 opens it again before the final −60 closes it
    // once more.
    const auto tone = steppedTone ({ { -20, 100 }, { -60, 300 }, { -30, 200 }, { -60, 400 } });

    const auto run = [&] (const std::function<void (GateEngine&)>& start, bool everyBlock)
    {
        GateEngine engine;
        start (engine);
        auto out = tone;

        for (size_t from = 0; from < out.size(); from += 256)
        {
            const auto n = (int) std::min<size_t> (256, out.size() - from);
            float* channels[] = { out.data() + from };
            // The buffer wraps out's own storage, so processing writes straight into out.
            juce::AudioBuffer<float> block (channels, 1, n);

            if (everyBlock)
                engine.setParameters (params);

            engine.process (block, nullptr, nullptr);
        }

        // At 96 kHz, 5 ms of lookahead is 480 samples, however the engine received its parameters.
        EXPECT_EQ (engine.lookaheadSamples(), 480);
        return out;
    };

    // The reference prepares first and hands the parameters over once.
    const auto reference = run ([&] (GateEngine& e) { e.prepare (otherRate); e.setParameters (params); }, false);

    struct Case
    {
        const char* name;
        std::function<void (GateEngine&)> start;
        bool everyBlock;
    };

    const Case cases[] = {
        { "handed over before prepare", [&] (GateEngine& e) { e.setParameters (params); e.prepare (otherRate); }, false },
        { "handed over at another rate, then prepared", [&] (GateEngine& e) { e.prepare (rate); e.setParameters (params); e.prepare (otherRate); }, false },
        { "handed over again every block", [&] (GateEngine& e) { e.prepare (otherRate); e.setParameters (params); }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (c.start, c.everyBlock), reference) << c.name;

    // The params matter: the same tone with the defaults' times sounds otherwise.
    GateParams defaultTimes;
    // Keeping the same lookahead keeps the delays aligned, so only the time constants differ from
    // the reference.
    defaultTimes.lookaheadMs = params.lookaheadMs;
    EXPECT_NE (run ([&] (GateEngine& e) { e.prepare (otherRate); e.setParameters (defaultTimes); }, false), reference);
}

} // namespace
} // namespace gate
