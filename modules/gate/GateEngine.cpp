#include "modules/gate/GateEngine.h"

#include <algorithm>
#include <cmath>

namespace gate
{
namespace
{
constexpr double silenceDb = -200.0;
constexpr float lookaheadLineMs = 10.0f;

template <typename T>
T finiteOr (T value, T fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

int lookaheadToSamples (float ms, double rate) noexcept
{
    if (! (ms > 0.0f) || ! (rate > 0.0))
        return 0;

    return (int) std::round ((double) ms * rate / 1000.0);
}

GateEngine::GateEngine()
{
    levelFollower.releaseMs = 10.0f;
    levelFollower.setTimes();
    followParameters();
}

void GateEngine::prepare (double newSampleRate)
{
    rate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    sidechainFilter.prepare (rate);

    levelFollower.sampleRate = rate;
    levelFollower.setTimes();
    gainFollower.sampleRate = rate;
    followParameters();

    lookahead.prepare (rate, lookaheadLineMs, 2);
    lookahead.setDelay (lookaheadToSamples (params.lookaheadMs, rate));

    reset();
}

void GateEngine::reset() noexcept
{
    for (auto& section : sidechainFilter.sections)
        section.resetState();

    levelFollower.state = 0.0;
    gainFollower.state = 0.0;
    open = false;
    holdRemaining = 0;
    lookahead.clear();
    reductionDb = 0.0;
    levelDb = silenceDb;
}

void GateEngine::setLookaheadMs (float ms) noexcept
{
    const auto wasZero = lookahead.delay() == 0;
    lookahead.setDelay (lookaheadToSamples (ms, rate));

    if (wasZero && lookahead.delay() != 0)
        lookahead.clear();
}

void GateEngine::followParameters() noexcept
{
    gainFollower.releaseMode = params.releaseSlope;
    gainFollower.attackMs = std::max (params.attackMs, 0.0f);
    gainFollower.releaseMs = std::max (params.releaseMs, 0.0f);
    gainFollower.setTimes();

    const auto holdMs = std::max (params.holdMs, 0.0f);
    holdSamples = (int) std::round ((double) holdMs * 0.001 * rate);
}

double GateEngine::targetGainDb (double levelDbNow) noexcept
{
    const auto level = finiteOr (levelDbNow, silenceDb);
    const auto threshold = (double) finiteOr (params.thresholdDb, 0.0f);
    const auto hysteresis = std::max ((double) finiteOr (params.hysteresisDb, 0.0f), 0.0);

    if (level >= threshold)
    {
        open = true;
        holdRemaining = holdSamples;
        return 0.0;
    }

    // Inside the hysteresis band an open gate stays open, however long; the hold keeps counting.
    if (open && level > threshold - hysteresis)
    {
        if (holdRemaining > 0)
            --holdRemaining;
        return 0.0;
    }

    if (holdRemaining > 0)
    {
        --holdRemaining;
        return 0.0;
    }

    open = false;

    // The expander curve in single precision.
    const auto lf = (float) level;
    const auto tf = finiteOr (params.thresholdDb, 0.0f);
    const auto r = std::max (finiteOr (params.ratio, 1.0f), 1.0f);
    const auto k = std::max (finiteOr (params.kneeDb, 0.0f), 0.0f);
    const auto floor = std::max (finiteOr (params.rangeDb, 0.0f), 0.0f);
    const auto d = lf - tf;

    float gain = 0.0f;

    if (d >= k / 2.0f)
        gain = 0.0f;
    else if (k > 0.0f && d > -k / 2.0f)
        gain = -(r - 1.0f) * (d - k / 2.0f) * (d - k / 2.0f) / (2.0f * k);
    else
        gain = (r - 1.0f) * d;

    return (double) std::max (gain, -floor);
}

void GateEngine::process (juce::AudioBuffer<float>& main, const float* sidechainLeft, const float* sidechainRight) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    reductionDb = 0.0;

    const auto external = params.scSource == 1 && sidechainLeft != nullptr && sidechainRight != nullptr;
    const auto channels = std::min (main.getNumChannels(), 2);
    const auto n = main.getNumSamples();

    if (channels <= 0 || n <= 0)
        return;

    if (std::isfinite (params.scLowHz) && std::isfinite (params.scHighHz))
    {
        sidechainFilter.highPassHz = std::min (params.scLowHz, params.scHighHz);
        sidechainFilter.lowPassHz = std::max (params.scLowHz, params.scHighHz);
        sidechainFilter.update();
    }

    followParameters();

    float* left = main.getWritePointer (0);
    float* right = channels > 1 ? main.getWritePointer (1) : left;
    float* outputs[2] = { left, right };

    const auto scGain = (float) std::pow (10.0, params.scGainDb / 20.0);
    const auto outGain = params.outputDb == 0.0f ? 1.0f : (float) std::pow (10.0, params.outputDb / 20.0);

    for (int i = 0; i < n; ++i)
    {
        auto key = external ? ((double) sidechainRight[i] + (double) sidechainLeft[i]) * 0.5 * (double) scGain
                            : ((double) right[i] + (double) left[i]) * 0.5;

        if (! std::isfinite (key))
            key = 0.0;

        levelFollower.process (std::abs (sidechainFilter.processSample (key)));
        levelDb = levelFollower.state > 0.0 ? 20.0 * std::log10 (levelFollower.state) : silenceDb;

        const auto target = targetGainDb (levelDb);

        if (std::isfinite (target))
            gainFollower.process (target);

        reductionDb = std::max (reductionDb, -gainFollower.state);
        const auto g = (float) std::pow (10.0, gainFollower.state / 20.0);

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = outputs[c];
            samples[i] = lookahead.processSample (c, samples[i]) * g * outGain;
        }
    }
}

} // namespace gate
