#include "modules/gate/GateEngine.h"

#include "modules/gate/ExactGain.h"
#include "modules/gate/ExpanderCurve.h"

#include <algorithm>
#include <array>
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

GateEngine::GateEngine()
{
    levelFollower.releaseMs = 10.0f;
    levelFollower.setTimes();
    design();
}

void GateEngine::prepare (double newSampleRate)
{
    rate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    sidechainFilter.prepare (rate);

    levelFollower.sampleRate = rate;
    levelFollower.setTimes();
    gainFollower.sampleRate = rate;

    lookahead.prepare (rate, lookaheadLineMs, 2);

    // The coefficients depend on the rate: the params last handed over are designed again.
    design();
    reset();
}

void GateEngine::setParameters (const GateParams& next) noexcept
{
    // A host hands the same params over every block: only a change is designed.
    if (designed && next == params)
        return;

    params = next;
    design();
}

void GateEngine::design() noexcept
{
    designed = true;
    designKeyFilter();
    designTimes();
    designBounds();
    setLookaheadMs (params.lookaheadMs);

    scGain = (float) std::pow (10.0, params.scGainDb / 20.0);
    outGain = params.outputDb == 0.0f ? 1.0f : (float) std::pow (10.0, params.outputDb / 20.0);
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
    outRamp.reset();
}

void GateEngine::setLookaheadMs (float ms) noexcept
{
    const auto wasZero = lookahead.delay() == 0;
    lookahead.setDelay (lookaheadToSamples (ms, rate));

    if (wasZero && lookahead.delay() != 0)
        lookahead.clear();
}

void GateEngine::designKeyFilter() noexcept
{
    // Non-finite corners keep the filter designed last.
    if (! std::isfinite (params.scLowHz) || ! std::isfinite (params.scHighHz))
        return;

    sidechainFilter.highPassHz = std::min (params.scLowHz, params.scHighHz);
    sidechainFilter.lowPassHz = std::max (params.scLowHz, params.scHighHz);
    sidechainFilter.update();
}

void GateEngine::designTimes() noexcept
{
    gainFollower.releaseMode = params.releaseSlope;
    gainFollower.attackMs = std::max (params.attackMs, 0.0f);
    gainFollower.releaseMs = std::max (params.releaseMs, 0.0f);
    gainFollower.setTimes();

    const auto holdMs = std::max (params.holdMs, 0.0f);
    holdSamples = (int) std::round ((double) holdMs * 0.001 * rate);
}

void GateEngine::designBounds() noexcept
{
    const auto threshold = (double) finiteOr (params.thresholdDb, 0.0f);
    thresholdBound = LinearBound::around (threshold);
    hysteresisBound = LinearBound::around (threshold - std::max ((double) finiteOr (params.hysteresisDb, 0.0f), 0.0));

    // Below this level the closed gate's target is the range floor: in the straight part of the curve,
    // where (ratio - 1) times the distance to the threshold passes the range, with 0.01 dB to spare
    // for the curve's single precision.
    const auto ratio = std::max (finiteOr (params.ratio, 1.0f), 1.0f);
    floorBound = {};

    if (ratio > 1.0f)
    {
        const auto knee = (double) std::max (finiteOr (params.kneeDb, 0.0f), 0.0f);
        const auto range = (double) std::max (finiteOr (params.rangeDb, 0.0f), 0.0f);
        floorBound.below = LinearBound::around (threshold + std::min (-knee / 2.0, -range / (double) (ratio - 1.0f)) - 0.01).below;
    }
}

GateEngine::LinearBound GateEngine::LinearBound::around (double db) noexcept
{
    // Far wider than the rounding of log10 and pow, far narrower than any level that matters.
    const auto margin = 1.0e-6 * std::max (1.0, std::abs (db));
    const LinearBound bound { std::pow (10.0, (db + margin) / 20.0), std::pow (10.0, (db - margin) / 20.0) };

    if (std::isfinite (bound.above) && std::isfinite (bound.below))
        return bound;

    return { std::numeric_limits<double>::infinity(), -1.0 };
}

double GateEngine::targetGainDb (double level) noexcept
{
    // The level in dB costs a logarithm: comparisons that the linear bounds settle go without it.
    auto db = silenceDb;
    auto known = level <= 0.0;
    const auto exactDb = [&]
    {
        if (! known)
        {
            db = 20.0 * std::log10 (level);
            known = true;
        }

        return db;
    };

    const auto threshold = (double) finiteOr (params.thresholdDb, 0.0f);
    const auto hysteresis = std::max ((double) finiteOr (params.hysteresisDb, 0.0f), 0.0);
    const auto positive = level > 0.0;

    // 1 clearly above the bound's dB value, -1 clearly below, 0 too close to tell without the log.
    const auto side = [&] (const LinearBound& b) { return ! positive ? 0 : (level >= b.above ? 1 : (level <= b.below ? -1 : 0)); };
    const auto thresholdSide = side (thresholdBound);

    if (thresholdSide > 0 || (thresholdSide == 0 && exactDb() >= threshold))
    {
        open = true;
        holdRemaining = holdSamples;
        return 0.0;
    }

    // Inside the hysteresis band an open gate stays open, however long; the hold keeps counting.
    const auto bandSide = open ? side (hysteresisBound) : -1;

    if (bandSide > 0 || (open && bandSide == 0 && exactDb() > threshold - hysteresis))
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

    // Far enough under the knee the curve reaches the range floor whatever the exact level.
    if (positive && level <= floorBound.below)
        return (double) -std::max (finiteOr (params.rangeDb, 0.0f), 0.0f);

    return (double) expanderGainDb ((float) exactDb(), params.thresholdDb, params.ratio, params.kneeDb, params.rangeDb);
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

    const auto outputMoves = outRamp.start (outGain, n);
    float* left = main.getWritePointer (0);
    float* right = channels > 1 ? main.getWritePointer (1) : left;
    float* outputs[2] = { left, right };

    // The gains of a piece first, then each channel through the lookahead.
    constexpr int pieceSize = 64;
    std::array<float, pieceSize> gains;

    for (int start = 0; start < n; start += pieceSize)
    {
        const auto m = std::min (pieceSize, n - start);

        for (int j = 0; j < m; ++j)
        {
            const auto i = start + j;
            auto key = external ? ((double) sidechainRight[i] + (double) sidechainLeft[i]) * 0.5 * (double) scGain
                                : ((double) right[i] + (double) left[i]) * 0.5;

            if (! std::isfinite (key))
                key = 0.0;

            levelFollower.process (std::abs (sidechainFilter.processSample (key)));

            const auto target = targetGainDb (levelFollower.state);

            if (std::isfinite (target))
                gainFollower.process (target);

            reductionDb = std::max (reductionDb, -gainFollower.state);

            // A settled gain does not need its power of ten again.
            if (gainFollower.state != lastGainDb)
            {
                lastGainDb = gainFollower.state;
                lastGain = gainFromDb (lastGainDb);
            }

            gains[(size_t) j] = lastGain;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = outputs[c] + start;

            if (outputMoves)
                for (int j = 0; j < m; ++j)
                    samples[j] = lookahead.processSample (c, samples[j]) * gains[(size_t) j] * outRamp.at (start + j);
            else
                for (int j = 0; j < m; ++j)
                    samples[j] = lookahead.processSample (c, samples[j]) * gains[(size_t) j] * outGain;
        }
    }

    levelDb = levelFollower.state > 0.0 ? 20.0 * std::log10 (levelFollower.state) : silenceDb;
}

} // namespace gate
