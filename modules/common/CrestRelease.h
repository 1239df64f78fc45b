#pragma once

namespace qn::dsp
{

/** The automatic release's time factor for a programme crest factor in dB: 12 dB keeps the set
    release, every 6 dB more halves it and every 6 dB less doubles it, within 0.25 .. 4. A non-finite
    crest counts as 0 dB.
*/
[[nodiscard]] double crestReleaseFactor (double crestDb) noexcept;

} // namespace qn::dsp
