#pragma once

#include "modules/common/BiquadSection.h"
#include "modules/common/BlockRamp.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/FastMath.h"
#include "modules/common/RadixFourFft.h"
#include "modules/common/Simd.h"
#include "modules/deess/DeEssSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace deess
{

/** The three terms of a spectral score, each clamped to 0..1 (ratio in dB over 24 dB); character weighs
    flatness against contrast. A non-finite input counts as 0. The result lies in 0..2.
*/
[[nodiscard]] float combineScore (float ratioDb, float flatness, float contrast, float character) noexcept;

/** Geometric over arithmetic mean of the values (negatives as 0), within 0..1; 0 for no values. */
[[nodiscard]] float spectralFlatness (const float* values, int count) noexcept;

/** How far a stands above b, (a - b) / (a + b) within 0..1 (negatives as 0). */
[[nodiscard]] float powerContrast (float a, float b) noexcept;

using qn::dsp::lookaheadToSamples;

/** The de-esser's detector state: the level of the band-passed mono signal and, in "Voice" detection,
    the score of its 1024-point spectrum, analysed every 512 samples. Owned and driven by DeEssEngine.
*/
struct SpectralDetector
{
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = fftSize / 2;
    static constexpr int numBins = fftSize / 2 + 1;

    double sampleRate = 48000.0;
    DeEssSettings settings;
    DeEssSettings lastSettings;
    std::unique_ptr<qn::dsp::RadixFourFft> fft;
    std::array<float, fftSize> window {};
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, numBins> bandSlow {}, slowSpectrum {}, bandFast {}, fastSpectrum {}, binPower {};
    bool hasFrame = false;
    std::array<float, fftSize> ring {};
    std::int32_t ringWrite = 0, ringFilled = 0, hopCounter = 0;
    double bandPower = 0.0;
    double levelDb = -120.0;
    float bandAverage = 0.0f;
    float smoothedScore = 0.0f, score = 0.0f;
    double attackCoef = 0.0, releaseCoef = 0.0, scoreCoef = 0.0;
    double thresholdDb = -35.0, scoreThreshold = 1.0;
    double quietBelowPower = 0.0, loudFromPower = std::numeric_limits<double>::infinity(); ///< see takeSettings
    double averageCoef = 0.0, slowCoef = 0.0, fastCoef = 0.0;

    void reset() noexcept;

    /** Takes new settings into both copies when any field differs (a NaN always differs). */
    void takeSettings (const DeEssSettings& next) noexcept;

    /** Mono samples into the ring, at most up to the next hop (hopSize - hopCounter); analyses a frame
        when the last of them ends a hop and the ring is full (every 512 samples).
    */
    void pushVoiceSamples (const float* mono, int count) noexcept;

    void analyseFrame() noexcept;

    /** How far a band power (its floor added) stands over thresholdDb, 0 to 1 over 3 dB. Powers surely
        below it or 3 dB above it take no logarithm.
    */
    [[nodiscard]] double levelWeight (double power) const noexcept
    {
        const auto p = power + 1.0e-12;

        if (p >= loudFromPower && p <= 1.0e300)
            return 1.0;

        if (p > 0.0 && p <= quietBelowPower)
            return 0.0;

        return std::clamp (std::max (qn::dsp::fastDecibels (p, 10.0, 0.0) - thresholdDb, 0.0) / 3.0, 0.0, 1.0);
    }

private:
    /** The smoothed spectra summed over the reference range (300 Hz up to the band, at most 3 kHz) and
        the detection band, and the band's width in bins.
    */
    struct RangeSums
    {
        double referenceSlow = 0.0, referenceFast = 0.0, bandSlow = 0.0, bandFast = 0.0;
        int bandBins = 0;
    };

    // The steps of a frame's analysis, in order.
    [[gnu::always_inline]] inline void windowFrame() noexcept;
    [[gnu::always_inline]] inline void measureBinPowers() noexcept;
    [[gnu::always_inline]] inline void smoothSpectra() noexcept;
    [[gnu::always_inline]] inline RangeSums sumRanges() noexcept;
    [[gnu::always_inline]] inline void scoreFrame (const RangeSums& sums) noexcept;
};

/** The three band cascades (left or mid, right or side, detection) of four sections each, run side by
    side as lanes: every lane computes exactly what one BiquadSection::processSampleUnchecked chain would.
    All lanes share the coefficients of design.
*/
struct BandCascades
{
    static constexpr int sections = 4, lanes = 4; // the fourth lane idles

    std::array<qn::dsp::BiquadSection, sections> design;
    alignas (32) std::array<std::array<double, lanes>, sections> s1 {}, s2 {};

    void resetState() noexcept;

    /** The 256-bit path where the processor has it, else plain SSE2; both give the same bits. */
    enum class Registers { best, plain };

    /** count samples of the three inputs through their cascades; outputs rounded to float, held as double. */
    void process (const float* a, const float* b, const float* detect, double* outA, double* outB, double* outDetect, int count,
                  Registers registers = Registers::best) noexcept;
};

/** The de-esser's signal engine: per sample, the reduction in dB that the detector asks for, applied in
    place to the detection band ("Split") or the whole signal ("Wide"), on left/right or mid/side, behind
    the lookahead delay, with mix, output gain and two listen modes.

    The processor hands over the settings before every block (audio thread) and sets the listen mode from
    the message thread; it reads the results after a block.
*/
class DeEssEngine
{
public:
    DeEssEngine();

    /** Builds the FFT and delay lines for the rate, resets, and designs the settings handed over last for
        the rate; the listen mode stays. Allocates.
    */
    void prepare (double sampleRate);

    /** Hands over a block's settings (before process): the band filters and the detector's and envelopes'
        coefficients are worked out again only where a value changed. The lookahead follows at once,
        clamped below the delay length.
    */
    void setParameters (const DeEssSettings& next) noexcept;

    /** The settings handed over last. */
    [[nodiscard]] const DeEssSettings& settings() const noexcept { return handed; }

    /** Clears every state (delay lines, filters, detector, envelopes, fades and ramps); the design stays. */
    void reset() noexcept;

    /** Channel 0 and, when present, channel 1 in place; further channels stay. An unprepared engine leaves
        the block untouched.
    */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Samples each delay line holds; the lookahead must stay below it. 0 until prepared. */
    [[nodiscard]] int delayLength() const noexcept { return (int) delayA.size(); }

    [[nodiscard]] double sampleRate() const noexcept { return rate; }

    /** The lookahead of the settings handed over last, in samples. */
    [[nodiscard]] int lookaheadSamples() const noexcept { return lookahead; }

    /** -1 off, 0 delta (what is removed), 1 the detection band; set from any thread. */
    void setListenMode (int mode) noexcept { listen.store (mode, std::memory_order_relaxed); }
    [[nodiscard]] int listenMode() const noexcept { return listen.load (std::memory_order_relaxed); }

    /** The detector after the last block: its level, spectrum and score. */
    [[nodiscard]] const SpectralDetector& spectralDetector() const noexcept { return detector; }

    /** The largest reduction of the last block, dB. */
    [[nodiscard]] double blockMaxReductionDb() const noexcept { return blockMaxReduction; }

    /** Which build of the vector loops runs; both give the same bits (tests compare them). */
    void setRegisters (BandCascades::Registers use) noexcept { registers = use; }

private:
    void design() noexcept;
    void updateLookahead() noexcept;
    void updateBandFilters() noexcept;
    QN_SIMD_AVX_BUILD void processChunksWide (juce::AudioBuffer<float>&) noexcept;
    void processChunksPlain (juce::AudioBuffer<float>&) noexcept;
    [[gnu::always_inline]] inline void processChunks (juce::AudioBuffer<float>&) noexcept;
    struct BlockRun;

    double rate = 48000.0;
    std::int32_t lookahead = 0;
    std::atomic<std::int32_t> listen { -1 };
    SpectralDetector detector;
    double blockMaxReduction = 0.0;
    BandCascades::Registers registers = BandCascades::Registers::best;
    DeEssSettings handed, filterSettings, envelopeSettings;
    bool filtersValid = false, envelopesValid = false;
    std::vector<float> delayA, delayB;
    std::int32_t writeIndex = 0;
    BandCascades bands;
    double fastEnvelopeDb = 0.0, slowEnvelopeDb = 0.0;
    double attackCoef = 0.0, slowAttackCoef = 0.0, releaseCoef = 0.0, slowReleaseCoef = 0.0;
    double deltaFade = 0.0, bandFade = 0.0;
    double listenFadeCoef = 0.0;
    qn::dsp::BlockRamp<double> outputRamp, mixRamp;
};

} // namespace deess
