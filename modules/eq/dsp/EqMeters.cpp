/*
 * Collects per-block meter readings on the audio side and hands them to readers. Input and output
 * peaks are held per channel by two HeldPeaks, while each band's dynamic gain and detector level
 * sit in relaxed atomics filled by publishBands. prepare sets the channel count and resets the
 * band readings, and the band getters return 0 dB gain or -120 dB level for indices outside the
 * bands.
 */
#include "modules/eq/dsp/EqMeters.h"

#include "modules/common/PeakMeter.h"

#include <algorithm>

namespace qn::plugin
{

EqMeters::EqMeters() noexcept
{
    // Levels start at 0 here; prepare later resets them to -120.
    for (auto& level : bandLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void EqMeters::prepare (int channels) noexcept
{
    inputPeaks.prepare (channels);
    outputPeaks.prepare (channels);

    for (int band = 0; band < numBands; ++band)
    {
        dynamicGains[(size_t) band].store (0.0f, std::memory_order_relaxed);
        // This is the same value bandLevelDb returns outside the bands.
        bandLevels[(size_t) band].store (-120.0f, std::memory_order_relaxed);
    }
}

void EqMeters::meterInput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    inputPeaks.hold (channels, numChannels, numSamples, sampleRate);
}

void EqMeters::meterOutput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    outputPeaks.hold (channels, numChannels, numSamples, sampleRate);
}

// Both pointers must hold at least numBands values, since nothing checks their length or null.
void EqMeters::publishBands (const double* dynamicOffsetsDb, const double* levelsDb) noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        // Relaxed stores keep each float whole, but a reader may pair one block's gain with
        // another block's level.
        dynamicGains[(size_t) band].store ((float) dynamicOffsetsDb[band], std::memory_order_relaxed);
        bandLevels[(size_t) band].store ((float) levelsDb[band], std::memory_order_relaxed);
    }
}

float EqMeters::inputPeak (int channel) const noexcept
{
    return inputPeaks.peak (channel);
}

float EqMeters::outputPeak (int channel) const noexcept
{
    return outputPeaks.peak (channel);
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
