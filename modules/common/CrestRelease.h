#pragma once

#include "modules/common/FastMath.h"

#include <algorithm>

namespace qn::dsp
{

/** The automatic release's time factor for a programme crest factor in dB: 12 dB keeps the set
    release, every 6 dB more halves it and every 6 dB less doubles it, within 0.25 .. 4. A non-finite
    crest counts as 0 dB.
*/
[[nodiscard]] double crestReleaseFactor (double crestDb) noexcept;

/** crestReleaseFactor for a finite crest through fastExp2 (within 1e-14 relative), inline so that loops
    over it vectorise.
*/
[[nodiscard]] inline double fastCrestReleaseFactor (double crestDb) noexcept
{
    return std::clamp (fastExp2 (-(crestDb - 12.0) / 6.0), 0.25, 4.0);
}

} // namespace qn::dsp
