#include "modules/color/DriveCompensation.h"

#include "modules/common/FastMath.h"

#include <algorithm>
#include <cmath>

namespace qn::color
{
namespace
{
constexpr std::array<double, 3> fullDriveExtraDb { 3.0, 6.0, 2.0 };

// Both inlined so that the block form's loops over them vectorise.
[[gnu::always_inline]] inline float riseFor (int style, float drive) noexcept
{
    const auto h = std::isfinite (drive) ? std::clamp ((double) drive, 0.0, 1.0) : 0.25;
    const auto q = std::clamp (4.0 * h, 0.0, 1.0);
    const auto e = std::max ((h - 0.25) / 0.75, 0.0);
    const auto riseDb = (float) ((3.0 - 2.0 * q) * q * q + fullDriveExtraDb[(size_t) style] * e * e);
    return (float) qn::dsp::fastGainFromDb ((double) riseDb);
}

[[gnu::always_inline]] inline float tableGain (int style, float drive, float character) noexcept
{
    const auto& t = compensationTable[(size_t) style];
    const auto x = (double) drive * 32.0;
    const auto i = std::min ((int) x, 31);
    const auto fx = x - i;
    const auto y = ((double) character + 1.0) * 2.0;
    const auto j = std::min ((int) y, 3);
    const auto fy = y - j;
    const auto row = [&] (int r) { return t[(size_t) r][(size_t) j] + (t[(size_t) r][(size_t) j + 1] - t[(size_t) r][(size_t) j]) * fy; };
    return (float) ((1.0 - fx) * row (i) + fx * row (i + 1));
}
} // namespace

float DriveCompensation::compensationGain (int style, float drive, float character) noexcept
{
    auto& entry = cache[(size_t) style];

    if (drive == entry.drive && character == entry.character)
        return entry.gain;

    if (drive != entry.drive)
        entry.rise = riseFor (style, drive);

    entry.drive = drive;
    entry.character = character;
    entry.gain = tableGain (style, drive, character);
    return entry.gain;
}

void DriveCompensation::compensationGains (int style, const float* drive, float character, int n, float* gains, float* rises) noexcept
{
    if (n < 1)
        return;

    for (int i = 0; i < n; ++i)
        rises[i] = riseFor (style, drive[i]);

    for (int i = 0; i < n; ++i)
        gains[i] = tableGain (style, drive[i], character);

    auto& entry = cache[(size_t) style];
    entry = { drive[n - 1], character, gains[n - 1], rises[n - 1] };
}

} // namespace qn::color
