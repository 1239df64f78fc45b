/*
 * Computes the auto-gain target from a measured power spectrum and runs the audio thread's gain
 * glide. measure copies the spectrum and weights each point by the power of two fixed biquads at
 * that frequency. It then samples the EQ's power response at the same points and compares the
 * weighted power with and without that response. prepare must run first, since a zero rate makes
 * measure return at once. The smoothed spectrum is carried from one measurement to the next and is
 * written back only when the result is finite.
 */
#include "modules/eq/dsp/EqAutoGain.h"

#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

namespace
{
// Per-tick smoothing of the input spectrum: about 1.5 s at one measurement every 66 ms.
const double spectrumSmoothing = std::exp (-1.0 / 22.5);

/** Loudness weighting, stage one: the head's high-frequency lift as a cookbook high shelf. */
SectionCoeffs weightingShelf (double sampleRate) noexcept
{
    const auto w0 = 10568.157157295249 / sampleRate;
    const auto a = std::pow (10.0, 0.09999609634925);
    const auto alpha = std::sin (w0) / 1.4143504739108392;
    const auto cosW = std::cos (w0);
    const auto k = 2.0 * std::sqrt (a) * alpha;
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW + k;

    return { a * ((a + 1.0) + (a - 1.0) * cosW + k) / a0,
             -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0,
             a * ((a + 1.0) + (a - 1.0) * cosW - k) / a0,
             2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0,
             ((a + 1.0) - (a - 1.0) * cosW - k) / a0 };
}

/** Loudness weighting, stage two: the low-frequency roll-off as a cookbook high-pass. */
SectionCoeffs weightingHighPass (double sampleRate) noexcept
{
    const auto w0 = 239.6122302905839 / sampleRate;
    const auto alpha = std::sin (w0) / 1.0006540746476;
    const auto cosW = std::cos (w0);
    const auto a0 = 1.0 + alpha;

    return { (1.0 + cosW) / 2.0 / a0,
             -(1.0 + cosW) / a0,
             (1.0 + cosW) / 2.0 / a0,
             -2.0 * cosW / a0,
             (1.0 - alpha) / a0 };
}

double powerAt (const SectionCoeffs& c, double freqHz, double sampleRate) noexcept
{
    return sectionPowerAt (c.b0, c.b1, c.b2, c.a1, c.a2, freqHz, sampleRate);
}
} // namespace

void EqAutoGain::prepare (double newSampleRate) noexcept
{
    const bool isUsable = std::isfinite (newSampleRate) && newSampleRate > 0.0;
    sampleRate.store (isUsable ? newSampleRate : 0.0, std::memory_order_relaxed);
    // Per-sample one-pole step with a 0.4 s time constant; at 48 kHz it is 1 - exp(-1/19200),
    // about 5.2e-5. An unusable rate leaves 0, so nextGain never moves.
    coefficient = isUsable ? 1.0 - std::exp (-1.0 / (0.4 * newSampleRate)) : 0.0;
    target.store (1.0f, std::memory_order_relaxed);
    current = 1.0f;
    displayedDb.store (0.0f, std::memory_order_relaxed);
    smoothedValid.store (false, std::memory_order_relaxed);
}

void EqAutoGain::measure (const double* frequenciesHz, const double* powers, int count, const ParameterReader& reader)
{
    const auto fs = sampleRate.load (std::memory_order_relaxed);

    // Rejected input returns before the arrays are resized, so it causes no allocation.
    if (count < 1 || count > maxPoints || frequenciesHz == nullptr || powers == nullptr || ! (fs > 0.0))
        return;

    // Most EQs never switch auto-gain on, so an instance does not carry these from the start.
    for (auto* values : { &smoothed, &frequencies, &latest, &weighting, &response })
        values->resize ((size_t) maxPoints);

    const auto n = (size_t) count;
    std::copy (frequenciesHz, frequenciesHz + n, frequencies.begin());
    std::copy (powers, powers + n, latest.begin());

    const auto shelf = weightingShelf (fs);
    const auto highPass = weightingHighPass (fs);

    // Each point's weight is the product of both stages' power gains, because the two sections act
    // in series.
    for (size_t i = 0; i < n; ++i)
        weighting[i] = powerAt (shelf, frequencies[i], fs) * powerAt (highPass, frequencies[i], fs);

    sampleEqPowerResponse (reader, fs, frequencies.data(), count, response.data());

    // The smoothed spectrum is only committed once the result is known to be usable, so a refused
    // measurement leaves everything as it was.
    const bool wasValid = smoothedValid.load (std::memory_order_relaxed);
    const auto step = 1.0 - spectrumSmoothing;
    // The first valid measurement takes the latest spectrum as it is; each later one moves about
    // 4.35 % (1 - exp(-1/22.5)) of the way toward it.
    const auto smoothedAt = [&] (size_t i) { return wasValid ? smoothed[i] + (latest[i] - smoothed[i]) * step : latest[i]; };

    double sum = 0.0, total = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const auto weighted = smoothedAt (i) * weighting[i];
        sum += weighted;
        total += weighted * response[i];
    }

    if (! std::isfinite (sum) || ! std::isfinite (total))
        return;

    // sum is the weighted input power and total the same power after the EQ curve, so the
    // correction undoes the change: if the EQ doubles the weighted power, 10·log10(0.5) gives
    // about -3.01 dB, a gain near 0.708. A non-positive sum or total yields 0 dB.
    const auto gainDb = (sum <= 0.0 || total <= 0.0) ? 0.0
                                                      : std::clamp (10.0 * std::log10 (sum / total), -maxCorrectionDb, maxCorrectionDb);
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);

    if (! std::isfinite (gain))
        return;

    // Committed only here, after every finiteness check has passed.
    for (size_t i = 0; i < n; ++i)
        smoothed[i] = smoothedAt (i);

    smoothedValid.store (true, std::memory_order_relaxed);
    target.store (gain, std::memory_order_relaxed);
}

void EqAutoGain::switchOff() noexcept
{
    target.store (1.0f, std::memory_order_relaxed);
    smoothedValid.store (false, std::memory_order_relaxed);
}

void EqAutoGain::publishDisplayedGain() noexcept
{
    // The floor keeps log10 away from zero; a gain at or below 1e-6 reads as -120 dB.
    displayedDb.store (20.0f * std::log10 (std::max (0.000001f, current)), std::memory_order_relaxed);
}

float EqAutoGain::targetDb() const noexcept
{
    return 20.0f * std::log10 (std::max (0.000001f, targetForBlock()));
}

} // namespace qn::plugin
