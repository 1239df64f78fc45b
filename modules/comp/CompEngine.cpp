/*
 * Compresses a block in place. Non-finite samples are zeroed first. The detector signal, either
 * the main input or an external sidechain and optionally band-limited, feeds the detector, which
 * writes a per-sample gain in dB. The main signal is then delayed by the lookahead while a dry
 * copy is delayed by the whole latency. The gain is applied at the base rate or 2x/4x oversampled,
 * optionally with saturation, followed by makeup and the mix, delta or listen output. prepare must
 * run first; it clears settingsTaken so the next setParameters rebuilds corners, delays and
 * makeup.
 */
#include "modules/comp/CompEngine.h"

#include "modules/common/FastMath.h"
#include "modules/common/PeakMeter.h"
#include "modules/common/Simd.h"
#include "modules/common/SoftKnee.h"

#include <algorithm>
#include <cmath>

namespace qn::comp
{

namespace
{
    // Caps the lookahead line's capacity and is also counted into the dry line's capacity.
    constexpr float maxLookaheadMs = 15.0f;

    float peakDb (const float* const* channels, int numChannels, int n) noexcept
    {
        return qn::dsp::blockPeakDb (channels, numChannels, n, -100.0f);
    }

    // Levels at or below -100 dB give exactly 0, the same -100 dB value peakDb passes as its
    // floor.
    float gainFromDb (float db) noexcept
    {
        return db > -100.0f ? qn::dsp::fastGainFromDb (db) : 0.0f;
    }

    // Same floor as gainFromDb but computed with std::pow; setMakeup uses it once per settings
    // change rather than per sample.
    float exactGainFromDb (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
    }

    /** The gain in dB at Factor times the rate, for count base samples from first of a block of n: a
        straight line from each base sample to the next, the last one held.
    */
    template <int Factor>
    void interpolateGains (const float* g, int n, int first, int count, float* out) noexcept
    {
        // With Factor 4, g[i] = -6 and g[i+1] = -2, the outputs are -6, -5, -4, -3; the ramp stops
        // one step short, and the next base sample starts the next group.
        for (int j = 0; j < count; ++j)
        {
            const auto i = first + j;
            // The block's last base sample has no successor, so step is 0 and its gain is held.
            const auto next = i + 1 < n ? i + 1 : i;
            const auto step = g[next] - g[i];

            for (int k = 0; k < Factor; ++k)
                out[j * Factor + k] = g[i] + step * ((float) k / (float) Factor);
        }
    }

    /** The oversampled (factor 1, 2 or 4) gain in dB for numSamples samples from the base-rate g of a
        block of n, interpolated as interpolateGains does, in 64-sample chunks: in dB to gainsDb, as
        gains to gains, and x multiplied by them unless saturation follows (then chunk() runs instead).
    */
    template <typename Chunk>
    [[gnu::always_inline]] inline void gainChunks (const float* g, int n, int factor, float* x, int numSamples, bool multiply, Chunk&& chunk) noexcept
    {
        std::array<float, 64> gainsDb, gains;

        // Chunks of 64 keep both scratch arrays on the stack; at factor 4 one chunk covers 16 base
        // samples starting at base index start / 4.
        for (int start = 0; start < numSamples; start += (int) gains.size())
        {
            const auto len = std::min ((int) gains.size(), numSamples - start);

            // Factor 1 needs no interpolation, so the base gains are copied as they are.
            if (factor == 4)
                interpolateGains<4> (g, n, start / 4, len / 4, gainsDb.data());
            else if (factor == 2)
                interpolateGains<2> (g, n, start / 2, len / 2, gainsDb.data());
            else
                std::copy_n (g + start, len, gainsDb.begin());

            for (int k = 0; k < len; ++k)
                gains[(size_t) k] = gainFromDb (gainsDb[(size_t) k]);

            // applyPlainGain passes true, so on the plain path the empty chunk callback is never
            // called.
            if (multiply)
                for (int k = 0; k < len; ++k)
                    x[start + k] *= gains[(size_t) k];
            else
                chunk (x + start, len, gainsDb.data(), gains.data());
        }
    }

    /** x times the gain, with no saturation: every loop vectorises, so it gets the wide builds. */
    QN_WIDEST_VECTORS void applyPlainGain (const float* g, int n, int factor, float* x, int numSamples) noexcept
    {
        gainChunks (g, n, factor, x, numSamples, true, [] (float*, int, const float*, const float*) noexcept {});
    }

    /** x times the gain, then saturated by an amount that grows with the momentary reduction; returns
        sumSquares plus the squares of what the saturation changed.
    */
    double applySaturatedGain (const float* g, int n, int factor, float* x, int numSamples, Saturator& saturator, float amount,
                               float character, double sumSquares) noexcept
    {
        gainChunks (g, n, factor, x, numSamples, false, [&] (float* chunk, int len, const float* gainsDb, const float* gains)
        {
            for (int k = 0; k < len; ++k)
            {
                const auto v = gains[k] * chunk[k];
                // Drive rises linearly with the reduction up to 6 dB: 3 dB of reduction with
                // amount 0.8 gives 0.5 * 0.8 = 0.4, and 9 dB gives the full 0.8.
                const auto y = saturator.processSample (v, std::min (std::abs (gainsDb[k]) / 6.0f, 1.0f) * amount, character);
                chunk[k] = y;
                // Only the saturator's change is summed, not its output, so the result measures
                // how much saturation altered the signal; double keeps long sums from losing
                // precision.
                sumSquares += (double) (y - v) * (double) (y - v);
            }
        });

        return sumSquares;
    }

    float saturationDb (double sumSquares, std::int64_t count) noexcept
    {
        // A count of zero gives rms 0 and so the -120 dB floor; an rms of 0.01 gives -40 dB.
        const auto rms = count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0;
        return rms > 0.0 ? std::max (-120.0f, (float) (20.0 * std::log10 (rms))) : -120.0f;
    }
} // namespace

CompEngine::CompEngine() = default;
CompEngine::~CompEngine() = default;

//==============================================================================
void CompEngine::prepare (double newSampleRate, int numChannels, int maxBlockSize)
{
    // Zero or negative counts become 1, so buffers, lines and filters always get a nonzero size.
    const auto channels = std::max (1, numChannels);
    const auto blockSize = std::max (1, maxBlockSize);
    sampleRate = newSampleRate;

    detector.prepare (sampleRate, channels);
    detector.reset();

    // Saturators need a rate before a real one is known, so 48 kHz stands in when the rate is 0 or
    // less.
    const auto baseRate = sampleRate > 0.0 ? sampleRate : 48000.0;

    for (size_t rate = 0; rate < saturators.size(); ++rate)
    {
        // Index rate is the oversampling exponent: saturators[0] runs at the base rate, [1] at
        // twice and [2] at four times it, e.g. 48000, 96000 and 192000 Hz.
        saturators[rate].assign ((size_t) channels, Saturator {});

        for (auto& saturator : saturators[rate])
            saturator.sampleRate = baseRate * (double) (1 << rate);
    }

    halfBands.prepare (channels, blockSize);

    for (auto* scratch : { &gainScratch, &sidechainScratch, &dryScratch })
    {
        scratch->setSize (channels, blockSize);
        scratch->clear();
    }

    // The dry line must hold the largest possible latency: the four-times oversampler's (index 1,
    // used by hq 2), plus the full lookahead and a 1 ms margin.
    const auto fourTimesLatencyMs = sampleRate > 0.0 ? halfBands.latencySamples (1) / sampleRate * 1000.0 : 0.0;
    lookaheadLine.prepare (sampleRate, maxLookaheadMs, channels);
    dryLine.prepare (sampleRate, (float) (fourTimesLatencyMs + maxLookaheadMs + 1.0), channels);
    lookaheadLine.clear();
    dryLine.clear();

    // Fresh filters, one per channel; their corners are set by the next setParameters because
    // settingsTaken is cleared below.
    sidechainFilters.assign ((size_t) channels, qn::dsp::SidechainFilter {});

    for (auto& filter : sidechainFilters)
        filter.prepare (sampleRate);

    preparedChannels = channels;
    preparedBlockSize = blockSize;

    // A new rate invalidates the makeup cache and both ramps, and clearing settingsTaken forces
    // the next setParameters to redo corners, delays and makeup gain.
    makeupCache.valid = false;
    makeupRamp.reset();
    wetRamp.reset();
    settingsTaken = false;
}

// Clears signal state only. Settings, delays, the makeup cache and filter designs stay (filter
// sections only reset their state), so no setParameters is needed afterwards.
void CompEngine::reset() noexcept
{
    detector.reset();

    for (auto& rate : saturators)
        for (auto& saturator : rate)
            saturator.reset();

    halfBands.reset();

    for (auto& filter : sidechainFilters)
        for (auto& section : filter.sections)
            section.resetState();

    lookaheadLine.clear();
    dryLine.clear();
    makeupRamp.reset();
    wetRamp.reset();
}

//==============================================================================
void CompEngine::setParameters (const Settings& s) noexcept
{
    // Filters are redesigned only when a corner changes, or on the first call after prepare.
    if (! settingsTaken || s.scHpHz != settings.scHpHz || s.scLpHz != settings.scLpHz)
        setCorners (s.scHpHz, s.scLpHz);

    // The lookahead is compared in samples, so a change too small to move the rounded count leaves
    // both lines alone.
    if (! settingsTaken || s.hq != settings.hq || lookaheadSamplesFor (s.lookaheadMs) != lookaheadSamples)
        setDelays (s.hq, s.lookaheadMs);

    setMakeup (s);
    // Mix is a percentage: 50 gives 0.5, and values outside 0 to 100 are clamped.
    wet = std::clamp (s.mix / 100.0f, 0.0f, 1.0f);
    settings = s;
    settingsTaken = true;
}

int CompEngine::lookaheadSamplesFor (float lookaheadMs) const noexcept
{
    // 5 ms at 48 kHz gives lround(240.0) = 240 samples; with no rate yet, or a lookahead of zero
    // or less, the result is 0.
    return lookaheadMs > 0.0f && sampleRate > 0.0 ? (int) std::lround ((double) lookaheadMs * sampleRate / 1000.0) : 0;
}

void CompEngine::setCorners (float hp, float lp) noexcept
{
    // Non-finite corners keep the last design.
    if (! std::isfinite (hp) || ! std::isfinite (lp))
        return;

    for (auto& filter : sidechainFilters)
    {
        // Reversed corners are swapped, so hp 5000 with lp 200 still gives the band 200 to 5000
        // Hz.
        filter.highPassHz = std::min (hp, lp);
        filter.lowPassHz = std::max (hp, lp);
        filter.update();
    }
}

void CompEngine::setDelays (int hq, float lookaheadMs) noexcept
{
    // hq 1 and 2 select halfBands[0] (2x) and [1] (4x); any other value means no oversampler and
    // no added latency.
    const auto oversamplerLatency = hq == 1 || hq == 2 ? halfBands.latencySamples (hq - 1) : 0.0f;

    lookaheadSamples = lookaheadSamplesFor (lookaheadMs);
    // The total latency is applied to the dry line. For example, 240 lookahead samples plus an
    // oversampler latency of 11.6 (rounded to 12) gives 252.
    latency = lookaheadSamples + (int) std::llround (oversamplerLatency);
    lookaheadLine.setDelay (lookaheadSamples);
    dryLine.setDelay (latency);
}

void CompEngine::setMakeup (const Settings& s) noexcept
{
    const auto db = s.autoMakeup ? automaticMakeupDb (s.detector) : s.manualMakeupDb;

    // The gain is recomputed only when the dB value changes, and exactly 0 dB maps to a gain of
    // exactly 1.
    if (! settingsTaken || db != makeupDb)
        makeupGain = db != 0.0f ? exactGainFromDb (db) : 1.0f;

    makeupDb = db;
}

float CompEngine::automaticMakeupDb (const CompDetectorSettings& detectorSettings) noexcept
{
    auto& cache = makeupCache;

    // The cache is keyed on the four inputs that decide the result, so steady settings skip the
    // curve evaluation on each call.
    if (cache.valid && cache.thresholdDb == detectorSettings.thresholdDb && cache.ratio == detectorSettings.ratio
        && cache.kneeDb == detectorSettings.kneeDb && cache.rangeDb == detectorSettings.rangeDb)
        return cache.autoMakeupDb;

    // The static reduction of a -18 dBFS input, undone; the knee is the parameter's, unscaled by style.
    const auto threshold = std::isfinite (detectorSettings.thresholdDb) ? detectorSettings.thresholdDb : 0.0f;
    // A ratio of 1 or less, or a non-finite one, gives a slope of 1 - 1/1 = 0 and so no reduction;
    // a ratio of 4 gives a slope of 0.75.
    const auto ratio = std::isfinite (detectorSettings.ratio) && detectorSettings.ratio > 1.0f ? detectorSettings.ratio : 1.0f;
    const auto knee = std::isfinite (detectorSettings.kneeDb) && detectorSettings.kneeDb > 0.0f ? detectorSettings.kneeDb : 0.0f;
    const auto reduction = qn::dsp::softKneeReductionDb (-18.0f - threshold, 1.0f - 1.0f / ratio, knee);
    // A positive range caps the reduction: if the curve gives -9 dB with a range of 6, the floor
    // -6 wins and the makeup is 6 dB.
    const auto floor = std::isfinite (detectorSettings.rangeDb) && detectorSettings.rangeDb > 0.0f ? -detectorSettings.rangeDb : 0.0f;

    cache = { true, detectorSettings.thresholdDb, detectorSettings.ratio, detectorSettings.kneeDb, detectorSettings.rangeDb,
              -std::max (reduction, floor) };
    return cache.autoMakeupDb;
}

//==============================================================================
CompEngine::BlockLevels CompEngine::process (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels,
                                             int numSamples) noexcept
{
    const auto n = numSamples;

    // An empty or oversized block, or a bad channel count, returns default levels and leaves the
    // audio untouched; the scratch buffers are sized for at most the prepared counts.
    if (n <= 0 || n > preparedBlockSize || numChannels <= 0 || numChannels > preparedChannels)
        return {};

    BlockLevels levels;
    silenceNonFinite (main, numChannels, n);
    // Input peak is measured after non-finite samples are zeroed but before any delay or gain.
    levels.inputDb = peakDb (main, numChannels, n);

    filterDetectorSignal (main, numChannels, sidechain, sidechainChannels, n);
    levels.gainReductionDb = detectGains (numChannels, n);
    levels.detectorDb = (float) detector.blockMaxLevelDb();

    // Delays come after detection, so the detector sees the undelayed signal and each gain leads
    // the delayed audio by the lookahead.
    delayPaths (main, numChannels, n);
    levels.saturationDb = applyGains (main, numChannels, n);
    // Makeup follows the saturation stage, so it never drives the saturator harder.
    applyMakeup (main, numChannels, n);
    levels.makeupDb = makeupDb;

    chooseOutput (main, numChannels, n);
    levels.outputDb = peakDb (main, numChannels, n);
    return levels;
}

void CompEngine::silenceNonFinite (float* const* main, int numChannels, int n) noexcept
{
    // A non-finite sample would reach the saturator and the oversampler filters through a zero-delay
    // lookahead line and keep them non-finite until the next prepare.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
            main[ch][i] = std::isfinite (main[ch][i]) ? main[ch][i] : 0.0f;
}

void CompEngine::filterDetectorSignal (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels,
                                       int n) noexcept
{
    // 20.000002 sits just above 20 Hz, so a high-pass left at 20 Hz together with a low-pass at 20
    // kHz counts as off.
    const auto filterActive = settings.scHpHz > 20.000002f || settings.scLpHz < 20000.0f;
    auto* const* out = sidechainScratch.getArrayOfWritePointers();

    for (int k = 0; k < numChannels; ++k)
    {
        // With fewer sidechain channels than main channels, the last sidechain channel is reused,
        // so a mono key feeds every channel; with none, the detector gets silence.
        const float* input = settings.external ? (sidechainChannels > 0 ? sidechain[std::min (k, sidechainChannels - 1)] : nullptr) : main[k];
        auto& filter = sidechainFilters[(size_t) k];

        // While active, the filter also runs on a missing input, fed zeros, so its state keeps
        // moving.
        if (filterActive)
            for (int i = 0; i < n; ++i)
                out[k][i] = (float) filter.processSample (input != nullptr ? (double) input[i] : 0.0);
        else if (input == nullptr)
            juce::FloatVectorOperations::clear (out[k], n);
        else
            juce::FloatVectorOperations::copy (out[k], input, n);
    }
}

float CompEngine::detectGains (int numChannels, int n) noexcept
{
    auto* const* gain = gainScratch.getArrayOfWritePointers();
    // The detector writes a gain in dB per sample and channel into gainScratch, which applyGains
    // reads later.
    detector.process (sidechainScratch.getArrayOfReadPointers(), n, settings.detector, gain);

    float reduction = 0.0f;

    // The reduction starts at 0, so a block whose gains never fall below 0 dB reports 0; channel
    // minima of -3 and -7 dB report 7.
    for (int ch = 0; ch < numChannels; ++ch)
        reduction = std::max (reduction, -juce::FloatVectorOperations::findMinimum (gain[ch], n));

    return reduction;
}

void CompEngine::delayPaths (float* const* main, int numChannels, int n) noexcept
{
    // The dry path lags by the whole latency, the main signal by the lookahead; a line set to no delay
    // passes its input untouched.
    auto* const* dry = dryScratch.getArrayOfWritePointers();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The dry copy is taken before the lookahead delay below, so it carries the input delayed
        // by the full latency.
        if (dryLine.delay() == 0)
            juce::FloatVectorOperations::copy (dry[ch], main[ch], n);
        else
            dryLine.process (ch, main[ch], dry[ch], n);

        if (lookaheadLine.delay() != 0)
            for (int i = 0; i < n; ++i)
                main[ch][i] = lookaheadLine.processSample (ch, main[ch][i]);
    }
}

float CompEngine::applyGains (float* const* main, int numChannels, int n) noexcept
{
    const auto hq = settings.hq;
    // An oversampler that is not ready sends processing down the base-rate path even when hq asks
    // for oversampling.
    const auto oversampled = (hq == 1 || hq == 2) && halfBands.ready (hq - 1);
    double sumSquares = 0.0;
    std::int64_t count = 0;

    // rate is the oversampling exponent: the base-rate gains are interpolated up by 1 << rate, and
    // the saturator for that rate and channel is used.
    const auto applyGain = [&] (float* samples, int numSamples, int rate, int ch)
    {
        const auto* gainDb = gainScratch.getReadPointer (ch);

        // With no amount the saturator passes everything: it adds nothing to the saturation level.
        if (settings.amount <= 0.0f)
            applyPlainGain (gainDb, n, 1 << rate, samples, numSamples);
        else
            sumSquares = applySaturatedGain (gainDb, n, 1 << rate, samples, numSamples, saturators[(size_t) rate][(size_t) ch],
                                             settings.amount, settings.character, sumSquares);

        // count totals samples at the rate actually processed, so the saturation RMS is per
        // processed sample.
        count += numSamples;
    };

    if (oversampled)
    {
        auto& oversampler = halfBands[hq - 1];
        // Oversampling wraps only the gain and saturation stage; detection and delays stay at the
        // base rate.
        auto up = oversampler.processUp (main, n);

        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (up.getChannelPointer ((size_t) ch), (int) up.getNumSamples(), hq, ch);

        oversampler.processDown (main, n);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (main[ch], n, 0, ch);
    }

    return saturationDb (sumSquares, count);
}

void CompEngine::applyMakeup (float* const* main, int numChannels, int n) noexcept
{
    // A changed makeup moves across the block (the linear gain ramps, not the dB).
    if (makeupRamp.start (makeupGain, n))
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                main[ch][i] *= makeupRamp.at (i);
    }
    else if (makeupDb != 0.0f)
    {
        // A steady makeup of exactly 0 dB skips the multiply, since its gain is 1.
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (main[ch], makeupGain, n);
    }
}

void CompEngine::chooseOutput (float* const* main, int numChannels, int n) noexcept
{
    // A changed mix moves across the block as the makeup does.
    const auto wetMoves = wetRamp.start (wet, n);
    const auto* const* dry = dryScratch.getArrayOfReadPointers();
    const auto* const* detectorSignal = sidechainScratch.getArrayOfReadPointers();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // With wet at 1 and no ramp, no branch below writes to out, so the processed signal passes
        // unchanged.
        auto* out = main[ch];

        // Delta takes priority over listen, and both over the mix: delta outputs processed minus
        // dry, makeup included, and listen outputs the filtered detector signal.
        if (settings.delta)
            juce::FloatVectorOperations::subtract (out, dry[ch], n);
        else if (settings.listen)
            juce::FloatVectorOperations::copy (out, detectorSignal[ch], n);
        else if (wetMoves)
            for (int i = 0; i < n; ++i)
            {
                const auto w = wetRamp.at (i);
                // Crossfade with the ramped wet value: w = 0.25 gives 0.75 of dry plus 0.25 of
                // processed.
                out[i] = dry[ch][i] * (1.0f - w) + out[i] * w;
            }
        else if (wet <= 0.0f)
            juce::FloatVectorOperations::copy (out, dry[ch], n);
        else if (wet < 1.0f)
            for (int i = 0; i < n; ++i)
                out[i] = dry[ch][i] * (1.0f - wet) + out[i] * wet;
    }
}

} // namespace qn::comp
