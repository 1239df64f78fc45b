#pragma once

#include "modules/eq/dsp/EqAutoGain.h"

namespace qn::plugin
{

/** The EQ's last step: the global bypass glides linearly (25 ms) between the processed signal and the
    block's dry copy, and the automatic gain scales the processed part only.
*/
class EqOutputMix final
{
public:
    /** Sets the glide for the rate and starts at rest, all dry when bypassed. */
    void prepare (double sampleRate, bool bypassed) noexcept;

    /** Mixes in place: io holds the processed signal on entry and the output on return. */
    void apply (float* const* io, const float* const* dry, int numChannels, int numSamples, bool bypassed, EqAutoGain& autoGain) noexcept;

private:
    double bypassMix = 0.0;
    double bypassStep = 1.0;
};

} // namespace qn::plugin
