/*
 * Computes, frame by frame, the gain that brings the processed signal to the loudness of the
 * reference. prepare derives the K-weighting sections for the rate and then resets. process and
 * processBlock run both signals through two weighting sections per channel and square the result.
 * adapt smooths those powers and sets a clamped power-ratio target at intervals, and the gain
 * eases towards it. follow fades the gain in from unity through the enable ramp, and processBlock
 * works on the same filter states and estimates as process.
 */
#include "modules/color/LoudnessMatcher.h"

#include "modules/color/ColorMath.h"

#include <type_traits>

namespace qn::color
{
namespace
{
// The two K-weighting sections as published for 48 kHz: a high shelf and a high-pass.
constexpr std::array<double, 6> kStage1 { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                          1.0, -1.69065929318241, 0.73248077421585 };
constexpr std::array<double, 6> kStage2 { 1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621 };

// Maps a 48 kHz section to another rate by z^-1 -> (t + r z^-1) / (r + t z^-1), r = 1 + rate/48000,
// t = 1 - rate/48000, normalised to a0 = 1; at 48 kHz (r = 2, t = 0) it returns the section unchanged.
dsp::BiquadSection remap (const std::array<double, 6>& c, double rate) noexcept
{
    // At 96 kHz r = 3 and t = -1; at 44.1 kHz r = 1.91875 and t = 0.08125.
    const auto r = 1.0 + rate / 48000.0;
    const auto t = 1.0 - rate / 48000.0;
    const auto map = [r, t] (double x0, double x1, double x2)
    {
        return std::array<double, 3> { x0 * r * r + x1 * t * r + x2 * t * t,
                                       2.0 * x0 * r * t + x1 * (t * t + r * r) + 2.0 * x2 * t * r,
                                       x0 * t * t + x1 * r * t + x2 * r * r };
    };
    // The section stores no a0, so after the substitution every coefficient is divided by the
    // mapped a0.
    const auto b = map (c[0], c[1], c[2]);
    const auto a = map (c[3], c[4], c[5]);

    dsp::BiquadSection q;
    q.b0 = b[0] / a[0];
    q.b1 = b[1] / a[0];
    q.b2 = b[2] / a[0];
    q.a1 = a[1] / a[0];
    q.a2 = a[2] / a[0];
    return q;
}

std::int32_t samplesOf (double seconds, double rate) noexcept
{
    // At 48 kHz, 0.02 s gives 960 samples; the floor of 1 keeps counters and the ramp length from
    // being zero.
    return std::max (1, (std::int32_t) std::lround (seconds * rate));
}

double averagingCoefficient (double seconds, double rate) noexcept
{
    // The one-pole step whose time constant is seconds·rate samples: at 2 s and 48 kHz it is 1 -
    // exp(-1/96000), about 1.04e-5.
    return 1.0 - std::exp (-1.0 / (seconds * rate));
}
} // namespace

void LoudnessMatcher::prepare (double sampleRate, std::int32_t numChannels) noexcept
{
    // A NaN, infinite or out-of-range rate, such as 22.05 kHz, falls back to 48 kHz, so the
    // constants stay defined.
    const auto rate = std::isfinite (sampleRate) && sampleRate >= 32000.0 && sampleRate <= 192000.0 ? sampleRate : 48000.0;
    channels = numChannels == 1 ? 1 : 2;
    enableLength = updateInterval = samplesOf (0.02, rate);
    silenceLength = samplesOf (0.1, rate);
    fastLength = samplesOf (1.5, rate);
    slowPowerCoeff = averagingCoefficient (2.0, rate);
    slowGainCoeff = averagingCoefficient (0.4, rate);
    fastPowerCoeff = averagingCoefficient (0.2, rate);
    fastGainCoeff = averagingCoefficient (0.25, rate);

    const auto stage1 = remap (kStage1, rate);
    const auto stage2 = remap (kStage2, rate);

    // Even slots take stage 1 and odd slots stage 2, the order in which weigh and blockLoop chain
    // them.
    for (size_t i = 0; i < filters.size(); i += 2)
    {
        filters[i] = stage1;
        filters[i + 1] = stage2;
    }

    reset();
}

void LoudnessMatcher::reset() noexcept
{
    outputGain = 1.0f;
    gain = target = 1.0;
    refPower = wetPower = 0.0;
    updateLeft = updateInterval;
    // With enable at 0 and no ramp running, processBlock takes its off path until
    // setEnabled(true).
    enable.setAll (0.0);
    silentCount = 0;
    fastLeft = 0;

    for (auto& f : filters)
        f.resetState();
}

void LoudnessMatcher::setEnabled (bool on) noexcept
{
    const auto value = on ? 1.0 : 0.0;

    // The fast window restarts only on a real switch to on; a repeated setEnabled(true) lets a
    // running window run out.
    if (value != enable.target && on)
        fastLeft = fastLength;

    enable.setTarget (value, enableLength);
}

void LoudnessMatcher::boost() noexcept
{
    fastLeft = fastLength;
}

[[gnu::always_inline]] inline void LoudnessMatcher::adapt (double pRef, double pWet) noexcept
{
    // The counter saturates at silenceLength; a single frame with power on either side resets it
    // to 0 and resumes adaptation at once.
    silentCount = pRef < 1.0e-10 && pWet < 1.0e-10 ? std::min (silentCount + 1, silenceLength) : 0;

    if (silentCount < silenceLength)
    {
        // fast is taken before the decrement, so the window's last frame still uses the fast
        // coefficients.
        const auto fast = fastLeft > 0;

        if (fastLeft > 0)
            --fastLeft;

        const auto c = fast ? fastPowerCoeff : slowPowerCoeff;
        refPower += (pRef - refPower) * c;
        wetPower += (pWet - wetPower) * c;

        // updateLeft counts only adapting frames. For example, refPower four times wetPower gives
        // target 2 (+6 dB), and the clamp keeps the target within ±12 dB.
        if (--updateLeft <= 0)
        {
            updateLeft = updateInterval;

            // Too little power on either side says nothing about loudness; keep the last ratio.
            if (refPower > 1.0e-8 && wetPower > 1.0e-12)
                target = std::clamp (std::sqrt (refPower / wetPower), 0.251188643150958, 3.981071705534972);
        }

        // The gain eases towards the target on every frame, not only at updates, so it moves
        // smoothly between recomputations.
        gain += (target - gain) * (fast ? fastGainCoeff : slowGainCoeff);
    }
}

[[gnu::always_inline]] inline float LoudnessMatcher::follow (double pRef, double pWet) noexcept
{
    adapt (pRef, pWet);
    const auto e = enable.next();
    // The fade blends from unity: gain 2 at e = 0.5 gives 1.5. An e of exactly 0 returns exactly
    // 1.0f.
    outputGain = e == 0.0 ? 1.0f : (float) (1.0 + (gain - 1.0) * e);
    return outputGain;
}

float LoudnessMatcher::process (float refL, float refR, float wetL, float wetR) noexcept
{
    const auto weigh = [this] (size_t first, float x)
    {
        // The sample is clamped, then run through the stage-1 and stage-2 slots starting at first;
        // its square is the frame's weighted power.
        const auto k = filters[first + 1].processUnchecked (filters[first].processUnchecked (clampFinite (x)));
        return k * k;
    };

    double pRef, pWet;

    if (channels == 2)
    {
        // Stereo power is the mean of both channels; in mono, process never runs slots 2, 3, 6 and
        // 7.
        pRef = (weigh (0, refL) + weigh (2, refR)) * 0.5;
        pWet = (weigh (4, wetL) + weigh (6, wetR)) * 0.5;
    }
    else
    {
        pRef = weigh (0, refL);
        pWet = weigh (4, wetL);
    }

    return follow (pRef, pWet);
}

template <bool Off, bool Halves>
[[gnu::always_inline]] inline void LoudnessMatcher::blockLoop (const float* refL, const float* refR, const float* wetL, const float* wetR,
                                                       float* gains, int n) noexcept
{
    // The four weighting chains (reference left and right, processed left and right) as FourLanes, each
    // lane running exactly process's operations: where the build has no four-lane registers, the
    // reference's pair and the processed pair.
    using Lanes = simd::FourLanes<Halves>;
    Lanes b0a, b1a, b2a, a1a, a2a, s1a, s2a, b0b, b1b, b2b, a1b, a2b, s1b, s2b;
    const auto stereo = channels == 2;

    for (std::size_t c = 0; c < 4; ++c)
    {
        // Lane c carries filters 2c and 2c+1: lane 0 is reference left, 1 reference right, 2
        // processed left and 3 processed right. The states are loaded here and written back after
        // the loop, so process and processBlock can be mixed.
        const auto& f = filters[2 * c];
        const auto& g = filters[2 * c + 1];
        b0a.set (c, f.b0), b1a.set (c, f.b1), b2a.set (c, f.b2), a1a.set (c, f.a1), a2a.set (c, f.a2);
        s1a.set (c, f.s1), s2a.set (c, f.s2);
        b0b.set (c, g.b0), b1b.set (c, g.b1), b2b.set (c, g.b2), a1b.set (c, g.a1), a2b.set (c, g.a2);
        s1b.set (c, g.s1), s2b.set (c, g.s2);
    }

    for (int i = 0; i < n; ++i)
    {
        // In mono the right lanes are fed 0 and refR and wetR are never read.
        const auto rl = clampFinite (refL[i]), rr = stereo ? clampFinite (refR[i]) : 0.0;
        const auto wl = clampFinite (wetL[i]), wr = stereo ? clampFinite (wetR[i]) : 0.0;
        const auto in = Lanes::of (rl, rr, wl, wr);
        Lanes p;

        for (std::size_t h = 0; h < Lanes::parts; ++h)
        {
            const auto x = in.part (h);
            const auto ya = b0a.part (h) * x + s1a.part (h);
            s1a.part (h) = b1a.part (h) * x - a1a.part (h) * ya + s2a.part (h);
            s2a.part (h) = b2a.part (h) * x - a2a.part (h) * ya;
            const auto k = b0b.part (h) * ya + s1b.part (h);
            s1b.part (h) = b1b.part (h) * ya - a1b.part (h) * k + s2b.part (h);
            s2b.part (h) = b2b.part (h) * ya - a2b.part (h) * k;
            p.part (h) = k * k;
        }

        // When off, only the estimates advance; the enable ramp is not stepped, and gains is
        // filled after the loop.
        if constexpr (Off)
            stereo ? adapt ((p[0] + p[1]) * 0.5, (p[2] + p[3]) * 0.5) : adapt (p[0], p[2]);
        else
            gains[i] = stereo ? follow ((p[0] + p[1]) * 0.5, (p[2] + p[3]) * 0.5) : follow (p[0], p[2]);
    }

    for (std::size_t c = 0; c < 4; ++c)
    {
        filters[2 * c].s1 = s1a[c];
        filters[2 * c].s2 = s2a[c];
        filters[2 * c + 1].s1 = s1b[c];
        filters[2 * c + 1].s2 = s2b[c];
    }
}

QN_COLOR_WIDE_VECTORS void LoudnessMatcher::processBlock (const float* refL, const float* refR, const float* wetL, const float* wetR,
                                                          float* gains, int n) noexcept
{
    // off is fixed for the whole block: with the ramp idle at 0, follow would return 1 on every
    // frame, so the fill below matches process.
    const auto off = ! enable.isRunning() && enable.current == 0.0;

    simd::withFourLanesForProcessor ([&] (auto halves) __attribute__ ((always_inline))
    {
        if (off)
            blockLoop<true, halves> (refL, refR, wetL, wetR, gains, n);
        else
            blockLoop<false, halves> (refL, refR, wetL, wetR, gains, n);
    });

    if (off)
    {
        outputGain = 1.0f;
        // max(n, 0) keeps a negative n from putting the fill's end before its start.
        std::fill (gains, gains + std::max (n, 0), 1.0f);
    }
}

float LoudnessMatcher::gainDb() const noexcept
{
    // Any gain other than unity is converted from amplitude to dB; for example, 2 gives about
    // 6.02.
    return outputGain == 1.0f ? 0.0f : 20.0f * std::log10 (outputGain);
}

} // namespace qn::color
