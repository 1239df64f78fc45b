#pragma once

#include "modules/common/BiquadSection.h"
#include "modules/color/LinearRamp.h"

#include <array>
#include <cstdint>

namespace qn::color
{

/** The auto-gain stage at the base rate: compares the K-weighted power of the processed signal with
    that of the reference (the input) and returns the gain, within +-12 dB, that matches them. After
    100 ms of digital silence the estimates and the gain hold still.
*/
class LoudnessMatcher final
{
public:
    /** Sets the rate (32 .. 192 kHz, else 48 kHz) and channel count (1, else 2), derives the
        K-weighting and the averaging constants, then resets.
    */
    void prepare (double sampleRate, std::int32_t channels) noexcept;

    /** Gain 1, powers 0, the enable ramp at 0 (call setEnabled afterwards), filter states cleared. */
    void reset() noexcept;

    /** Fades the matching in or out over 20 ms; switching on also adapts fast for 1.5 s. */
    void setEnabled (bool on) noexcept;

    /** Adapts fast for the next 1.5 s (200 ms power averaging and 250 ms gain smoothing in place of
        2 s and 400 ms), after a change that alters the sound.
    */
    void boost() noexcept;

    /** One frame: returns the gain for the processed signal. Mono callers pass 0 on the right. */
    [[nodiscard]] float process (float refL, float refR, float wetL, float wetR) noexcept;

    /** process over n frames, the gains into gains: the same results. The right-hand channels are
        read only in stereo.
    */
    void processBlock (const float* refL, const float* refR, const float* wetL, const float* wetR, float* gains, int n) noexcept;

    /** The current output gain in dB (0 when exactly unity). */
    [[nodiscard]] float gainDb() const noexcept;

    /** The stage-1 and stage-2 K-weighting sections in use. */
    [[nodiscard]] const dsp::BiquadSection& kWeightingStage (int stage) const noexcept { return filters[(size_t) (stage == 0 ? 0 : 1)]; }

private:
    // The averaging and the gain's update for one frame's weighted powers.
    void adapt (double pRef, double pWet) noexcept;

    // adapt, then the enable fade: the frame's gain.
    [[nodiscard]] float follow (double pRef, double pWet) noexcept;

    // processBlock's loop; Off: the matching is switched off and not fading (every gain 1), so that the
    // loop only keeps the estimates current and the gains are filled afterwards. Halves: for a build
    // without four-lane registers.
    template <bool Off, bool Halves>
        void blockLoop (const float* refL, const float* refR, const float* wetL, const float* wetR, float* gains, int n) noexcept;

    // Reference left stage 1, 2, reference right 1, 2, then the same for the processed signal.
    std::array<dsp::BiquadSection, 8> filters {};
    std::int32_t channels = 2;
    std::int32_t enableLength = 960;
    std::int32_t updateInterval = 960, updateLeft = 960;
    std::int32_t silenceLength = 4800, silentCount = 0;
    double slowPowerCoeff = 0.0, slowGainCoeff = 0.0;
    std::int32_t fastLength = 72000, fastLeft = 0;
    double fastPowerCoeff = 0.0, fastGainCoeff = 0.0;
    double refPower = 0.0, wetPower = 0.0, gain = 1.0, target = 1.0;
    LinearRamp enable;
    float outputGain = 1.0f;
};

} // namespace qn::color
