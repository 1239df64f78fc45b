#include "modules/eq/dsp/EqMeters.h"

#include "modules/common/PeakMeter.h"

#include <algorithm>

namespace qn::plugin
{

EqMeters::EqMeters() noexcept
{
    for (auto& level : bandLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void EqMeters::prepare (int channels) noexcept
{
    meteredChannels.store (channels, std::memory_order_relaxed);

    for (auto* peaks : { &inputPeaks, &outputPeaks })
        for (auto& peak : *peaks)
            peak.store (0.0f, std::memory_order_relaxed);

    for (int band = 0; band < numBands; ++band)
    {
        dynamicGains[(size_t) band].store (0.0f, std::memory_order_relaxed);
        bandLevels[(size_t) band].store (-120.0f, std::memory_order_relaxed);
    }
}

void EqMeters::meter (Peaks& peaks, const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    const auto metered = std::min (channelCount(), numChannels);

    for (int ch = 0; ch < metered; ++ch)
    {
        auto& peak = peaks[(size_t) ch];
        peak.store (qn::dsp::decayedPeak (peak.load (std::memory_order_relaxed), qn::dsp::blockPeak (channels[ch], numSamples), numSamples, sampleRate, fall),
                    std::memory_order_relaxed);
    }
}

void EqMeters::meterInput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    meter (inputPeaks, channels, numChannels, numSamples, sampleRate);
}

void EqMeters::meterOutput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    meter (outputPeaks, channels, numChannels, numSamples, sampleRate);
}

void EqMeters::publishBands (const double* dynamicOffsetsDb, const double* levelsDb) noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        dynamicGains[(size_t) band].store ((float) dynamicOffsetsDb[band], std::memory_order_relaxed);
        bandLevels[(size_t) band].store ((float) levelsDb[band], std::memory_order_relaxed);
    }
}

float EqMeters::peakOf (const Peaks& peaks, int channel) const noexcept
{
    return channel >= 0 && channel < channelCount() ? peaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

float EqMeters::inputPeak (int channel) const noexcept
{
    return peakOf (inputPeaks, channel);
}

float EqMeters::outputPeak (int channel) const noexcept
{
    return peakOf (outputPeaks, channel);
}

float EqMeters::dynamicGainDb (int band) const noexcept
{
    return band >= 0 && band < numBands ? dynamicGains[(size_t) band].load (std::memory_order_relaxed) : 0.0f;
}

float EqMeters::bandLevelDb (int band) const noexcept
{
    return band >= 0 && band < numBands ? bandLevels[(size_t) band].load (std::memory_order_relaxed) : -120.0f;
}

} // namespace qn::plugin
