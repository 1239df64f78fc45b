#include "modules/deess/DeEssEngine.h"

#include "modules/common/FastMath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <utility>

namespace deess
{

namespace
{
    // The lanes' vectors pass only into code inlined into its callers: no calling convention sees them.
#pragma GCC diagnostic ignored "-Wpsabi"

    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** One-pole coefficient for a time constant of seconds, stepped once per sample. */
    double perSample (double seconds, double sampleRate) noexcept { return 1.0 - std::exp (-1.0 / (seconds * sampleRate)); }

    /** The same, stepped once per analysis hop. */
    double perFrame (double seconds, double sampleRate) noexcept
    {
        return 1.0 - std::exp (-((double) SpectralDetector::hopSize / sampleRate) / seconds);
    }

    template <typename T>
    void stepTowards (T& value, T target, double coefficient) noexcept
    {
        value = (T) (value + (target - value) * coefficient);
    }

    /** A bin's power from its magnitude, floored at -180 dB. */
    float binPowerOf (float hypot) noexcept
    {
        const auto magnitude = hypot * 4.0f / (float) SpectralDetector::fftSize;
        const auto floored = std::max (magnitude, 1.0e-9f);
        return floored * floored;
    }

    /** The first bin at or above lowHz and the end of the run of bins below highHz that follows it. */
    std::pair<int, int> binRun (double binWidth, double lowHz, double highHz) noexcept
    {
        const auto inside = [=] (int i) { return i * binWidth >= lowHz && i * binWidth < highHz; };
        int first = 0;

        while (first < SpectralDetector::numBins && ! inside (first))
            ++first;

        auto end = first;

        while (end < SpectralDetector::numBins && inside (end))
            ++end;

        return { first, end };
    }

    /** count samples through a delay line of lookahead samples whose next write goes to write, as if each
        were written and then the one lookahead samples older read: the chunk's first lookahead come from
        the line, the rest from the chunk itself; then the chunk goes in. lookahead is below the length.
    */
    void delayChunk (std::vector<float>& line, int write, int lookahead, const float* in, float* out, int count) noexcept
    {
        const auto length = (int) line.size();
        const auto fromLine = std::min (lookahead, count);
        auto read = write - lookahead < 0 ? write - lookahead + length : write - lookahead;

        for (int k = 0; k < fromLine;)
        {
            const auto n = std::min (fromLine - k, length - read);
            std::copy_n (line.data() + read, n, out + k);
            k += n;
            read = 0;
        }

        std::copy_n (in, count - fromLine, out + fromLine);

        for (int k = 0; k < count;)
        {
            const auto n = std::min (count - k, length - write);
            std::copy_n (in + k, n, line.data() + write);
            k += n;
            write = 0;
        }
    }

    using Lanes = qn::simd::F64x4;
    using CascadeRun = void (BandCascades&, const float*, const float*, const float*, double*, double*, double*, int) noexcept;

    /** Each lane rounded to float and back. The generic conversion splits into halves and shuffles, which
        lengthens every section's chain; 256-bit registers convert in one instruction each way. Passed by
        reference: the wide form inlines only into its 256-bit caller.
    */
    struct PlainRounding
    {
        static void apply (Lanes& x, const Lanes& y) noexcept { x = qn::simd::throughFloat (y); }
    };

    struct WideRounding
    {
        QN_SIMD_AVX_BUILD static void apply (Lanes& x, const Lanes& y) noexcept { x = qn::simd::throughFloatWide (y); }
    };

    /** The lanes' arithmetic is BiquadSection::processSampleUnchecked's, operation for operation. */
    template <typename Rounding>
    [[gnu::always_inline]] inline void runCascades (BandCascades& c, const float* a, const float* b, const float* detect,
                                                    double* outA, double* outB, double* outDetect, int count) noexcept
    {
        constexpr int sections = BandCascades::sections;
        Lanes b0[sections], b1[sections], b2[sections], a1[sections], a2[sections], s1[sections], s2[sections];

        for (int i = 0; i < sections; ++i)
        {
            const auto& d = c.design[(size_t) i];
            b0[i] = Lanes {} + d.b0;
            b1[i] = Lanes {} + d.b1;
            b2[i] = Lanes {} + d.b2;
            a1[i] = Lanes {} + d.a1;
            a2[i] = Lanes {} + d.a2;
            std::memcpy (&s1[i], c.s1[(size_t) i].data(), sizeof (Lanes));
            std::memcpy (&s2[i], c.s2[(size_t) i].data(), sizeof (Lanes));
        }

        for (int k = 0; k < count; ++k)
        {
            Lanes x { (double) a[k], (double) b[k], (double) detect[k], 0.0 };

            for (int i = 0; i < sections; ++i)
            {
                const Lanes y = b0[i] * x + s1[i];
                s1[i] = b1[i] * x - a1[i] * y + s2[i];
                s2[i] = b2[i] * x - a2[i] * y;
                Rounding::apply (x, y);
            }

            outA[k] = x[0];
            outB[k] = x[1];
            outDetect[k] = x[2];
        }

        for (int i = 0; i < sections; ++i)
        {
            std::memcpy (c.s1[(size_t) i].data(), &s1[i], sizeof (Lanes));
            std::memcpy (c.s2[(size_t) i].data(), &s2[i], sizeof (Lanes));
        }
    }

    // Built twice: with 256-bit registers the three cascades take one instruction per step.
    QN_SIMD_AVX_BUILD void runCascadesWide (BandCascades& c, const float* a, const float* b, const float* detect,
                                                  double* outA, double* outB, double* outDetect, int count) noexcept
    {
        runCascades<WideRounding> (c, a, b, detect, outA, outB, outDetect, count);
    }

    void runCascadesPlain (BandCascades& c, const float* a, const float* b, const float* detect,
                           double* outA, double* outB, double* outDetect, int count) noexcept
    {
        runCascades<PlainRounding> (c, a, b, detect, outA, outB, outDetect, count);
    }

    const bool wideRegisters = qn::simd::processorHas (qn::simd::Feature::avx);

    CascadeRun* const cascadeRun = wideRegisters ? runCascadesWide : runCascadesPlain;
} // namespace

void BandCascades::resetState() noexcept
{
    for (auto* state : { &s1, &s2 })
        for (auto& section : *state)
            section.fill (0.0);
}

void BandCascades::process (const float* a, const float* b, const float* detect, double* outA, double* outB, double* outDetect, int count,
                            Registers registers) noexcept
{
    (registers == Registers::plain ? runCascadesPlain : cascadeRun) (*this, a, b, detect, outA, outB, outDetect, count);
}

//==============================================================================
float combineScore (float ratioDb, float flatness, float contrast, float character) noexcept
{
    const auto c = std::clamp (finiteOrZero (character), 0.0f, 1.0f);
    return std::clamp (finiteOrZero (ratioDb) / 24.0f, 0.0f, 1.0f)
         + c * std::clamp (finiteOrZero (flatness), 0.0f, 1.0f)
         + (1.0f - c) * std::clamp (finiteOrZero (contrast), 0.0f, 1.0f);
}

float spectralFlatness (const float* values, int count) noexcept
{
    if (values == nullptr || count <= 0)
        return 0.0f;

    double logSum = 0.0, sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto v = (double) std::max (finiteOrZero (values[i]), 0.0f);
        logSum += std::log (v + 1.0e-12);
        sum += v;
    }

    const auto flatness = (float) (std::exp (logSum / count) / (sum / count + 1.0e-12));
    return std::clamp (finiteOrZero (flatness), 0.0f, 1.0f);
}

float powerContrast (float a, float b) noexcept
{
    const auto ap = std::max (finiteOrZero (a), 0.0f);
    const auto bp = std::max (finiteOrZero (b), 0.0f);
    return std::clamp (finiteOrZero ((ap - bp) / (ap + bp + 1.0e-12f)), 0.0f, 1.0f);
}

//==============================================================================
void SpectralDetector::reset() noexcept
{
    ring.fill (0.0f);
    ringWrite = ringFilled = hopCounter = 0;
    bandPower = 0.0;
    bandAverage = 0.0f;
    smoothedScore = score = 0.0f;
    levelDb = -120.0;
    slowSpectrum.fill (0.0f);
    fastSpectrum.fill (0.0f);
    hasFrame = false;
}

void SpectralDetector::takeSettings (const DeEssSettings& next) noexcept
{
    if (next == lastSettings)
        return;

    settings = lastSettings = next;
    scoreCoef = perSample (0.015, sampleRate);
    thresholdDb = next.thresholdDb;

    // 1 from -45 dB up, falling to -1 at -80 dB: low thresholds let weaker spectral evidence count.
    const auto t = std::clamp ((-45.0 - thresholdDb) / 35.0, 0.0, 1.0);
    scoreThreshold = 1.0 - 2.0 * t * t * t;

    // Powers whose weight the logarithm cannot change: beyond these (1e-6 dB inside, against its error of
    // 1e-11 dB) the level sits surely below the threshold or 3 dB or more above it.
    quietBelowPower = std::pow (10.0, (thresholdDb - 1.0e-6) / 10.0);
    loudFromPower = std::pow (10.0, (thresholdDb + 3.0 + 1.0e-6) / 10.0);
}

void SpectralDetector::pushVoiceSamples (const float* mono, int count) noexcept
{
    // At most a hop arrives at a time: one or two straight runs up to the ring's end and from its start.
    const auto first = std::min (count, fftSize - ringWrite);
    std::copy_n (mono, first, ring.begin() + ringWrite);
    std::copy_n (mono + first, count - first, ring.begin());
    ringWrite = (ringWrite + count) % fftSize;
    ringFilled = std::min (ringFilled + count, fftSize);
    hopCounter += count;

    if (hopCounter >= hopSize)
    {
        if (ringFilled == fftSize)
            analyseFrame();

        hopCounter = 0;
    }
}

void SpectralDetector::analyseFrame() noexcept
{
    windowFrame();
    fft->performRealForward (fftData.data());
    measureBinPowers();
    smoothSpectra();
    const auto sums = sumRanges();
    hasFrame = true;
    scoreFrame (sums);
}

void SpectralDetector::windowFrame() noexcept
{
    // The oldest sample sits at ringWrite: two straight runs instead of a wrap per sample.
    const auto older = fftSize - ringWrite;

    for (int i = 0; i < older; ++i)
        fftData[(size_t) i] = ring[(size_t) (ringWrite + i)] * window[(size_t) i];

    for (int i = older; i < fftSize; ++i)
        fftData[(size_t) i] = ring[(size_t) (i - older)] * window[(size_t) i];
}

void SpectralDetector::measureBinPowers() noexcept
{
    // Bin powers in one pass that vectorises; a bin that came out non-finite is worked out again the
    // careful way (the C library's hypot treats an infinity beside a NaN as infinite).
    std::uint32_t largestBits = 0;

    for (int i = 0; i < numBins; ++i)
    {
        binPower[(size_t) i] = binPowerOf (qn::dsp::exactHypot (fftData[(size_t) (2 * i)], fftData[(size_t) (2 * i + 1)]));
        largestBits = std::max (largestBits, std::bit_cast<std::uint32_t> (binPower[(size_t) i]) & 0x7fffffffu);
    }

    if (largestBits >= 0x7f800000u)
    {
        for (int i = 0; i < numBins; ++i)
        {
            const auto re = fftData[(size_t) (2 * i)], im = fftData[(size_t) (2 * i + 1)];

            if (! std::isfinite (binPower[(size_t) i]))
                binPower[(size_t) i] = binPowerOf (std::isfinite (re) && std::isfinite (im) ? qn::dsp::exactHypot (re, im) : std::hypot (re, im));
        }
    }
}

void SpectralDetector::smoothSpectra() noexcept
{
    if (hasFrame)
    {
        for (int i = 0; i < numBins; ++i)
        {
            stepTowards (slowSpectrum[(size_t) i], binPower[(size_t) i], slowCoef);
            stepTowards (fastSpectrum[(size_t) i], binPower[(size_t) i], fastCoef);
        }
    }
    else
    {
        slowSpectrum = fastSpectrum = binPower;
    }
}

SpectralDetector::RangeSums SpectralDetector::sumRanges() noexcept
{
    // Both ranges are runs of bins (the frequency moves one way with the bin): summed in bin order.
    const auto binWidth = sampleRate / fftSize;
    RangeSums sums;
    const auto [refFirst, refEnd] = binRun (binWidth, 300.0, std::min (settings.bandLowHz, 3000.0));

    for (int i = refFirst; i < refEnd; ++i)
    {
        sums.referenceSlow += slowSpectrum[(size_t) i];
        sums.referenceFast += fastSpectrum[(size_t) i];
    }

    const auto [bandFirst, bandEnd] = binRun (binWidth, settings.bandLowHz, settings.bandHighHz);
    sums.bandBins = bandEnd - bandFirst;

    for (int i = bandFirst; i < bandEnd; ++i)
    {
        sums.bandSlow += slowSpectrum[(size_t) i];
        sums.bandFast += fastSpectrum[(size_t) i];
    }

    std::copy_n (slowSpectrum.begin() + bandFirst, sums.bandBins, bandSlow.begin());
    std::copy_n (fastSpectrum.begin() + bandFirst, sums.bandBins, bandFast.begin());
    return sums;
}

void SpectralDetector::scoreFrame (const RangeSums& sums) noexcept
{
    const auto scoreOf = [this, &sums] (double band, double reference, const float* bins)
    {
        const auto b = finiteOrZero ((float) band);
        const auto r = finiteOrZero ((float) reference);
        const auto ratioDb = 10.0f * std::log10 ((std::max (b, 0.0f) + 1.0e-12f) / (std::max (r, 0.0f) + 1.0e-12f));
        return combineScore (ratioDb, spectralFlatness (bins, sums.bandBins), powerContrast (b, bandAverage), settings.character);
    };

    // Both contrasts against the average as it stood before this frame.
    const auto fastScore = scoreOf (sums.bandFast, sums.referenceFast, bandFast.data());
    const auto slowScore = scoreOf (sums.bandSlow, sums.referenceSlow, bandSlow.data());
    stepTowards (bandAverage, finiteOrZero ((float) sums.bandSlow), averageCoef);
    score = std::max (fastScore, slowScore);
}

//==============================================================================
DeEssEngine::DeEssEngine() = default;

void DeEssEngine::prepare (double sampleRate)
{
    rate = sampleRate;
    detector.sampleRate = sampleRate;
    detector.fft = std::make_unique<qn::dsp::RadixFourFft> (SpectralDetector::fftOrder);

    for (int i = 0; i < SpectralDetector::fftSize; ++i)
        detector.window[(size_t) i] = (float) ((1.0 - std::cos (2.0 * std::numbers::pi * i / (SpectralDetector::fftSize - 1))) / 2.0);

    detector.averageCoef = perFrame (0.4, sampleRate);
    detector.slowCoef = perFrame (0.1, sampleRate);
    detector.fastCoef = perFrame (0.04, sampleRate);
    detector.attackCoef = perSample (0.003, sampleRate);
    detector.releaseCoef = perSample (0.025, sampleRate);

    slowAttackCoef = perSample (0.180, sampleRate);
    listenFadeCoef = perSample (0.006, sampleRate);

    const auto length = sampleRate > 0.0 ? (size_t) std::round (15.0 * sampleRate / 1000.0) + 1 : 1;
    delayA.assign (length, 0.0f);
    delayB.assign (length, 0.0f);
    writeIndex = 0;

    reset();

    // Everything the settings design, again for this rate: an impossible attack makes the detector take them.
    detector.lastSettings = DeEssSettings {};
    detector.lastSettings.attackMs = -1.0f;
    filtersValid = envelopesValid = false;
    design();
}

void DeEssEngine::setParameters (const DeEssSettings& next) noexcept
{
    handed = next;

    // Before the first prepare there is no rate to design for: prepare designs them.
    if (! delayA.empty())
        design();
}

void DeEssEngine::design() noexcept
{
    updateBandFilters();
    detector.takeSettings (handed);
    updateLookahead();

    if (envelopesValid && handed.attackMs == envelopeSettings.attackMs && handed.releaseMs == envelopeSettings.releaseMs)
        return;

    envelopesValid = true;
    envelopeSettings = handed;
    attackCoef = perSample (handed.attackMs / 1000.0, rate);
    releaseCoef = perSample (handed.releaseMs / 1000.0, rate);
    slowReleaseCoef = perSample (4.0 * handed.releaseMs / 1000.0, rate);
}

void DeEssEngine::reset() noexcept
{
    bands.resetState();

    detector.reset();
    fastEnvelopeDb = slowEnvelopeDb = 0.0;
    blockMaxReduction = 0.0;
    std::fill (delayA.begin(), delayA.end(), 0.0f);
    std::fill (delayB.begin(), delayB.end(), 0.0f);
    writeIndex = 0;
    deltaFade = bandFade = 0.0;
    outputRamp.reset();
    mixRamp.reset();
}

void DeEssEngine::updateLookahead() noexcept
{
    lookahead = std::clamp (lookaheadToSamples (handed.lookaheadMs, rate), 0, delayLength() - 1);
}

void DeEssEngine::updateBandFilters() noexcept
{
    if (filtersValid && handed.bandLowHz == filterSettings.bandLowHz && handed.bandHighHz == filterSettings.bandHighHz)
        return;

    filtersValid = true;
    filterSettings = handed;
    const auto highPass = qn::dsp::butterworthHighPass (handed.bandLowHz, rate);
    const auto lowPass = qn::dsp::butterworthLowPass (handed.bandHighHz, rate);

    bands.design[0].setCoefficients (highPass);
    bands.design[1].setCoefficients (highPass);
    bands.design[2].setCoefficients (lowPass);
    bands.design[3].setCoefficients (lowPass);
}

void DeEssEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (delayA.empty() || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    if (wideRegisters && registers == BandCascades::Registers::best)
        processChunksWide (buffer);
    else
        processChunksPlain (buffer);
}

// Built twice, as the cascades are: the vector loops take 256-bit registers where the processor has them.
void DeEssEngine::processChunksWide (juce::AudioBuffer<float>& buffer) noexcept { processChunks (buffer); }
void DeEssEngine::processChunksPlain (juce::AudioBuffer<float>& buffer) noexcept { processChunks (buffer); }

/** One block's settings and the buffers of one chunk. Its steps run chunk after chunk, stage by stage, so
    that the stages around the recursions' loop (input, delay, gain, mix) vectorise.
*/
struct DeEssEngine::BlockRun
{
    static constexpr int chunkSize = 64;

    /** Takes the block's settings; the gain and mix ramps start towards this block's values. */
    BlockRun (DeEssEngine& e, juce::AudioBuffer<float>& buffer) noexcept
        : engine (e),
          left (buffer.getWritePointer (0)),
          right (buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr),
          midSide (e.handed.channelMode == 1 && right != nullptr),
          voice (e.handed.detectMode == 0),
          wide (e.handed.bandMode == 1),
          range (std::clamp ((double) e.handed.rangeDb, 0.0, 24.0)),
          outputGain (std::pow (10.0, e.handed.outputDb / 20.0)),
          mix (std::clamp ((double) e.handed.mix, 0.0, 1.0)),
          // Both move across the block when changed (the linear gain ramps, not the dB).
          ramped (rampsStarted (e, outputGain, mix, buffer.getNumSamples())),
          listen (e.listen.load (std::memory_order_relaxed)),
          deltaTarget (listen == 0 ? 1.0 : 0.0),
          bandTarget (listen == 1 ? 1.0 : 0.0),
          length ((int) e.delayA.size()),
          lookahead (std::clamp (e.lookahead, 0, length - 1))
    {
    }

    static bool rampsStarted (DeEssEngine& e, double outputGain, double mix, int numSamples) noexcept
    {
        const auto outputMoves = e.outputRamp.start (outputGain, numSamples);
        return e.mixRamp.start (mix, numSamples) || outputMoves;
    }

    DeEssEngine& engine;
    float* const left;
    float* const right;
    const bool midSide, voice, wide;
    const double range, outputGain, mix;
    const bool ramped;
    const int listen;
    const double deltaTarget, bandTarget;
    const int length, lookahead;

    std::array<double, chunkSize> reductions, gains, delayedA, delayedB, bandA, bandB, detected;
    std::array<float, chunkSize> inA, inB, laneA, laneB, laneDetect;

    [[gnu::always_inline]] void runChunk (int start, int count) noexcept
    {
        takeInput (start, count);
        delayInput (count);
        engine.bands.process (laneA.data(), laneB.data(), laneDetect.data(), bandA.data(), bandB.data(), detected.data(), count, engine.registers);

        if (voice)
            detectReductions<true> (count);
        else
            detectReductions<false> (count);

        for (int k = 0; k < count; ++k)
            gains[(size_t) k] = qn::dsp::fastGainFromDb (-reductions[(size_t) k]);

        mixChunk (start, count);
    }

    /** The chunk as the two lanes (left/right or mid/side) and the detection's mono sum. Non-finite input
        would poison every state below until the next prepare.
    */
    [[gnu::always_inline]] void takeInput (int start, int count) noexcept
    {
        const auto* l = left + start;
        const auto* r = right != nullptr ? right + start : nullptr;

        if (r == nullptr)
        {
            for (int k = 0; k < count; ++k)
            {
                inA[(size_t) k] = laneDetect[(size_t) k] = finiteOrZero (l[k]);
                inB[(size_t) k] = 0.0f;
            }

            return;
        }

        for (int k = 0; k < count; ++k)
        {
            const auto lk = finiteOrZero (l[k]), rk = finiteOrZero (r[k]);
            inA[(size_t) k] = midSide ? (lk + rk) * 0.5f : lk;
            inB[(size_t) k] = midSide ? (lk - rk) * 0.5f : rk;
            laneDetect[(size_t) k] = (lk + rk) * 0.5f;
        }
    }

    /** Both lanes through the lookahead; the band cascades and the dry path take the delayed lanes. */
    [[gnu::always_inline]] void delayInput (int count) noexcept
    {
        delayChunk (engine.delayA, engine.writeIndex, lookahead, inA.data(), laneA.data(), count);
        delayChunk (engine.delayB, engine.writeIndex, lookahead, inB.data(), laneB.data(), count);
        engine.writeIndex = (int) ((engine.writeIndex + count) % length);

        for (int k = 0; k < count; ++k)
        {
            delayedA[(size_t) k] = (double) laneA[(size_t) k];
            delayedB[(size_t) k] = (double) laneB[(size_t) k];
        }
    }

    /** Each sample's reduction in dB. Every recursion of the detector and both envelopes share one loop, in
        registers: they do not wait on each other, so their latencies overlap (a frame analysis touches none
        of them).
    */
    template <bool voiceScore>
    [[gnu::always_inline]] void detectReductions (int count) noexcept
    {
        auto& detector = engine.detector;
        auto power = detector.bandPower;
        auto smoothed = detector.smoothedScore;
        auto fast = engine.fastEnvelopeDb, slow = engine.slowEnvelopeDb, blockMax = engine.blockMaxReduction;
        const auto powerUp = detector.attackCoef, powerDown = detector.releaseCoef, scoreCoef = detector.scoreCoef;
        const auto scoreThreshold = detector.scoreThreshold;
        const auto attack = engine.attackCoef, release = engine.releaseCoef;
        const auto slowAttack = engine.slowAttackCoef, slowRelease = engine.slowReleaseCoef;

        // Runs end where a hop does: a frame analysed there scores that run's last sample on.
        for (int k = 0; k < count;)
        {
            const auto run = voiceScore ? std::min (count - k, SpectralDetector::hopSize - detector.hopCounter) : count - k;
            const auto heldScore = detector.score;

            if constexpr (voiceScore)
                detector.pushVoiceSamples (laneDetect.data() + k, run);

            const auto lastScore = detector.score;
            const auto end = k + run;

            for (; k < end; ++k)
            {
                const auto d = detected[(size_t) k];
                const auto d2 = d * d;
                stepTowards (power, d2, d2 > power ? powerUp : powerDown);
                auto spectral = 1.0;

                if constexpr (voiceScore)
                {
                    stepTowards (smoothed, k + 1 < end ? heldScore : lastScore, scoreCoef);
                    const auto above = smoothed - scoreThreshold;
                    spectral = above >= 0.15 ? 1.0 : std::clamp (above / 0.15, 0.0, 1.0);
                }

                const auto over = detector.levelWeight (power);
                const auto target = std::clamp (spectral * over, 0.0, 1.0) * range;
                stepTowards (fast, target, target > fast ? attack : release);
                stepTowards (slow, target, target > slow ? slowAttack : slowRelease);
                reductions[(size_t) k] = std::max (fast, slow);
                blockMax = std::max (blockMax, reductions[(size_t) k]);
            }
        }

        detector.bandPower = power;
        detector.smoothedScore = smoothed;
        engine.fastEnvelopeDb = fast;
        engine.slowEnvelopeDb = slow;
        engine.blockMaxReduction = blockMax;
    }

    /** The reduced chunk, mixed with the dry path, out, and the listen fades. Fades that sit on their
        targets stay there exactly (v + 0 x c = v): the loop then runs without stepping them and vectorises.
    */
    [[gnu::always_inline]] void mixChunk (int start, int count) noexcept
    {
        auto delta = engine.deltaFade, band = engine.bandFade;
        const auto still = delta == deltaTarget && band == bandTarget && std::isfinite (engine.listenFadeCoef);

        if (ramped)
            still ? mixOut<false, true> (start, count, delta, band) : mixOut<true, true> (start, count, delta, band);
        else
            still ? mixOut<false, false> (start, count, delta, band) : mixOut<true, false> (start, count, delta, band);

        engine.deltaFade = delta;
        engine.bandFade = band;
    }

    template <bool stepFades, bool ramps>
    [[gnu::always_inline]] void mixOut (int start, int count, double& delta, double& band) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            const auto n = start + k;
            const auto mixNow = ramps ? engine.mixRamp.at (n) : mix;
            const auto outputNow = ramps ? engine.outputRamp.at (n) : outputGain;
            const auto g = gains[(size_t) k];
            const auto da = delayedA[(size_t) k], db = delayedB[(size_t) k];
            const auto ba = bandA[(size_t) k], bb = bandB[(size_t) k];
            const auto listenL = midSide ? ba + bb : ba;
            const auto listenR = midSide ? ba - bb : bb;

            // Split takes the reduction out of the band component only.
            const auto wa = wide ? da * g : da - (1.0 - g) * ba;
            const auto wb = wide ? db * g : db - (1.0 - g) * bb;

            const auto wetL = midSide ? wa + wb : wa;
            const auto wetR = midSide ? wa - wb : wb;
            const auto dryL = midSide ? da + db : da;
            const auto dryR = midSide ? da - db : db;

            const auto outL = ((1.0 - mixNow) * dryL + mixNow * wetL) * outputNow;
            const auto outR = ((1.0 - mixNow) * dryR + mixNow * wetR) * outputNow;

            if constexpr (stepFades)
            {
                stepTowards (delta, deltaTarget, engine.listenFadeCoef);
                stepTowards (band, bandTarget, engine.listenFadeCoef);
            }

            const auto w = std::max (1.0 - delta - band, 0.0);

            left[n] = (float) ((dryL - outL) * delta + outL * w + listenL * band);

            if (right != nullptr)
                right[n] = (float) ((dryR - outR) * delta + outR * w + listenR * band);
        }
    }
};

void DeEssEngine::processChunks (juce::AudioBuffer<float>& buffer) noexcept
{
    BlockRun run (*this, buffer);
    blockMaxReduction = 0.0;

    for (int start = 0, numSamples = buffer.getNumSamples(); start < numSamples; start += BlockRun::chunkSize)
        run.runChunk (start, std::min (BlockRun::chunkSize, numSamples - start));

    detector.levelDb = 10.0 * std::log10 (detector.bandPower + 1.0e-12);
}

} // namespace deess
