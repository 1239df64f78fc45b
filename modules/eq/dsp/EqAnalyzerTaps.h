#pragma once

#include "modules/eq/dsp/AnalyzerEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qn::plugin
{

/** Feeds the analyzer its three taps of every block: the input (tap 0), the output (tap 1) and the
    difference the EQ makes (tap 2), which it forms in a buffer of its own.
*/
class EqAnalyzerTaps final
{
public:
    /** Sizes and clears the difference buffer. Allocates. */
    void prepare (int channels, int blockSize);

    /** Pushes a block while the analyzer is active; outputIsDelta says the output already is the difference. */
    void push (AnalyzerEngine& analyzer, const float* const* input, const float* const* output, int numChannels, int numSamples, bool outputIsDelta) noexcept;

private:
    juce::AudioBuffer<float> delta;
};

} // namespace qn::plugin
