#pragma once

#include "modules/common/BiquadSection.h"

#include <array>

namespace qn::color
{

/** Moves a biquad section's state over a run of input samples without working out its output, for a filter
    whose output is not heard (a cut switched off) but whose state must stay current. With
    s' = A s + B x per sample, the state after n samples is A^n s + sum_k A^(n-1-k) B x_k: the powers of
    A and the state's impulse responses are worked out once per design, so that a run costs two dot
    products per channel in place of the recursion. Those products take only the samples whose responses
    have not died away below the rounding (a high cut's within some 200 samples at the oversampled rate).
    The same state as the recursion within rounding.
*/
class BiquadStateAdvance final
{
public:
    /** The longest run advance takes. */
    static constexpr int maxLength = 512;

    /** Takes f's coefficients, working the responses out again only when they differ from the last. */
    void design (const dsp::BiquadSection& f) noexcept;

    /** Whether f has the coefficients this was designed for. */
    [[nodiscard]] bool fits (const dsp::BiquadSection& f) const noexcept;

    /** f's state after the n (0 .. maxLength) samples x. */
    void advance (dsp::BiquadSection& f, const float* x, int n) const noexcept;

    /** advance for two channels of the same design at once. */
    void advance (dsp::BiquadSection& left, dsp::BiquadSection& right, const float* xLeft, const float* xRight, int n) const noexcept;

private:
    // reversed1/2[maxLength - 1 - j]: the two state components j samples after a unit input, so that a
    // run of n samples reads the last n entries in input order; powers[n]: A^n row by row.
    std::array<double, maxLength> reversed1 {}, reversed2 {};
    std::array<std::array<double, 4>, maxLength + 1> powers {};
    // How many of a run's last samples the products take: beyond, every response stays below 2^-70 of
    // the largest, so that what they would add is far below the sum's own rounding.
    int reach = maxLength;
    dsp::BiquadSection designed { 0.0, 0.0, 0.0, 0.0, 0.0 };
};

} // namespace qn::color
