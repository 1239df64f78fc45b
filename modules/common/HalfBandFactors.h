#pragma once

#include "modules/common/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace qn::dsp
{

/** The compressor's and limiter's oversampling at 2x (index 0) and 4x (index 1): the framework's
    maximum-quality half-band stages with fractional latency, each run by a HalfBandOversampler beside
    the framework's oversampler that gives its design and latency.
    The filters depend on neither the sample rate nor the block: what a prepare built stays through every
    later one with the same channels, which then sizes for a longer block if it must and clears the
    filter states.
*/
class HalfBandFactors final
{
public:
    static constexpr int numFactors = 2;

    /** For numChannels (1 or 2) and blocks of up to maxBlock host samples; false if a factor cannot run. */
    bool prepare (int numChannels, int maxBlock);

    /** Clears every filter state. */
    void reset() noexcept;

    /** Whether the last prepare readied the factor at index. */
    [[nodiscard]] bool ready (int index) const noexcept;

    [[nodiscard]] HalfBandOversampler& operator[] (int index) noexcept { return factors[(std::size_t) index].runner; }

    /** The framework's latency of the factor at index in host samples (fractional); 0 until prepared. */
    [[nodiscard]] float latencySamples (int index) const noexcept;

private:
    struct Factor
    {
        std::unique_ptr<juce::dsp::Oversampling<float>> design; // built at the first prepare
        HalfBandOversampler runner;
        bool ready = false;
    };

    std::array<Factor, numFactors> factors;
};

} // namespace qn::dsp
