/*
 * Designs the detector cascade's coefficients from the stored corners, redesigning only when a
 * corner has changed; section states are cleared only by prepare.
 */
#include "modules/common/SidechainFilter.h"

#include <algorithm>
#include <cmath>

namespace qn::dsp
{
namespace
{
template <typename Design>
BiquadSection designSide (double hz, double sampleRate, Design design) noexcept
{
    // A rate that is not positive or is NaN, or a corner that is not finite, gives a default
    // section, so that side passes.
    if (! (sampleRate > 0.0) || ! std::isfinite (hz))
        return {};

    // Keeps the design clear of DC and of Nyquist.
    return design (std::clamp (hz, 1.0, 0.49 * sampleRate), sampleRate);
}
} // namespace

void SidechainFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // Clearing the flag forces update to redesign for the new rate even when the corners are
    // unchanged.
    designed = false;
    update();

    for (auto& s : sections)
        s.resetState();
}

void SidechainFilter::update() noexcept
{
    // A NaN corner never compares equal, so it redesigns on every call.
    if (designed && highPassHz == designedHighPassHz && lowPassHz == designedLowPassHz)
        return;

    designed = true;
    designedHighPassHz = highPassHz;
    designedLowPassHz = lowPassHz;

    const auto highPass = designSide (highPassHz, sampleRate, butterworthHighPass);
    const auto lowPass = designSide (lowPassHz, sampleRate, butterworthLowPass);
    // Both sections of each side take the same design, cascading to the steeper slope.
    sections[0].setCoefficients (highPass);
    sections[1].setCoefficients (highPass);
    sections[2].setCoefficients (lowPass);
    sections[3].setCoefficients (lowPass);
}

} // namespace qn::dsp
