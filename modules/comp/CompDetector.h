#pragma once

#include "modules/comp/CompDetectorSettings.h"
#include "modules/common/EnvelopeFollower.h"

#include <array>
#include <vector>

namespace qn::comp
{

/** Static gain curve in dB (0 or negative): threshold, ratio and a quadratic knee, never below -rangeDb.
    Inputs must be finite, ratio at least 1, knee and range at least 0.
*/
[[nodiscard]] float staticGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept;

/** The compressor's feed-forward level detector and gain computer: per channel a peak/RMS blend by style,
    linked across channels, through the static curve and a gain follower whose release can follow the
    program's crest factor.
*/
class CompDetector
{
public:
    /** Sizes the per-channel state (at least one channel) and sets every follower's times. Allocates. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the signal state; follower times stay. */
    void reset() noexcept;

    /** Writes the gain in dB for every channel and sample. Both buffers need numChannels() channels;
        numSamples <= 0, or a detector never prepared, changes nothing.
    */
    void process (const float* const* detectorInput, int numSamples, const CompDetectorSettings& settings, float* const* gainDbOut) noexcept;

    [[nodiscard]] int numChannels() const noexcept { return channels; }

    /** The highest linked detector level of the last block, -200 before any. */
    [[nodiscard]] double blockMaxLevelDb() const noexcept { return blockMax; }

    // This block's derived settings and the release in use, for meters and tests.
    [[nodiscard]] double rmsWeight() const noexcept { return weight; }
    [[nodiscard]] float kneeDb() const noexcept { return knee; }
    [[nodiscard]] float attackMs() const noexcept { return attack; }
    [[nodiscard]] float releaseMs() const noexcept { return release; }
    [[nodiscard]] bool autoRelease() const noexcept { return automaticRelease; }
    [[nodiscard]] float programReleaseMs() const noexcept { return programRelease; }
    [[nodiscard]] double releaseNowMs() const noexcept;
    [[nodiscard]] double crestDb() const noexcept;

private:
    using Follower = qn::dsp::EnvelopeFollower;

    // Blocks run in chunks, stage by stage, so that the level and gain conversions vectorise.
    static constexpr int chunkSize = 64;

    /** A block's static curve and link, clamped, and whether its release is short enough for the
        automatic release's short series.
    */
    struct BlockCurve
    {
        float threshold = 0.0f, ratio = 1.0f, range = 0.0f;
        double link = 0.0;
        bool shortRelease = false;
    };

    class BlockRun;

    // The block's settings: the style's scaled times and blend, the followers' times, the curve.
    void takeStyle (const CompDetectorSettings& settings) noexcept;
    void setFollowerTimes() noexcept;
    [[nodiscard]] BlockCurve curveFor (const CompDetectorSettings& settings) const noexcept;

    double sampleRate = 48000.0;
    int channels = 0; // none until prepared
    std::vector<Follower> peakFollowers;
    std::vector<Follower> rmsFollowers;
    std::vector<Follower> gainFollowers;
    std::vector<double> peakStates, rmsStates, channelLevelDb; // chunkSize per channel
    std::array<double, chunkSize> monoSum {}, sampleMaxDb {}, programPeaks {}, programPowers {}, releaseCoeffs {};
    std::vector<float> staticGains; // chunkSize per channel
    Follower programPeak;
    Follower programRms;
    double weight = 0.0;
    float knee = 0.0f, attack = 0.0f, release = 0.0f;
    bool automaticRelease = false;
    float programRelease = 400.0f;
    double blockMax = -200.0;
};

} // namespace qn::comp
