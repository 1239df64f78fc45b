#pragma once

namespace qn::color
{

/** The "Preamp" saturator: a biased tanh with first-order antialiasing and a character-dependent
    low-pass (24 kHz at character -1, 15 kHz at +1). The bias and the slope at the operating point are
    taken out again, so small signals pass at unity gain and the output does not grow with the drive.
*/
class PreampShaper final
{
public:
    /** Sets the oversampled rate (32 kHz and up, else 48 kHz is assumed), invalidates the parameter
        cache and clears the signal state.
    */
    void prepare (double sampleRate) noexcept;

    /** Clears the signal state and keeps the coefficients. */
    void clearStates() noexcept;

    /** Recomputes what a change of drive (0..1) or character (-1..1) affects; unchanged values cost nothing. */
    void setParams (float drive, float character) noexcept;

    /** One saturated sample; its antialiasing delays the signal by half a sample. */
    [[nodiscard]] float process (float x) noexcept;

    /** The same half-sample delay and low-pass without the nonlinearity. */
    [[nodiscard]] float processDry (float x) noexcept;

    [[nodiscard]] float process (float x, float drive, float character) noexcept { setParams (drive, character); return process (x); }
    [[nodiscard]] float processDry (float x, float drive, float character) noexcept { setParams (drive, character); return processDry (x); }

private:
    double prevInput = 0.0;
    double prevDryInput = 0.0;
    double prevLogCosh = 0.0;
    bool prevLogCoshValid = false;
    double cachedDrive = -2.0;
    double cachedCharacter = -2.0;
    double preGain = 1.0;
    double bias = 0.0;
    double tanhBias = 0.0;
    double slope = 1.0;
    double lowPass = 1.0;
    double sampleRate = 48000.0;
    double wetState = 0.0;
    double dryState = 0.0;
};

} // namespace qn::color
