/*
 * Builds Butterworth high-pass and low-pass sections from a cutoff and sample rate, sharing one
 * pole calculation. setCoefficients copies a design into a running section and keeps its state, so
 * a filter can be retuned mid-stream.
 */
#include "modules/common/BiquadSection.h"

#include <cmath>
#include <numbers>

namespace qn::dsp
{


void BiquadSection::setCoefficients (const BiquadSection& design) noexcept
{
    b0 = design.b0;
    b1 = design.b1;
    b2 = design.b2;
    a1 = design.a1;
    a2 = design.a2;
}

namespace
{
struct Angle
{
    double cosW, alpha, a0;
};

// Example: 12 kHz at 48 kHz gives w = pi/2, so cosW = 0, alpha ≈ 0.707 and a0 ≈ 1.707.
Angle angleOf (double hz, double sampleRate) noexcept
{
    const auto w = 2.0 * std::numbers::pi * hz / sampleRate;
    const auto alpha = std::sin (w) / 1.41421356; // 2Q of a Butterworth section
    return { std::cos (w), alpha, 1.0 + alpha };
}

BiquadSection withPoles (const Angle& angle, double b0, double b1) noexcept
{
    BiquadSection s;
    s.b0 = b0;
    s.b1 = b1;
    // Both shapes have symmetric numerators, so b2 always equals b0.
    s.b2 = b0;
    s.a1 = -2.0 * angle.cosW / angle.a0;
    s.a2 = (1.0 - angle.alpha) / angle.a0;
    return s;
}
} // namespace

BiquadSection butterworthHighPass (double hz, double sampleRate) noexcept
{
    const auto angle = angleOf (hz, sampleRate);
    // Here b1 = -2 * b0, so the taps sum to zero and DC is removed.
    return withPoles (angle, (1.0 + angle.cosW) * 0.5 / angle.a0, -(1.0 + angle.cosW) / angle.a0);
}

BiquadSection butterworthLowPass (double hz, double sampleRate) noexcept
{
    const auto angle = angleOf (hz, sampleRate);
    // Here b1 = 2 * b0, so the alternating sum is zero and Nyquist is removed.
    return withPoles (angle, (1.0 - angle.cosW) * 0.5 / angle.a0, (1.0 - angle.cosW) / angle.a0);
}

} // namespace qn::dsp
