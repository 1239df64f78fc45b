#pragma once

#include "modules/deess/DeEssEngine.h"
#include "tests/modules/eq/dsp/EqTestSignals.h"

#include <cmath>
#include <functional>
#include <vector>

namespace deess::test
{

using qn::plugin::test::pi;
using qn::plugin::test::toneAmplitude;

/** A stereo signal of n samples with both channels from fn (n, channel). */
inline juce::AudioBuffer<float> makeSignal (int channels, int n, const std::function<float (int, int)>& fn)
{
    juce::AudioBuffer<float> buffer (channels, n);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, fn (i, ch));

    return buffer;
}

inline float sine (double hz, double amplitude, int n, double sampleRate)
{
    return (float) (amplitude * std::sin (2.0 * pi * hz * n / sampleRate));
}

/** Runs the engine over the signal in place, in blocks. */
inline void render (DeEssEngine& engine, juce::AudioBuffer<float>& signal, int blockSize = 256)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                        std::min (blockSize, signal.getNumSamples() - start));
        engine.process (block);
    }
}

/** Amplitude of a tone in one channel over [start, start + count). */
inline double toneIn (const juce::AudioBuffer<float>& signal, int channel, double hz, double sampleRate, int start, int count)
{
    std::vector<double> y ((size_t) signal.getNumSamples());

    for (int i = 0; i < signal.getNumSamples(); ++i)
        y[(size_t) i] = signal.getSample (channel, i);

    return toneAmplitude (y, hz, sampleRate, (size_t) start, (size_t) count);
}

inline double dbOf (double ratio) { return 20.0 * std::log10 (ratio); }

} // namespace deess::test
