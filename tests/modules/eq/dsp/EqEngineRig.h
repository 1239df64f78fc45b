#pragma once

#include "modules/eq/dsp/EqEngine.h"
#include "tests/modules/eq/dsp/EqTestSignals.h"

#include <functional>
#include <memory>
#include <vector>

namespace qn::plugin::test
{

/** Stereo (or mono) float signal, one vector per channel. */
using Signal = std::vector<std::vector<float>>;

inline Signal sineSignal (int channels, int length, double freqHz, double sampleRate, double amplitude)
{
    Signal s ((size_t) channels, std::vector<float> ((size_t) length));

    for (int n = 0; n < length; ++n)
        for (auto& ch : s)
            ch[(size_t) n] = (float) (amplitude * std::sin (2.0 * pi * freqHz * n / sampleRate));

    return s;
}

inline Signal noiseSignal (int channels, int length, float amplitude = 0.5f, unsigned seed = 1234u)
{
    TestNoise noise { seed };
    Signal s ((size_t) channels, std::vector<float> ((size_t) length));

    for (int n = 0; n < length; ++n)
        for (auto& ch : s)
            ch[(size_t) n] = noise.next (amplitude);

    return s;
}

/** An engine on the heap with a frame schedule: before each block the frame for the block's first
    sample is published, as the EQ processor does.
*/
struct EngineRig
{
    EngineRig (double sampleRate, int maxBlockSize, int numChannels)
        : fs (sampleRate), channels (numChannels)
    {
        engine->prepare (sampleRate, maxBlockSize);
    }

    /** Processes the signal in blocks of blockSize; frameAt (first sample of the block) gives each block's frame. */
    Signal render (const Signal& input, int blockSize, const std::function<EqParameterFrame (int)>& frameAt)
    {
        auto output = input;
        const auto length = (int) input[0].size();

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = std::min (blockSize, length - start);
            engine->publishFrame (frameAt (start));

            if (beforeBlock)
                beforeBlock (start, *engine);

            std::vector<float*> ptrs;

            for (auto& ch : output)
                ptrs.push_back (ch.data() + start);

            engine->process (ptrs.data(), channels, n);
        }

        return output;
    }

    Signal render (const Signal& input, int blockSize, const EqParameterFrame& frame)
    {
        return render (input, blockSize, [&] (int) { return frame; });
    }

    double fs;
    int channels;
    std::unique_ptr<EqEngine> engine = std::make_unique<EqEngine>();
    std::function<void (int, EqEngine&)> beforeBlock;
};

} // namespace qn::plugin::test
