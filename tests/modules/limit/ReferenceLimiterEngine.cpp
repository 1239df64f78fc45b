/*
 * Limits audio sample by sample. Each sample's level in dB, optionally stereo-linked and blended
 * with an RMS estimate, goes through a soft-knee curve to give a target reduction. That target is
 * held at its minimum over a lookahead window, averaged over the same window and passed through a
 * per-channel release follower, whose gain multiplies the delayed input. prepare sizes every
 * buffer for the longest lookahead and must run before process. setParameters derives threshold,
 * makeup, knee and lookahead, clearing windows only when the window length changes. process first
 * gathers cross-channel figures for each chunk, then runs each channel through it.
 */
#include "tests/modules/limit/ReferenceLimiterEngine.h"

#include "modules/common/CrestRelease.h"
#include <bit>
#include <cstdint>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::limit::test
{
namespace
{
// Floor for every level in dB, matching the -200 that approx::decibels gives for input of zero or
// less; each call's detector peak starts here.
constexpr float silentDb = -200.0f;
// Longest lookahead any style can ask for: prepare sizes the windows, average rings and delay for
// it, and setParameters clamps a style's lookahead to fit.
constexpr double longestLookaheadMs = 2.5;

// Indexed by style number through styleProfile; the fields follow the order of
// LimiterEngine::StyleProfile.
constexpr ReferenceLimiterEngine::StyleProfile profiles[] = {
    { 1.5f, 0.5f, 0.0f, 0.0f },    // Transparent
    { 0.8f, 0.5f, 0.0f, 0.0f },    // Punch
    { 2.5f, 1.0f, 220.0f, 0.35f }, // Smooth
};

namespace approx
{
/** log2 of a positive finite x in single precision, within 3e-7 of the exact value. Inline and
    branch-free, so that the limiter's sample loops stay short.
*/
[[nodiscard]] inline float log2 (double x) noexcept
{
    // Subnormals are scaled up first; the exponent then comes from the high word.
    const auto tiny = x < 2.2250738585072014e-308;
    x = tiny ? x * 18014398509481984.0 : x; // 2^54
    // x is positive here, so the sign bit is clear and bits >> 52 is the biased exponent alone.
    const auto bits = std::bit_cast<std::uint64_t> (x);
    auto exponent = (float) ((std::int32_t) (bits >> 52) - 1023) - (tiny ? 54.0f : 0.0f);
    // Keeping the fraction bits under a zero exponent gives the mantissa in [1, 2).
    auto mantissa = (float) std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    // Folded to [sqrt 1/2, sqrt 2), where the atanh series converges fast.
    const auto fold = mantissa > 1.41421356f;
    // Example: a mantissa of 1.5 becomes 0.75 with the exponent one higher, so 1.5 * 2^e reads as
    // 0.75 * 2^(e+1).
    mantissa = fold ? mantissa * 0.5f : mantissa;
    exponent = fold ? exponent + 1.0f : exponent;

    // With the mantissa in [sqrt 1/2, sqrt 2), t stays within about 0.172 either side of zero, so
    // five odd terms are enough.
    const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const auto t2 = t * t;
    return exponent + t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f + t2 * 0.320598898f))));
}

/** 2^y in single precision for y in -126 .. 126 (clamped there), within 2e-7 relative; 2^0 is exactly 1. */
[[nodiscard]] inline float exp2 (float y) noexcept
{
    y = y < -126.0f ? -126.0f : (y > 126.0f ? 126.0f : y);
    // Rounds to nearest, so y = 3.7 gives whole 4 and a remainder of -0.3; the remainder stays
    // within half a unit.
    const auto whole = (y + 12582912.0f) - 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const auto r = (y - whole) * 0.693147181f;
    const auto p = 1.0f + r * (1.0f + r * (0.5f + r * (0.166666667f + r * (0.0416666667f + r * (0.00833333333f + r * (0.00138888889f + r * 0.000198412698f))))));
    // The power of two is built straight in the float's exponent field: whole 3 gives the bits of
    // 8.0f, and the clamp keeps whole + 127 in 1 .. 253, a normal float.
    return p * std::bit_cast<float> (((std::int32_t) whole + 127) << 23);
}

/** scale * log10 (x) for x > 0, -200 otherwise: 20 gives the dB of an amplitude, 10 of a power. Within
    1e-6 + 3e-7 * |result| dB of the exact value.
*/
[[nodiscard]] inline float decibels (double x, float scale) noexcept
{
    // NaN also fails x > 0.0 and so gives -200.
    return x > 0.0 ? scale * 0.301029996f * log2 (x) : -200.0f;
}

/** 10^(-reductionDb / 20), within 1e-6 relative for reductions up to 120 dB; 0 dB gives exactly 1. */
[[nodiscard]] inline float gainForReduction (double reductionDb) noexcept
{
    // The factor turns a reduction in dB into a negative base-2 exponent: about 6.02 dB gives an
    // exponent near -1 and a gain near 0.5.
    return exp2 ((float) (reductionDb * -0.16609640474436813));
}
} // namespace approx

float finiteOrZero (float x) noexcept
{
    // NaN and infinities become 0, for input samples, output samples and settings alike.
    return std::isfinite (x) ? x : 0.0f;
}

// Within a few millionths of a dB of the exact level: far below anything the limiter's figures show.
float levelDb (double x, float scale) noexcept
{
    return approx::decibels (x, scale);
}

} // namespace

const ReferenceLimiterEngine::StyleProfile& ReferenceLimiterEngine::styleProfile (std::int32_t style) noexcept
{
    // Any other style, negative ones included, gets the first profile.
    return style == 1 || style == 2 ? profiles[style] : profiles[0];
}

void ReferenceLimiterEngine::SlidingMinimum::resize (int n)
{
    // At least two slots, even for a one-sample window.
    size = std::max (2, n);
    entries.assign ((size_t) size, Entry {});
    clear();
}

void ReferenceLimiterEngine::SlidingMinimum::clear() noexcept
{
    head = tail = count = 0;
}

float ReferenceLimiterEngine::SlidingMinimum::push (std::int64_t position, float value, std::int64_t oldest) noexcept
{
    // Keeps a ring whose values rise strictly from head to tail, so the head is the minimum of
    // what remains.
    while (count > 0)
    {
        const auto last = tail == 0 ? size - 1 : tail - 1;
        // Entries not below the new value can never be the minimum again while it stays, so they
        // leave from the tail; an equal older value gives way to the newer one, which expires
        // later.
        if (entries[(size_t) last].value < value)
            break;
        tail = last;
        --count;
    }

    entries[(size_t) tail] = { position, value };
    tail = tail + 1 == size ? 0 : tail + 1;
    ++count;

    // Expires from the head every entry whose position has fallen out of the window.
    while (count > 0 && entries[(size_t) head].position < oldest)
    {
        head = head + 1 == size ? 0 : head + 1;
        --count;
    }

    // Empty only when the new position is itself older than oldest.
    return count > 0 ? entries[(size_t) head].value : 0.0f;
}

void ReferenceLimiterEngine::prepare (double rate, int channelCount, int blockSize)
{
    // A zero, negative or NaN rate falls back to 48 kHz.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    numChannels = std::max (1, channelCount);
    maxBlockSize = std::max (1, blockSize);
    // At 48 kHz, lround (2.5 * 48) = 120 plus one gives 121, room for a 120-sample lookahead and
    // its 121-sample window.
    capacity = (std::int32_t) std::lround (longestLookaheadMs * sampleRate / 1000.0) + 1;

    channels.assign ((size_t) numChannels, ChannelState {});
    for (auto& c : channels)
    {
        // Two spare slots beyond the longest window for the minimum's ring.
        c.window.resize (capacity + 2);
        c.averageRing.assign ((size_t) capacity, 0.0f);
        c.releaseFollower.sampleRate = sampleRate;
    }

    lookaheadDelay.prepare (sampleRate, (float) longestLookaheadMs, numChannels);

    // These two follow the mean of all channels and feed the auto-release crest figure and the RMS
    // blend.
    peakFollower = {};
    peakFollower.sampleRate = sampleRate;
    peakFollower.releaseMs = 400.0f;
    peakFollower.setTimes();
    meanSquareFollower = {};
    meanSquareFollower.sampleRate = sampleRate;
    meanSquareFollower.attackMs = 400.0f;
    meanSquareFollower.releaseMs = 400.0f;
    meanSquareFollower.setTimes();

    // Re-derives sample counts from the stored settings at the new rate; reset then clears every
    // window, follower and the delay.
    setParameters (settings);
    reset();
}

void ReferenceLimiterEngine::setParameters (const Settings& s) noexcept
{
    settings = s;
    // Negative and non-finite release times become 0 ms.
    settings.releaseMs = std::isfinite (s.releaseMs) ? std::max (s.releaseMs, 0.0f) : 0.0f;

    thresholdDb = finiteOrZero (s.thresholdDb);
    const auto ceilingDb = finiteOrZero (s.ceilingDb);
    ceilingGain = std::pow (10.0f, ceilingDb / 20.0f);
    // Makeup lifts the threshold to the ceiling: threshold -6 dB and ceiling -0.3 dB give 5.7 dB,
    // about 1.93; an overflow to infinity falls back to unity.
    makeupGain = std::pow (10.0f, (ceilingDb - thresholdDb) / 20.0f);
    if (! std::isfinite (makeupGain))
        makeupGain = 1.0f;

    const auto& profile = styleProfile (s.style);
    kneeDb = std::max (profile.kneeDb, 0.0f);
    minReleaseMs = std::max (profile.minReleaseMs, 0.0f);
    rmsBlend = std::clamp (profile.rmsBlend, 0.0f, 1.0f);

    // The style's lookahead in samples, 0 when the profile has none.
    const auto la = profile.lookaheadMs > 0.0f && sampleRate > 0.0
                        ? (std::int32_t) std::lround ((double) profile.lookaheadMs * sampleRate / 1000.0)
                        : 0;
    // The window covers the lookahead plus the current sample, so 72 samples ahead give a window
    // of 73; both are kept within the capacity prepare sized.
    const auto newWindowLength = std::min (std::max (la + 1, 1), capacity);
    lookaheadSamples = std::min (la, std::max (capacity - 1, 0));
    // The audio is delayed by as many samples as the window looks ahead, so the reduction is in
    // place when the peak comes out.
    lookaheadDelay.setDelay (lookaheadSamples);

    // A new lookahead length invalidates the window; the release state carries on.
    if (newWindowLength != windowLength)
    {
        windowLength = newWindowLength;
        for (auto& c : channels)
            clearWindow (c);
    }

    // The style's minimum release is a floor under the user's release.
    setReleaseTimes (std::max (settings.releaseMs, minReleaseMs));
}

void ReferenceLimiterEngine::setReleaseTimes (float releaseMs) noexcept
{
    // Nothing to set before prepare has made the channels.
    if (channels.empty())
        return;

    // The coefficient is the same for every channel: one exponential, copied.
    auto& first = channels.front().releaseFollower;
    first.attackMs = 0.0f;
    first.releaseMs = std::max (releaseMs, 0.0f);
    first.releaseMode = 0;
    first.setTimes();

    // The first channel is rewritten with its own values along with the rest.
    for (auto& c : channels)
    {
        auto& f = c.releaseFollower;
        f.attackMs = first.attackMs;
        f.releaseMs = first.releaseMs;
        f.releaseMode = 0;
        f.attackCoeff = first.attackCoeff;
        f.releaseCoeff = first.releaseCoeff;
        f.linearReleasePerSample = first.linearReleasePerSample;
    }
}

void ReferenceLimiterEngine::clearWindow (ChannelState& c) noexcept
{
    // Leaves the release follower alone, so the reduction decays on instead of jumping.
    c.window.clear();
    std::fill (c.averageRing.begin(), c.averageRing.end(), 0.0f);
    c.averageIndex = 0;
    c.averageSum = 0.0;
}

void ReferenceLimiterEngine::reset() noexcept
{
    for (auto& c : channels)
    {
        clearWindow (c);
        // Unlike clearWindow, reset also drops the held reduction.
        c.releaseFollower.state = 0.0;
        c.reductionDb = 0.0f;
        c.detectorPeakDb = silentDb;
    }

    lookaheadDelay.clear();
    // Window positions restart with the emptied windows.
    sampleCounter = 0;
    peakFollower.state = 0.0;
    meanSquareFollower.state = 0.0;
    makeupKnown = false;
}

void ReferenceLimiterEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ReferenceLimiterEngine::process (float* const* data, int numChannelsGiven, int numSamples) noexcept
{
    // Channels beyond those prepared, or beyond those given, are left as they are.
    const auto n = std::min (numChannelsGiven, (int) channels.size());
    if (n <= 0 || numSamples <= 0)
        return;

    for (int c = 0; c < n; ++c)
        channels[(size_t) c].detectorPeakDb = silentDb;

    // 50 percent gives 0.5; a non-finite setting means unlinked.
    const auto link = std::isfinite (settings.stereoLinkPercent) ? std::clamp (settings.stereoLinkPercent / 100.0f, 0.0f, 1.0f) : 0.0f;
    // Fully linked, (1 - link) * own + link * loudest is the loudest level exactly.
    const auto fullLink = link == 1.0f;
    // Half the knee width: levels within h of the threshold take the soft curve.
    const auto h = kneeDb * 0.5f;
    // Its coefficient is the fixed release used whenever auto release is off.
    auto& firstRelease = channels.front().releaseFollower;

    // A changed makeup or ceiling moves in a straight line across the call, reaching the new value on its
    // last sample.
    const auto makeupFrom = makeupKnown ? lastMakeupGain : makeupGain;
    // The first call after a reset starts at the targets, so it has no ramp.
    const auto ceilingFrom = makeupKnown ? lastCeilingGain : ceilingGain;
    lastMakeupGain = makeupGain;
    lastCeilingGain = ceilingGain;
    makeupKnown = true;
    const auto glide = [numSamples] (float from, float to, int i)
    {
        // Over four samples from 1 to 2 this gives 1.25, 1.5, 1.75 and 2; the index counts across
        // the whole call, not the chunk.
        return from == to || i + 1 >= numSamples ? to : from + (to - from) * ((float) (i + 1) / (float) numSamples);
    };

    // Per-sample figures live in fixed arrays of chunkSize, so longer blocks need no larger
    // buffers.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = std::min (chunkSize, numSamples - start);
        std::array<float, chunkSize> maxLevel, rmsDb;
        std::array<double, chunkSize> releaseCoeff;
        float lastReleaseMs = 0.0f;

        for (int i = 0; i < m; ++i)
        {
            // Magnitudes give the loudest; signed samples are summed for the mean.
            auto loudest = 0.0f;
            double sum = 0.0;

            for (int c = 0; c < n; ++c)
            {
                const auto x = finiteOrZero (data[c][start + i]);
                loudest = std::max (loudest, std::abs (x));
                sum += x;

                // Own levels are needed only when the link blends them in.
                if (! fullLink)
                    channels[(size_t) c].levelScratch[(size_t) i] = levelDb (std::abs ((double) x), 20.0f);
            }

            // The dB of the loudest magnitude is the loudest dB: one logarithm when that is all it takes.
            auto level = silentDb;

            if (fullLink)
                level = levelDb ((double) loudest, 20.0f);
            else
                for (int c = 0; c < n; ++c)
                    level = std::max (level, channels[(size_t) c].levelScratch[(size_t) i]);

            maxLevel[(size_t) i] = std::max (level, silentDb);

            // The followers track the channels' mean, so out-of-phase content largely cancels in
            // the RMS and crest figures.
            const auto mean = sum / n;
            peakFollower.process (std::abs (mean));
            meanSquareFollower.process (mean * mean);

            // rmsDb is filled only on the paths that later read it.
            if (settings.autoRelease || rmsBlend > 0.0f)
                rmsDb[(size_t) i] = levelDb (meanSquareFollower.state, 10.0f);

            if (settings.autoRelease)
            {
                const auto peakDb = levelDb (peakFollower.state, 20.0f);
                // The crest figure, peak dB minus RMS dB, scales the user's release, and the
                // style's minimum floors the result.
                const auto factor = (float) qn::dsp::crestReleaseFactor ((double) peakDb - (double) rmsDb[(size_t) i]);
                lastReleaseMs = std::max (minReleaseMs, factor * settings.releaseMs);
                // 100 ms at 48 kHz gives exp (-1 / 4800), about 0.99979; a zero release gives 0.
                releaseCoeff[(size_t) i] = lastReleaseMs > 0.0f ? std::exp (-1.0 / ((double) lastReleaseMs * 0.001 * sampleRate)) : 0.0;
            }
            else
            {
                releaseCoeff[(size_t) i] = firstRelease.releaseCoeff;
            }
        }

        // Linked channels mostly share one reduction: its gain is worked out once.
        std::array<double, chunkSize> firstReduction;
        const auto gainOf = [&] (int c, int i, double reduction)
        {
            // Channel 0 runs first and fills firstReduction and its gainScratch for the whole
            // chunk, so a later channel with exactly the same reduction reuses that gain.
            if (c > 0 && reduction == firstReduction[(size_t) i])
                return channels.front().gainScratch[(size_t) i];

            if (c == 0)
                firstReduction[(size_t) i] = reduction;

            const auto gain = approx::gainForReduction (reduction);
            // A non-finite gain passes audio unchanged.
            return std::isfinite (gain) ? gain : 1.0f;
        };

        for (int c = 0; c < n; ++c)
        {
            auto& state = channels[(size_t) c];
            // Every channel restarts from the same counter, so all use the same window positions.
            auto counter = sampleCounter;

            for (int i = 0; i < m; ++i)
            {
                // Link 0.5 with an own level of -20 dB and a loudest of -6 dB gives -13 dB.
                auto d = fullLink ? maxLevel[(size_t) i] : (1.0f - link) * state.levelScratch[(size_t) i] + link * maxLevel[(size_t) i];
                if (rmsBlend > 0.0f)
                    d = (1.0f - rmsBlend) * d + rmsBlend * rmsDb[(size_t) i];
                state.detectorPeakDb = std::max (state.detectorPeakDb, d);

                const auto over = (std::isfinite (d) ? d : silentDb) - thresholdDb;
                float target = 0.0f;
                // Below threshold - h nothing, above threshold + h the full excess, and between
                // them a parabola meeting both ends: with a 1 dB knee and the level at the
                // threshold, target is -(0.5)^2 / 2 = -0.125 dB.
                if (over <= -h)
                    target = 0.0f;
                else if (kneeDb > 0.0f && over < h)
                    target = -(over + h) * (over + h) / (2.0f * kneeDb);
                else
                    target = -over;

                ++counter;
                // The oldest position kept is windowLength - 1 back, so the minimum spans exactly
                // windowLength samples and the deepest target ahead reaches the gain before its
                // sample leaves the delay.
                const auto windowMin = state.window.push (counter, target, counter - windowLength + 1);

                // Running sum of the last windowLength minima: the new one is added and the one it
                // overwrites subtracted, so each step of the minimum becomes a straight ramp
                // across the window.
                state.averageSum += (double) windowMin - (double) state.averageRing[(size_t) state.averageIndex];
                state.averageRing[(size_t) state.averageIndex] = windowMin;
                if (++state.averageIndex >= windowLength)
                    state.averageIndex = 0;
                const auto smoothed = (float) (state.averageSum / windowLength);

                state.releaseFollower.releaseCoeff = releaseCoeff[(size_t) i];
                // The follower holds the reduction as positive dB with a 0 ms attack; setting the
                // coefficient per sample lets auto release change it sample by sample.
                state.releaseFollower.process (-(double) smoothed);
                state.gainScratch[(size_t) i] = gainOf (c, i, state.releaseFollower.state);
            }

            // The reported reduction is the last sample's, never below 0 dB.
            state.reductionDb = (float) std::max (state.releaseFollower.state, 0.0);

            auto* io = data[c] + start;
            auto* gain = state.gainScratch.data();

            for (int i = 0; i < m; ++i)
            {
                auto y = finiteOrZero (io[i]);
                // Without lookahead the delay is bypassed.
                if (lookaheadSamples > 0)
                    y = lookaheadDelay.processSample (c, y);

                const auto ceiling = glide (ceilingFrom, ceilingGain, start + i);
                // Output is clamped to the current ceiling whatever the gain.
                io[i] = std::clamp (gain[i] * y * glide (makeupFrom, makeupGain, start + i), -ceiling, ceiling);
            }
        }

        // Window positions carry on across chunks and calls.
        sampleCounter += m;

        // The followers' fields read as the last sample's release.
        if (settings.autoRelease)
            setReleaseTimes (lastReleaseMs);
    }
}

float ReferenceLimiterEngine::gainReductionDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].reductionDb : 0.0f;
}

float ReferenceLimiterEngine::detectorLevelDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].detectorPeakDb : silentDb;
}

} // namespace qn::limit::test
