#include "modules/color/DriveCompensation.h"

#include "modules/color/ColorMath.h"
#include "modules/common/FastMath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qn::color
{
namespace
{

// 10^(db / 20) for the rise's 0 to 7 dB by its Taylor series about 3.5 dB to degree 9 (coefficients
// 10^(3.5 / 20) a^k / k!, a = ln 10 / 20), in Estrin's form: within 1e-10 over those 7 dB, far inside a
// float's rounding, with no range reduction to pay for and the dB taken as they are.
[[gnu::always_inline]] inline double gainOfRiseDb (double db) noexcept
{
    constexpr double c0 = 1.4962356560944334, c1 = 0.17226049586646042, c2 = 0.009916111247346855,
                     c3 = 0.000380544832310191, c4 = 1.0952960726167062e-05, c5 = 2.522012409222151e-07,
                     c6 = 4.839290148184104e-09, c7 = 7.959198111344046e-11, c8 = 1.1454206827104477e-12,
                     c9 = 1.4652381051200777e-14;

    const auto t = db - 3.5;
    const auto t2 = t * t;
    const auto t4 = t2 * t2;
    return ((c0 + c1 * t) + (c2 + c3 * t) * t2) + ((c4 + c5 * t) + (c6 + c7 * t) * t2) * t4 + (c8 + c9 * t) * (t4 * t4);
}

// Both inlined so that the block form's loops over them vectorise. The drive is clamped on its bits,
// where integer min and max order non-negative floats as the floats do and build into min and max
// instructions; the part past a quarter is (x + |x|) / 2 of x = h - 1/4 (exact wherever it is not 0),
// the part up to it h less that: no comparison left for the compiler to split the loop's lanes by.
// The square of (h - 1/4) / (3/4) is taken as (h - 1/4)^2 times 16/9 of the extra: no division.
constexpr std::array<double, 3> fullDriveExtraOverSquare { 3.0 * 16.0 / 9.0, 6.0 * 16.0 / 9.0, 2.0 * 16.0 / 9.0 };

[[gnu::always_inline]] inline float riseFor (int style, float drive) noexcept
{
    constexpr auto oneBits = std::bit_cast<std::int32_t> (1.0f);
    constexpr auto quarterBits = std::bit_cast<std::int32_t> (0.25f);
    constexpr auto infinityBits = std::bit_cast<std::int32_t> (std::numeric_limits<float>::infinity());

    const auto bits = std::bit_cast<std::int32_t> (drive);
    const auto clamped = std::min (std::max (bits, 0), oneBits);
    const auto h = (double) std::bit_cast<float> ((bits & 0x7fffffff) < infinityBits ? clamped : quarterBits);
    const auto x = h - 0.25;
    const auto past = 0.5 * (x + std::abs (x));
    const auto q = 4.0 * (h - past);
    const auto riseDb = (float) ((3.0 - 2.0 * q) * q * q + fullDriveExtraOverSquare[(size_t) style] * (past * past));
    return (float) gainOfRiseDb ((double) riseDb);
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

    // A drive ramp's chunk spans a few cells of the table at most: then their rows are read once, and the
    // loop only picks each sample's two and interpolates between them, as tableGain would.
    constexpr int span = 4;
    auto lowest = driveCell ((double) drive[0] * 32.0), highest = lowest;

    // In float, twice the lanes: drive * 32 is exact there, so its cell is the same.
    for (int i = 1; i < n; ++i)
    {
        const auto cell = std::min ((int) (drive[i] * 32.0f), 31);
        lowest = std::min (lowest, cell);
        highest = std::max (highest, cell);
    }

    if (lowest >= 0 && highest - lowest < span)
    {
        const auto* const t = compensationTable[(size_t) style][0].data();
        const auto column = characterColumn (character);
        std::array<double, span + 1> rows {};

        for (int k = 0; k <= std::min (highest - lowest + 1, span); ++k)
            rows[(size_t) k] = tableRow (t, lowest + k, column);

        for (int i = 0; i < n; ++i)
        {
            const auto cell = std::min ((int) (drive[i] * 32.0f), 31);
            const auto k = cell - lowest;
            const auto low = k == 0 ? rows[0] : (k == 1 ? rows[1] : (k == 2 ? rows[2] : rows[3]));
            const auto high = k == 0 ? rows[1] : (k == 1 ? rows[2] : (k == 2 ? rows[3] : rows[4]));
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

QN_COLOR_WIDEST_VECTORS void DriveCompensation::applyRises (const float* __restrict rises, double compensate, int n,
                                                             float* __restrict gains) noexcept
{
    for (int i = 0; i < n; ++i)
        gains[i] = withRise (gains[i], rises[i], compensate);
}

} // namespace qn::color
