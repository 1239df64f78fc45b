#pragma once

#include "modules/comp/CompDetectorSettings.h"
#include "modules/common/EnvelopeFollower.h"

#include <array>
#include <vector>

namespace qn::test
{

/** The compressor's detector as it was before its faster forms: the reference they are held to. */
class ReferenceCompDetector
{
public:
    /** Sizes the per-channel state (at least one channel) and sets every follower's times. Allocates. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the signal state; follower times stay. */
    void reset() noexcept;

    /** Writes the gain in dB for every channel and sample. Both buffers need numChannels() channels;
        numSamples <= 0, or a detector never prepared, changes nothing.
    */
    void process (const float* const* detectorInput, int numSamples, const qn::comp::CompDetectorSettings& settings, float* const* gainDbOut) noexcept;

    /** The highest linked detector level of the last block, -200 before any. */
    [[nodiscard]] double blockMaxLevelDb() const noexcept { return blockMax; }

private:
    using Follower = qn::dsp::EnvelopeFollower;

    // Blocks run in chunks, stage by stage, so that the level and gain conversions vectorise.
    static constexpr int chunkSize = 64;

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
    double crest = 0.0;
    double releaseNow = 0.0;
    double weight = 0.0;
    float knee = 0.0f, attack = 0.0f, release = 0.0f;
    bool automaticRelease = false;
    float programRelease = 400.0f;
    double blockMax = -200.0;
};

} // namespace qn::test
