/*
 * Pushes three taps of each block to the analyzer: the input as tap 0, the output as tap 1, and as
 * tap 2 the output minus the input, formed channel by channel in the delta buffer that prepare
 * sized, or the output copied unchanged when outputIsDelta is set.
 */
#include "modules/eq/dsp/EqAnalyzerTaps.h"

#include <array>

namespace qn::plugin
{

void EqAnalyzerTaps::prepare (int channels, int blockSize)
{
    delta.setSize (channels, blockSize);
    delta.clear();
}

void EqAnalyzerTaps::push (AnalyzerEngine& analyzer, const float* const* input, const float* const* output, int numChannels, int numSamples, bool outputIsDelta) noexcept
{
    if (! analyzer.isActive() || numChannels == 0)
        return;

    analyzer.push (0, input, numChannels, numSamples);
    analyzer.push (1, output, numChannels, numSamples);

    std::array<const float*, 2> deltaRead {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        delta.copyFrom (ch, 0, output[ch], numSamples);

        if (! outputIsDelta)
            delta.addFrom (ch, 0, input[ch], numSamples, -1.0f);

        deltaRead[(size_t) ch] = delta.getReadPointer (ch);
    }

    analyzer.push (2, deltaRead.data(), numChannels, numSamples);
}

} // namespace qn::plugin
