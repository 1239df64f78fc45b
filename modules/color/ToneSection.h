#pragma once

#include "modules/color/Biquad.h"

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
    struct CutFilter : Biquad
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
        channels' recursions interleaved; the same results.
    */
    static void processLowCutBlocks (ToneSection* sections, int channels, const float* const* in, float* const* out, int n,
                                     double lowCutHz, double lowCutOn) noexcept;

    /** Designs the high cut at highCutHz and the tilt for tone (-1..1), each only on a change. */
    void setToneAndHighCut (double tone, double highCutHz) noexcept;

    /** Tilt (skipped at tone 0, while its state still follows the signal), the high cut crossfaded by
        highCutOn (0..1), then the DC blocker.
    */
    [[nodiscard]] float processPost (float x, double tone, double highCutOn) noexcept;

    /** setToneAndHighCut, then processPost over n samples of the first channels (1 or 2) sections with
        settled values, in place, the channels' recursions interleaved.
    */
    static void processPostBlocks (ToneSection* sections, int channels, float* const* io, int n, double tone, double highCutHz,
                                   double highCutOn) noexcept;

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

    [[nodiscard]] static float lowCutStep (Biquad& filter, float x, double lowCutOn) noexcept;

    template <int Channels>
    static void lowCutBlocks (ToneSection* sections, const float* const* in, float* const* out, int n, double lowCutHz,
                              double lowCutOn) noexcept;

    static void stereoLowCut (std::array<Biquad, 2>& filters, const float* const* in, float* const* out, int n, double lowCutOn) noexcept;

    template <bool Tilt>
    static void stereoPost (std::array<Post, 2>& posts, float* const* io, int n, double highCutOn) noexcept;

    template <int Channels>
    static void postBlocks (ToneSection* sections, float* const* io, int n, double tone, double highCutHz, double highCutOn) noexcept;

    CutFilter lowCut;
    Post post;
    double tiltK = 0.01636392213531158;
    double cachedTone = 2.0;
    double sampleRate = 192000.0;
};

} // namespace qn::color
