/*
 * Turns band records into cascades of biquad sections normalised to a0 = 1 and evaluates their
 * responses. designBandFilter clamps the record, scales its gain and dispatches by type to
 * matched, cookbook or prototype-transform designs. installBandDesign refuses any design with a
 * non-finite coefficient or a pole too near the unit circle before writing it into a filter set.
 * cascadeResponseAt and sampleEqPowerResponse reuse the same designs to draw the curve, summing
 * each active band's dB response.
 */
#include "modules/eq/dsp/EqFilterDesign.h"

#include "modules/eq/dsp/BandFilterSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::plugin
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double butterworthQ = 0.7071067811865476;

// Prototype orders of the bell slopes; 60 and 84 dB/oct fall between entries.
constexpr std::array<double, 6> bellSlopes { 12.0, 24.0, 36.0, 48.0, 72.0, 96.0 };
// Each entry's order is its slope divided by 12; bellOrderForSlope picks the nearer entry for
// slopes in between.
constexpr std::array<int, 6> bellOrders { 1, 2, 3, 4, 6, 8 };

double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

/** Round half away from zero. */
int roundHalfAway (double x) noexcept { return (int) std::round (x); }

double clampFrequency (double freqHz, double sampleRate) noexcept
{
    // Just under Nyquist keeps every design's poles well defined; 10 Hz is the parameter's floor.
    return std::max (std::min (freqHz, 0.475 * sampleRate), 10.0);
}

int bellOrderForSlope (double slope) noexcept
{
    // 48 gives 4. 60 lies between 48 and 72 at their midpoint, so it rounds up to 6, and 84
    // likewise gives 8. 30 is the midpoint of 24 and 36 and gives 3.
    if (slope >= bellSlopes.back())
        return bellOrders.back();

    for (size_t i = 0; i + 1 < bellSlopes.size(); ++i)
    {
        if (bellSlopes[i] < slope && slope <= bellSlopes[i + 1])
            return slope >= (bellSlopes[i] + bellSlopes[i + 1]) / 2.0 ? bellOrders[i + 1] : bellOrders[i];
    }

    // Reached for slopes of 12 or less, and for NaN, which fails every comparison.
    return bellOrders.front();
}

void appendSection (BandSections& out, const SectionCoeffs& c) noexcept
{
    // Sections beyond maxSections are dropped without notice.
    if (out.count < BandSections::maxSections)
        out.sections[(size_t) out.count++] = c;
}

/** Bilinear transform of the s-plane section (s - zero) / (s - pole) pair, from zero root r and pole root q. */
SectionCoeffs bilinearFromRoots (std::complex<double> r, std::complex<double> q) noexcept
{
    // Expands (s - r)(s - conj r) over (s - q)(s - conj q) with s = (1 - z^-1)/(1 + z^-1), then
    // divides through by the denominator's constant term x so that a0 = 1. A root and its
    // conjugate therefore make one real section.
    const auto rr = std::norm (r), qq = std::norm (q);
    const auto x = 1.0 - 2.0 * q.real() + qq;
    return { (1.0 - 2.0 * r.real() + rr) / x,
             2.0 * (rr - 1.0) / x,
             (1.0 + 2.0 * r.real() + rr) / x,
             2.0 * (qq - 1.0) / x,
             (1.0 + 2.0 * q.real() + qq) / x };
}

SectionCoeffs rbjShelf (double freqHz, double gainDb, double shape, double sampleRate, bool high) noexcept
{
    // Cookbook amplitude A = 10^(gain/40), the square root of the linear shelf gain.
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * pi * freqHz / sampleRate;
    const auto cosW = std::cos (w0);
    const auto s = shelfSlopeFromShape (shape, gainDb);
    // The square-root argument stays positive because shelfSlopeFromShape caps S.
    const auto alpha = std::sin (w0) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0);
    const auto k = 2.0 * std::sqrt (a) * alpha;

    double b0, b1, b2, a0, a1, a2;

    if (high)
    {
        b0 = a * ((a + 1.0) + (a - 1.0) * cosW + k);
        b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW);
        b2 = a * ((a + 1.0) + (a - 1.0) * cosW - k);
        a0 = (a + 1.0) - (a - 1.0) * cosW + k;
        a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW);
        a2 = (a + 1.0) - (a - 1.0) * cosW - k;
    }
    else
    {
        b0 = a * ((a + 1.0) - (a - 1.0) * cosW + k);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
        b2 = a * ((a + 1.0) - (a - 1.0) * cosW - k);
        a0 = (a + 1.0) + (a - 1.0) * cosW + k;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
        a2 = (a + 1.0) + (a - 1.0) * cosW - k;
    }

    // Dividing by a0 gives the normalised form that the sections store.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

/** Cookbook high-pass or low-pass section. */
SectionCoeffs rbjPass (double freqHz, double q, double sampleRate, bool high) noexcept
{
    const auto w0 = 2.0 * pi * freqHz / sampleRate;
    const auto cosW = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * q);
    const auto a0 = 1.0 + alpha;
    const auto edge = high ? (1.0 + cosW) / 2.0 : (1.0 - cosW) / 2.0;
    const auto middle = high ? -(1.0 + cosW) : 1.0 - cosW;
    return { edge / a0, middle / a0, edge / a0, -2.0 * cosW / a0, (1.0 - alpha) / a0 };
}

void appendButterworth (double freqHz, double slope, double q, double sampleRate, bool high, BandSections& out) noexcept
{
    // 24 dB/oct gives order 4 and two second-order sections; 18 gives order 3, one first-order
    // plus one second-order section.
    const auto order = roundHalfAway (slope / 6.0);
    double qs[8] {};
    bool firstOrder = false;
    const auto numSecondOrder = butterworthSectionQs (order, q, qs, firstOrder);

    if (firstOrder)
    {
        // A bilinear one-pole prewarped with tan; the high-pass puts its zero at z = 1 and the
        // low-pass at z = -1.
        const auto k = std::tan (pi * freqHz / sampleRate);
        const auto a1 = (k - 1.0) / (k + 1.0);

        if (high)
            appendSection (out, { 1.0 / (k + 1.0), -1.0 / (k + 1.0), 0.0, a1, 0.0 });
        else
            appendSection (out, { k / (k + 1.0), k / (k + 1.0), 0.0, a1, 0.0 });
    }

    for (int i = 0; i < numSecondOrder; ++i)
        appendSection (out, rbjPass (freqHz, qs[i], sampleRate, high));
}

/** Complex division by Smith's scaling; a zero or non-finite denominator gives NaN. */
std::complex<double> divideScaled (std::complex<double> n, std::complex<double> d) noexcept
{
    // Returns NaN for a zero or non-finite denominator, so a bad section spoils the response where
    // a division by zero would otherwise occur.
    const auto c = d.real(), e = d.imag();

    if (! std::isfinite (c) || ! std::isfinite (e) || (c == 0.0 && e == 0.0))
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };

    if (std::abs (c) >= std::abs (e))
    {
        // Dividing by the larger part keeps the ratio r at most 1 in magnitude, which avoids
        // overflow when squaring.
        const auto r = e / c, den = c + e * r;
        return { (n.real() + n.imag() * r) / den, (n.imag() - n.real() * r) / den };
    }

    const auto r = c / e, den = c * r + e;
    return { (n.real() * r + n.imag()) / den, (n.imag() * r - n.real()) / den };
}

// Every design reachable from the parameter ranges (10 Hz .. 0.475 fs, Q up to 40, up to 60 dB after the
// gain scale) at 44.1 to 192 kHz keeps its poles at least about 1e-7 inside the unit circle; this margin
// only refuses designs that are unstable or as good as marginal in double precision.
constexpr double maxPoleRadius = 1.0 - 1.0e-9;

bool hasFiniteCoefficients (const BandSections& design) noexcept
{
    for (int k = 0; k < design.count; ++k)
    {
        const auto& c = design.sections[(size_t) k];

        if (! (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1) && std::isfinite (c.a2)))
            return false;
    }

    return true;
}

// Largest pole magnitude of 1 + a1 z^-1 + a2 z^-2: a complex pair has magnitude sqrt(a2), and two
// real poles are compared root by root.
double poleRadius (double a1, double a2) noexcept
{
    const auto d = a1 * a1 - 4.0 * a2;

    if (d < 0.0)
        return std::sqrt (a2);

    const auto root = std::sqrt (d);
    return std::max (std::abs ((-a1 - root) / 2.0), std::abs ((-a1 + root) / 2.0));
}
} // namespace

//==============================================================================
SectionCoeffs designMatchedPeak (double freqHz, double gainDb, double q, double sampleRate) noexcept
{
    const auto g = dbToGain (gainDb);
    const auto w = 2.0 * pi * freqHz / sampleRate;
    // Damping of the analogue peak, with Q scaled by sqrt(g) so that boosts and cuts of equal size
    // mirror each other.
    const auto zeta = 1.0 / (2.0 * std::sqrt (g) * q);

    double a1;

    // The poles map the analogue resonator's poles through exp(s w): a complex pair while zeta is
    // at most 1, two real poles above that.
    if (zeta <= 1.0)
    {
        a1 = -2.0 * std::exp (-zeta * w) * std::cos (std::sqrt (1.0 - zeta * zeta) * w);
    }
    else
    {
        // 2 e^(-zeta w) cosh(sqrt(zeta^2 - 1) w), written as the sum of the two real poles so that a
        // heavily damped design cannot overflow cosh while its exponential underflows.
        const auto root = std::sqrt (zeta * zeta - 1.0);
        a1 = -(std::exp (-(zeta - root) * w) + std::exp (-(zeta + root) * w));
    }

    const auto a2 = std::exp (-2.0 * zeta * w);

    const auto sinHalf = std::sin (w / 2.0);
    // phi1 = sin^2(w/2) and phi0 = cos^2(w/2); freqHz must be above 0, since phi1 is squared in
    // the bigB2 denominator.
    const auto phi1 = sinHalf * sinHalf;
    const auto phi0 = 1.0 - phi1;
    const auto bigA0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const auto bigA1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const auto bigA2 = -4.0 * a2;

    const auto g2 = g * g;
    const auto r2 = g2 * (bigA1 - bigA0 + 4.0 * (phi0 - phi1) * bigA2);
    // bigA0, bigA1 and bigA2 are the denominator's power-response terms in phi0 and phi1. bigB1
    // and bigB2 are solved for the numerator's power response from them and from g, and b0, b1 and
    // b2 are then recovered from those terms through square roots.
    const auto bigB2 = ((bigA0 * phi0 + bigA1 * phi1 + 4.0 * phi0 * phi1 * bigA2) * g2 - r2 * phi1 - bigA0) / (4.0 * phi1 * phi1);
    const auto bigB1 = r2 + bigA0 + 4.0 * (phi1 - phi0) * bigB2;

    const auto sqrtA0 = std::sqrt (bigA0), sqrtB1 = std::sqrt (bigB1);
    const auto w2 = (sqrtA0 + sqrtB1) / 2.0;
    const auto b0 = (w2 + std::sqrt (w2 * w2 + bigB2)) / 2.0;
    const auto b1 = (sqrtA0 - sqrtB1) / 2.0;
    // b2 follows from the product b0 * b2 = -bigB2 / 4.
    const auto b2 = -bigB2 / (4.0 * b0);

    return { b0, b1, b2, a1, a2 };
}

void designHighOrderBell (double freqHz, double gainDb, double q, int order, double sampleRate, BandSections& out) noexcept
{
    out.count = 0;

    // A gain within 1e-6 dB of zero, or an order below 1, leaves the design empty.
    if (std::abs (gainDb) < 1.0e-6 || order < 1)
        return;

    const auto g = dbToGain (gainDb);
    // At the centre each of the order's n prototype roots contributes g0 * g0, so the product over
    // all of them is g. Order 4 at +12 dB has g0 = 10^(12/160), about 1.19.
    const auto g0 = std::pow (g, 1.0 / (2.0 * order));

    const auto delta = 1.0 / (2.0 * q);
    const auto u = std::sqrt (1.0 + delta * delta);
    // The edges sit geometrically about freq: their product is freq^2 and their difference is freq
    // / Q.
    const auto lowEdgeHz = (u - delta) * freqHz;
    const auto highEdgeHz = (u + delta) * freqHz;
    // The edges are clamped to 10 Hz and 0.497 fs before prewarping with tan, so the upper edge
    // stays below Nyquist, where tan diverges.
    const auto wl = std::tan (pi * std::max (lowEdgeHz, 10.0) / sampleRate);
    const auto wu = std::tan (pi * std::min (highEdgeHz, 0.497 * sampleRate) / sampleRate);
    // d is the prewarped centre squared and b the prewarped bandwidth, the two terms of the s ->
    // (s^2 + d)/s transform.
    const auto d = wl * wu;
    const auto b = wu - wl;

    for (int i = 1; i <= order / 2; ++i)
    {
        // Left-half-plane Butterworth angles: for order 4, i = 1 and 2 give 112.5 and 157.5
        // degrees, each standing for itself and its conjugate.
        const auto theta = (2.0 * i - 1.0) * pi / (2.0 * order) + pi / 2.0;
        const auto unit = std::complex<double> (std::cos (theta), std::sin (theta));
        const auto zero = g0 * b * unit;
        const auto pole = (b / g0) * unit;

        // Low-pass to band-pass: each prototype root splits into a pair around the centre.
        const auto zeroRoot = std::sqrt (zero * zero - 4.0 * d);
        const auto poleRoot = std::sqrt (pole * pole - 4.0 * d);

        // Each half of the split root pair becomes its own section, so each loop pass appends two
        // sections.
        appendSection (out, bilinearFromRoots ((zero + zeroRoot) / 2.0, (pole + poleRoot) / 2.0));
        appendSection (out, bilinearFromRoots ((zero - zeroRoot) / 2.0, (pole - poleRoot) / 2.0));
    }

    if (order % 2 == 1)
    {
        // The odd order's real root at -1 becomes one section, (s^2 + b g0 s + d) / (s^2 + (b/g0)
        // s + d), bilinear-transformed and divided by its constant term f.
        const auto f = 1.0 + b / g0 + d;
        appendSection (out, { (1.0 + b * g0 + d) / f, 2.0 * (d - 1.0) / f, (1.0 - b * g0 + d) / f, 2.0 * (d - 1.0) / f, (1.0 - b / g0 + d) / f });
    }
}

double shelfSlopeFromShape (double shape, double gainDb) noexcept
{
    // Shape 0 gives S = 0.3, shape 0.5 gives 1 and shape 1 gives 4.
    auto s = shape <= 0.5 ? 0.3 + 1.4 * shape : 1.0 + 6.0 * (shape - 0.5);
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto c = 1.0 - 2.0 / (a + 1.0 / a);

    // With A + 1/A = 2/(1 - c), the shelf's square-root argument stays positive only for S < 1/c,
    // and 0.98 keeps a margin below that. At 0 dB c is 0, so no cap applies.
    if (c > 0.0)
        s = std::min (s, 0.98 / c);

    return s;
}

SectionCoeffs designRbjLowShelf (double freqHz, double gainDb, double shape, double sampleRate) noexcept
{
    return rbjShelf (freqHz, gainDb, shape, sampleRate, false);
}

SectionCoeffs designRbjHighShelf (double freqHz, double gainDb, double shape, double sampleRate) noexcept
{
    return rbjShelf (freqHz, gainDb, shape, sampleRate, true);
}

SectionCoeffs designMatchedShelf (double cornerNyquist, double gain, bool mirror) noexcept
{
    // Gains within 1e-6 of unity return a default-constructed section.
    if (std::abs (1.0 - gain) < 1.0e-6)
        return {};

    const auto givenGain = gain;
    // The low shelf is designed as the high shelf of 1/gain, and its numerator is then scaled by
    // the given gain, which swaps the two ends of the curve.
    const auto g = mirror ? 1.0 / gain : gain;
    const auto wc4 = std::pow (cornerNyquist, 4.0);

    const auto analogPower = [g, wc4] (double omega)
    {
        const auto w4 = omega * omega * omega * omega;
        // Analogue power response, 1 at DC and g^2 far above the corner; omega is measured in
        // units of Nyquist.
        return (g * w4 + wc4) / (w4 / g + wc4);
    };
    const auto sinSquared = [] (double omega)
    {
        const auto s = std::sin (pi * omega / 2.0);
        return s * s;
    };

    // fn is the analogue power at Nyquist.
    const auto fn = analogPower (1.0);
    const auto wc2 = cornerNyquist * cornerNyquist;
    // Two further frequencies derived from the corner; the design's power is fitted to the
    // analogue curve at omega1, omega2 and Nyquist through p, bq, cq and dq below.
    const auto omega1 = cornerNyquist / std::sqrt (0.16 + 1.543 * wc2);
    const auto omega2 = cornerNyquist / std::sqrt (0.947 + 3.806 * wc2);
    const auto m1 = analogPower (omega1), s1 = sinSquared (omega1);
    const auto m2 = analogPower (omega2), s2 = sinSquared (omega2);

    const auto p = (m1 - 1.0) * (1.0 - s1);
    const auto bq = s2 * s2 * (fn - m2);
    const auto cq = (m2 - 1.0) * (1.0 - s2);
    const auto dq = s1 * s1 * (fn - m1);

    const auto y = (bq * p - cq * dq) / (-bq * s1 * p + s2 * cq * dq);
    const auto x = (p + y * s1 * p) / dq;
    const auto e = x * fn;

    const auto f = (y - e) / 4.0;
    const auto k = (y - x) / 4.0;
    const auto i = (std::sqrt (x) + 1.0) / 2.0;
    const auto l = (std::sqrt (e) + 1.0) / 2.0;
    const auto o = 2.0 / (std::sqrt (i * i + k) + i);
    const auto qn = (std::sqrt (l * l + f) + l) / 2.0;

    const auto scale = mirror ? givenGain : 1.0;
    // Only the numerator takes the mirror scale, so the poles are the same for a low shelf and a
    // high shelf.
    return { qn * o * scale, (1.0 - l) * o * scale, -f * o * scale / (4.0 * qn), (1.0 - i) * o, -k * o * o / 4.0 };
}

SectionCoeffs designMatchedHighShelf (double freqHz, double gainDb, double sampleRate) noexcept
{
    return designMatchedShelf (2.0 * freqHz / sampleRate, dbToGain (gainDb), false);
}

SectionCoeffs designMatchedLowShelf (double freqHz, double gainDb, double sampleRate) noexcept
{
    return designMatchedShelf (2.0 * freqHz / sampleRate, dbToGain (gainDb), true);
}

int butterworthSectionQs (int order, double q, double qs[8], bool& firstOrder) noexcept
{
    // Order 17 yields 8 second-order Qs, which fills qs; any higher order is cut to 17.
    order = std::clamp (order, 0, 17);
    firstOrder = order % 2 == 1;
    const auto count = order / 2;

    for (int i = 1; i <= count; ++i)
    {
        // Odd orders use angles i*pi/order and even orders (2i - 1)*pi/(2*order). For order 4 the
        // Qs are 1/(2 cos 22.5 deg), about 0.541, and 1/(2 cos 67.5 deg), about 1.307.
        const auto angle = firstOrder ? i * pi / order : (2.0 * i - 1.0) * pi / (2.0 * order);
        qs[i - 1] = 1.0 / (2.0 * std::cos (angle));
    }

    if (count > 0)
    {
        int sharpest = 0;

        for (int i = 1; i < count; ++i)
            if (qs[i] > qs[sharpest])
                sharpest = i;

        // Only the highest-Q section takes the resonance, scaled by q / 0.7071. At q = 0.7071 the
        // response stays plain Butterworth; order 4 with q = 1.414 raises 1.307 to about 2.613.
        qs[sharpest] *= q / butterworthQ;
    }

    return count;
}

void designButterworthHighPass (double freqHz, double slope, double q, double sampleRate, BandSections& out) noexcept
{
    out.count = 0;
    appendButterworth (freqHz, slope, q, sampleRate, true, out);
}

void designButterworthLowPass (double freqHz, double slope, double q, double sampleRate, BandSections& out) noexcept
{
    out.count = 0;
    appendButterworth (freqHz, slope, q, sampleRate, false, out);
}

void designBandPass (double freqHz, double q, double slope, double sampleRate, BandSections& out) noexcept
{
    out.count = 0;
    // The corners lie 1/(2Q) octave either side of freq: Q = 1 puts them at freq / sqrt 2 and freq
    // * sqrt 2.
    const auto lowHz = clampFrequency (freqHz * std::pow (2.0, -1.0 / (2.0 * q)), sampleRate);
    const auto highHz = clampFrequency (freqHz * std::pow (2.0, 1.0 / (2.0 * q)), sampleRate);

    appendButterworth (lowHz, slope, butterworthQ, sampleRate, true, out);
    appendButterworth (highHz, slope, butterworthQ, sampleRate, false, out);

    if (out.count > 0)
    {
        // The first section's numerator is rescaled so that the cascade passes exactly unity at
        // freqHz.
        const auto magnitude = std::abs (cascadeResponseAt (out, freqHz, sampleRate));

        // A vanishing response skips the rescale rather than dividing by near zero.
        if (magnitude > 1.0e-12)
        {
            auto& first = out.sections[0];
            first.b0 /= magnitude;
            first.b1 /= magnitude;
            first.b2 /= magnitude;
        }
    }
}

void designBandFilter (const EqBandRecord& band, double sampleRate, double gainScale, BandSections& out) noexcept
{
    out.count = 0;

    const auto freqHz = clampFrequency (band.freq, sampleRate);
    // Each parameter is clamped here, so the designs below can rely on these ranges.
    const auto q = std::clamp (band.q, 0.025, 40.0);
    const auto shape = std::clamp (band.shape, 0.0, 1.0);
    const auto slope = std::clamp (band.slope, 12.0, 96.0);
    // The gain is clamped to plus or minus 30 dB before the 0..2 scale, so the applied gain
    // reaches plus or minus 60 dB.
    const auto gainDb = std::clamp (band.gain, -30.0, 30.0) * std::clamp (gainScale, 0.0, 2.0);
    // A shape of exactly 0.5 selects the matched shelf designs, and any other shape the cookbook
    // ones.
    const bool neutralShape = std::abs (shape - 0.5) < 1.0e-6;

    switch (band.type)
    {
        case EqBandType::bell:
        {
            // Order 1 uses the single matched peak, and higher orders the band-pass-transformed
            // prototype.
            const auto order = slope <= 12.0 ? 1 : bellOrderForSlope (slope);

            if (order == 1)
                appendSection (out, designMatchedPeak (freqHz, gainDb, q, sampleRate));
            else
                designHighOrderBell (freqHz, gainDb, q, order, sampleRate, out);
            break;
        }
        case EqBandType::lowShelf:
            appendSection (out, neutralShape ? designMatchedLowShelf (freqHz, gainDb, sampleRate)
                                             : designRbjLowShelf (freqHz, gainDb, shape, sampleRate));
            break;
        case EqBandType::highShelf:
            appendSection (out, neutralShape ? designMatchedHighShelf (freqHz, gainDb, sampleRate)
                                             : designRbjHighShelf (freqHz, gainDb, shape, sampleRate));
            break;
        case EqBandType::highPass:
            designButterworthHighPass (freqHz, slope, q, sampleRate, out);
            break;
        case EqBandType::lowPass:
            designButterworthLowPass (freqHz, slope, q, sampleRate, out);
            break;
        case EqBandType::notch:
        {
            // Cookbook notch: b0 = b2 = 1/(1 + alpha), and b1 equals a1.
            const auto w0 = 2.0 * pi * freqHz / sampleRate;
            const auto alpha = std::sin (w0) / (2.0 * q);
            const auto b = 1.0 / (1.0 + alpha);
            const auto a1 = -2.0 * std::cos (w0) / (1.0 + alpha);
            appendSection (out, { b, a1, b, a1, (1.0 - alpha) / (1.0 + alpha) });
            break;
        }
        case EqBandType::bandPass:
            designBandPass (freqHz, q, slope, sampleRate, out);
            break;
        case EqBandType::tiltShelf:
            if (neutralShape)
            {
                // The tilt splits the gain between two opposite shelves at one corner: +6 dB cuts
                // the lows by 3 dB and lifts the highs by 3 dB.
                const auto corner = 2.0 * freqHz / sampleRate;
                appendSection (out, designMatchedShelf (corner, dbToGain (-gainDb / 2.0), true));
                appendSection (out, designMatchedShelf (corner, dbToGain (gainDb / 2.0), false));
            }
            else
            {
                appendSection (out, designRbjLowShelf (freqHz, -gainDb / 2.0, shape, sampleRate));
                appendSection (out, designRbjHighShelf (freqHz, gainDb / 2.0, shape, sampleRate));
            }
            break;
        default:
            break;
    }
}

bool isSectionSound (const SectionCoeffs& c) noexcept
{
    if (! (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1) && std::isfinite (c.a2)))
        return false;

    const auto r = poleRadius (c.a1, c.a2);
    return std::isfinite (r) && r < maxPoleRadius;
}

bool installBandDesign (BandFilterSet& set, const EqBandRecord& band, double sampleRate, double gainScale, bool clearState) noexcept
{
    BandSections design;
    designBandFilter (band, sampleRate, gainScale, design);

    // Every section is checked before any is installed, so a refused design leaves the set's
    // coefficients, count and placement as they were.
    for (int k = 0; k < design.count; ++k)
        if (! isSectionSound (design.sections[(size_t) k]))
            return false;

    set.sectionCount = design.count;

    for (int k = 0; k < design.count; ++k)
    {
        set.setCoefficients (k, design.sections[(size_t) k]);

        // clearState zeroes both state words of each lane of every installed section.
        if (clearState)
        {
            auto& s = set.sections[(size_t) k];
            s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0;
        }
    }

    set.placement = band.placement;
    return true;
}

std::complex<double> cascadeResponseAt (const BandSections& sections, double freqHz, double sampleRate) noexcept
{
    const auto w = 2.0 * pi * freqHz / sampleRate;
    // z^-1 evaluated at the frequency, so z2 is z^-2.
    const auto z1 = std::complex<double> (std::cos (w), -std::sin (w));
    const auto z2 = z1 * z1;
    std::complex<double> h { 1.0, 0.0 };

    for (int k = 0; k < sections.count; ++k)
    {
        const auto& s = sections.sections[(size_t) k];
        // A section whose denominator is zero at this frequency turns the whole product into NaN.
        h *= divideScaled (s.b0 + s.b1 * z1 + s.b2 * z2, 1.0 + s.a1 * z1 + s.a2 * z2);
    }

    return h;
}

double sectionPowerAt (double b0, double b1, double b2, double a1, double a2, double freqHz, double sampleRate) noexcept
{
    const auto w = 2.0 * pi * freqHz / sampleRate;
    const auto c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    const auto numRe = b0 + b1 * c1 + b2 * c2, numIm = b1 * s1 + b2 * s2;
    const auto denRe = 1.0 + a1 * c1 + a2 * c2, denIm = a1 * s1 + a2 * s2;
    // |H|^2 in closed form, without going through complex arithmetic.
    return (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
}

double proportionalBellQ (double q, double gainDb, double gainScale) noexcept
{
    // Q grows as the scaled gain falls below 6 dB and shrinks above it: at 0 dB it is multiplied
    // by about 1.41, at 26 dB by about 0.316.
    return std::clamp (q * std::pow (10.0, (6.0 - std::abs (gainDb * gainScale)) / 40.0), 0.025, 40.0);
}

bool designBandForResponse (const EqBandRecord& band, double sampleRate, double gainScale, BandSections& out) noexcept
{
    designBandFilter (band, sampleRate, gainScale, out);

    // The response path refuses only non-finite coefficients, with no pole check; a refused band
    // is left out of the curve.
    if (hasFiniteCoefficients (out))
        return true;

    out.count = 0;
    return false;
}

double cascadeMagnitudeDb (const BandSections& sections, double freqHz, double sampleRate) noexcept
{
    // The magnitude floor of 1e-12 caps deep notches at -240 dB and keeps log10 finite.
    return 20.0 * std::log10 (std::max (std::abs (cascadeResponseAt (sections, freqHz, sampleRate)), 1.0e-12));
}

void sampleEqPowerResponse (const std::function<float (const juce::String&)>& reader,
                            double sampleRate,
                            const double* freqsHz,
                            int count,
                            double* power)
{
    // The gain_scale parameter is read in percent, so 100 gives a scale of 1.
    const auto gainScale = (double) reader ("gain_scale") / 100.0;

    // power[] holds the running sum in dB until the end.
    for (int j = 0; j < count; ++j)
        power[j] = 0.0;

    BandSections design;

    for (int b = 0; b < numBands; ++b)
    {
        const auto read = [&] (const char* key) { return (double) reader (bandParameterId (b, key)); };

        // Inactive or bypassed bands add nothing to the curve.
        if (read ("active") < 0.5 || read ("bypass") >= 0.5)
            continue;

        EqBandRecord band;
        band.active = true;
        band.type = (std::int32_t) read ("type");
        band.placement = (std::int32_t) read ("placement");
        band.freq = read ("freq");
        band.gain = read ("gain");
        band.q = read ("q");
        band.shape = read ("shape");
        band.slope = read ("slope");

        // Proportional Q is applied here as well, so the curve matches a bell whose Q follows its
        // gain.
        if (band.type == EqBandType::bell && read ("prop_q") >= 0.5)
            band.q = proportionalBellQ (band.q, band.gain, gainScale);

        if (! designBandForResponse (band, sampleRate, gainScale, design))
            continue;

        for (int j = 0; j < count; ++j)
            power[j] += cascadeMagnitudeDb (design, freqsHz[j], sampleRate);
    }

    // The summed dB is turned back into a power ratio: +6.02 dB gives about 4.
    for (int j = 0; j < count; ++j)
        power[j] = std::pow (10.0, power[j] / 10.0);
}

} // namespace qn::plugin
