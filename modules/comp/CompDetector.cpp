#include "modules/comp/CompDetector.h"

#include "modules/comp/CompStyle.h"
#include "modules/common/CrestRelease.h"

#include <algorithm>
#include <cmath>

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

void setFollower (qn::dsp::EnvelopeFollower& f, double sampleRate, float attackMs, float releaseMs) noexcept
{
    f.sampleRate = sampleRate;
    f.attackMs = attackMs;
    f.releaseMs = releaseMs;
    f.releaseMode = 0;
    f.setTimes();
}

} // namespace

float staticGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept
{
    const auto over = levelDb - thresholdDb;
    const auto slope = 1.0f - 1.0f / ratio;
    const auto halfKnee = kneeDb / 2.0f;

    auto gr = 0.0f;

    if (over <= -halfKnee)
        gr = 0.0f;
    else if (kneeDb > 0.0f && over < halfKnee)
        gr = -slope * (over + halfKnee) * (over + halfKnee) / (2.0f * kneeDb);
    else
        gr = -slope * over;

    return std::max (gr, -rangeDb);
}

void CompDetector::prepare (double newSampleRate, int numChannelsToUse)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    channels = std::max (1, numChannelsToUse);

    peakFollowers.assign ((size_t) channels, {});
    rmsFollowers.assign ((size_t) channels, {});
    gainFollowers.assign ((size_t) channels, {});
    channelLevelDb.assign ((size_t) channels, floorDb);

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
    std::fill (channelLevelDb.begin(), channelLevelDb.end(), floorDb);
    blockMax = floorDb;
    crest = releaseNow = weight = 0.0;
    knee = attack = release = 0.0f;
    automaticRelease = false;
    programRelease = defaultProgramReleaseMs;
}

void CompDetector::process (const float* const* detectorInput, int numSamples, const CompDetectorSettings& settings, float* const* gainDbOut) noexcept
{
    if (numSamples <= 0 || channels == 0)
        return;

    const auto& style = compStyleFor (settings.style);

    // Only a blend moved off its 70 % default overrides the style's weight.
    const auto blend = std::abs ((double) settings.detectorBlend - 0.7) <= 1.0e-6 ? (double) style.rmsWeight : (double) settings.detectorBlend;
    weight = std::isfinite (blend) ? std::clamp (blend, 0.0, 1.0) : 0.0;

    const auto link = std::isfinite (settings.stereoLink) ? std::clamp ((double) settings.stereoLink, 0.0, 1.0) : 0.0;

    knee = std::clamp (nonNegative (settings.kneeDb) * style.kneeScale, 0.0f, 24.0f);
    attack = std::clamp (nonNegative (settings.attackMs) * style.attackScale, 0.05f, 250.0f);
    release = std::clamp (nonNegative (settings.releaseMs) * style.releaseScale, 25.0f, 2500.0f);

    automaticRelease = settings.autoRelease || style.programRelease;
    programRelease = style.programRelease ? styleProgramReleaseMs : defaultProgramReleaseMs;

    setFollower (programPeak, sampleRate, 0.0f, programRelease);
    setFollower (programRms, sampleRate, programRelease, programRelease);

    if (! automaticRelease)
        for (auto& f : gainFollowers)
            setFollower (f, sampleRate, attack, release);

    const auto threshold = std::isfinite (settings.thresholdDb) ? settings.thresholdDb : 0.0f;
    const auto ratio = std::isfinite (settings.ratio) ? std::max (settings.ratio, 1.0f) : 1.0f;
    const auto range = nonNegative (settings.rangeDb);
    const auto invChannels = 1.0 / (double) channels;

    auto runningMax = floorDb;

    for (int i = 0; i < numSamples; ++i)
    {
        auto sampleMax = floorDb;
        auto sum = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = finiteOr ((double) detectorInput[ch][i], 0.0);
            auto& peak = peakFollowers[(size_t) ch];
            auto& rms = rmsFollowers[(size_t) ch];
            peak.process (std::abs (x));
            rms.process (x * x);

            const auto level = powerDb (rms.state, 10.0) * weight + powerDb (peak.state, 20.0) * (1.0 - weight);
            channelLevelDb[(size_t) ch] = level;
            sampleMax = std::max (sampleMax, level);
            sum += x;
        }

        const auto m = sum * invChannels;
        programPeak.process (std::abs (m));
        programRms.process (m * m);
        crest = powerDb (programPeak.state, 20.0) - powerDb (programRms.state, 10.0);

        releaseNow = automaticRelease ? (double) release * qn::dsp::crestReleaseFactor (crest) : (double) release;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto linked = (1.0 - link) * channelLevelDb[(size_t) ch] + link * sampleMax;
            runningMax = std::max (runningMax, linked);

            const auto levelDb = std::isfinite (linked) ? (float) linked : (float) floorDb;
            const auto gr = staticGainDb (levelDb, threshold, ratio, knee, range);

            auto& gain = gainFollowers[(size_t) ch];

            if (automaticRelease)
                setFollower (gain, sampleRate, attack, (float) releaseNow);

            gain.process (-(double) gr);
            gainDbOut[ch][i] = (float) -gain.state;
        }
    }

    blockMax = runningMax;
}

} // namespace qn::comp
