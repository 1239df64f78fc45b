#pragma once

#include <cmath>

namespace qn::dsp
{

/** One second-order section in transposed direct form II, a0 normalised to 1. A fresh section is the
    identity. The coefficient makers below return a section with zero state.
*/
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    /** One sample; a section whose state turned non-finite restarts from zero first. */
    [[nodiscard]] double processSample (double x) noexcept;

    /** One sample without any check on the state. Inline: cascades run it per sample and section. */
    [[nodiscard]] double processUnchecked (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** The same for a sample that enters and leaves as float. */
    [[nodiscard]] float processSampleUnchecked (float x) noexcept { return (float) processUnchecked ((double) x); }

    /** Takes the coefficients of design and keeps the state. */
    void setCoefficients (const BiquadSection& design) noexcept;

    void resetState() noexcept { s1 = s2 = 0.0; }
};

/** Butterworth (Q = 1/sqrt 2) high-pass at hz; the caller keeps hz inside 0 .. Nyquist. */
[[nodiscard]] BiquadSection butterworthHighPass (double hz, double sampleRate) noexcept;

/** Butterworth (Q = 1/sqrt 2) low-pass at hz; the caller keeps hz inside 0 .. Nyquist. */
[[nodiscard]] BiquadSection butterworthLowPass (double hz, double sampleRate) noexcept;

// Inline: the detectors run it several times a sample.
inline double BiquadSection::processSample (double x) noexcept
{
    if (! std::isfinite (s1) || ! std::isfinite (s2))
        resetState();

    return processUnchecked (x);
}

} // namespace qn::dsp
