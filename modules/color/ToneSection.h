#pragma once

#include "modules/common/BiquadSection.h"
#include "modules/common/Simd.h"
#include "modules/color/BiquadStateAdvance.h"

#include <array>

namespace qn::color
{

/** One channel's filters at the oversampled rate: a Butterworth low cut, a first-order tilt pivoting at
    1 kHz (+-6 dB at the band ends for tone +-1), a Butterworth high cut and a 5 Hz DC blocker.
    Corners above 0.45 x the rate are designed at 0.45 x the rate; a design is redone only on a change.
*/
class ToneSection final
{
public:
    /** A cut filter and the corner it was designed for (-1: none yet). */
    struct CutFilter : dsp::BiquadSection
    {
        double cachedFreq = -1.0;
    };

    /** Sets the rate, forgets every design and clears the state. */
    void prepare (double osRate) noexcept;

    /** Clears the signal state and keeps every design. */
    void clearStates() noexcept;

    /** Designs a Q = 1/sqrt 2 high- or low-pass at freq on the given section, unless freq is the corner
        it already has.
    */
    static void designButterworth (CutFilter& section, double sampleRate, double freq, bool highPass) noexcept;

    /** The low cut at lowCutHz, crossfaded with the unfiltered sample by lowCutOn (0..1). */
    [[nodiscard]] float processLowCut (float x, double lowCutHz, double lowCutOn) noexcept;

    /** processLowCut over n samples of the first channels (1 or 2) sections with settled values, the
        channels' recursions interleaved; the same results. Switched off (lowCutOn 0) the input passes
        and the filter's state is advanced without its output, the same within rounding for finite input.
    */
    static void processLowCutBlocks (ToneSection* sections, int channels, const float* const* in, float* const* out, int n,
                                     double lowCutHz, double lowCutOn) noexcept;

    /** Designs both cuts, their state advances and the tilt for these settings ahead of the audio thread
        (the advances take about as long as a block to design), so that a first block with the same
        settings finds them ready; what the blocks then give is unchanged.
    */
    void designFor (double lowCutHz, double tone, double highCutHz) noexcept;

    /** Designs the high cut at highCutHz and the tilt for tone (-1..1), each only on a change. */
    void setToneAndHighCut (double tone, double highCutHz) noexcept;

    /** Tilt (skipped at tone 0, while its state still follows the signal), the high cut crossfaded by
        highCutOn (0..1), then the DC blocker.
    */
    [[nodiscard]] float processPost (float x, double tone, double highCutOn) noexcept;

    /** setToneAndHighCut, then processPost over n samples of the first channels (1 or 2) sections with
        settled values, in place, the channels' recursions interleaved. With the high cut switched off
        (highCutOn 0) its state is advanced without its output, the same within rounding for finite input.
    */
    static void processPostBlocks (ToneSection* sections, int channels, float* const* io, int n, double tone, double highCutHz,
                                   double highCutOn) noexcept;

    /** What processPostBlocks does with the high cut switched off, over n (at most
        BiquadStateAdvance::maxLength) samples of the first Channels sections, one sample at a time, so
        that a caller can step it inside a recursive loop of its own: the tilt (at tone 0 only its state)
        and the DC blocker in place, the high cut's state advanced over the tilt's output. Make it with
        settled values, call it for every sample in order, then call finish. The same results as
        processPostBlocks.
    */
    template <int Channels>
    class PostSteps;

    /** processPost over n samples of the first channels (1 or 2) sections, in place, while only the tone
        moves (tones: its value for every sample) and the high cut is switched off at highCutHz: the tilt
        designed once per sample for every channel and the channels' recursions interleaved, the high
        cut's state advanced without its output. The same results as setToneAndHighCut and processPost
        sample by sample, within rounding of the high cut's state; every section must run at the same rate.
    */
    static void processMovingToneBlocks (ToneSection* sections, int channels, float* const* io, int n, const double* tones,
                                         double highCutHz) noexcept;

    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

private:
    /** What processPost runs: tilt, high cut and DC blocker with their states. */
    struct Post
    {
        CutFilter highCut;
        double tiltX1 = 0.0, tiltY1 = 0.0;
        double tiltB0 = 1.0, tiltB1 = 0.0, tiltA1 = 0.0;
        double dcX1 = 0.0, dcY1 = 0.0;
        double dcR = 0.9998363887684032;

        [[nodiscard]] float step (float x, double tone, double highCutOn) noexcept;
    };

    [[nodiscard]] static float lowCutStep (dsp::BiquadSection& filter, float x, double lowCutOn) noexcept;

    template <int Channels>
    static void lowCutBlocks (ToneSection* sections, const float* const* in, float* const* out, int n, double lowCutHz,
                              double lowCutOn) noexcept;

    static void stereoLowCut (std::array<dsp::BiquadSection, 2>& filters, const float* const* in, float* const* out, int n, double lowCutOn) noexcept;

    template <bool Tilt>
    static void stereoPost (std::array<Post, 2>& posts, float* const* io, int n, double highCutOn) noexcept;

    // Advances the channels' filters (which) over n samples of in, through the first section's advance
    // where every channel has its design.
    template <int Channels>
    static void advanceStates (ToneSection* sections, std::array<dsp::BiquadSection*, Channels> filters, BiquadStateAdvance ToneSection::*which,
                               const float* const* in, int n) noexcept;

    template <int Channels>
    static void postBlocks (ToneSection* sections, float* const* io, int n, double tone, double highCutHz, double highCutOn) noexcept;

    template <int Channels>
    static void movingToneBlocks (ToneSection* sections, float* const* io, int n, const double* tones, double highCutHz) noexcept;

    // The tilt's coefficients for a tone at the prewarped pivot k.
    static void designTilt (double tone, double k, double& b0, double& b1, double& a1) noexcept;

    template <int Channels>
    static void stepPostsWithHighCutOff (ToneSection* sections, float* const* io, int n, double tone, double highCutHz) noexcept;

    CutFilter lowCut;
    Post post;
    BiquadStateAdvance lowCutAdvance, highCutAdvance;
    std::array<float, BiquadStateAdvance::maxLength> tiltOutput {};
    double tiltK = 0.01636392213531158;
    double cachedTone = 2.0;
    double sampleRate = 192000.0;
};

template <int Channels>
class ToneSection::PostSteps final
{
public:
    PostSteps (ToneSection* toneSections, float* const* io, int length, double tone, double highCutHz) noexcept
        : sections (toneSections), n (length), tilt (tone != 0.0)
    {
        for (int c = 0; c < Channels; ++c)
        {
            auto& section = sections[c];
            section.setToneAndHighCut (tone, highCutHz);
            const auto& p = section.post;
            channels[(std::size_t) c] = io[c];
            tiltOutputs[(std::size_t) c] = section.tiltOutput.data();
            b0[c] = p.tiltB0;
            b1[c] = p.tiltB1;
            a1[c] = p.tiltA1;
            tiltX1[c] = p.tiltX1;
            tiltY1[c] = p.tiltY1;
            dcR[c] = p.dcR;
            dcX1[c] = p.dcX1;
            dcY1[c] = p.dcY1;
        }

        // At tone 0 the high cut takes the samples as they are, before the DC blocker replaces them.
        if (! tilt && n > 0)
        {
            advanceHighCuts (channels.data());

            for (int c = 0; c < Channels; ++c)
                tiltX1[c] = tiltY1[c] = channels[(std::size_t) c][n - 1];
        }
    }

    [[gnu::always_inline]] void operator() (int i) noexcept
    {
        const Lanes x { channels[0][i], Channels > 1 ? channels[Channels - 1][i] : 0.0f };
        auto m = x;

        if (tilt)
        {
            const auto e = b0 * x + b1 * tiltX1 - a1 * tiltY1;
            tiltX1 = x;
            tiltY1 = e;
            const auto rounded = simd::convert<FloatLanes> (e);
            m = simd::convert<Lanes> (rounded);

            for (int c = 0; c < Channels; ++c)
                tiltOutputs[(std::size_t) c][i] = rounded[c];
        }

        const auto y = dcR * dcY1 + m - dcX1;
        dcX1 = m;
        dcY1 = y;

        for (int c = 0; c < Channels; ++c)
            channels[(std::size_t) c][i] = (float) y[c];
    }

    void finish() noexcept
    {
        if (tilt)
        {
            const std::array<const float*, 2> outputs { tiltOutputs[0], tiltOutputs[Channels - 1] };
            advanceHighCuts (outputs.data());
        }

        for (int c = 0; c < Channels; ++c)
        {
            auto& p = sections[c].post;
            p.tiltX1 = tiltX1[c];
            p.tiltY1 = tiltY1[c];
            p.dcX1 = dcX1[c];
            p.dcY1 = dcY1[c];
        }
    }

private:
    using Lanes = simd::F64x2;
    using FloatLanes = simd::F32x2;

    void advanceHighCuts (const float* const* in) noexcept
    {
        std::array<dsp::BiquadSection*, Channels> states;

        for (int c = 0; c < Channels; ++c)
            states[(std::size_t) c] = &sections[c].post.highCut;

        ToneSection::advanceStates<Channels> (sections, states, &ToneSection::highCutAdvance, in, n);
    }

    ToneSection* sections;
    std::array<float*, 2> channels {}, tiltOutputs {};
    int n;
    bool tilt;
    Lanes b0 {}, b1 {}, a1 {}, tiltX1 {}, tiltY1 {}, dcR {}, dcX1 {}, dcY1 {};
};

} // namespace qn::color
