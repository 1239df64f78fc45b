/*
 * Prepares and resets the two oversampling factors together. For each factor, a framework
 * Oversampling object supplies the filter design and latency; it is created once with the factor's
 * stage count. The factor's HalfBandOversampler is prepared from that design with maximum-quality
 * stages. Each factor's ready flag records whether its last prepare succeeded, and ready and
 * latencySamples give false or 0 for indices outside 0 .. 1.
 */
#include "modules/common/HalfBandFactors.h"

namespace qn::dsp
{

bool HalfBandFactors::prepare (int numChannels, int maxBlock)
{
    auto allReady = true;

    for (std::size_t k = 0; k < factors.size(); ++k)
    {
        auto& factor = factors[k];
        // Index 0 has one stage (2x) and index 1 has two (4x), matching 1 << stages.
        const auto stages = (int) k + 1;

        // Only its design and latency are read, which no channel count or rate changes; its own buffers
        // need hold no more than a sample.
        if (factor.design == nullptr)
        {
            using Oversampling = juce::dsp::Oversampling<float>;
            factor.design = std::make_unique<Oversampling> ((std::size_t) HalfBandOversampler::maxChannels, (std::size_t) stages,
                                                            Oversampling::filterHalfBandPolyphaseIIR, true, false);
            factor.design->initProcessing (1);
        }

        factor.ready = factor.runner.prepare (*factor.design, maximumQualityStages (stages), numChannels, maxBlock, HalfBandLatency::fractional);
        // Every factor is still prepared after an earlier one fails, so a failing 2x leaves 4x
        // usable.
        allReady = allReady && factor.ready;
    }

    return allReady;
}

void HalfBandFactors::reset() noexcept
{
    for (auto& factor : factors)
        factor.runner.reset();
}

bool HalfBandFactors::ready (int index) const noexcept
{
    return index >= 0 && index < numFactors && factors[(std::size_t) index].ready;
}

float HalfBandFactors::latencySamples (int index) const noexcept
{
    if (index < 0 || index >= numFactors || factors[(std::size_t) index].design == nullptr)
        return 0.0f;

    return factors[(std::size_t) index].design->getLatencyInSamples();
}

} // namespace qn::dsp
