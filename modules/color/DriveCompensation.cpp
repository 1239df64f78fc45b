#include "modules/color/DriveCompensation.h"

#include "modules/color/ColorMath.h"
#include "modules/common/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::color
{
namespace
{

// Both inlined so that the block form's loops over them vectorise. The drive is clamped in float, where
// the clamps and the quarter taken off are exact, and widened once; the square of (h - 1/4) / 3/4 is
// taken as (h - 1/4)^2 times 16/9 of the extra, which spares a division per sample.
constexpr std::array<double, 3> fullDriveExtraOverSquare { 3.0 * 16.0 / 9.0, 6.0 * 16.0 / 9.0, 2.0 * 16.0 / 9.0 };

[[gnu::always_inline]] inline float riseFor (int style, float drive) noexcept
{
    const auto finite = std::abs (drive) <= std::numeric_limits<float>::max() ? drive : 0.25f;
    const auto h = std::min (std::max (finite, 0.0f), 1.0f);
    const auto q = (double) std::min (4.0f * h, 1.0f);
    const auto past = (double) std::max (h - 0.25f, 0.0f);
    const auto riseDb = (float) ((3.0 - 2.0 * q) * q * q + fullDriveExtraOverSquare[(size_t) style] * (past * past));
    return (float) gainFromDbShortChains ((double) riseDb);
}

// The table's cell along the drive, and one row of it interpolated along the character.
[[gnu::always_inline]] inline int driveCell (double x) noexcept
{
    return std::min ((int) x, 31);
}

struct CharacterColumn
{
    int j;
    double fy;
};

[[gnu::always_inline]] inline CharacterColumn characterColumn (float character) noexcept
{
    const auto y = ((double) character + 1.0) * 2.0;
    const auto j = std::min ((int) y, 3);
    return { j, y - j };
}

[[gnu::always_inline]] inline double tableRow (const float* t, int r, CharacterColumn c) noexcept
{
    constexpr int columns = 5;
    return t[r * columns + c.j] + (t[r * columns + c.j + 1] - t[r * columns + c.j]) * c.fy;
}

[[gnu::always_inline]] inline float tableGain (int style, float drive, float character) noexcept
{
    // Flat int indices, so that the block form's loop gathers from the table.
    const auto* const t = compensationTable[(size_t) style][0].data();
    const auto x = (double) drive * 32.0;
    const auto i = driveCell (x);
    const auto fx = x - i;
    const auto column = characterColumn (character);
    return (float) ((1.0 - fx) * tableRow (t, i, column) + fx * tableRow (t, i + 1, column));
}

// Restrict parameters of a function of its own: the table's gathers vectorise only when the stores
// cannot alias the table.
QN_COLOR_WIDEST_VECTORS void gainsAndRises (int style, const float* __restrict drive, float character, int n, float* __restrict gains,
                                          float* __restrict rises) noexcept
{
    for (int i = 0; i < n; ++i)
        rises[i] = riseFor (style, drive[i]);

    // A drive ramp's chunk seldom leaves one cell of the table: then its two rows are read once, and the
    // loop only interpolates between them, as tableGain would.
    const auto cell = driveCell ((double) drive[0] * 32.0);
    int elsewhere = 0;

    for (int i = 1; i < n; ++i)
        elsewhere += driveCell ((double) drive[i] * 32.0) != cell ? 1 : 0;

    if (elsewhere == 0)
    {
        const auto* const t = compensationTable[(size_t) style][0].data();
        const auto column = characterColumn (character);
        const auto low = tableRow (t, cell, column), high = tableRow (t, cell + 1, column);

        for (int i = 0; i < n; ++i)
        {
            const auto fx = (double) drive[i] * 32.0 - cell;
            gains[i] = (float) ((1.0 - fx) * low + fx * high);
        }

        return;
    }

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
