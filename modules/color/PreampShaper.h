#pragma once

#include <cstddef>

namespace qn::color
{

/** The "Preamp" saturator: a biased tanh with first-order antialiasing and a character-dependent
    low-pass (24 kHz at character -1, 15 kHz at +1). The bias and the slope at the operating point are
    taken out again, so small signals pass at unity gain and the output does not grow with the drive.
*/
class PreampShaper final
{
public:
    // prepare, clearStates and setParams follow the saturator contract described on StyleShapers.
    void prepare (double sampleRate) noexcept;

    void clearStates() noexcept;

    void setParams (float drive, float character) noexcept;

    /** One saturated sample; its antialiasing delays the signal by half a sample. */
    [[nodiscard]] float process (float x) noexcept;

    /** The same half-sample delay and low-pass without the nonlinearity. */
    [[nodiscard]] float processDry (float x) noexcept;

    // The drive-ramp form of the saturator contract described on StyleShapers, its low-passes run as
    // processBlock runs them.
    static void driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept;
    void processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                           const double* coefficients, double* work) noexcept;
    [[nodiscard]] static constexpr int driveRampCoefficientCount (int n) noexcept { return 2 * n; }
    [[nodiscard]] static constexpr int driveRampWorkSize (int n) noexcept { return workSize (n); }

    /** process and processDry over n samples: the nonlinearity is evaluated for the whole block first, in
        a loop that vectorises, and the low-passes run eight samples apart, within a few units in the last
        place of the sample form. work holds at least workSize (n) doubles.
        A null dry skips the dry companion (see StyleShapers).
    */
    void processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept;

    [[nodiscard]] static constexpr int workSize (int n) noexcept { return 4 * (n + 1); }

private:
    /** Every sample's clamped input (work[0 .. n], the previous one first) and wet target (from
        work[2 (n + 1)]), with gains and wet scales per sample while Ramping.
    */
    template <bool Ramping>
    void findTargets (const float* in, std::size_t n, const double* gains, const double* scales, double* work) noexcept;

    /** processBlock, and with gains and wet scales per sample processDriveRamp. */
    template <bool Ramping>
    void run (const float* in, float* wet, float* dry, std::size_t n, const double* gains, const double* scales, double* work) noexcept;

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
    double wetScale = 1.0;
    double lowPass = 1.0;
    double sampleRate = 48000.0;
    double wetState = 0.0;
    double dryState = 0.0;
    bool companionStale = false;

    /** Picks the dry companion up again after blocks that skipped it. */
    void resumeCompanion() noexcept;
};

} // namespace qn::color
