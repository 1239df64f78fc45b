/*
 * Writes section coefficients, zeroes state and filters blocks in place, each sample pair going
 * through processSample with the set's placement.
 */
#include "modules/eq/dsp/BandFilterSet.h"

namespace qn::plugin
{

void BandFilterSet::setCoefficients (int index, const SectionCoeffs& c) noexcept
{
    auto& s = sections[(size_t) index];
    // Both lanes get the same value, so one vector multiply serves both channels; s1 and s2 are
    // left as they were.
    s.b0[0] = s.b0[1] = c.b0;
    s.b1[0] = s.b1[1] = c.b1;
    s.b2[0] = s.b2[1] = c.b2;
    s.a1[0] = s.a1[1] = c.a1;
    s.a2[0] = s.a2[1] = c.a2;
}

void BandFilterSet::clearState() noexcept
{
    for (auto& s : sections)
        s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0;
}

void BandFilterSet::process (double* left, double* right, int numSamples) noexcept
{
    const bool mono = right == nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // On a mono bus lane 1 is fed 0.0 and never written back.
        const auto out = processSample (DoublePair::of (left[i], mono ? 0.0 : right[i]), mono);
        left[i] = out.lane0();

        if (! mono)
            right[i] = out.lane1();
    }
}

} // namespace qn::plugin
