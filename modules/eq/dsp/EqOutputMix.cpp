/*
 * Final output stage. bypassMix is the dry weight (0 for processed, 1 for dry) and persists across
 * blocks, and prepare sizes its step so a full glide lasts 0.025 s. apply takes a per-block fast
 * path when both bypass and auto gain rest at their targets, else ramps both per sample, and it
 * publishes the displayed gain once per block.
 */
#include "modules/eq/dsp/EqOutputMix.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace qn::plugin
{

void EqOutputMix::prepare (double sampleRate, bool bypassed) noexcept
{
    // At 48 kHz the step is 1/1200, so 0 to 1 takes 1200 samples (25 ms). A non-positive rate
    // gives step 1, a one-sample jump.
    bypassStep = sampleRate > 0.0 ? 1.0 / (0.025 * sampleRate) : 1.0;
    bypassMix = bypassed ? 1.0 : 0.0;
}

void EqOutputMix::apply (float* const* io, const float* const* dry, int numChannels, int numSamples, bool bypassed, EqAutoGain& autoGain) noexcept
{
    const auto bypassTarget = bypassed ? 1.0 : 0.0;
    const auto gainTarget = autoGain.targetForBlock();

    // Exact equality holds because the ramp clamps onto the target with min/max.
    if (bypassMix == bypassTarget && autoGain.hasSettledAt (gainTarget))
    {
        // At rest the mix is one weight per block: the output is the processed part scaled, or the dry copy.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Fully bypassed, the processed signal and the gain are discarded.
            if (bypassMix >= 1.0)
                juce::FloatVectorOperations::copy (io[ch], dry[ch], numSamples);
            else if (gainTarget != 1.0f)
                juce::FloatVectorOperations::multiply (io[ch], gainTarget, numSamples);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Steps toward the target, clamped so it never overshoots.
            bypassMix = bypassMix < bypassTarget ? std::min (bypassTarget, bypassMix + bypassStep)
                                                 : std::max (bypassTarget, bypassMix - bypassStep);
            const auto gain = autoGain.nextGain (gainTarget);
            const auto dryWeight = (float) bypassMix;
            const auto wetWeight = (float) (1.0 - bypassMix) * gain;

            for (int ch = 0; ch < numChannels; ++ch)
                io[ch][i] = dryWeight * dry[ch][i] + wetWeight * io[ch][i];
        }
    }

    autoGain.publishDisplayedGain();
}

} // namespace qn::plugin
