#include "modules/comp/CompDetector.h"

#include "modules/comp/CompStyle.h"
#include "modules/common/CrestRelease.h"
#include "modules/common/FastMath.h"
#include "modules/common/SoftKnee.h"
#include "modules/common/Simd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace qn::comp
{
namespace
{
constexpr double floorDb = -200.0;
constexpr float defaultProgramReleaseMs = 400.0f;
constexpr float styleProgramReleaseMs = 800.0f;

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** A non-finite value counts as 0, then it is kept at or above 0. */
float nonNegative (float value) noexcept
{
    return std::isfinite (value) ? std::max (value, 0.0f) : 0.0f;
}

double powerDb (double state, double dbPerDecade) noexcept
{
    return std::isfinite (state) && state > 0.0 ? dbPerDecade * std::log10 (state) : floorDb;
}

// Recursions' states as the lanes of one vector. They pass only between functions inlined into one
// another, so no calling convention sees them.
#pragma GCC diagnostic ignored "-Wpsabi"
using Pair = simd::F64x2;

/** EnvelopeFollower::process for an exponential release and a finite input, for every lane at once: there
    a release step never lands below its target, so the rounding guard has nothing to do. A vector select,
    never a branch, so that the recursions run side by side.
*/
template <typename Lanes>
[[gnu::always_inline]] inline Lanes followLanes (Lanes state, Lanes x, Lanes attackCoeffs, Lanes releaseCoeffs) noexcept
{
    return (state - x) * (x >= state ? attackCoeffs : releaseCoeffs) + x;
}

/** exp (-y) for 0 <= y <= 1/64 by its Taylor series to y^6: relative error below 1e-16. */
double expOfSmallNegative (double y) noexcept
{
    return 1.0 - y * (1.0 - y * (1.0 / 2.0 - y * (1.0 / 6.0 - y * (1.0 / 24.0 - y * (1.0 / 120.0 - y * (1.0 / 720.0))))));
}

/** The one-pole release coefficients of the automatic release for n programme peaks and powers, as
    setting the follower's times to release x crestReleaseFactor (crest), rounded to float ms, gives
    them. The crest factor takes one logarithm, of peak^2 / power, wherever both are in range; the
    coefficient's short series serves wherever the shortest release allows it.
*/
template <bool ShortRelease>
[[gnu::always_inline]] inline void crestReleaseCoeffs (const double* peaks, const double* powers, int n, double releaseMs, double sampleRate, double* coeffs) noexcept
{
    constexpr double log10Of2 = 0.30102999566398120;
    constexpr auto lowest = std::numeric_limits<double>::min();
    std::array<double, 64> crest;
    auto outOfRange = 0; // counted, not searched for the extremes, so that the loop vectorises

    for (int i = 0; i < n; ++i)
    {
        const auto ratio = peaks[i] / powers[i] * peaks[i];
        crest[(size_t) i] = ratio;
        outOfRange += ! ((peaks[i] >= lowest) & (peaks[i] <= 1.0e300) & (powers[i] >= lowest) & (powers[i] <= 1.0e300)
                         & (ratio >= lowest) & (ratio <= 1.0e300));
    }

    // A follower at zero, subnormal or huge takes the two floored levels instead.
    if (outOfRange == 0)
        for (int i = 0; i < n; ++i)
            crest[(size_t) i] = 10.0 * log10Of2 * qn::dsp::fastLog2 (crest[(size_t) i]);
    else
        for (int i = 0; i < n; ++i)
            crest[(size_t) i] = qn::dsp::fastDecibels (peaks[i], 20.0, floorDb) - qn::dsp::fastDecibels (powers[i], 10.0, floorDb);

    for (int i = 0; i < n; ++i)
    {
        const auto factor = std::clamp (qn::dsp::fastExp2WithinTwo (std::clamp (-(crest[(size_t) i] - 12.0) / 6.0, -2.0, 2.0)), 0.25, 4.0);
        const auto ms = (double) (float) (releaseMs * factor);
        const auto y = 1.0 / (ms * 0.001 * sampleRate);
        coeffs[i] = ShortRelease ? expOfSmallNegative (y) : qn::dsp::fastExp2 (-y * std::numbers::log2e);
    }
}

void setFollower (qn::dsp::EnvelopeFollower& f, double sampleRate, float attackMs, float releaseMs) noexcept
{
    // Most blocks keep the times of the last: its coefficients stand.
    if (f.sampleRate == sampleRate && f.attackMs == attackMs && f.releaseMs == releaseMs && f.releaseMode == 0)
        return;

    f.sampleRate = sampleRate;
    f.attackMs = attackMs;
    f.releaseMs = releaseMs;
    f.releaseMode = 0;
    f.setTimes();
}

} // namespace

float staticGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept
{
    return std::max (qn::dsp::softKneeReductionDb (levelDb - thresholdDb, 1.0f - 1.0f / ratio, kneeDb), -rangeDb);
}

double CompDetector::releaseNowMs() const noexcept
{
    return automaticRelease ? (double) release * qn::dsp::crestReleaseFactor (crestDb()) : (double) release;
}

double CompDetector::crestDb() const noexcept
{
    return powerDb (programPeak.state, 20.0) - powerDb (programRms.state, 10.0);
}

void CompDetector::prepare (double newSampleRate, int numChannelsToUse)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    channels = std::max (1, numChannelsToUse);

    peakFollowers.assign ((size_t) channels, {});
    rmsFollowers.assign ((size_t) channels, {});
    gainFollowers.assign ((size_t) channels, {});
    for (auto* states : { &peakStates, &rmsStates, &channelLevelDb })
        states->assign ((size_t) (channels * chunkSize), 0.0);

    staticGains.assign ((size_t) (channels * chunkSize), 0.0f);

    for (int ch = 0; ch < channels; ++ch)
    {
        setFollower (peakFollowers[(size_t) ch], sampleRate, 0.0f, 30.0f);
        setFollower (rmsFollowers[(size_t) ch], sampleRate, 30.0f, 30.0f);
        setFollower (gainFollowers[(size_t) ch], sampleRate, 10.0f, 150.0f);
    }

    setFollower (programPeak, sampleRate, 0.0f, defaultProgramReleaseMs);
    setFollower (programRms, sampleRate, defaultProgramReleaseMs, defaultProgramReleaseMs);
    reset();
}

void CompDetector::reset() noexcept
{
    for (auto* followers : { &peakFollowers, &rmsFollowers, &gainFollowers })
        for (auto& f : *followers)
            f.state = 0.0;

    programPeak.state = programRms.state = 0.0;
    blockMax = floorDb;
    weight = 0.0;
    knee = attack = release = 0.0f;
    automaticRelease = false;
    programRelease = defaultProgramReleaseMs;
}

void CompDetector::takeStyle (const CompDetectorSettings& settings) noexcept
{
    const auto& style = compStyleFor (settings.style);

    // Only a blend moved off its 70 % default overrides the style's weight.
    const auto blend = std::abs ((double) settings.detectorBlend - 0.7) <= 1.0e-6 ? (double) style.rmsWeight : (double) settings.detectorBlend;
    weight = std::isfinite (blend) ? std::clamp (blend, 0.0, 1.0) : 0.0;

    knee = std::clamp (nonNegative (settings.kneeDb) * style.kneeScale, 0.0f, 24.0f);
    attack = std::clamp (nonNegative (settings.attackMs) * style.attackScale, 0.05f, 250.0f);
    release = std::clamp (nonNegative (settings.releaseMs) * style.releaseScale, 25.0f, 2500.0f);

    automaticRelease = settings.autoRelease || style.programRelease;
    programRelease = style.programRelease ? styleProgramReleaseMs : defaultProgramReleaseMs;
}

void CompDetector::setFollowerTimes() noexcept
{
    setFollower (programPeak, sampleRate, 0.0f, programRelease);
    setFollower (programRms, sampleRate, programRelease, programRelease);

    // Automatic release replaces the release coefficient sample by sample.
    for (auto& f : gainFollowers)
        setFollower (f, sampleRate, attack, release);
}

CompDetector::BlockCurve CompDetector::curveFor (const CompDetectorSettings& settings) const noexcept
{
    BlockCurve curve;
    curve.link = std::isfinite (settings.stereoLink) ? std::clamp ((double) settings.stereoLink, 0.0, 1.0) : 0.0;
    curve.threshold = std::isfinite (settings.thresholdDb) ? settings.thresholdDb : 0.0f;
    curve.ratio = std::isfinite (settings.ratio) ? std::max (settings.ratio, 1.0f) : 1.0f;
    curve.range = nonNegative (settings.rangeDb);

    // The crest factor never takes the release below a quarter of the set one.
    curve.shortRelease = 1.0 / ((double) (float) ((double) release * 0.25) * 0.001 * sampleRate) <= 1.0 / 64.0;
    return curve;
}

// GCC 12 takes the lanes' element-wise construction in the pairs' constructors for a read of
// uninitialised memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** One block's stages over chunks: the level followers, their blended and linked levels, the static
    curve and the gain followers, with the programme followers' states and the block's highest level in
    locals. Every step is inlined into process(), so that its wider builds take them too.
*/
class CompDetector::BlockRun
{
public:
    [[gnu::always_inline]] BlockRun (CompDetector& detector, const float* const* detectorInput, float* const* gainDbOut, const BlockCurve& blockCurve) noexcept
        : d (detector), input (detectorInput), output (gainDbOut), curve (blockCurve),
          invChannels (1.0 / (double) detector.channels),
          // Up to two channels complete the sum in the first pair, which then runs the programme too.
          programInPair (detector.channels <= 2),
          programStates { detector.programPeak.state, detector.programRms.state },
          programAttacks { detector.programPeak.attackCoeff, detector.programRms.attackCoeff },
          programReleases { detector.programPeak.releaseCoeff, detector.programRms.releaseCoeff }
    {
        levelMaxDb.fill (floorDb);
    }

    /** The chunks of a block of numSamples, the level followers' lanes as Halves says (see LevelPair). */
    template <bool Halves>
    [[gnu::always_inline]] void chunks (int numSamples) noexcept
    {
        followLevels<Halves> (0, std::min (chunkSize, numSamples));

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const auto n = std::min (chunkSize, numSamples - start);
            const auto nextN = std::min (chunkSize, numSamples - start - chunkSize);

            blendLevels (n);
            followProgrammeApart (n);
            releaseCoefficients (n);
            staticGains (n);

            if (nextN > 0 && d.channels <= 2)
            {
                followGainsBesideNextLevels<Halves> (start, n, nextN);
                continue;
            }

            followGains (start, n);

            if (nextN > 0)
                followLevels<Halves> (start + chunkSize, nextN);
        }
    }

    // The level followers of every pair for the chunk from start, two channels at a time so that their
    // recursions overlap.
    template <bool Halves>
    [[gnu::always_inline]] void followLevels (int start, int n) noexcept
    {
        startLevels (n);

        for (int ch = 0; ch < d.channels; ch += 2)
        {
            LevelPair<Halves> pair (d, input, ch, start);

            for (int i = 0; i < n; ++i)
            {
                d.monoSum[(size_t) i] = pair.step (i, d.monoSum[(size_t) i]);

                if (programInPair)
                    stepProgram (i, d.monoSum[(size_t) i]);
            }

            pair.finish();
        }
    }

    // Each channel's blended level in dB, and the loudest of them per sample.
    [[gnu::always_inline]] void blendLevels (int n) noexcept
    {
        for (int ch = 0; ch < d.channels; ++ch)
        {
            const auto offset = (size_t) (ch * chunkSize);
            const auto* peaks = d.peakStates.data() + offset;
            const auto* powers = d.rmsStates.data() + offset;
            auto* levels = d.channelLevelDb.data() + offset;

            for (int i = 0; i < n; ++i)
                levels[i] = qn::dsp::fastDecibels (powers[i], 10.0, floorDb) * d.weight + qn::dsp::fastDecibels (peaks[i], 20.0, floorDb) * (1.0 - d.weight);

            for (int i = 0; i < n; ++i)
                d.sampleMaxDb[(size_t) i] = std::max (d.sampleMaxDb[(size_t) i], levels[i]);
        }
    }

    // The programme followers, when no pair ran them beside its level followers.
    [[gnu::always_inline]] void followProgrammeApart (int n) noexcept
    {
        if (! programInPair)
            for (int i = 0; i < n; ++i)
                stepProgram (i, d.monoSum[(size_t) i]);
    }

    [[gnu::always_inline]] void releaseCoefficients (int n) noexcept
    {
        if (! d.automaticRelease)
            return;

        if (curve.shortRelease)
            crestReleaseCoeffs<true> (d.programPeaks.data(), d.programPowers.data(), n, d.release, d.sampleRate, d.releaseCoeffs.data());
        else
            crestReleaseCoeffs<false> (d.programPeaks.data(), d.programPowers.data(), n, d.release, d.sampleRate, d.releaseCoeffs.data());
    }

    // The linked level through the static curve.
    [[gnu::always_inline]] void staticGains (int n) noexcept
    {
        for (int ch = 0; ch < d.channels; ++ch)
        {
            auto* levels = d.channelLevelDb.data() + (size_t) (ch * chunkSize);
            auto* gains = d.staticGains.data() + (size_t) (ch * chunkSize);

            for (int i = 0; i < n; ++i)
            {
                levels[i] = (1.0 - curve.link) * levels[i] + curve.link * d.sampleMaxDb[(size_t) i];
                const auto levelDb = std::isfinite (levels[i]) ? (float) levels[i] : (float) floorDb;
                gains[i] = staticGainDb (levelDb, curve.threshold, curve.ratio, d.knee, curve.range);
            }

            for (int i = 0; i < n; ++i)
                levelMaxDb[(size_t) i] = std::max (levelMaxDb[(size_t) i], levels[i]);
        }
    }

    // The gain followers of the chunk from start, two channels at a time.
    [[gnu::always_inline]] void followGains (int start, int n) noexcept
    {
        for (int ch = 0; ch < d.channels; ch += 2)
        {
            GainPair pair (d, output, ch, start);

            for (int i = 0; i < n; ++i)
                pair.step (i);

            pair.finish();
        }
    }

    // One pair: the next chunk's level followers run beside this chunk's gain followers, so that the two
    // recursions overlap. Nothing either reads is written by the other.
    template <bool Halves>
    [[gnu::always_inline]] void followGainsBesideNextLevels (int start, int n, int nextN) noexcept
    {
        startLevels (nextN);
        LevelPair<Halves> levelPair (d, input, 0, start + chunkSize);
        GainPair gainPair (d, output, 0, start);

        for (int i = 0; i < nextN; ++i)
        {
            gainPair.step (i);
            d.monoSum[(size_t) i] = levelPair.step (i, d.monoSum[(size_t) i]);
            stepProgram (i, d.monoSum[(size_t) i]);
        }

        for (int i = nextN; i < n; ++i)
            gainPair.step (i);

        gainPair.finish();
        levelPair.finish();
    }

    /** Stores the programme followers' states; returns the block's highest linked level. */
    [[gnu::always_inline]] double finish() noexcept
    {
        d.programPeak.state = programStates[0];
        d.programRms.state = programStates[1];
        return *std::max_element (levelMaxDb.begin(), levelMaxDb.end());
    }

private:
    /** Peak and RMS followers of a channel pair, for one chunk. With an odd count the last channel runs
        twice from the same state and the twins agree. Their four states are FourLanes: one vector where the
        build has four doubles to a register, else the peaks' pair and the RMS's pair.
    */
    template <bool Halves>
    struct LevelPair
    {
        using Lanes = simd::FourLanes<Halves>;

        LevelPair (CompDetector& d, const float* const* input, int ch, int start) noexcept
            : other (std::min (ch + 1, d.channels - 1)), twin (other == ch),
              inA (input[ch] + start), inB (input[other] + start),
              peaksA (d.peakStates.data() + (size_t) (ch * chunkSize)), peaksB (d.peakStates.data() + (size_t) (other * chunkSize)),
              powersA (d.rmsStates.data() + (size_t) (ch * chunkSize)), powersB (d.rmsStates.data() + (size_t) (other * chunkSize)),
              peakA (d.peakFollowers[(size_t) ch]), peakB (d.peakFollowers[(size_t) other]),
              rmsA (d.rmsFollowers[(size_t) ch]), rmsB (d.rmsFollowers[(size_t) other]),
              states (Lanes::of (peakA.state, peakB.state, rmsA.state, rmsB.state)),
              attacks (Lanes::of (peakA.attackCoeff, peakB.attackCoeff, rmsA.attackCoeff, rmsB.attackCoeff)),
              releases (Lanes::of (peakA.releaseCoeff, peakB.releaseCoeff, rmsA.releaseCoeff, rmsB.releaseCoeff))
        {
        }

        // sum plus the pair's inputs: the mono sum so far.
        [[gnu::always_inline]] double step (int i, double sum) noexcept
        {
            const auto a = finiteOr ((double) inA[i], 0.0);
            const auto b = finiteOr ((double) inB[i], 0.0);

            const auto x = Lanes::of (std::abs (a), std::abs (b), a * a, b * b);

            for (std::size_t h = 0; h < Lanes::parts; ++h)
                states.part (h) = followLanes (states.part (h), x.part (h), attacks.part (h), releases.part (h));

            peaksA[i] = states[0];
            powersA[i] = states[2];
            peaksB[i] = states[1];
            powersB[i] = states[3];
            return sum + a + (twin ? 0.0 : b);
        }

        void finish() noexcept
        {
            peakB.state = states[1];
            rmsB.state = states[3];
            peakA.state = states[0];
            rmsA.state = states[2];
        }

        const int other;
        const bool twin;
        const float *inA, *inB;
        double *peaksA, *peaksB, *powersA, *powersB;
        Follower &peakA, &peakB, &rmsA, &rmsB;
        Lanes states; // peak A, peak B, RMS A, RMS B
        const Lanes attacks, releases;
    };

    /** The gain followers of a channel pair, for one chunk of static gains. */
    struct GainPair
    {
        GainPair (CompDetector& d, float* const* output, int ch, int start) noexcept
            : other (std::min (ch + 1, d.channels - 1)),
              gainsA (d.staticGains.data() + (size_t) (ch * chunkSize)), gainsB (d.staticGains.data() + (size_t) (other * chunkSize)),
              outA (output[ch] + start), outB (output[other] + start),
              releases (d.releaseCoeffs.data()), automatic (d.automaticRelease),
              gainA (d.gainFollowers[(size_t) ch]), gainB (d.gainFollowers[(size_t) other]),
              states { gainA.state, gainB.state }
        {
            attacks = Pair { gainA.attackCoeff, gainB.attackCoeff };
            fixedReleases = Pair { gainA.releaseCoeff, gainB.releaseCoeff };
        }

        [[gnu::always_inline]] void step (int i) noexcept
        {
            const auto releaseCoeffs = automatic ? Pair { releases[i], releases[i] } : fixedReleases;
            states = followLanes (states, Pair { -(double) gainsA[i], -(double) gainsB[i] }, attacks, releaseCoeffs);
            outA[i] = (float) -states[0];
            outB[i] = (float) -states[1];
        }

        void finish() noexcept
        {
            gainB.state = states[1];
            gainA.state = states[0];
        }

        const int other;
        const float *gainsA, *gainsB;
        float *outA, *outB;
        const double* releases;
        const bool automatic;
        Follower &gainA, &gainB;
        Pair states, attacks, fixedReleases;
    };

    [[gnu::always_inline]] void startLevels (int n) noexcept
    {
        std::fill_n (d.monoSum.begin(), n, 0.0);
        std::fill_n (d.sampleMaxDb.begin(), n, floorDb);
    }

    // The programme followers of the mono sum give the crest factor.
    [[gnu::always_inline]] void stepProgram (int i, double sum) noexcept
    {
        const auto m = sum * invChannels;
        programStates = followLanes (programStates, Pair { std::abs (m), m * m }, programAttacks, programReleases);
        d.programPeaks[(size_t) i] = programStates[0];
        d.programPowers[(size_t) i] = programStates[1];
    }

    CompDetector& d;
    const float* const* input;
    float* const* output;
    const BlockCurve curve;
    const double invChannels;
    const bool programInPair;
    // The block's highest level, kept per position in the chunk so that the loop keeping it vectorises.
    std::array<double, chunkSize> levelMaxDb;
    Pair programStates;
    const Pair programAttacks, programReleases;
};

QN_WIDEST_VECTORS void CompDetector::process (const float* const* detectorInput, int numSamples, const CompDetectorSettings& settings, float* const* gainDbOut) noexcept
{
    if (numSamples <= 0 || channels == 0)
        return;

    takeStyle (settings);
    setFollowerTimes();
    BlockRun run (*this, detectorInput, gainDbOut, curveFor (settings));

    simd::withFourLanesForProcessor ([&] (auto halves) __attribute__ ((always_inline)) { run.chunks<halves> (numSamples); });

    blockMax = run.finish();
}

#pragma GCC diagnostic pop

} // namespace qn::comp
