/*
 * Computes a per-channel gain in dB from a detector input, working through each block in chunks of
 * at most 64 samples, stage by stage. Each chunk runs per-channel peak and power followers and
 * blends their dB levels by the RMS weight. It then links the channels toward the loudest level at
 * each sample, passes that through a static threshold, ratio, knee and range curve, and smooths
 * the result with per-channel gain followers. Programme followers on the channel mean give a crest
 * factor, which under automatic release sets the gain followers' release sample by sample. prepare
 * must precede process, and follower states carry across chunks and blocks until reset.
 */
#include "tests/support/ReferenceCompDetector.h"

#include "modules/comp/CompStyle.h"
#include "modules/common/CrestRelease.h"
#include "modules/common/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qn::test
{
namespace
{
using qn::comp::compStyleFor;

// The level reported for an empty or non-finite state, and the starting value of the block
// maximum.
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
    // Converts a follower state to dB, with 10 per decade for power and 20 for amplitude; an empty
    // or non-finite state gives the floor.
    return std::isfinite (state) && state > 0.0 ? dbPerDecade * std::log10 (state) : floorDb;
}

/** EnvelopeFollower::process for an exponential release and a finite input: there a release step never
    lands below its target, so the rounding guard has nothing to do.
*/
double follow (double state, double x, double attackCoeff, double releaseCoeff) noexcept
{
    // One-pole step that keeps coeff times the gap to x, e.g. state 1, x 0 and coeff 0.9 give 0.9;
    // an input at or above the state uses the attack coefficient.
    return (state - x) * (x >= state ? attackCoeff : releaseCoeff) + x;
}

/** The one-pole release coefficient of the automatic release at crest crestDb, as setting the follower's
    times to release x crestReleaseFactor (crestDb), rounded to float ms, gives it.
*/
double crestReleaseCoeff (double releaseMs, double crestDb, double sampleRate) noexcept
{
    // A crest of 12 dB gives factor 1, and each 6 dB above it halves the release while each 6 dB
    // below doubles it, within a quarter and four times; e.g. 18 dB gives about 0.5.
    const auto factor = std::clamp (qn::dsp::fastExp2 (-(crestDb - 12.0) / 6.0), 0.25, 4.0);
    // The time is rounded through float, as the follower's float field would store it, so the
    // coefficient matches one the follower derives itself.
    const auto ms = (double) (float) (releaseMs * factor);
    // exp(-1 / (ms * rate / 1000)) written as a power of two, with log2e turning the natural
    // exponent into base 2.
    return qn::dsp::fastExp2 (-1.0 / (ms * 0.001 * sampleRate) * std::numbers::log2e);
}

/** The largest of n > 0 values, none NaN, over four running maxima that do not wait on each other. */
double maxOf (const double* values, int n) noexcept
{
    // Seeding all four maxima with the first value keeps the result right when n is below four.
    std::array<double, 4> m { values[0], values[0], values[0], values[0] };

    for (int i = 0; i < n; ++i)
        m[(size_t) (i & 3)] = std::max (m[(size_t) (i & 3)], values[i]);

    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
}

void setFollower (qn::dsp::EnvelopeFollower& f, double sampleRate, float attackMs, float releaseMs) noexcept
{
    f.sampleRate = sampleRate;
    f.attackMs = attackMs;
    f.releaseMs = releaseMs;
    f.releaseMode = 0;
    // setTimes derives the coefficients that follow reads from these fields, so it must run after
    // they are set.
    f.setTimes();
}

// Gain reduction in dB: none below the knee, a quadratic blend inside it, then -(1 - 1/ratio) per
// dB over, capped at -range. With threshold -20, ratio 4 and no knee, a level of -8 dB is 12 dB
// over and gives -9 dB.
float referenceStaticGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept
{
    const auto over = levelDb - thresholdDb;
    const auto slope = 1.0f - 1.0f / ratio;
    const auto halfKnee = kneeDb / 2.0f;

    // Every branch is computed and one selected, so that loops over this vectorise.
    const auto inKnee = -slope * (over + halfKnee) * (over + halfKnee) / (2.0f * kneeDb);
    const auto above = -slope * over;
    // With knee 0 the knee test fails, so levels over threshold take the straight slope; the
    // bitwise & keeps the choice free of branches.
    const auto gr = over <= -halfKnee ? 0.0f : ((kneeDb > 0.0f) & (over < halfKnee) ? inKnee : above);

    return std::max (gr, -rangeDb);
}

} // namespace

void ReferenceCompDetector::prepare (double newSampleRate, int numChannelsToUse)
{
    // A non-positive rate falls back to 48000 Hz and the channel count to at least one, so
    // coefficients and buffer offsets stay defined.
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
    // Starts every follower from zero and the block maximum from the floor.
    reset();
}

void ReferenceCompDetector::reset() noexcept
{
    for (auto* followers : { &peakFollowers, &rmsFollowers, &gainFollowers })
        for (auto& f : *followers)
            f.state = 0.0;

    programPeak.state = programRms.state = 0.0;
    blockMax = floorDb;
    crest = releaseNow = weight = 0.0;
    knee = attack = release = 0.0f;
    automaticRelease = false;
    programRelease = defaultProgramReleaseMs;
}

void ReferenceCompDetector::process (const float* const* detectorInput, int numSamples, const qn::comp::CompDetectorSettings& settings, float* const* gainDbOut) noexcept
{
    if (numSamples <= 0 || channels == 0)
        return;

    const auto& style = compStyleFor (settings.style);

    // Only a blend moved off its 70 % default overrides the style's weight.
    const auto blend = std::abs ((double) settings.detectorBlend - 0.7) <= 1.0e-6 ? (double) style.rmsWeight : (double) settings.detectorBlend;
    // A non-finite blend weights fully toward peak; otherwise it is held within 0 to 1, where 1
    // means power alone.
    weight = std::isfinite (blend) ? std::clamp (blend, 0.0, 1.0) : 0.0;

    const auto link = std::isfinite (settings.stereoLink) ? std::clamp ((double) settings.stereoLink, 0.0, 1.0) : 0.0;

    // Style scales are applied before clamping, so the limits bound the final knee and times
    // whatever the style.
    knee = std::clamp (nonNegative (settings.kneeDb) * style.kneeScale, 0.0f, 24.0f);
    attack = std::clamp (nonNegative (settings.attackMs) * style.attackScale, 0.05f, 250.0f);
    release = std::clamp (nonNegative (settings.releaseMs) * style.releaseScale, 25.0f, 2500.0f);

    automaticRelease = settings.autoRelease || style.programRelease;
    programRelease = style.programRelease ? styleProgramReleaseMs : defaultProgramReleaseMs;

    // The programme followers take the current style's release each block while their states carry
    // on.
    setFollower (programPeak, sampleRate, 0.0f, programRelease);
    setFollower (programRms, sampleRate, programRelease, programRelease);

    // Automatic release replaces the release coefficient sample by sample.
    for (auto& f : gainFollowers)
        setFollower (f, sampleRate, attack, release);

    const auto threshold = std::isfinite (settings.thresholdDb) ? settings.thresholdDb : 0.0f;
    // A ratio below 1 acts as 1, which gives a zero slope and so no reduction.
    const auto ratio = std::isfinite (settings.ratio) ? std::max (settings.ratio, 1.0f) : 1.0f;
    const auto range = nonNegative (settings.rangeDb);
    const auto invChannels = 1.0 / (double) channels;

    // Collects the highest linked level across every chunk and channel of the block.
    auto runningMax = floorDb;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        std::fill_n (monoSum.begin(), n, 0.0);
        std::fill_n (sampleMaxDb.begin(), n, floorDb);

        // The programme followers of the mono sum give the crest factor.
        auto programPeakState = programPeak.state, programPowerState = programRms.state;

        // Advances the programme followers on the channel mean of sample i and stores both states
        // for the crest; it runs once per sample, inside the pair loop when that loop already
        // holds the full sum and after all pairs otherwise.
        const auto stepProgram = [&] (int i, double sum) noexcept
        {
            const auto m = sum * invChannels;
            programPeakState = follow (programPeakState, std::abs (m), programPeak.attackCoeff, programPeak.releaseCoeff);
            programPowerState = follow (programPowerState, m * m, programRms.attackCoeff, programRms.releaseCoeff);
            programPeaks[(size_t) i] = programPeakState;
            programPowers[(size_t) i] = programPowerState;
        };

        // Up to two channels complete the sum in the first pair, which then runs the programme too.
        const auto programInPair = channels <= 2;

        // Peak and RMS followers, two channels at a time so that their recursions overlap. With an odd
        // count the last channel runs twice from the same state and the twins agree.
        for (int ch = 0; ch < channels; ch += 2)
        {
            // Pairs channels 0 and 1, 2 and 3, and so on; with three channels the last pair is
            // channel 2 twice.
            const auto other = std::min (ch + 1, channels - 1);
            const auto* inA = detectorInput[ch] + start;
            const auto* inB = detectorInput[other] + start;
            auto* peaksA = peakStates.data() + (size_t) (ch * chunkSize);
            auto* peaksB = peakStates.data() + (size_t) (other * chunkSize);
            auto* powersA = rmsStates.data() + (size_t) (ch * chunkSize);
            auto* powersB = rmsStates.data() + (size_t) (other * chunkSize);
            auto &peakA = peakFollowers[(size_t) ch], &peakB = peakFollowers[(size_t) other];
            auto &rmsA = rmsFollowers[(size_t) ch], &rmsB = rmsFollowers[(size_t) other];
            auto peakStateA = peakA.state, peakStateB = peakB.state, rmsStateA = rmsA.state, rmsStateB = rmsB.state;
            const auto twin = other == ch;

            for (int i = 0; i < n; ++i)
            {
                const auto a = finiteOr ((double) inA[i], 0.0);
                const auto b = finiteOr ((double) inB[i], 0.0);
                peakStateA = follow (peakStateA, std::abs (a), peakA.attackCoeff, peakA.releaseCoeff);
                peakStateB = follow (peakStateB, std::abs (b), peakB.attackCoeff, peakB.releaseCoeff);
                rmsStateA = follow (rmsStateA, a * a, rmsA.attackCoeff, rmsA.releaseCoeff);
                rmsStateB = follow (rmsStateB, b * b, rmsB.attackCoeff, rmsB.releaseCoeff);
                peaksA[i] = peakStateA;
                powersA[i] = rmsStateA;
                peaksB[i] = peakStateB;
                powersB[i] = rmsStateB;
                // For a twin, b is left out so the odd last channel enters the sum once.
                monoSum[(size_t) i] = monoSum[(size_t) i] + a + (twin ? 0.0 : b);

                if (programInPair)
                    stepProgram (i, monoSum[(size_t) i]);
            }

            // B is stored before A, so for a twin, where both name one follower, A's state is the
            // one kept; the two hold the same value anyway.
            peakB.state = peakStateB;
            rmsB.state = rmsStateB;
            peakA.state = peakStateA;
            rmsA.state = rmsStateA;
        }

        // Their blended level in dB.
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto offset = (size_t) (ch * chunkSize);
            const auto* peaks = peakStates.data() + offset;
            const auto* powers = rmsStates.data() + offset;
            auto* levels = channelLevelDb.data() + offset;

            // Blends power and peak dB by weight, e.g. weight 0.5 with power at -20 dB and peak at
            // -10 dB gives -15 dB.
            for (int i = 0; i < n; ++i)
                levels[i] = qn::dsp::fastDecibels (powers[i], 10.0, floorDb) * weight + qn::dsp::fastDecibels (peaks[i], 20.0, floorDb) * (1.0 - weight);

            for (int i = 0; i < n; ++i)
                sampleMaxDb[(size_t) i] = std::max (sampleMaxDb[(size_t) i], levels[i]);
        }

        if (! programInPair)
            for (int i = 0; i < n; ++i)
                stepProgram (i, monoSum[(size_t) i]);

        programPeak.state = programPeakState;
        programRms.state = programPowerState;

        // One release coefficient per sample, from the programme crest (peak dB minus power dB),
        // shared by every channel's gain follower.
        if (automaticRelease)
            for (int i = 0; i < n; ++i)
                releaseCoeffs[(size_t) i] = crestReleaseCoeff (release,
                                                               qn::dsp::fastDecibels (programPeaks[(size_t) i], 20.0, floorDb)
                                                                   - qn::dsp::fastDecibels (programPowers[(size_t) i], 10.0, floorDb),
                                                               sampleRate);

        // The linked level through the static curve, then the gain followers, two channels at a time.
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* levels = channelLevelDb.data() + (size_t) (ch * chunkSize);
            auto* gains = staticGains.data() + (size_t) (ch * chunkSize);

            for (int i = 0; i < n; ++i)
            {
                // Link 0 keeps each channel's own level and 1 takes the loudest channel at that
                // sample, e.g. link 0.5 with -20 dB own and -10 dB loudest gives -15 dB.
                levels[i] = (1.0 - link) * levels[i] + link * sampleMaxDb[(size_t) i];
                const auto levelDb = std::isfinite (levels[i]) ? (float) levels[i] : (float) floorDb;
                gains[i] = referenceStaticGainDb (levelDb, threshold, ratio, knee, range);
            }

            runningMax = std::max (runningMax, maxOf (levels, n));
        }

        for (int ch = 0; ch < channels; ch += 2)
        {
            const auto other = std::min (ch + 1, channels - 1);
            const auto* gainsA = staticGains.data() + (size_t) (ch * chunkSize);
            const auto* gainsB = staticGains.data() + (size_t) (other * chunkSize);
            auto &gainA = gainFollowers[(size_t) ch], &gainB = gainFollowers[(size_t) other];
            auto* outA = gainDbOut[ch] + start;
            auto* outB = gainDbOut[other] + start;
            auto stateA = gainA.state, stateB = gainB.state;

            for (int i = 0; i < n; ++i)
            {
                const auto releaseA = automaticRelease ? releaseCoeffs[(size_t) i] : gainA.releaseCoeff;
                const auto releaseB = automaticRelease ? releaseCoeffs[(size_t) i] : gainB.releaseCoeff;
                // The follower tracks reduction as a positive value, so attack applies while
                // reduction grows and release while it falls; the sign flips back on output.
                stateA = follow (stateA, -(double) gainsA[i], gainA.attackCoeff, releaseA);
                stateB = follow (stateB, -(double) gainsB[i], gainB.attackCoeff, releaseB);
                outA[i] = (float) -stateA;
                outB[i] = (float) -stateB;
            }

            // Stored B before A for the same reason as the level followers, so a twin keeps A's
            // state.
            gainB.state = stateB;
            gainA.state = stateA;
        }
    }

    // The crest and the release it implies are taken from the programme states at the end of the
    // block.
    crest = powerDb (programPeak.state, 20.0) - powerDb (programRms.state, 10.0);
    releaseNow = automaticRelease ? (double) release * qn::dsp::crestReleaseFactor (crest) : (double) release;
    blockMax = runningMax;
}

} // namespace qn::test
