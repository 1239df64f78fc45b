#include "modules/color/DriveCompensation.h"

#include "modules/color/ColorMath.h"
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
    // Flat int indices, so that the block form's loop gathers from the table.
    const auto* const t = compensationTable[(size_t) style][0].data();
    constexpr int columns = 5;
    const auto x = (double) drive * 32.0;
    const auto i = std::min ((int) x, 31);
    const auto fx = x - i;
    const auto y = ((double) character + 1.0) * 2.0;
    const auto j = std::min ((int) y, 3);
    const auto fy = y - j;
    const auto row = [&] (int r) { return t[r * columns + j] + (t[r * columns + j + 1] - t[r * columns + j]) * fy; };
    return (float) ((1.0 - fx) * row (i) + fx * row (i + 1));
}

// Restrict parameters of a function of its own: the table's gathers vectorise only when the stores
// cannot alias the table.
QN_COLOR_WIDEST_VECTORS void gainsAndRises (int style, const float* __restrict drive, float character, int n, float* __restrict gains,
                                          float* __restrict rises) noexcept
{
    for (int i = 0; i < n; ++i)
        rises[i] = riseFor (style, drive[i]);

    for (int i = 0; i < n; ++i)
        gains[i] = tableGain (style, drive[i], character);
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

    gainsAndRises (style, drive, character, n, gains, rises);

    auto& entry = cache[(size_t) style];
    entry = { drive[n - 1], character, gains[n - 1], rises[n - 1] };
}

} // namespace qn::color
