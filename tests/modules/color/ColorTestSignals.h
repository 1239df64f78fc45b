#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

// Signals and measurements for the Color DSP tests. Rates default to 384 kHz (8 x 48 kHz), the
// oversampled rate the Color stages run at.
namespace qn::color::test
{

inline constexpr double osRate = 384000.0;
inline constexpr double pi = 3.141592653589793;

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
inline double gainToDb (double gain) { return 20.0 * std::log10 (gain); }

inline std::vector<float> sine (double hz, double amplitude, int numSamples, double rate = osRate)
{
    std::vector<float> out ((size_t) numSamples);

    for (int k = 0; k < numSamples; ++k)
        out[(size_t) k] = (float) (amplitude * std::sin (2.0 * pi * hz * k / rate));

    return out;
}

/** The complex amplitude of the component at hz over samples [from, from + count): count should span
    whole cycles.
*/
inline std::complex<double> toneAt (const std::vector<float>& x, double hz, int from, int count, double rate = osRate)
{
    std::complex<double> sum;

    for (int k = from; k < from + count; ++k)
        sum += (double) x[(size_t) k] * std::polar (1.0, -2.0 * pi * hz * k / rate);

    return sum * (2.0 / count);
}

inline double amplitudeAt (const std::vector<float>& x, double hz, int from, int count, double rate = osRate)
{
    return std::abs (toneAt (x, hz, from, count, rate));
}

inline double rms (const std::vector<float>& x, int from, int count)
{
    double sum = 0.0;

    for (int k = from; k < from + count; ++k)
        sum += (double) x[(size_t) k] * x[(size_t) k];

    return std::sqrt (sum / count);
}

/** Harmonic amplitudes 1..maxHarmonic of fundamental hz over whole cycles; index 0 unused. */
inline std::vector<double> harmonics (const std::vector<float>& x, double hz, int from, int count, int maxHarmonic, double rate = osRate)
{
    std::vector<double> h ((size_t) maxHarmonic + 1);

    for (int n = 1; n <= maxHarmonic; ++n)
        h[(size_t) n] = amplitudeAt (x, hz * n, from, count, rate);

    return h;
}

/** Total harmonic distortion (harmonics 2..10 against the fundamental) as a ratio. */
inline double thd (const std::vector<float>& x, double hz, int from, int count, double rate = osRate)
{
    const auto h = harmonics (x, hz, from, count, 10, rate);
    double sum = 0.0;

    for (size_t n = 2; n < h.size(); ++n)
        sum += h[n] * h[n];

    return std::sqrt (sum) / h[1];
}

/** The largest difference between two renders of the same length in dB against full scale: -inf when
    they are equal, +inf where one side is NaN and the other not. Faster forms stay below -120 dB from the
    form they replace.
*/
inline double largestDifferenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double largest = 0.0;

    for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
    {
        if (std::isnan (a[k]) != std::isnan (b[k]))
            return std::numeric_limits<double>::infinity();

        if (a[k] != b[k] && ! std::isnan (a[k]))
            largest = std::max (largest, std::abs ((double) a[k] - (double) b[k]));
    }

    return a.size() == b.size() ? 20.0 * std::log10 (largest) : std::numeric_limits<double>::infinity();
}

inline constexpr double formBoundDb = -120.0;

// Inputs that reach every branch of the saturators' maths at every drive: steps far below and
// around the series and short-step limits, turning points inside and outside each step, held and
// barely moving inputs, full scale, denormals, steps large enough to drive tanh into its far range, huge
// and non-finite values.
inline std::vector<float> branchySignal()
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto in = sine (2300.0, 0.8, 3000);

    std::uint32_t seed = 12345u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 8388608.0f - 1.0f;
    };

    for (const auto amplitude : { 1.0e-4f, 0.003f, 0.02f, 0.05f, 0.1f, 0.3f, 1.0f, 4.0f })
        for (int k = 0; k < 700; ++k)
            in.push_back (amplitude * noise());

    const auto slow = sine (40.0, 0.3, 3000);
    in.insert (in.end(), slow.begin(), slow.end());
    in.insert (in.end(), 300, 0.25f);

    for (int k = 0; k < 300; ++k)
        in.push_back (0.1f + 1.0e-7f * (float) k);

    for (int k = 0; k < 200; ++k)
        in.push_back ((k / 3) % 2 == 0 ? 0.9f : -0.9f);

    // Full scale, then denormal noise.
    for (int k = 0; k < 200; ++k)
        in.push_back ((k / 5) % 2 == 0 ? 1.0f : -1.0f);

    for (int k = 0; k < 200; ++k)
        in.push_back (1.0e-39f * noise());

    in.insert (in.end(), { nan, 0.5f, inf, -inf, 1.0e6f, -3.0e38f, 0.0f, 1.0e-40f, -0.7f, 3.0e5f, -2.0e5f, 0.0f });
    const auto tail = sine (11000.0, 0.5, 500);
    in.insert (in.end(), tail.begin(), tail.end());
    return in;
}

} // namespace qn::color::test
