#pragma once

#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qn::plugin::test
{

inline constexpr double pi = 3.14159265358979323846;

inline double gainToDb (double gain) { return 20.0 * std::log10 (gain); }

/** A plain direct-form-II-transposed run of the sections, independent of the engine's filter code. */
struct SectionRunner
{
    explicit SectionRunner (const BandSections& s) : sections (s), state ((size_t) s.count * 2, 0.0) {}

    double tick (double x)
    {
        for (int k = 0; k < sections.count; ++k)
        {
            const auto& c = sections.sections[(size_t) k];
            auto& s1 = state[(size_t) k * 2];
            auto& s2 = state[(size_t) k * 2 + 1];
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            x = y;
        }

        return x;
    }

    BandSections sections;
    std::vector<double> state;
};

/** The samples a decaying transient needs to fall below 1e-7 of its start, from the slowest pole. */
inline int settleSamples (const BandSections& s)
{
    double slowest = 0.0;

    for (int k = 0; k < s.count; ++k)
    {
        const auto& c = s.sections[(size_t) k];
        const auto d = c.a1 * c.a1 - 4.0 * c.a2;
        const auto r = d < 0.0 ? std::sqrt (c.a2) : std::max (std::abs ((-c.a1 - std::sqrt (d)) / 2.0), std::abs ((-c.a1 + std::sqrt (d)) / 2.0));
        slowest = std::max (slowest, r);
    }

    const auto tau = slowest > 0.0 ? -1.0 / std::log (slowest) : 1.0;
    return (int) std::min (2.0e7, std::max (4096.0, 16.0 * tau));
}

/** Amplitude of a tone of known frequency in a signal, by a least-squares fit of sine and cosine. */
inline double toneAmplitude (const std::vector<double>& y, double freqHz, double sampleRate, size_t start, size_t count)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (size_t n = start; n < start + count; ++n)
    {
        const auto w = 2.0 * pi * freqHz * (double) n / sampleRate;
        const auto s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

/** Renders a unit tone (a constant at 0 Hz, an alternating sequence at Nyquist) through the sections and
    returns its settled gain in dB.
*/
inline double measureGainDb (const BandSections& sections, double freqHz, double sampleRate)
{
    SectionRunner runner (sections);
    const auto settle = (size_t) settleSamples (sections);
    const bool atDc = freqHz <= 0.0;
    const bool atNyquist = freqHz >= sampleRate / 2.0;
    const auto window = (size_t) std::max (8192.0, atDc || atNyquist ? 64.0 : 8.0 * sampleRate / freqHz);

    std::vector<double> y (settle + window);

    for (size_t n = 0; n < y.size(); ++n)
    {
        const auto x = atDc ? 1.0 : atNyquist ? (n % 2 == 0 ? 1.0 : -1.0) : std::sin (2.0 * pi * freqHz * (double) n / sampleRate);
        y[n] = runner.tick (x);
    }

    if (atDc || atNyquist)
        return gainToDb (std::abs (y.back()));

    return gainToDb (toneAmplitude (y, freqHz, sampleRate, settle, window));
}

/** A deterministic noise generator (xorshift), uniform in [-amplitude, amplitude]. */
struct TestNoise
{
    unsigned state = 0x9E3779B9u;

    float next (float amplitude)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return amplitude * ((float) (state & 0xFFFFFF) / (float) 0x800000 - 1.0f);
    }
};

inline EqBandRecord bandOf (int type, double freq, double gain, double q, int placement = 0, double slope = 12.0)
{
    EqBandRecord b;
    b.active = true;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.placement = placement;
    b.slope = slope;
    return b;
}

} // namespace qn::plugin::test
