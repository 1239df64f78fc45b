/*
 * Runs one or two channels' tone chain at the oversampled rate: a Butterworth low cut, then the
 * post chain of a first-order tilt, a Butterworth high cut and a DC blocker. Per-sample forms
 * (processLowCut, processPost) and block forms over arrays of sections share the same designs and
 * states. The block forms copy each section's filter or Post into locals, run the recursions (two
 * channels as the lanes of one register), then write the states back. A cut switched off is not
 * computed, but its state is still advanced over its input through BiquadStateAdvance, in pieces
 * of at most maxLength samples. Designs are cached by corner and tone; prepare sets the rate and
 * invalidates the caches.
 */
#include "modules/color/ToneSection.h"

#include "modules/color/ColorMath.h"

#include <algorithm>

namespace qn::color
{

void ToneSection::prepare (double osRate) noexcept
{
    sampleRate = osRate;
    // Bilinear prewarp constant for the 1 kHz pivot: at 192000 Hz, tan (pi / 192) ≈ 0.016364, the
    // header's default.
    tiltK = std::tan (0.5 * twoPi * 1000.0 / osRate);
    // The DC blocker's pole for a 5 Hz corner: at 192000 Hz, exp (-0.00016362) ≈ 0.9998364, the
    // header's default.
    post.dcR = std::exp (-twoPi * 5.0 / osRate);
    // 2 lies outside the tone range -1..1, so the next setToneAndHighCut always redesigns the
    // tilt.
    cachedTone = 2.0;
    // A corner of -1 never matches, so both cuts are redesigned at the new rate on their next use.
    lowCut.cachedFreq = post.highCut.cachedFreq = -1.0;
    clearStates();
}

void ToneSection::clearStates() noexcept
{
    lowCut.resetState();
    post.highCut.resetState();
    post.tiltX1 = post.tiltY1 = 0.0;
    post.dcX1 = post.dcY1 = 0.0;
}

void ToneSection::designButterworth (CutFilter& section, double fs, double freq, bool highPass) noexcept
{
    // An exact comparison: a repeated corner skips the trigonometry, but any change, however
    // small, redesigns.
    if (freq == section.cachedFreq)
        return;

    section.cachedFreq = freq;
    // Corners are clamped to 0.45 x the rate: at 96000 Hz a 50000 Hz request is designed at 43200
    // Hz.
    const auto w = twoPi * std::min (0.45 * fs, freq) / fs;
    const auto cosW = std::cos (w);
    // alpha = sin w / (2 Q) with Q = 1/sqrt 2, hence the factor 0.7071.
    const auto alpha = std::sin (w) * 0.7071067811865476;
    // Every coefficient is divided by a0 = 1 + alpha, so the recursion needs no a0.
    const auto n = 1.0 / (1.0 + alpha);

    section.a1 = -2.0 * cosW * n;
    section.a2 = (1.0 - alpha) * n;

    if (highPass)
    {
        section.b0 = section.b2 = (1.0 + cosW) * 0.5 * n;
        section.b1 = -(1.0 + cosW) * n;
    }
    else
    {
        section.b0 = section.b2 = (1.0 - cosW) * 0.5 * n;
        section.b1 = (1.0 - cosW) * n;
    }
}

float ToneSection::lowCutStep (dsp::BiquadSection& filter, float x, double lowCutOn) noexcept
{
    const auto filtered = filter.processUnchecked (x);
    // The filter always runs, so its state follows even when lowCutOn is 0; 0 returns x unchanged,
    // 1 the filtered sample, 0.5 their midpoint.
    return (float) (x + (filtered - x) * lowCutOn);
}

float ToneSection::processLowCut (float x, double lowCutHz, double lowCutOn) noexcept
{
    designButterworth (lowCut, sampleRate, lowCutHz, true);
    return lowCutStep (lowCut, x, lowCutOn);
}

namespace
{
// Two channels as the two lanes of one register: each lane runs exactly the operations of the sample
// form, so the results are the same bit for bit.
using Lanes = simd::F64x2;

[[gnu::always_inline]] inline Lanes load (const float* const* channels, int i) noexcept
{
    return Lanes { (double) channels[0][i], (double) channels[1][i] };
}

[[gnu::always_inline]] inline void store (float* const* channels, int i, Lanes x) noexcept
{
    channels[0][i] = (float) x[0];
    channels[1][i] = (float) x[1];
}

// A biquad's coefficients and state across the two lanes.
struct BiquadLanes
{
    Lanes b0, b1, b2, a1, a2, s1, s2;

    explicit BiquadLanes (const std::array<const dsp::BiquadSection*, 2>& f) noexcept
        : b0 { f[0]->b0, f[1]->b0 }, b1 { f[0]->b1, f[1]->b1 }, b2 { f[0]->b2, f[1]->b2 }, a1 { f[0]->a1, f[1]->a1 },
          a2 { f[0]->a2, f[1]->a2 }, s1 { f[0]->s1, f[1]->s1 }, s2 { f[0]->s2, f[1]->s2 }
    {
    }

    [[gnu::always_inline]] Lanes process (Lanes x) noexcept
    {
        // Transposed direct form II, the same order of operations as the per-sample section, so
        // each lane matches it.
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Only s1 and s2 go back; the coefficients in the sections are left as they were.
    void storeStates (const std::array<dsp::BiquadSection*, 2>& f) const noexcept
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            f[c]->s1 = s1[c];
            f[c]->s2 = s2[c];
        }
    }
};
} // namespace

QN_COLOR_WIDE_VECTORS void ToneSection::stereoLowCut (std::array<dsp::BiquadSection, 2>& filters, const float* const* in, float* const* out, int n,
                                                      double lowCutOn) noexcept
{
    // Coefficients and states are copied into lanes once per block; the loop works only on these
    // copies.
    BiquadLanes filter ({ &filters[0], &filters[1] });
    const Lanes on { lowCutOn, lowCutOn };

    for (int i = 0; i < n; ++i)
    {
        const auto x = load (in, i);
        store (out, i, x + (filter.process (x) - x) * on);
    }

    // Without this write-back the next block would restart from the old state.
    filter.storeStates ({ &filters[0], &filters[1] });
}

template <bool Tilt>
QN_COLOR_WIDE_VECTORS void ToneSection::stereoPost (std::array<Post, 2>& posts, float* const* io, int n, double highCutOn) noexcept
{
    auto& l = posts[0];
    auto& r = posts[1];
    BiquadLanes highCut ({ &l.highCut, &r.highCut });
    const Lanes tiltB0 { l.tiltB0, r.tiltB0 }, tiltB1 { l.tiltB1, r.tiltB1 }, tiltA1 { l.tiltA1, r.tiltA1 };
    const Lanes dcR { l.dcR, r.dcR }, on { highCutOn, highCutOn };
    Lanes tiltX1 { l.tiltX1, r.tiltX1 }, tiltY1 { l.tiltY1, r.tiltY1 }, dcX1 { l.dcX1, r.dcX1 }, dcY1 { l.dcY1, r.dcY1 };

    for (int i = 0; i < n; ++i)
    {
        const auto x = load (io, i);
        // With Tilt false the arithmetic is skipped, but tiltX1 and tiltY1 still track the signal
        // so that a later tone starts from it.
        const auto e = Tilt ? tiltB0 * x + tiltB1 * tiltX1 - tiltA1 * tiltY1 : x;
        tiltX1 = x;
        tiltY1 = e;

        // Post::step casts the high cut's input, its output and the mix to float; these
        // throughFloat calls stand at the same three points so the lanes match it.
        const auto h = simd::throughFloat (highCut.process (simd::throughFloat (e)));
        const auto m = simd::throughFloat (e + (h - e) * on);
        // DC blocker y = R y1 + x - x1, where x is the high cut's mix.
        const auto y = dcR * dcY1 + m - dcX1;
        dcX1 = m;
        dcY1 = y;
        store (io, i, y);
    }

    highCut.storeStates ({ &l.highCut, &r.highCut });

    for (std::size_t c = 0; c < 2; ++c)
    {
        posts[c].tiltX1 = tiltX1[c];
        posts[c].tiltY1 = tiltY1[c];
        posts[c].dcX1 = dcX1[c];
        posts[c].dcY1 = dcY1[c];
    }
}

template <int Channels>
void ToneSection::advanceStates (ToneSection* sections, std::array<dsp::BiquadSection*, Channels> filters, BiquadStateAdvance ToneSection::*which,
                                 const float* const* in, int n) noexcept
{
    auto& advance = sections[0].*which;
    // Channel 0's filter is always run through the first section's advance.
    advance.design (*filters[0]);

    // The advances work on at most maxLength samples at a time, so longer blocks are cut into
    // pieces.
    for (int start = 0; start < n; start += BiquadStateAdvance::maxLength)
    {
        const auto m = std::min (BiquadStateAdvance::maxLength, n - start);

        if constexpr (Channels == 2)
        {
            // If the first section's design also fits channel 1's filter, both channels advance in
            // one call and the mono call below is skipped.
            if (advance.fits (*filters[1]))
            {
                advance.advance (*filters[0], *filters[1], in[0] + start, in[1] + start, m);
                continue;
            }

            // Otherwise channel 1 uses the second section's own advance, designed for its filter.
            auto& other = sections[1].*which;
            other.design (*filters[1]);
            other.advance (*filters[1], in[1] + start, m);
        }

        advance.advance (*filters[0], in[0] + start, m);
    }
}

template <int Channels>
QN_COLOR_WIDE_VECTORS void ToneSection::stepPostsWithHighCutOff (ToneSection* sections, float* const* io, int n, double tone,
                                                                 double highCutHz) noexcept
{
    for (int start = 0; start < n; start += BiquadStateAdvance::maxLength)
    {
        const auto length = std::min (BiquadStateAdvance::maxLength, n - start);
        // For one channel io[Channels - 1] is io[0]; PostSteps reads only the first Channels
        // pointers.
        const std::array<float*, 2> piece { io[0] + start, io[Channels - 1] + start };
        // The constructor designs the tone and high cut and, at tone 0, advances the high cut over
        // the piece before the DC blocker overwrites it.
        PostSteps<Channels> steps (sections, piece.data(), length, tone, highCutHz);

        for (int i = 0; i < length; ++i)
            steps (i);

        // finish advances the high cut over the tilt outputs collected in tiltOutput, which holds
        // maxLength samples, hence the pieces.
        steps.finish();
    }
}

template <int Channels>
void ToneSection::lowCutBlocks (ToneSection* sections, const float* const* in, float* const* out, int n, double lowCutHz, double lowCutOn) noexcept
{
    // Local copies of the filters, so that both channels' recursions interleave in registers.
    std::array<dsp::BiquadSection, Channels> filters;

    for (int c = 0; c < Channels; ++c)
    {
        auto& section = sections[c];
        // Each section designs at its own rate; the cached corner makes a repeat call free.
        designButterworth (section.lowCut, section.sampleRate, lowCutHz, true);
        filters[(std::size_t) c] = section.lowCut;
    }

    // Only an exact 0 takes this path; any other value, however small, runs the filters and
    // crossfades.
    if (lowCutOn == 0.0)
    {
        // Off, the cut passes its input; its state still follows, so that switching it on is seamless.
        for (int c = 0; c < Channels; ++c)
            if (out[c] != in[c])
                std::copy (in[c], in[c] + n, out[c]);

        std::array<dsp::BiquadSection*, Channels> states;

        for (int c = 0; c < Channels; ++c)
            states[(std::size_t) c] = &filters[(std::size_t) c];

        advanceStates<Channels> (sections, states, &ToneSection::lowCutAdvance, in, n);
    }
    else if constexpr (Channels == 2)
    {
        stereoLowCut (filters, in, out, n, lowCutOn);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out[0][i] = lowCutStep (filters[0], in[0][i], lowCutOn);
    }

    for (int c = 0; c < Channels; ++c)
        static_cast<dsp::BiquadSection&> (sections[c].lowCut) = filters[(std::size_t) c];
}

void ToneSection::processLowCutBlocks (ToneSection* sections, int channels, const float* const* in, float* const* out, int n,
                                       double lowCutHz, double lowCutOn) noexcept
{
    // Any count other than 2 runs as one channel.
    if (channels == 2)
        lowCutBlocks<2> (sections, in, out, n, lowCutHz, lowCutOn);
    else
        lowCutBlocks<1> (sections, in, out, n, lowCutHz, lowCutOn);
}

template <int Channels>
void ToneSection::postBlocks (ToneSection* sections, float* const* io, int n, double tone, double highCutHz, double highCutOn) noexcept
{
    // With the high cut off its output is never computed; PostSteps runs the tilt and DC blocker
    // and advances the cut's state.
    if (highCutOn == 0.0)
    {
        stepPostsWithHighCutOff<Channels> (sections, io, n, tone, highCutHz);
        return;
    }

    std::array<Post, Channels> posts;

    for (int c = 0; c < Channels; ++c)
    {
        auto& section = sections[c];
        // Designs first, so the copies carry the current coefficients.
        section.setToneAndHighCut (tone, highCutHz);
        posts[(std::size_t) c] = section.post;
    }

    if constexpr (Channels == 2)
    {
        // Matches Post::step, which skips the tilt only at exactly tone 0.
        if (tone != 0.0)
            stereoPost<true> (posts, io, n, highCutOn);
        else
            stereoPost<false> (posts, io, n, highCutOn);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            io[0][i] = posts[0].step (io[0][i], tone, highCutOn);
    }

    for (int c = 0; c < Channels; ++c)
        sections[c].post = posts[(std::size_t) c];
}

void ToneSection::processPostBlocks (ToneSection* sections, int channels, float* const* io, int n, double tone, double highCutHz,
                                     double highCutOn) noexcept
{
    if (channels == 2)
        postBlocks<2> (sections, io, n, tone, highCutHz, highCutOn);
    else
        postBlocks<1> (sections, io, n, tone, highCutHz, highCutOn);
}

void ToneSection::setToneAndHighCut (double tone, double highCutHz) noexcept
{
    // The high cut is designed on every call but recomputed only when the corner changes.
    designButterworth (post.highCut, sampleRate, highCutHz, false);

    if (tone != cachedTone)
    {
        cachedTone = tone;
        designTilt (tone, tiltK, post.tiltB0, post.tiltB1, post.tiltA1);
    }
}

void ToneSection::designFor (double lowCutHz, double tone, double highCutHz) noexcept
{
    designButterworth (lowCut, sampleRate, lowCutHz, true);
    setToneAndHighCut (tone, highCutHz);
    // The advances are designed from the cuts just designed, so they must come after the two lines
    // above.
    lowCutAdvance.design (lowCut);
    highCutAdvance.design (post.highCut);
}

void ToneSection::designTilt (double tone, double k, double& b0, double& b1, double& a1) noexcept
{
    // The filter's gain is 1/d at DC and d at Nyquist: tone 1 gives d ≈ 1.995, so about -6 dB low
    // and +6 dB high; tone 0 gives d = 1, b1 = a1 and b0 = 1, an identity.
    const auto d = std::pow (10.0, 6.0 * tone / 20.0);
    const auto n = 1.0 / (k * d + 1.0);
    b0 = (k + d) * n;
    b1 = (k - d) * n;
    a1 = (k * d - 1.0) * n;
}

template <int Channels>
QN_COLOR_WIDE_VECTORS void ToneSection::movingToneBlocks (ToneSection* sections, float* const* io, int n, const double* tones,
                                                          double highCutHz) noexcept
{
    auto& l = sections[0].post;
    // With one channel l and r are the same section, so both lanes carry the same signal.
    auto& r = sections[Channels - 1].post;
    // The tilt is designed from the first section's k only, hence the requirement that every
    // section run at the same rate.
    const auto k = sections[0].tiltK;
    const Lanes dcR { l.dcR, r.dcR };
    Lanes tiltX1 { l.tiltX1, r.tiltX1 }, tiltY1 { l.tiltY1, r.tiltY1 }, dcX1 { l.dcX1, r.dcX1 }, dcY1 { l.dcY1, r.dcY1 };
    const std::array<float*, 2> channels { io[0], io[Channels - 1] };
    const std::array<float*, 2> tilted { sections[0].tiltOutput.data(), sections[Channels - 1].tiltOutput.data() };
    // Outside the tone range, so the first sample always designs.
    auto designed = 2.0;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;

    for (int start = 0; start < n; start += BiquadStateAdvance::maxLength)
    {
        const auto length = std::min (BiquadStateAdvance::maxLength, n - start);

        // The tilt, designed once per sample for every channel, and the DC blocker in place; the tilt's
        // output kept for the high cut, whose state then follows it.
        for (int i = start; i < start + length; ++i)
        {
            const auto tone = tones[i];

            // A held tone costs one design; only a change between samples redesigns.
            if (tone != designed)
            {
                designed = tone;
                designTilt (tone, k, b0, b1, a1);
            }

            const auto x = load (channels.data(), i);
            // At tone 0 the input passes, while the state still follows.
            const auto e = tone != 0.0 ? Lanes { b0, b0 } * x + Lanes { b1, b1 } * tiltX1 - Lanes { a1, a1 } * tiltY1 : x;
            tiltX1 = x;
            tiltY1 = e;
            const auto m = simd::throughFloat (e);
            // The rounded tilt output is stored by its offset within the piece, so tiltOutput
            // needs no more than maxLength samples.
            store (tilted.data(), i - start, m);
            const auto y = dcR * dcY1 + m - dcX1;
            dcX1 = m;
            dcY1 = y;
            store (channels.data(), i, y);
        }

        std::array<dsp::BiquadSection*, Channels> states;

        for (int c = 0; c < Channels; ++c)
        {
            // Cached by corner, so only the first piece does any design work.
            designButterworth (sections[c].post.highCut, sections[c].sampleRate, highCutHz, false);
            states[(std::size_t) c] = &sections[c].post.highCut;
        }

        const std::array<const float*, 2> outputs { tilted[0], tilted[1] };
        // The high cut's state follows the tilt output of this piece only.
        advanceStates<Channels> (sections, states, &ToneSection::highCutAdvance, outputs.data(), length);
    }

    for (int c = 0; c < Channels; ++c)
    {
        auto& p = sections[c].post;
        p.tiltX1 = tiltX1[(std::size_t) c];
        p.tiltY1 = tiltY1[(std::size_t) c];
        p.dcX1 = dcX1[(std::size_t) c];
        p.dcY1 = dcY1[(std::size_t) c];

        // Leaves the designs at the last tone so that per-sample processing continues from them;
        // the n > 0 guard keeps tones[-1] from being read.
        if (n > 0)
            sections[c].setToneAndHighCut (tones[n - 1], highCutHz);
    }
}

void ToneSection::processMovingToneBlocks (ToneSection* sections, int channels, float* const* io, int n, const double* tones,
                                           double highCutHz) noexcept
{
    if (channels == 2)
        movingToneBlocks<2> (sections, io, n, tones, highCutHz);
    else
        movingToneBlocks<1> (sections, io, n, tones, highCutHz);
}

float ToneSection::processPost (float x, double tone, double highCutOn) noexcept
{
    return post.step (x, tone, highCutOn);
}

float ToneSection::Post::step (float x, double tone, double highCutOn) noexcept
{
    // The tilt runs in double on the float input; at tone 0 it passes x, and its state still
    // updates.
    const auto e = tone != 0.0 ? tiltB0 * x + tiltB1 * tiltX1 - tiltA1 * tiltY1 : (double) x;
    tiltX1 = x;
    tiltY1 = e;

    // The high cut runs on the tilt output rounded to float, which the block forms reproduce.
    const auto h = (float) highCut.processUnchecked ((float) e);
    const auto m = (float) (e + (h - e) * highCutOn);

    // DC blocker y = R y1 + m - x1, with R from prepare.
    const auto y = dcR * dcY1 + m - dcX1;
    dcX1 = m;
    dcY1 = y;
    return (float) y;
}

// PostSteps advances the high cut through these from wherever it is stepped.
template void ToneSection::advanceStates<1> (ToneSection*, std::array<dsp::BiquadSection*, 1>, BiquadStateAdvance ToneSection::*, const float* const*,
                                             int) noexcept;
template void ToneSection::advanceStates<2> (ToneSection*, std::array<dsp::BiquadSection*, 2>, BiquadStateAdvance ToneSection::*, const float* const*,
                                             int) noexcept;

} // namespace qn::color
