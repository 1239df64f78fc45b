#include "modules/limit/LimiterEngine.h"

#include "modules/common/CrestRelease.h"

#include <algorithm>
#include <cmath>

namespace qn::limit
{
namespace
{
constexpr float silentDb = -200.0f;
constexpr double longestLookaheadMs = 2.5;

constexpr LimiterEngine::StyleProfile profiles[] = {
    { 1.5f, 0.5f, 0.0f, 0.0f },    // Transparent
    { 0.8f, 0.5f, 0.0f, 0.0f },    // Punch
    { 2.5f, 1.0f, 220.0f, 0.35f }, // Smooth
};

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

float levelDb (double x, double scale) noexcept
{
    return x > 0.0 ? (float) (scale * std::log10 (x)) : silentDb;
}
} // namespace

const LimiterEngine::StyleProfile& LimiterEngine::styleProfile (std::int32_t style) noexcept
{
    return style == 1 || style == 2 ? profiles[style] : profiles[0];
}

void LimiterEngine::SlidingMinimum::resize (int n)
{
    size = std::max (2, n);
    entries.assign ((size_t) size, Entry {});
    clear();
}

void LimiterEngine::SlidingMinimum::clear() noexcept
{
    head = tail = count = 0;
}

float LimiterEngine::SlidingMinimum::push (std::int64_t position, float value, std::int64_t oldest) noexcept
{
    while (count > 0)
    {
        const auto last = tail == 0 ? size - 1 : tail - 1;
        if (entries[(size_t) last].value < value)
            break;
        tail = last;
        --count;
    }

    entries[(size_t) tail] = { position, value };
    tail = tail + 1 == size ? 0 : tail + 1;
    ++count;

    while (count > 0 && entries[(size_t) head].position < oldest)
    {
        head = head + 1 == size ? 0 : head + 1;
        --count;
    }

    return count > 0 ? entries[(size_t) head].value : 0.0f;
}

void LimiterEngine::prepare (double rate, int channelCount, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    numChannels = std::max (1, channelCount);
    maxBlockSize = std::max (1, blockSize);
    capacity = (std::int32_t) std::lround (longestLookaheadMs * sampleRate / 1000.0) + 1;

    channels.assign ((size_t) numChannels, ChannelState {});
    for (auto& c : channels)
    {
        c.window.resize (capacity + 2);
        c.averageRing.assign ((size_t) capacity, 0.0f);
        c.releaseFollower.sampleRate = sampleRate;
    }

    lookaheadDelay.prepare (sampleRate, (float) longestLookaheadMs, numChannels);
    channelLevelDb.assign ((size_t) numChannels, silentDb);

    peakFollower = {};
    peakFollower.sampleRate = sampleRate;
    peakFollower.releaseMs = 400.0f;
    peakFollower.setTimes();
    meanSquareFollower = {};
    meanSquareFollower.sampleRate = sampleRate;
    meanSquareFollower.attackMs = 400.0f;
    meanSquareFollower.releaseMs = 400.0f;
    meanSquareFollower.setTimes();

    setParameters (settings);
    reset();
}

void LimiterEngine::setParameters (const Settings& s) noexcept
{
    settings = s;
    settings.releaseMs = std::isfinite (s.releaseMs) ? std::max (s.releaseMs, 0.0f) : 0.0f;

    thresholdDb = finiteOrZero (s.thresholdDb);
    const auto ceilingDb = finiteOrZero (s.ceilingDb);
    ceilingGain = std::pow (10.0f, ceilingDb / 20.0f);
    makeupGain = std::pow (10.0f, (ceilingDb - thresholdDb) / 20.0f);
    if (! std::isfinite (makeupGain))
        makeupGain = 1.0f;

    const auto& profile = styleProfile (s.style);
    kneeDb = std::max (profile.kneeDb, 0.0f);
    minReleaseMs = std::max (profile.minReleaseMs, 0.0f);
    rmsBlend = std::clamp (profile.rmsBlend, 0.0f, 1.0f);

    const auto la = profile.lookaheadMs > 0.0f && sampleRate > 0.0
                        ? (std::int32_t) std::lround ((double) profile.lookaheadMs * sampleRate / 1000.0)
                        : 0;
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

    setReleaseTimes (std::max (settings.releaseMs, minReleaseMs));
}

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

void LimiterEngine::clearWindow (ChannelState& c) noexcept
{
    c.window.clear();
    std::fill (c.averageRing.begin(), c.averageRing.end(), 0.0f);
    c.averageIndex = 0;
    c.averageSum = 0.0;
}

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
    std::fill (channelLevelDb.begin(), channelLevelDb.end(), silentDb);
    peakFollower.state = 0.0;
    meanSquareFollower.state = 0.0;
}

void LimiterEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void LimiterEngine::process (float* const* data, int numChannelsGiven, int numSamples) noexcept
{
    const auto n = std::min (numChannelsGiven, (int) channels.size());
    if (n <= 0 || numSamples <= 0)
        return;

    for (int c = 0; c < n; ++c)
        channels[(size_t) c].detectorPeakDb = silentDb;

    const auto link = std::isfinite (settings.stereoLinkPercent) ? std::clamp (settings.stereoLinkPercent / 100.0f, 0.0f, 1.0f) : 0.0f;
    const auto h = kneeDb * 0.5f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto maxLevel = silentDb;
        double sum = 0.0;
        for (int c = 0; c < n; ++c)
        {
            const auto x = finiteOrZero (data[c][i]);
            channelLevelDb[(size_t) c] = levelDb (std::abs ((double) x), 20.0);
            maxLevel = std::max (maxLevel, channelLevelDb[(size_t) c]);
            sum += x;
        }

        const auto mean = sum / n;
        peakFollower.process (std::abs (mean));
        meanSquareFollower.process (mean * mean);
        const auto rmsDb = levelDb (meanSquareFollower.state, 10.0);
        const auto peakDb = levelDb (peakFollower.state, 20.0);

        if (settings.autoRelease)
        {
            const auto factor = (float) qn::dsp::crestReleaseFactor ((double) peakDb - (double) rmsDb);
            setReleaseTimes (std::max (minReleaseMs, factor * settings.releaseMs));
        }

        ++sampleCounter;
        const auto oldest = sampleCounter - windowLength + 1;

        for (int c = 0; c < n; ++c)
        {
            auto& state = channels[(size_t) c];

            auto d = (1.0f - link) * channelLevelDb[(size_t) c] + link * maxLevel;
            if (rmsBlend > 0.0f)
                d = (1.0f - rmsBlend) * d + rmsBlend * rmsDb;
            state.detectorPeakDb = std::max (state.detectorPeakDb, d);

            const auto over = (std::isfinite (d) ? d : silentDb) - thresholdDb;
            float target = 0.0f;
            if (over <= -h)
                target = 0.0f;
            else if (kneeDb > 0.0f && over < h)
                target = -(over + h) * (over + h) / (2.0f * kneeDb);
            else
                target = -over;

            const auto windowMin = state.window.push (sampleCounter, target, oldest);

            state.averageSum += (double) windowMin - (double) state.averageRing[(size_t) state.averageIndex];
            state.averageRing[(size_t) state.averageIndex] = windowMin;
            if (++state.averageIndex >= windowLength)
                state.averageIndex = 0;
            const auto smoothed = (float) (state.averageSum / windowLength);

            state.releaseFollower.process (-(double) smoothed);
            const auto reduction = state.releaseFollower.state;
            state.reductionDb = (float) std::max (reduction, 0.0);
            auto gain = (float) std::pow (10.0, -reduction / 20.0);
            if (! std::isfinite (gain))
                gain = 1.0f;

            auto y = finiteOrZero (data[c][i]);
            if (lookaheadSamples > 0)
                y = lookaheadDelay.processSample (c, y);

            data[c][i] = std::clamp (gain * y * makeupGain, -ceilingGain, ceilingGain);
        }
    }
}

float LimiterEngine::gainReductionDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].reductionDb : 0.0f;
}

float LimiterEngine::detectorLevelDb (int channel) const noexcept
{
    return channel >= 0 && channel < (int) channels.size() ? channels[(size_t) channel].detectorPeakDb : silentDb;
}

} // namespace qn::limit
