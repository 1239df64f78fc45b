#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace qn::dsp
{

/** A forward real-input FFT whose results equal the framework's portable engine bit for bit: the same
    radix-4 butterflies in the same arithmetic order, run pass by pass over split real and imaginary
    arrays so that they vectorise. Sizes are powers of 4 (order even, 2 .. 14).

    A transform whose result is not finite is repeated through the framework's FFT, whose complex
    multiply treats infinities its own way.
*/
class RadixFourFft
{
public:
    /** Builds the twiddles and scratch. Allocates. */
    explicit RadixFourFft (int order);

    [[nodiscard]] int size() const noexcept { return n; }

    /** Replaces the size real samples at data with bins 0 .. size / 2 as interleaved (re, im) pairs, as the
        framework's performRealOnlyForwardTransform (data, true) leaves them. data holds 2 x size floats.
    */
    void performRealForward (float* data) noexcept;

private:
    struct Pass
    {
        int length = 1;
        std::vector<float> w1re, w1im, w2re, w2im, w3re, w3im;
    };

    int n = 0;
    std::vector<Pass> passes;
    std::vector<int> firstPassTarget; ///< where the first pass's butterfly r writes, as 4 x its group
    std::vector<float> re, im;
    juce::dsp::FFT fallback;
};

} // namespace qn::dsp
