#include "modules/color/TransientShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{
namespace
{
double magnitude (float x) noexcept
{
    return std::isfinite (x) ? std::abs ((double) x) : 0.0;
}

double smoothTowards (double state, double input, double attack, double release) noexcept
{
    return (state - input) * (input > state ? attack : release) + input;
}

[[gnu::always_inline]] inline double gateOpening (double fast) noexcept
{
    return smoothStep ((qn::dsp::fastDecibels (fast, 20.0, -80.0) + 80.0) / 20.0);
}

// How far the fast envelope stands above the slow one, 0..1; inlined so that block loops vectorise.
[[gnu::always_inline]] inline double attackAmount (double fast, double slow) noexcept
{
    const auto ratioDb = qn::dsp::fastDecibels (std::max (1.0e-9, fast) / std::max (1.0e-9, slow), 20.0, 0.0);
    const auto riseDb = slow * 1.18 >= fast ? 0.0 : ratioDb;

    // Nothing below -80 dBFS counts as an attack; the gate opens smoothly up to -60 dBFS.
    const auto gate = fast < 1.0e-4 ? 0.0 : (fast < 0.001 ? gateOpening (fast) : 1.0);
    return gate * std::clamp ((riseDb - 1.5) / 10.5, 0.0, 1.0);
}

// log2 (x) in single precision for positive normal x, within 3e-7 of the exact value, for the block form's
// attack amounts: an amount's error reaches the gain about seven times smaller, far below the output's
// rounding.
[[gnu::always_inline]] inline float log2Single (float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t> (x);
    const auto exponent = (float) (std::int32_t) ((bits >> 23) & 0xffu) - 127.0f;
    const auto mantissa = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u);

    // Centred on 1 as fastLog2 is: m in [sqrt(1/2), sqrt(2)).
    const auto high = mantissa >= 1.41421356f;
    const auto m = high ? 0.5f * mantissa : mantissa;
    const auto e = high ? exponent + 1.0f : exponent;
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto z = s * s;
    const auto series = 1.0f + z * (1.0f / 3.0f + z * (1.0f / 5.0f + z * (1.0f / 7.0f + z * (1.0f / 9.0f))));
    return e + 2.88539008f * s * series;
}

// The soften gain pulling the held peak towards -22 dBFS, and the preserve lift from the transient
// envelope; shared by the per-sample and block forms so that both round alike.
[[gnu::always_inline]] inline float softenGain (double heldPeak, double amount, double on) noexcept
{
    const auto g = heldPeak / 0.07943282347242814;
    const auto r = std::clamp (3.5 / std::sqrt (g * g + 1.0), 0.5011872336272722, 1.9952623149688795);
    return (float) (1.0 - (r - 1.0) * on * amount);
}

[[gnu::always_inline]] inline float preserveDb (double transient, double amount, double on) noexcept
{
    return (float) std::clamp (6.0 * amount * transient * on, -6.0, 6.0);
}

[[gnu::always_inline]] inline float preserveGain (float db) noexcept
{
    if (db >= -2.5e-7f && db <= 5.0e-7f)
        return 1.0f;

    return (float) qn::dsp::fastGainFromDb ((double) db);
}
} // namespace

void TransientShaper::prepare (double osRate, std::int32_t numChannels) noexcept
{
    const auto rate = std::isfinite (osRate) && osRate >= 1000.0 && osRate <= 10000000.0 ? osRate : 48000.0;
    channels = numChannels == 1 ? 1 : 2;
    const auto s = rate / 1000.0;
    rampLength = std::max (1, (std::int32_t) std::lround (0.02 * rate));
    holdLength = std::max (1, (std::int32_t) std::lround (0.01 * rate));
    fastAttack = std::exp (-1.0 / (0.5 * s));
    fastRelease = std::exp (-1.0 / (35.0 * s));
    slowAttack = std::exp (-1.0 / (20.0 * s));
    slowRelease = std::exp (-1.0 / (150.0 * s));
    transientAttack = std::exp (-1.0 / (3.0 * s));
    transientRelease = std::exp (-1.0 / (40.0 * s));
    peakRelease = std::exp (-1.0 / (100.0 * s));
    reset();
}

void TransientShaper::reset() noexcept
{
    amountRamp.setAll (0.0);
    switchRamp.setAll (0.0);
    fast = slow = transient = peak = 0.0;
    holdLeft = 0;
    gainDb = 0.0f;
    gainLinear = 1.0f;
    softenMode = false;
}

void TransientShaper::setTargets (float dynamics, bool dynamicsOn) noexcept
{
    const auto amount = std::isfinite (dynamics) ? std::clamp ((double) dynamics, -1.0, 1.0) : 0.0;
    amountRamp.setTarget (amount, rampLength);
    switchRamp.setTarget (dynamicsOn ? 1.0 : 0.0, rampLength);
}

double TransientShaper::largest (float left, float right) const noexcept
{
    return channels == 2 ? std::max (magnitude (left), magnitude (right)) : magnitude (left);
}

[[gnu::always_inline]] inline void TransientShaper::followStep (double in, double out, double& f, double& s, double& p, std::int32_t& left) const noexcept
{
    // Selects rather than branches: on noise these conditions flip at random and mispredict.
    const auto rising = out >= p * 0.9999;
    const auto holding = left > 0;
    const auto released = std::max (p * peakRelease, out);
    p = rising ? std::max (out, p) : (holding ? p : released);
    left = rising ? holdLength : (holding ? left - 1 : left);

    f = smoothTowards (f, in, fastAttack, fastRelease);
    s = smoothTowards (s, in, slowAttack, slowRelease);
}

void TransientShaper::follow (float preL, float preR, float postL, float postR) noexcept
{
    followStep (largest (preL, preR), largest (postL, postR), fast, slow, peak, holdLeft);
}

float TransientShaper::gainFor (double v, double heldPeak) noexcept
{
    transient = smoothTowards (transient, v, transientAttack, transientRelease);

    if (transient < 1.0e-15)
        transient = 0.0;

    const auto amount = amountRamp.next();
    const auto on = switchRamp.next();
    softenMode = false;

    if (amount == 0.0 || on == 0.0)
    {
        gainDb = 0.0f;
        return 1.0f;
    }

    if (amount < 0.0)
    {
        softenMode = true;
        gainLinear = softenGain (heldPeak, amount, on);
        return gainLinear;
    }

    gainDb = preserveDb (transient, amount, on);
    return preserveGain (gainDb);
}

float TransientShaper::process (float preL, float preR, float postL, float postR) noexcept
{
    follow (preL, preR, postL, postR);
    return gainFor (attackAmount (fast, slow), peak);
}

QN_COLOR_WIDEST_VECTORS void TransientShaper::magnitudes (const std::array<const float*, 4>& signals, std::size_t n, double* ins,
                                                        double* outs) const noexcept
{
    // magnitude without a branch, on the bits: the sign cleared, a non-finite sample (exponent all ones)
    // counts as 0, and non-negative floats order as their bits do, so that the larger is an integer
    // maximum; as float compares and selects the loop built into slow mask operations. Widening is exact
    // and keeps the order, so the larger float widened is the larger double.
    const auto finite = [] (float x)
    {
        const auto a = std::bit_cast<std::uint32_t> (x) & 0x7fffffffu;
        return a < 0x7f800000u ? a : 0u;
    };

    const auto largestOf = [n, finite] (const float* __restrict left, const float* __restrict right, double* __restrict out, bool stereo)
    {
        if (stereo)
            for (std::size_t i = 0; i < n; ++i)
                out[i] = (double) std::bit_cast<float> (std::max (finite (left[i]), finite (right[i])));
        else
            for (std::size_t i = 0; i < n; ++i)
                out[i] = (double) std::bit_cast<float> (finite (left[i]));
    };

    largestOf (signals[0], signals[1], ins, channels == 2);
    largestOf (signals[2], signals[3], outs, channels == 2);
}

QN_FUSED_WIDEST_VECTORS void TransientShaper::attackAmounts (const double* fasts, double* slowsToAmounts, std::size_t n) noexcept
{
    // attackAmount with the gate's opening left out, which frames inside it (rare) get after; the ratio's
    // logarithm in single precision, eight to a vector.
    auto* const amounts = slowsToAmounts;

    // Where the fast envelope stands nowhere above the slow one by the rise's margin, every amount is 0:
    // a steady signal's batches skip the logarithms.
    std::uint64_t rising = 0;

    // Where a frame rises, fast > 1.18 slow >= 0 (envelopes of magnitudes are never negative): fast's bits
    // are nonzero there, so the or is nonzero exactly when some frame rises.
    for (std::size_t i = 0; i < n; ++i)
        rising |= simd::bitsOf (slowsToAmounts[i] * 1.18 >= fasts[i] ? 0.0 : fasts[i]);

    if (rising == 0)
    {
        std::fill (amounts, amounts + n, 0.0);
        return;
    }

    // The selects in the doubles' lanes, converted after: a double comparison choosing between floats
    // does not vectorise in the SSE2 build.
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto fast = fasts[i], slow = slowsToAmounts[i];
        const auto ratio = std::max (1.0e-9f, (float) fast) / std::max (1.0e-9f, (float) slow);
        const auto ratioDb = 6.02059991f * log2Single (ratio);
        const auto riseDb = (float) (slow * 1.18 >= fast ? 0.0 : (double) ratioDb);
        amounts[i] = fast < 1.0e-4 ? 0.0 : (double) std::clamp ((riseDb - 1.5f) / 10.5f, 0.0f, 1.0f);
    }

    // 1e-4 <= fast < 1e-3 from the differences' signs, without a select (two comparisons' select did not
    // vectorise in the SSE2 build): the sign bit of the or is set where a fast envelope was inside.
    std::uint64_t opening = 0;

    for (std::size_t i = 0; i < n; ++i)
        opening |= ~simd::bitsOf (fasts[i] - 1.0e-4) & simd::bitsOf (fasts[i] - 0.001);

    if ((opening >> 63) != 0)
        for (std::size_t i = 0; i < n; ++i)
            if (fasts[i] >= 1.0e-4 && fasts[i] < 0.001)
                amounts[i] = gateOpening (fasts[i]) * amounts[i];
}

void TransientShaper::finishGains (float* gains, std::size_t count, const double* amounts, const double* transients, const double* peaks,
                                   bool settled) noexcept
{
    if (! settled)
    {
        for (std::size_t i = 0; i < count; ++i)
            gains[i] = gainFor (amounts[i], peaks[i]);

        return;
    }

    const auto amount = amountRamp.current;
    const auto on = switchRamp.current;
    softenMode = false;

    if (amount == 0.0 || on == 0.0)
    {
        gainDb = 0.0f;
        std::fill (gains, gains + count, 1.0f);
    }
    else if (amount < 0.0)
    {
        for (std::size_t i = 0; i < count; ++i)
            gains[i] = softenGain (peaks[i], amount, on);

        softenMode = true;
        gainLinear = gains[count - 1];
    }
    else
    {
        float db = 0.0f;

        for (std::size_t i = 0; i < count; ++i)
        {
            db = preserveDb (transients[i], amount, on);
            gains[i] = preserveGain (db);
        }

        gainDb = db;
    }
}

float TransientShaper::displayDb() const noexcept
{
    return softenMode ? 20.0f * std::log10 (gainLinear) : gainDb;
}

} // namespace qn::color
