#include "engine/LatencyCompensatedBypass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using qn::vorn::LatencyCompensatedBypass;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;

/** Runs `total` samples per channel through the crossfader in blocks of blockSize. dry (ch, t) is the
    input captured as dry, wet (ch, t) the processed signal; returns the output per channel. */
std::vector<std::vector<float>> render (LatencyCompensatedBypass& xfade,
                                        int numChannels,
                                        int total,
                                        const std::function<float (int, int)>& dry,
                                        const std::function<float (int, int)>& wet,
                                        const std::function<int (int)>& delayAt = [] (int) { return 0; },
                                        const std::function<void (int)>& beforeBlock = [] (int) {})
{
    std::vector<std::vector<float>> out ((size_t) numChannels, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        beforeBlock (start);
        block.setSize (numChannels, n, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, dry (ch, start + i));

        xfade.captureDry (block);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, wet (ch, start + i));

        xfade.process (block, delayAt (start));

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                out[(size_t) ch][(size_t) (start + i)] = block.getSample (ch, i);
    }

    return out;
}

float one (int, int) { return 1.0f; }
float zero (int, int) { return 0.0f; }
float impulse (int, int t) { return t == 0 ? 1.0f : 0.0f; }
} // namespace

TEST (LatencyCompensatedBypass, ActiveWithoutDelayPassesTheProcessedSignal)
{
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 2, .maxMs = 10.0f, .active = true, .delaySamples = 0 });

    const auto wet = [] (int ch, int t) { return std::sin (0.01f * (float) t + (float) ch); };
    const auto out = render (xfade, 2, 1000, one, wet);

    for (int ch = 0; ch < 2; ++ch)
        for (int t = 0; t < 1000; ++t)
            ASSERT_EQ (out[(size_t) ch][(size_t) t], wet (ch, t)) << "channel " << ch << " sample " << t;
}

TEST (LatencyCompensatedBypass, MixRampIsTenMillisecondsOfEqualPower)
{
    // Channel 0 carries only dry signal and channel 1 only processed, so each output is one weight.
    const auto dry = [] (int ch, int) { return ch == 0 ? 1.0f : 0.0f; };
    const auto wet = [] (int ch, int) { return ch == 1 ? 1.0f : 0.0f; };

    for (const bool towardsDry : { true, false })
    {
        SCOPED_TRACE (towardsDry ? "towards dry" : "towards processed");
        LatencyCompensatedBypass xfade;
        xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 2, .maxMs = 10.0f, .active = towardsDry, .delaySamples = 0 });
        xfade.setTarget (towardsDry ? 0.0f : 1.0f);

        const auto out = render (xfade, 2, 1000, dry, wet);
        const auto& dryWeight = out[0];
        const auto& wetWeight = out[1];

        // The fade lands on its target after 480 samples; from then on only one side is heard.
        const auto& fading = towardsDry ? wetWeight : dryWeight;
        int firstSettled = -1;

        for (int t = 0; t < 1000 && firstSettled < 0; ++t)
            if (fading[(size_t) t] == 0.0f)
                firstSettled = t;

        EXPECT_NEAR (firstSettled + 1, 480, 1);

        for (int t = 0; t < firstSettled; ++t)
        {
            ASSERT_NEAR (dryWeight[(size_t) t] * dryWeight[(size_t) t] + wetWeight[(size_t) t] * wetWeight[(size_t) t], 1.0f, 1.0e-5f) << t;

            if (t > 0)
            {
                ASSERT_LT (fading[(size_t) t], fading[(size_t) t - 1]) << t;
            }
        }

        EXPECT_NEAR (dryWeight[239], 0.7071f, 1.0e-3f);
        EXPECT_NEAR (wetWeight[239], 0.7071f, 1.0e-3f);

        for (int t = firstSettled; t < 1000; ++t)
            ASSERT_EQ ((towardsDry ? dryWeight : wetWeight)[(size_t) t], 1.0f) << t;
    }
}

TEST (LatencyCompensatedBypass, DelayChangeCrossfadesOverFiveMilliseconds)
{
    // All dry at a delay of 300 with ones in the line; at sample 1024 the delay drops to 0 while the
    // input turns to zeros, so the output is the old read position's weight alone.
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 1, .maxMs = 10.0f, .active = false, .delaySamples = 300 });

    const auto dry = [] (int, int t) { return t < 1024 ? 1.0f : 0.0f; };
    const auto delay = [] (int start) { return start < 1024 ? 300 : 0; };
    const auto out = render (xfade, 1, 2048, dry, zero, delay);

    EXPECT_EQ (out[0][1024], 1.0f);
    EXPECT_NEAR (out[0][1024 + 120], 0.7071f, 1.0e-3f);
    EXPECT_GT (out[0][1024 + 239], 0.0f);

    for (int t = 1025; t < 1024 + 240; ++t)
        ASSERT_LT (out[0][(size_t) t], out[0][(size_t) t - 1]) << t;

    for (int t = 1024 + 240; t < 2048; ++t)
        ASSERT_EQ (out[0][(size_t) t], 0.0f) << t;

    EXPECT_EQ (xfade.getCurrentDelay(), 0);
}

TEST (LatencyCompensatedBypass, ImpulseOnTheDryPathComesOutAtTheSetDelay)
{
    struct Case
    {
        float maxMs;
        int requested;
        int expected;
    };

    // 1 ms at 48 kHz gives a line of 49 samples, so 48 is the longest delay.
    for (const auto& c : { Case { 10.0f, 0, 0 },
                           Case { 10.0f, 1, 1 },
                           Case { 10.0f, 37, 37 },
                           Case { 10.0f, 480, 480 },
                           Case { 1.0f, 48, 48 },
                           Case { 1.0f, 1000, 48 },
                           Case { 1.0f, -5, 0 } })
    {
        SCOPED_TRACE ("max " + std::to_string (c.maxMs) + " ms, delay " + std::to_string (c.requested));
        LatencyCompensatedBypass xfade;
        xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 2, .maxMs = c.maxMs, .active = false, .delaySamples = c.requested });

        const auto out = render (xfade, 2, 1024, impulse, zero, [&c] (int) { return c.requested; });

        for (int ch = 0; ch < 2; ++ch)
            for (int t = 0; t < 1024; ++t)
                ASSERT_EQ (out[(size_t) ch][(size_t) t], t == c.expected ? 1.0f : 0.0f) << "channel " << ch << " sample " << t;

        EXPECT_EQ (xfade.getCurrentDelay(), c.expected);
    }
}

TEST (LatencyCompensatedBypass, NonFiniteSamplesCountAsSilence)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    constexpr int delay = 10;
    const auto isBad = [] (int t) { return t == 3 || t == 5 || t == 7; };
    const auto dry = [&] (int, int t) { return t == 3 ? nan : t == 5 ? inf : t == 7 ? -inf : 0.5f; };

    // All dry: the bad samples come out as zeros at the delay, and the line stays clean afterwards
    // (4800 samples wrap the 481-sample line many times).
    {
        LatencyCompensatedBypass xfade;
        xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 2, .maxMs = 10.0f, .active = false, .delaySamples = delay });
        const auto out = render (xfade, 2, 4800, dry, zero, [] (int) { return delay; });

        for (int ch = 0; ch < 2; ++ch)
            for (int t = delay; t < 4800; ++t)
                ASSERT_EQ (out[(size_t) ch][(size_t) t], isBad (t - delay) ? 0.0f : 0.5f) << "channel " << ch << " sample " << t;
    }

    // During a fade a non-finite processed sample counts as 0 and the dry side keeps its weight.
    {
        LatencyCompensatedBypass xfade;
        xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 1, .maxMs = 10.0f, .active = true, .delaySamples = 0 });
        xfade.setTarget (0.0f);
        const auto wet = [&] (int, int t) { return t == 100 ? nan : t == 101 ? -inf : 0.0f; };
        const auto out = render (xfade, 1, 1000, one, wet);

        for (int t = 0; t < 1000; ++t)
            ASSERT_TRUE (std::isfinite (out[0][(size_t) t])) << t;

        EXPECT_NEAR (out[0][100], std::cos ((1.0f - 101.0f / 480.0f) * 1.5707964f), 1.0e-4f);
    }
}

TEST (LatencyCompensatedBypass, DelayRaisedDuringFadeInWaitsForTheFadeToEnd)
{
    // Fading in from dry at delay 0, the requested delay of 100 must not move the dry read position
    // until the mix has reached the processed side; then the line switches with its own fade.
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 1, .maxMs = 10.0f, .active = false, .delaySamples = 0 });
    xfade.setTarget (1.0f);

    std::vector<int> delays;
    render (xfade, 1, 1024, one, one, [] (int) { return 100; }, [&] (int) { delays.push_back (xfade.getCurrentDelay()); });

    // The fade lands at sample 479, inside the block that starts at 448.
    for (size_t b = 0; b <= 7; ++b)
        EXPECT_EQ (delays[b], 0) << "block " << b;

    EXPECT_EQ (delays[8], 100);
}

TEST (LatencyCompensatedBypass, BlockLongerThanPreparedPassesUnchanged)
{
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = rate, .blockSize = 512, .channels = 2, .maxMs = 10.0f, .active = false, .delaySamples = 0 });

    juce::AudioBuffer<float> block (2, 513);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 513; ++i)
            block.setSample (ch, i, 0.25f);

    xfade.captureDry (block);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 513; ++i)
            block.setSample (ch, i, -0.75f);

    xfade.process (block, 0);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 513; ++i)
            ASSERT_EQ (block.getSample (ch, i), -0.75f);

    juce::AudioBuffer<float> empty (2, 0);
    xfade.captureDry (empty);
    xfade.process (empty, 0);
}

namespace
{
/** Halfway through a fade to dry at a long delay, resetToDry stands all dry at delay 0 at once: the
    next block is its own input, undelayed, and nothing captured before the reset is mixed in. */
TEST (LatencyCompensatedBypass, ResetToDryForgetsTheDelayTheFadeAndTheCapture)
{
    LatencyCompensatedBypass xfade;
    xfade.prepare ({ .sampleRate = rate, .blockSize = blockSize, .channels = 1, .maxMs = 10.0f, .active = true, .delaySamples = 100 });
    const auto delay = [] (int) { return 100; };
    render (xfade, 1, 1000, one, zero, delay);
    xfade.setTarget (0.0f);
    render (xfade, 1, 200, one, zero, delay);
    ASSERT_GT (xfade.getMix(), 0.0f);

    xfade.resetToDry();
    EXPECT_EQ (xfade.getMix(), 0.0f);
    EXPECT_EQ (xfade.getTarget(), 0.0f);
    EXPECT_EQ (xfade.getCurrentDelay(), 0);

    juce::AudioBuffer<float> uncaptured (1, blockSize);
    uncaptured.clear();
    xfade.process (uncaptured, 0);
    EXPECT_EQ (uncaptured.getMagnitude (0, 0, blockSize), 0.0f) << "no dry signal left from before the reset";

    const auto out = render (xfade, 1, 256, [] (int, int t) { return (float) t; }, zero);

    for (int t = 0; t < 256; ++t)
        ASSERT_EQ (out[0][(size_t) t], (float) t) << t;
}
} // namespace
