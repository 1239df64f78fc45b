#pragma once

#include "modules/common/BiquadSection.h"

#include <array>
#include <cmath>

namespace qn::dsp
{

/** The detector filter: two identical Butterworth high-pass sections, then two identical low-pass
    sections (24 dB per octave each side, 6 dB down at each corner). The owner stores the corners and
    calls update() once per block.
*/
struct SidechainFilter
{
    double sampleRate = 48000.0;
    double highPassHz = 20.0;
    double lowPassHz = 20000.0;
    double designedHighPassHz = 0.0;
    double designedLowPassHz = 0.0;
    bool designed = false;
    std::array<BiquadSection, 4> sections {}; // high, high, low, low

    /** Stores the rate (48000 when not positive), designs afresh and clears the section states. */
    void prepare (double newSampleRate) noexcept;

    /** Redesigns only when a corner differs from the designed one (a NaN corner always does). A corner
        that is not finite, or a rate that is not positive, leaves that side passing. States stay.
    */
    void update() noexcept;

    /** One sample through the cascade; a non-finite input counts as 0. */
    [[nodiscard]] double processSample (double x) noexcept;
};

inline double SidechainFilter::processSample (double x) noexcept
{
    auto y = std::isfinite (x) ? x : 0.0;

    for (auto& s : sections)
        y = s.processSample (y);

    return y;
}

} // namespace qn::dsp
