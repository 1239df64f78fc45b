#pragma once

#include <cstddef>

namespace qn::color
{

/** The "Tape" saturator: pre-emphasis, a magnetisation that lags towards tanh of the driven signal by
    the distance the signal travels (so it is rate-independent and stands still on a held input),
    de-emphasis, a 14 kHz low-pass and a 7 Hz DC removal.
*/
class TapeShaper final
{
public:
    // prepare, clearStates and setParams follow the saturator contract described on StyleShapers.
    void prepare (double sampleRate) noexcept;

    void clearStates() noexcept;

    void setParams (float drive, float character) noexcept;

    /** One saturated sample. */
    [[nodiscard]] float process (float x) noexcept;

    /** The same emphasis, segment averaging and filters without the nonlinearity. */
    [[nodiscard]] float processDry (float x) noexcept;


    /** process and processDry over n samples, the same results: what does not depend on the
        magnetisation is evaluated first, in loops over the block. work holds at least workSize (n) doubles.
        A null dry skips the dry companion (see StyleShapers).
    */
    void processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept;

    /** processBlock on two shapers (two channels) at once, their recursions side by side as the lanes of
        one vector: the same results as processBlock on each. Both dry pointers null or neither.
    */
    static void processBlockPair (TapeShaper* pair, const float* const* in, float* const* wet, float* const* dry, int n,
                                  double* work) noexcept;

    [[nodiscard]] static constexpr int workSize (int n) noexcept { return 2 * laneWorkSize (n); }

    // The drive-ramp form of the saturator contract described on StyleShapers.
    static void driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept;
    void processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                           const double* coefficients, double* work) noexcept;
    /** processDriveRamp on two shapers (two channels) at once, one drive ramp for both: the same results as
        processDriveRamp on each. Both dry pointers null or neither.
    */
    static void processDriveRampPair (TapeShaper* pair, const float* const* in, float* const* wet, float* const* dry, int n,
                                      const float* drive, float character, const double* coefficients, double* work) noexcept;
    [[nodiscard]] static constexpr int driveRampCoefficientCount (int n) noexcept { return 2 * n; }
    [[nodiscard]] static constexpr int driveRampWorkSize (int n) noexcept { return workSize (n) + n; }

    /** The magnetisation state, for tests. */
    [[nodiscard]] double getMagnetisation() const noexcept { return magnetisation; }

private:
    struct Averages
    {
        double tanhAverage = 0.0;
        double stateAverage = 0.0;
    };

    /** A step of the driven signal from a to b: the magnetisation goes to m keep + drive over it (a
        decay e = 1 - keep towards a target, drive = target e); its mean tanh g, length in units of the
        scale and that length's inverse.
    */
    struct Segment
    {
        double keep = 1.0, drive = 0.0, g = 0.0, distance = 0.0, inverseDistance = 0.0;
    };

    /** The magnetisation's averages over one sample, the driven signal having gone from before to a
        to v (a turning point between a and v splits the step in two).
    */
    [[nodiscard]] Averages averagesOver (double before, double a, double v, double logCoshA, double logCoshV) noexcept;

    [[nodiscard, gnu::always_inline]] static inline Segment segmentOf (double a, double b, double logCoshA, double logCoshB,
                                                                        double inverseScale) noexcept;

    struct SegmentColumns
    {
        double* keep;
        double* drive;
        double* g;
        double* distance;
        double* inverseDistance;
    };

    /** segmentOf from a[i] to b[i] for i < n (expB[i] = exp (-2 |b[i]|)), into columns, in a faster form within 1e-10 of it. */
    static void segmentsOf (const double* a, const double* b, const double* logCoshA, const double* logCoshB, const double* expB,
                            std::size_t n, double inverseScale, const SegmentColumns& out) noexcept;
    /** A segment's shares of the averages, the magnetisation having gone from before to after over it. */
    static void accumulate (const Segment& segment, double weight, double before, double after, Averages& averages) noexcept;
    [[nodiscard, gnu::always_inline]] static inline double endOf (double start, const Segment& first, const Segment& second) noexcept;

    /** One block through run: its columns, the recursions' states and the steps over them. */
    template <std::size_t Lanes, bool Ramping>
    class Block;

    /** processBlock, and with gains (the drive-ramp coefficients) processDriveRamp, on Lanes shapers. */
    template <std::size_t Lanes, bool Ramping>
    static void run (TapeShaper* shapers, const float* const* in, float* const* wet, float* const* dry, std::size_t n,
                     const double* gains, double* work) noexcept;

    /** The stretches in which run pipelines its recursions, and the work one lane of it takes. */
    static constexpr int stretch = 128;
    [[nodiscard]] static constexpr int laneWorkSize (int n) noexcept { return (n + 2) + 3 * (stretch + 2) + 31 * stretch + (stretch + 1); }

    void endDriveRamp (const float* drive, std::size_t n, const double* gains) noexcept;

    /** The pre-emphasised, driven signal for input u, advancing the emphasis filter's state. */
    [[nodiscard]] double emphasised (double u, double& state) const noexcept;
    [[nodiscard]] float output (const Averages& averages) noexcept;
    template <typename Value>
    [[nodiscard]] Value finish (Value o, Value& deEmphasis, Value& lowPass, Value& dc) const noexcept;

    double cachedDrive = -2.0, cachedCharacter = -2.0;
    double preGain = 1.0;
    double inverseScale = 1.0 / 0.18;
    double inverseGain = 1.0;
    double outputScale = 1.0 / 0.77;
    double blend = 0.77;
    double emphasis = 1.175;
    double sampleRate = 48000.0;
    double emphasisCoeff = 0.0;
    double deEmphasisCoeff = 0.0;
    double deEmphasisScale = 1.0 / 2.175;
    double lowPassCoeff = 0.0;
    double dcCoeff = 0.0;
    double magnetisation = 0.0;
    double prevDriven = 0.0;
    double prevPrevDriven = 0.0;
    double dryPrevDriven = 0.0;
    double dryPrevPrevDriven = 0.0;
    double emphasisState = 0.0;
    double deEmphasisState = 0.0;
    double dryEmphasisState = 0.0;
    double dryDeEmphasisState = 0.0;
    double lowPassState = 0.0;
    double dryLowPassState = 0.0;
    double dcState = 0.0;
    double dryDcState = 0.0;
    bool companionStale = false;

    /** Picks the dry companion up again after blocks that skipped it. */
    void resumeCompanion() noexcept;
};

} // namespace qn::color
