/*
 * A lookahead peak limiter that works through each block in chunks. Inputs are cleaned and reduced
 * to a loudest magnitude and a channel mean. Each channel's detector dB is pulled toward the
 * loudest channel by the stereo link, and toward the programme's RMS by the style. A soft knee
 * turns the detector level into a reduction target. A sliding minimum over the lookahead, a moving
 * average and a release follower shape that target into a gain. The gain is applied to the delayed
 * signal, with makeup, and clamped at the ceiling. Auto release scales the release time by the
 * crest factor of the mean's peak and mean-square followers.
 */
#include "modules/limit/LimiterEngine.h"

#include "modules/common/CrestRelease.h"
#include "modules/common/FastMath.h"
#include "modules/common/SoftKnee.h"
#include "modules/common/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qn::limit
{
// The window is the last `length` values pushed: the current block's values up to `at`, plus the
// previous block's values after `at`. Example: length 3, block a b c, then d at offset 0. The
// minimum is min(d, tails[1]) = min(b, c, d). After a clear, the tails are +inf, so early windows
// see only the current block.
inline float LimiterEngine::SlidingMinimum::Run::push (float value) noexcept
{
    lowest = at == 0 ? value : std::min (lowest, value);
    values[at] = value;
    // tails[length] is a +inf sentinel, so at the last offset the window is the current block
    // alone.
    const auto minimum = std::min (tails[at + 1], lowest);
    ++next;

    // A complete block's minima from each offset to its end serve the next block.
    if (++at == length)
    {
        // Suffix minima from the end of the finished block backwards: tails[j] =
        // min(values[j..length-1]).
        auto tail = std::numeric_limits<float>::infinity();

        for (auto j = length - 1; j >= 0; --j)
        {
            tail = std::min (values[j], tail);
            tails[j] = tail;
        }

        at = 0;
    }

    return minimum;
}

namespace
{
// Floor used for the dB of zero and as the cleared detector reading.
constexpr float silentDb = -200.0f;
// Sizes the window capacity and the delay line, so no style's lookahead can exceed it.
constexpr double longestLookaheadMs = 2.5;

constexpr LimiterEngine::StyleProfile profiles[] = {
    { 1.5f, 0.5f, 0.0f, 0.0f },    // Transparent
    { 0.8f, 0.5f, 0.0f, 0.0f },    // Punch
    { 2.5f, 1.0f, 220.0f, 0.35f }, // Smooth
};

// NaN and infinities become 0.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** dbPerDecade x log10 (x) for x > 0, silentDb otherwise. Subnormals (a follower left to decay without
    flushing) are scaled into fastLog2's range first.
*/
inline double levelDb (double x, double dbPerDecade) noexcept
{
    constexpr double log10Of2 = 0.30102999566398120;
    // Below the smallest normal double, x is scaled by 2^54 and 54 is taken off the log. Example:
    // x = 0.5 at 20 dB per decade gives log2 = -1 and about -6.02 dB.
    const auto tiny = x < std::numeric_limits<double>::min();
    const auto log2 = qn::dsp::fastLog2 (tiny ? x * 0x1p54 : x) - (tiny ? 54.0 : 0.0);
    return x > 0.0 ? dbPerDecade * log10Of2 * log2 : (double) silentDb;
}

/** The largest of start and n values, none NaN, over four running maxima that do not wait on each other. */
float maxOf (const float* values, int n, float start) noexcept
{
    // Element i goes to accumulator i mod 4. With n = 0 the result is start.
    std::array<float, 4> m { start, start, start, start };

    for (int i = 0; i < n; ++i)
        m[(size_t) (i & 3)] = std::max (m[(size_t) (i & 3)], values[i]);

    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
}

/** One channel's window minimum, moving average of the minima and release over a chunk, with the
    recursions' state in locals so that they do not wait on memory.
*/
class ReleaseRun
{
public:
    // Copies the channel's recursion state into members. The destructor writes it back, so two
    // runs on one channel must not overlap.
    ReleaseRun (LimiterEngine::ChannelState& s, std::int32_t windowLength, std::int64_t position) noexcept
        : state (s),
          window (s.window, position),
          ring (s.averageRing.data()),
          length (windowLength),
          index (s.averageIndex),
          sum (s.averageSum),
          attackCoeff (s.releaseFollower.attackCoeff),
          reduction (s.releaseFollower.state)
    {
    }

    ~ReleaseRun()
    {
        state.averageIndex = index;
        state.averageSum = sum;
        state.releaseFollower.state = reduction;
    }

    // ring holds the last `length` window minima, and sum is their running total in double.
    // Because the ring starts at zero, the average ramps in: with length 3 and minima of -6,
    // smoothed goes -2, -4, -6.
    void step (int i, double releaseCoeff) noexcept
    {
        const auto windowMin = window.push (state.target[(size_t) i]);
        sum += (double) windowMin - (double) ring[index];
        ring[index] = windowMin;
        index = index + 1 >= length ? 0 : index + 1;
        const auto smoothed = (float) (sum / length);

        // The follower tracks the negated average, a positive dB of reduction, with this sample's
        // release coefficient.
        reduction = qn::dsp::exponentialStep (reduction, -(double) smoothed, attackCoeff, releaseCoeff);
        state.reduction[(size_t) i] = reduction;
    }

private:
    LimiterEngine::ChannelState& state;
    LimiterEngine::SlidingMinimum::Run window;
    float* ring;
    std::int32_t length, index;
    double sum;
    double attackCoeff, reduction;
};

/** The programme followers of the channels' mean over a chunk, their state in locals. */
class ProgrammeRun
{
public:
    // Follows the channel mean: peak of its magnitude and mean of its square. Each sample's states
    // are written out for levelsAndReleases, and the destructor writes the final states back to
    // the followers.
    ProgrammeRun (qn::dsp::EnvelopeFollower& peakFollower, qn::dsp::EnvelopeFollower& meanSquareFollower, const double* meanIn,
                  double* peaksOut, double* meanSquaresOut) noexcept
        : peakOwner (peakFollower),
          meanSquareOwner (meanSquareFollower),
          mean (meanIn),
          peaks (peaksOut),
          meanSquares (meanSquaresOut),
          peak (peakFollower.state),
          meanSquare (meanSquareFollower.state),
          peakAttack (peakFollower.attackCoeff),
          peakRelease (peakFollower.releaseCoeff),
          meanSquareAttack (meanSquareFollower.attackCoeff),
          meanSquareRelease (meanSquareFollower.releaseCoeff)
    {
    }

    ~ProgrammeRun()
    {
        peakOwner.state = peak;
        meanSquareOwner.state = meanSquare;
    }

    void step (int i) noexcept
    {
        const auto x = mean[i];
        peak = qn::dsp::exponentialStep (peak, std::abs (x), peakAttack, peakRelease);
        meanSquare = qn::dsp::exponentialStep (meanSquare, x * x, meanSquareAttack, meanSquareRelease);
        peaks[i] = peak;
        meanSquares[i] = meanSquare;
    }

private:
    qn::dsp::EnvelopeFollower& peakOwner;
    qn::dsp::EnvelopeFollower& meanSquareOwner;
    const double* mean;
    double* peaks;
    double* meanSquares;
    double peak, meanSquare;
    double peakAttack, peakRelease, meanSquareAttack, meanSquareRelease;
};

} // namespace

// Styles 1 and 2 pick their own row. Every other index, including negatives, picks Transparent.
const LimiterEngine::StyleProfile& LimiterEngine::styleProfile (std::int32_t style) noexcept
{
    return style == 1 || style == 2 ? profiles[style] : profiles[0];
}

// Both arrays hold at least one entry. suffix gets one extra entry for the +inf sentinel that push
// reads at the last offset.
void LimiterEngine::SlidingMinimum::resize (int capacity)
{
    block.assign ((size_t) std::max (1, capacity), 0.0f);
    suffix.assign ((size_t) std::max (1, capacity) + 1, std::numeric_limits<float>::infinity());
    clear (1);
}

// length is clamped to 1 through the capacity. The suffix turns +inf so the old block drops out of
// the window. next = -1 marks no position, so the next Run skips nothing. block needs no clearing,
// since the prefix restarts at offset 0.
void LimiterEngine::SlidingMinimum::clear (int newLength) noexcept
{
    length = std::clamp (newLength, 1, (int) block.size());
    std::fill (suffix.begin(), suffix.end(), std::numeric_limits<float>::infinity());
    offset = 0;
    next = -1;
}

// Copies up to the smaller of the two capacities. separateChannels uses it so other channels
// continue from channel 0's window.
void LimiterEngine::SlidingMinimum::copyFrom (const SlidingMinimum& other) noexcept
{
    std::copy_n (other.block.begin(), std::min (block.size(), other.block.size()), block.begin());
    std::copy_n (other.suffix.begin(), std::min (suffix.size(), other.suffix.size()), suffix.begin());
    prefix = other.prefix;
    length = other.length;
    offset = other.offset;
    next = other.next;
}

// A gap of at least the window length leaves nothing of the window behind. A shorter gap is filled
// with +inf, which never lowers a minimum.
void LimiterEngine::SlidingMinimum::skip (std::int64_t count) noexcept
{
    // Nothing of the window is left: it starts empty. Otherwise the empty positions go in as +inf.
    if (count >= length)
    {
        clear (length);
        return;
    }

    // Built at the window's own position, so this Run cannot skip again.
    Run run (*this, next);

    for (std::int64_t k = 0; k < count; ++k)
        run.push (std::numeric_limits<float>::infinity());
}

LimiterEngine::SlidingMinimum::Run::Run (SlidingMinimum& w, std::int64_t position) noexcept
    : window (w)
{
    // Positions missed since the last run are filled first. A position equal to or before next
    // skips nothing.
    if (w.next >= 0 && position > w.next)
        w.skip (position - w.next);

    values = w.block.data();
    tails = w.suffix.data();
    lowest = w.prefix;
    length = w.length;
    at = w.offset;
    next = position;
}

LimiterEngine::SlidingMinimum::Run::~Run()
{
    window.prefix = lowest;
    window.offset = at;
    window.next = next;
}

// A non-positive rate falls back to 48 kHz. Capacity is the longest lookahead plus one: 121
// samples at 48 kHz. Every channel's state is rebuilt, the followers are set up, the last settings
// are designed again and reset clears all state.
void LimiterEngine::prepare (double rate, int channelCount, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    numChannels = std::max (1, channelCount);
    maxBlockSize = std::max (1, blockSize);
    capacity = (std::int32_t) std::lround (longestLookaheadMs * sampleRate / 1000.0) + 1;

    channels.assign ((size_t) numChannels, ChannelState {});
    for (auto& c : channels)
    {
        c.window.resize (capacity);
        c.averageRing.assign ((size_t) capacity, 0.0f);
        c.releaseFollower.sampleRate = sampleRate;
    }

    lookaheadDelay.prepare (sampleRate, (float) longestLookaheadMs, numChannels);

    // The peak follower releases over 400 ms; its attack is left at the follower's default. The
    // mean-square follower has 400 ms both ways.
    peakFollower = {};
    peakFollower.sampleRate = sampleRate;
    peakFollower.releaseMs = 400.0f;
    peakFollower.setTimes();
    meanSquareFollower = {};
    meanSquareFollower.sampleRate = sampleRate;
    meanSquareFollower.attackMs = 400.0f;
    meanSquareFollower.releaseMs = 400.0f;
    meanSquareFollower.setTimes();

    // The coefficients depend on the rate: the settings last handed over are designed again.
    design (handedSettings);
    reset();
}

// The comparison is against the settings as handed over, not the sanitised copy. designed stays
// false until prepare or the first hand-over runs design.
void LimiterEngine::setParameters (const Settings& s) noexcept
{
    // A host may hand the same settings over every block: only a changed value is designed.
    if (designed && s == handedSettings)
        return;

    handedSettings = s;
    design (s);
}

void LimiterEngine::design (const Settings& s) noexcept
{
    designed = true;
    settings = s;
    // A non-finite or negative release becomes 0 ms. Threshold and ceiling that are not finite
    // become 0 dB.
    settings.releaseMs = std::isfinite (s.releaseMs) ? std::max (s.releaseMs, 0.0f) : 0.0f;
    designLevels (finiteOrZero (s.thresholdDb), finiteOrZero (s.ceilingDb));

    const auto& profile = styleProfile (s.style);
    kneeDb = std::max (profile.kneeDb, 0.0f);
    minReleaseMs = std::max (profile.minReleaseMs, 0.0f);
    rmsBlend = std::clamp (profile.rmsBlend, 0.0f, 1.0f);
    setLookahead (profile.lookaheadMs);
    // The release is never shorter than the style's minimum.
    setReleaseTimes (std::max (settings.releaseMs, minReleaseMs));
}

void LimiterEngine::designLevels (float threshold, float ceilingDb) noexcept
{
    thresholdDb = threshold;
    ceilingGain = std::pow (10.0f, ceilingDb / 20.0f);
    // Makeup lifts the threshold to the ceiling. Example: threshold -6 dB and ceiling -0.3 dB give
    // +5.7 dB, about 1.928.
    makeupGain = std::pow (10.0f, (ceilingDb - thresholdDb) / 20.0f);

    // A non-finite makeup falls back to unity.
    if (! std::isfinite (makeupGain))
        makeupGain = 1.0f;
}

void LimiterEngine::setLookahead (float lookaheadMs) noexcept
{
    // Example: 1 ms at 48 kHz is 48 samples, so the window holds 49 samples. The window minimum
    // and average then reach over the 48 targets after the delayed sample, so the gain is down
    // before the peak arrives.
    const auto la = lookaheadMs > 0.0f && sampleRate > 0.0 ? (std::int32_t) std::lround ((double) lookaheadMs * sampleRate / 1000.0) : 0;
    // The window is capped at capacity and the delay at capacity - 1, which keeps them one apart.
    const auto newWindowLength = std::min (std::max (la + 1, 1), capacity);
    lookaheadSamples = std::min (la, std::max (capacity - 1, 0));
    lookaheadDelay.setDelay (lookaheadSamples);

    // A new lookahead length invalidates the window; the release state carries on.
    if (newWindowLength != windowLength)
    {
        windowLength = newWindowLength;
        for (auto& c : channels)
            clearWindow (c);
    }
}

// Does nothing before prepare has built channels. The release mode is always 0 here.
void LimiterEngine::setReleaseTimes (float releaseMs) noexcept
{
    if (channels.empty())
        return;

    // The coefficient is the same for every channel: one exponential, copied.
    auto& first = channels.front().releaseFollower;
    first.attackMs = 0.0f;
    first.releaseMs = std::max (releaseMs, 0.0f);
    first.releaseMode = 0;
    first.setTimes();

    // Every channel gets channel 0's times and coefficients. Only the follower states differ
    // between channels.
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

// The window takes the current window length. The average ring and its sum go back to zero.
void LimiterEngine::clearWindow (ChannelState& c) noexcept
{
    c.window.clear (windowLength);
    std::fill (c.averageRing.begin(), c.averageRing.end(), 0.0f);
    c.averageIndex = 0;
    c.averageSum = 0.0;
}

// While channels were shared, only channel 0's state advanced. Each other channel is copied from
// it so that it continues without a jump. Afterwards the channels stay separate until reset.
void LimiterEngine::separateChannels() noexcept
{
    const auto& first = channels.front();

    for (size_t c = 1; c < channels.size(); ++c)
    {
        auto& other = channels[c];
        other.window.copyFrom (first.window);
        std::copy (first.averageRing.begin(), first.averageRing.end(), other.averageRing.begin());
        other.averageIndex = first.averageIndex;
        other.averageSum = first.averageSum;
        other.releaseFollower.state = first.releaseFollower.state;
        other.reductionDb = first.reductionDb;
        other.detectorPeakDb = first.detectorPeakDb;
    }

    channelsInStep = false;
}

// Clears every channel's window and follower, the delay, the sample count, the programme followers
// and the ramps. The channels are marked in step again, so they can be shared once more.
void LimiterEngine::reset() noexcept
{
    for (auto& c : channels)
    {
        clearWindow (c);
        c.releaseFollower.state = 0.0;
        c.reductionDb = 0.0f;
        c.detectorPeakDb = silentDb;
    }

    lookaheadDelay.clear();
    sampleCounter = 0;
    peakFollower.state = 0.0;
    meanSquareFollower.state = 0.0;
    channelsInStep = true;
    makeupRamp.reset();
    ceilingRamp.reset();
}

void LimiterEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

// The block passes fuse multiplies and adds where the processor has them: held to the reference form
// within its bound, not bit for bit.
QN_FUSED_WIDEST_VECTORS void LimiterEngine::takeInputs (float* const* data, int n, int start, int m) noexcept
{
    // Non-finite samples become silence in place, before anything reads them.
    for (int c = 0; c < n; ++c)
    {
        auto* x = data[c] + start;
        for (int i = 0; i < m; ++i)
            x[i] = finiteOrZero (x[i]);
    }

    // loudest feeds the fully linked level. mean, in double, feeds the programme followers.
    const auto* first = data[0] + start;
    for (int i = 0; i < m; ++i)
    {
        loudest[(size_t) i] = std::abs (first[i]);
        mean[(size_t) i] = (double) first[i];
    }

    for (int c = 1; c < n; ++c)
    {
        const auto* x = data[c] + start;
        for (int i = 0; i < m; ++i)
        {
            loudest[(size_t) i] = std::max (loudest[(size_t) i], std::abs (x[i]));
            mean[(size_t) i] += (double) x[i];
        }
    }

    // Divided by the channels given, which may be fewer than were prepared.
    for (int i = 0; i < m; ++i)
        mean[(size_t) i] /= n;
}

// Reads loudest and the programme states of this chunk, so it must run before takeInputs and
// runRecursions overwrite them for the next chunk. Fully linked, the per-channel levels are not
// written here; reductionTargets fills them from maxLevel.
QN_FUSED_WIDEST_VECTORS void LimiterEngine::levelsAndReleases (const float* const* data, int n, int start, int m, bool fullLink) noexcept
{
    // The dB of the loudest magnitude is the loudest dB: one logarithm when that is all it takes.
    if (fullLink)
    {
        for (int i = 0; i < m; ++i)
            maxLevel[(size_t) i] = std::max ((float) levelDb ((double) loudest[(size_t) i], 20.0), silentDb);
    }
    else
    {
        std::fill_n (maxLevel.begin(), m, silentDb);

        for (int c = 0; c < n; ++c)
        {
            const auto* x = data[c] + start;
            auto* level = channels[(size_t) c].level.data();

            for (int i = 0; i < m; ++i)
            {
                level[i] = (float) levelDb (std::abs ((double) x[i]), 20.0);
                maxLevel[(size_t) i] = std::max (maxLevel[(size_t) i], level[i]);
            }
        }
    }

    // A mean square is power, hence 10 dB per decade.
    if (rmsBlend > 0.0f)
        for (int i = 0; i < m; ++i)
            rmsDb[(size_t) i] = (float) levelDb (meanSquareStates[(size_t) i], 10.0);

    // Manual release uses the one designed coefficient for every sample.
    if (! settings.autoRelease)
    {
        std::fill_n (releaseCoeffs.begin(), m, channels.front().releaseFollower.releaseCoeff);
        return;
    }

    // The crest factor is the peak's dB less the mean square's, each floored at silentDb. While both
    // are normal it is one logarithm of their ratio, limited to where the release factor still changes
    // (0 to 24 dB).
    std::int64_t abnormal = 0;
    // Any zero or subnormal state in the chunk sends the whole chunk down the per-term path, whose
    // floors avoid dividing by zero.
    for (int i = 0; i < m; ++i)
        abnormal |= (std::int64_t) (peakStates[(size_t) i] < std::numeric_limits<double>::min())
                  | (std::int64_t) (meanSquareStates[(size_t) i] < std::numeric_limits<double>::min());

    if (abnormal == 0)
    {
        for (int i = 0; i < m; ++i)
        {
            // The ratio is peak² over mean square. Example: peak 0.5 and mean square 0.0625 give
            // 4, about 6.02 dB. The clamp at 256 stops near 24.08 dB.
            const auto ratio = std::clamp (peakStates[(size_t) i] / meanSquareStates[(size_t) i] * peakStates[(size_t) i], 1.0, 256.0);
            crestDb[(size_t) i] = 10.0 * 0.30102999566398120 * qn::dsp::fastLog2 (ratio);
        }
    }
    else
    {
        for (int i = 0; i < m; ++i)
            crestDb[(size_t) i] = levelDb (peakStates[(size_t) i], 20.0) - levelDb (meanSquareStates[(size_t) i], 10.0);
    }

    // The user's release, scaled by the crest factor and floored at the style's minimum.
    const auto releaseMsAt = [this] (int i)
    {
        return std::max (minReleaseMs, (float) qn::dsp::fastCrestReleaseFactor (crestDb[(size_t) i]) * settings.releaseMs);
    };

    for (int i = 0; i < m; ++i)
    {
        const auto ms = releaseMsAt (i);
        // 2^(-log2 e / N) is e^(-1/N) for N release samples. Example: 100 ms at 48 kHz gives N =
        // 4800 and a coefficient of about 0.999792. A release of 0 ms is stored as coefficient 0.
        const auto coeff = qn::dsp::fastExp2 (-std::numbers::log2e / ((double) ms * 0.001 * sampleRate));
        releaseCoeffs[(size_t) i] = ms > 0.0f ? coeff : 0.0;
    }

    // The last sample's release time, kept for keepLastRelease.
    chunkReleaseMs = releaseMsAt (m - 1);
}

// When channels are shared, worked is 1 and only channel 0's targets are built.
QN_FUSED_WIDEST_VECTORS void LimiterEngine::reductionTargets (int worked, int m, float link) noexcept
{
    const auto fullLink = link == 1.0f;
    const auto knee = kneeDb; // a local, so that the stores to the targets cannot be taken to change it

    // Detector level and the knee's reduction target per channel, each step its own loop so that it
    // vectorises.
    for (int c = 0; c < worked; ++c)
    {
        auto* level = channels[(size_t) c].level.data();
        auto* target = channels[(size_t) c].target.data();

        // Example: link 0.5, own -12 dB and loudest -6 dB give -9 dB. At full link the level is
        // the loudest exactly.
        if (fullLink)
            std::copy_n (maxLevel.begin(), m, level);
        else
            for (int i = 0; i < m; ++i)
                level[i] = (1.0f - link) * level[i] + link * maxLevel[(size_t) i];

        if (rmsBlend > 0.0f)
            for (int i = 0; i < m; ++i)
                level[i] = (1.0f - rmsBlend) * level[i] + rmsBlend * rmsDb[(size_t) i];

        for (int i = 0; i < m; ++i)
        {
            // A non-finite level counts as silence.
            const auto over = (std::isfinite (level[i]) ? level[i] : silentDb) - thresholdDb;
            target[i] = qn::dsp::softKneeReductionDb (over, 1.0f, knee);
        }

        // Running maximum of the detector level since startBlock cleared it.
        channels[(size_t) c].detectorPeakDb = maxOf (level, m, channels[(size_t) c].detectorPeakDb);
    }
}

// Runs this chunk's window, average and release per channel. Interleaved with them, the programme
// followers run over the next chunk's mean, already taken. worked = 0 runs only the programme
// followers, which primes the first chunk. With more than two channels the programme runs after
// the channel loops.
void LimiterEngine::runRecursions (int worked, int m, int next) noexcept
{
    // Absolute position of the chunk's first sample, counted from 1. Consecutive chunks line up,
    // so the windows skip nothing.
    const auto position = sampleCounter + 1;
    ProgrammeRun programme (peakFollower, meanSquareFollower, mean.data(), peakStates.data(), meanSquareStates.data());
    // Samples where both loops have work. Past m only the programme runs, in the loop at the end.
    const auto both = std::min (m, next);

    if (worked == 2)
    {
        ReleaseRun left (channels[0], windowLength, position), right (channels[1], windowLength, position);

        for (int i = 0; i < both; ++i)
        {
            left.step (i, releaseCoeffs[(size_t) i]);
            right.step (i, releaseCoeffs[(size_t) i]);
            programme.step (i);
        }

        for (int i = both; i < m; ++i)
        {
            left.step (i, releaseCoeffs[(size_t) i]);
            right.step (i, releaseCoeffs[(size_t) i]);
        }
    }
    else if (worked == 1)
    {
        ReleaseRun run (channels[0], windowLength, position);

        for (int i = 0; i < both; ++i)
        {
            run.step (i, releaseCoeffs[(size_t) i]);
            programme.step (i);
        }

        for (int i = both; i < m; ++i)
            run.step (i, releaseCoeffs[(size_t) i]);
    }
    else
    {
        for (int c = 0; c < worked; ++c)
        {
            ReleaseRun run (channels[(size_t) c], windowLength, position);

            for (int i = 0; i < m; ++i)
                run.step (i, releaseCoeffs[(size_t) i]);
        }
    }

    for (int i = worked <= 2 ? both : 0; i < next; ++i)
        programme.step (i);
}

// Turns dB of reduction into a linear gain and applies it to the delayed input. Makeup is applied
// and the result is clamped at the ceiling. When shared, channel 0's gains serve every channel.
QN_FUSED_WIDEST_VECTORS void LimiterEngine::applyGains (float* const* data, int n, int start, int m, bool shared) noexcept
{
    for (int c = 0; c < (shared ? 1 : n); ++c)
    {
        auto& s = channels[(size_t) c];

        for (int i = 0; i < m; ++i)
        {
            // The factor is -log2(10)/20, so the gain is 10^(-r/20). Example: 6 dB of reduction
            // gives about 0.501.
            const auto gain = qn::dsp::fastExp2 ((float) (s.reduction[(size_t) i] * -0.16609640474436813));
            s.gain[(size_t) i] = std::isfinite (gain) ? gain : 1.0f;
        }

        // The meter reading is the follower's last state, floored at 0 dB.
        s.reductionDb = (float) std::max (s.releaseFollower.state, 0.0);
    }

    for (int c = 0; c < n; ++c)
    {
        const auto* gain = channels[(size_t) (shared ? 0 : c)].gain.data();
        auto* io = data[c] + start;
        const float* y = io;

        // The input is written into the delay and the delayed copy is read. Without lookahead the
        // input is used directly.
        if (lookaheadSamples > 0)
        {
            auto* delayed = channels[(size_t) c].delayed.data();
            lookaheadDelay.process (c, io, delayed, m);
            y = delayed;
        }

        // While a ramp moves, makeup and ceiling are read at the sample's index within the block.
        if (makeupRamp.isMoving() || ceilingRamp.isMoving())
            for (int i = 0; i < m; ++i)
            {
                const auto ceiling = ceilingRamp.at (start + i);
                io[i] = std::clamp (gain[i] * y[i] * makeupRamp.at (start + i), -ceiling, ceiling);
            }
        else
            for (int i = 0; i < m; ++i)
                io[i] = std::clamp (gain[i] * y[i] * makeupGain, -ceilingGain, ceilingGain);
    }
}

// Inlined into process, so that calls of a few samples pay nothing for the steps.
[[gnu::always_inline]] inline float LimiterEngine::linkAmount() const noexcept
{
    // Percent becomes a 0 to 1 fraction, and a non-finite value means no link: 75 gives 0.75.
    return std::isfinite (settings.stereoLinkPercent) ? std::clamp (settings.stereoLinkPercent / 100.0f, 0.0f, 1.0f) : 0.0f;
}

[[gnu::always_inline]] inline bool LimiterEngine::shareChannels (float link, int n) noexcept
{
    // Fully linked, (1 - link) * own + link * loudest is the loudest level exactly.
    const auto shared = link == 1.0f && channelsInStep && n == (int) channels.size();
    // Shared needs a link of exactly 1, channels still in step and every prepared channel present
    // in the block. The first block that fails this separates the channels.
    if (! shared && channelsInStep && channels.size() > 1)
        separateChannels();

    return shared;
}

[[gnu::always_inline]] inline void LimiterEngine::startBlock (int n, int numSamples) noexcept
{
    makeupRamp.start (makeupGain, numSamples);
    ceilingRamp.start (ceilingGain, numSamples);

    // Each block reports its own detector peak.
    for (int c = 0; c < n; ++c)
        channels[(size_t) c].detectorPeakDb = silentDb;
}

// takeInputs overwrites loudest and mean, so the next chunk's inputs are taken only after this
// chunk's levels and targets have read them. Example with 2.5 chunks: m runs chunk, chunk, half
// and next runs chunk, half, 0.
[[gnu::always_inline]] inline void LimiterEngine::runChunks (float* const* data, int n, int numSamples, float link, bool shared) noexcept
{
    const auto fullLink = link == 1.0f;
    const auto worked = shared ? 1 : n;

    // Each chunk's programme followers run in the loop of the chunk before, beside its window, average
    // and release: the recursions overlap. The first chunk's run alone.
    takeInputs (data, n, 0, std::min (chunkSize, numSamples));
    // Primes the programme followers over the first chunk alone.
    runRecursions (0, 0, std::min (chunkSize, numSamples));

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = std::min (chunkSize, numSamples - start);
        const auto next = std::min (chunkSize, numSamples - start - m);

        levelsAndReleases (data, n, start, m, fullLink);
        reductionTargets (worked, m, link);

        if (next > 0)
            takeInputs (data, n, start + m, next);

        // Must follow the next chunk's takeInputs, since its programme steps read that chunk's
        // mean.
        runRecursions (worked, m, next);
        applyGains (data, n, start, m, shared);
        sampleCounter += m;
    }
}

// When shared, only channel 0's readings were computed.
[[gnu::always_inline]] inline void LimiterEngine::copyFirstChannelReadings() noexcept
{
    for (auto& c : channels)
    {
        c.reductionDb = channels.front().reductionDb;
        c.detectorPeakDb = channels.front().detectorPeakDb;
    }
}

// The last chunk starts at a multiple of chunkSize, so (numSamples - 1) % chunkSize is its final
// index. Manual release keeps the values from setReleaseTimes.
[[gnu::always_inline]] inline void LimiterEngine::keepLastRelease (int numSamples) noexcept
{
    // The followers' fields read as the last sample's release.
    const auto last = releaseCoeffs[(size_t) ((numSamples - 1) % chunkSize)];

    for (auto& c : channels)
    {
        c.releaseFollower.releaseMs = chunkReleaseMs;
        c.releaseFollower.releaseCoeff = last;
    }
}

void LimiterEngine::process (float* const* data, int numChannelsGiven, int numSamples) noexcept
{
    // Channels beyond those prepared are left untouched. No channels or no samples does nothing.
    const auto n = std::min (numChannelsGiven, (int) channels.size());
    if (n <= 0 || numSamples <= 0)
        return;

    const auto link = linkAmount();
    const auto shared = shareChannels (link, n);
    startBlock (n, numSamples);
    runChunks (data, n, numSamples, link, shared);

    if (shared)
        copyFirstChannelReadings();

    if (settings.autoRelease)
        keepLastRelease (numSamples);
}

// Out-of-range channels read 0 dB reduction here and silentDb for the detector.
float LimiterEngine::gainReductionDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].reductionDb : 0.0f;
}

float LimiterEngine::detectorLevelDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].detectorPeakDb : silentDb;
}

} // namespace qn::limit
