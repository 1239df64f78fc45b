#pragma once

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "tests/modules/eq/EqTestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qn::plugin::test
{

/** Sets a parameter to a plain value as an editor would, notifying the host. */
inline void setPlain (QuarnelEqAudioProcessor& eq, const juce::String& id, float value)
{
    auto* parameter = eq.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A parameter's value as the audio path reads it. */
inline float readPlain (QuarnelEqAudioProcessor& eq, const juce::String& id)
{
    return eq.rawParameter (id)();
}

/** Runs a stereo sine through the prepared processor in blocks and returns channel 0 of the output. */
inline std::vector<double> renderSine (QuarnelEqAudioProcessor& eq, double freqHz, double amplitude, int length, int blockSize = 512)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> out;
    out.reserve ((size_t) length);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * pi * freqHz * (start + i) / 48000.0));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        eq.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
            out.push_back (block.getSample (0, i));
    }

    return out;
}

} // namespace qn::plugin::test
