#pragma once

#include <array>
#include <cstddef>

namespace qn::color
{

/** The "Tube" saturator: two antialiased tanh stages with a program-dependent sag of the second
    stage's bias between them, a 12 Hz coupling high-pass and a 7 Hz DC removal. Small signals pass at
    unity gain; high drive first smooths the input (32 kHz one-pole blended in with the drive).
*/
class TubeShaper final
{
public:
    // prepare, clearStates and setParams follow the saturator contract described on StyleShapers.
    void prepare (double sampleRate) noexcept;

    void clearStates() noexcept;

    void setParams (float drive, float character) noexcept;

    /** One saturated sample; each antialiased stage delays by half a sample. */
    [[nodiscard]] float process (float x) noexcept;

    /** The same filters and one-sample delay without the nonlinearity. */
    [[nodiscard]] float processDry (float x) noexcept;

    // The drive-ramp form of the saturator contract described on StyleShapers. The coefficients are laid
    // out by n: processDriveRamp reads them for the n they were written for.
    static void driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept;
    void processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                           const double* coefficients, double* work) noexcept;
    /** processDriveRamp on two shapers (two channels) at once, as processBlockPair is processBlock: the
        same results as processDriveRamp on each, both reading coefficients.
    */
    static void processDriveRampPair (TubeShaper* pair, const float* const* in, float* const* wet, float* const* dry, int n,
                                      const float* drive, float character, const double* coefficients, double* work) noexcept;
    [[nodiscard]] static constexpr int driveRampCoefficientCount (int n) noexcept { return 9 * n; }
    [[nodiscard]] static constexpr int driveRampWorkSize (int n) noexcept { return workSize (n); }

    /** process and processDry over n samples, within -120 dB of full scale of their results (the
        recursions take two samples a step): the nonlinearities are evaluated in loops over the block
        that vectorise. work holds at least workSize (n) doubles.
        A null dry skips the dry companion (see StyleShapers).
    */
    void processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept;

    /** processBlock on two shapers (two channels) at once, their recursions side by side as the lanes of
        one vector: the same results as processBlock on each. A pair whose dry paths differ in form (one
        dry pointer null, or one shaper's wet and dry smoothing gone apart) runs one by one.
    */
    static void processBlockPair (TubeShaper* pair, const float* const* in, float* const* wet, float* const* dry, int n,
                                  double* work) noexcept;

    [[nodiscard]] static constexpr int workSize (int n) noexcept { return 2 * columns * (n + 1); }

private:
    static constexpr int columns = 9;

    static void fillCoefficients (const float* drive, double character, std::size_t n, double* __restrict gain,
                                  double* __restrict blend, double* __restrict bias1, double* __restrict tanhBias1,
                                  double* __restrict scale1, double* __restrict sagGain, double* __restrict bias2Base,
                                  double* __restrict sagDepth, double* __restrict inverseGain) noexcept;

    /** Resumes both dry companions where both run; whether the pair's dry paths differ in form. */
    static bool pairRunsApart (TubeShaper* pair, const float* const* dry) noexcept;

    /** Leaves the parameters as setParams (drive[count - 1], character) would after a drive ramp. */
    void settleAfterRamp (const float* drive, float character, const double* coefficients, std::size_t count) noexcept;

    struct SettledCoefficients;
    struct RampCoefficients;

    // One block through shape: its columns, the recursions' states and the steps over them.
    template <std::size_t Lanes, bool WithDry, typename Coefficients>
    class Block;

    // processBlock, processBlockPair and processDriveRamp: process and processDry over a block on Lanes
    // shapers, reading the coefficients of each lane's samples from coefficients.
    template <std::size_t Lanes, bool WithDry, typename Coefficients>
    static void shape (TubeShaper* shapers, const float* const* in, float* const* wet, float* const* dry, std::size_t n,
                       const std::array<Coefficients, Lanes>& coefficients, double* work) noexcept;

    struct SecondStage
    {
        double from, to, bias;
    };

    // The recursive steps of process, shared with processBlock.
    double smoothed (double u) noexcept;
    [[nodiscard]] double firstStageOutput (double y1) const noexcept;
    SecondStage secondStageInput (double m) noexcept;
    float output (double y2, double bias2) noexcept;

    /** Hands sink everything setParams derives from the drive and the character (both mapped to 0..1):
        preGain, smoothBlend, bias1, tanhBias1, scale1 (what the first stage's output is multiplied by),
        sagGain, bias2Base, sagDepth and inverseGain.
    */
    template <typename Sink>
    static void deriveCoefficients (double drive, double character, Sink&& sink) noexcept;

    double cachedDrive = -2.0, cachedCharacter = -2.0;
    double preGain = 1.0;
    double bias1 = 0.0;
    double tanhBias1 = 0.0;
    double scale1 = 1.0;
    double inverseGain = 1.0;
    double bias2Base = 0.0;
    double sampleRate = 48000.0;
    double lowFreqCoeff = 0.0;
    double dcCoeff = 0.0;
    double sagCoeff = 0.0;
    double sagState = 0.0;
    double smoothCoeff = 0.0;
    double smoothBlend = 0.0;
    double sagGain = 1.0;
    double sagDepth = 0.0;
    double prevStage1Input = 0.0;
    double prevStage2Input = 0.0;
    double dryPrevInput = 0.0;
    double dryPrevStage2 = 0.0;
    double smoothState = 0.0;
    double drySmoothState = 0.0;
    double lowFreqState = 0.0;
    double dcState = 0.0;
    double dryLowFreqState = 0.0;
    double dryDcState = 0.0;
    bool companionStale = false;

    /** Picks the dry companion up again after blocks that skipped it. */
    void resumeCompanion() noexcept;
};

} // namespace qn::color
