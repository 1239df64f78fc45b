/*
 * Shapes one sample at a time: it blends a normalised tanh curve with a quadratic by character,
 * soft-clips the blend, mixes it with the dry sample by amount, and scales the result by a gain
 * read bilinearly from a 5×5 table. A one-pole DC blocker then removes offset, with its state kept
 * in the Saturator between calls.
 */
#include "modules/comp/Saturator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qn::comp
{
namespace
{
// Rows: amount 0, 0.25, 0.5, 0.75, 1. Columns: character -1, -0.5, 0, 0.5, 1.
constexpr std::array<std::array<float, 5>, 5> gainTable { {
    { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { 1.0010159f, 0.951888f, 0.90760756f, 0.86753154f, 0.83112526f },
    { 1.0020955f, 0.84814215f, 0.73633033f, 0.6516811f, 0.5855583f },
    { 1.0032718f, 0.72008514f, 0.56387186f, 0.46541083f, 0.39804748f },
    { 1.0045785f, 0.59777224f, 0.42870805f, 0.33689654f, 0.27974585f },
} };

struct Cell
{
    size_t index;
    float fraction;
};

// At the top end the clamped index with a fraction of 1 lands exactly on the last row or column.
Cell cellOf (float position) noexcept
{
    // Example: amount 0.6 gives position 2.4, which is row 2 with fraction 0.4.
    const auto index = std::clamp ((int) std::floor (position), 0, 3);
    return { (size_t) index, position - (float) index };
}
} // namespace

float saturatorTableGain (float amount, float character) noexcept
{
    const auto row = cellOf (4.0f * amount);
    // A character of 1 gives position 4, which is clamped to column 3 with fraction 1, so the
    // reading lands exactly on column 4.
    const auto column = cellOf (2.0f * (character + 1.0f));
    const auto& t = gainTable;
    const auto i = row.index, j = column.index;

    const auto top = t[i][j] + (t[i][j + 1] - t[i][j]) * column.fraction;
    const auto bottom = t[i + 1][j] + (t[i + 1][j + 1] - t[i + 1][j]) * column.fraction;
    return top + (bottom - top) * row.fraction;
}

double dcBlockerPole (double sampleRate) noexcept
{
    // exp(-2π·5/fs); at 48000 Hz this is about 0.99935.
    return std::exp (-10.0 * std::numbers::pi / sampleRate);
}

float Saturator::processSample (float x, float amount, float character) noexcept
{
    if (amount <= 0.0f)
        return x;

    const auto a = std::min (amount, 1.0f);
    const auto c = std::clamp (character, -1.0f, 1.0f);

    // k runs from 1 to 4 as the amount goes from 0 to 1, steepening the curves.
    const auto k = 1.0f + 3.0f * a;
    // Character -1 gives m = 0, the pure quadratic x + 0.5kx²; character 1 gives m = 1,
    // tanh(kx)/tanh(k), which passes through ±1 at x = ±1.
    const auto m = (c + 1.0f) / 2.0f;
    const auto shaped = m * std::tanh (k * x) / std::tanh (k) + (1.0f - m) * (x + 0.5f * k * x * x);
    const auto s = std::tanh (shaped);
    const auto v = a * s + (1.0f - a) * x;
    const auto y = (double) (v * saturatorTableGain (a, c));

    // The high-pass y[n] = p·y[n-1] + x[n] - x[n-1], with its state kept in double precision.
    const auto out = dcBlockerPole (sampleRate) * previousOutput + (y - previousInput);
    previousInput = y;
    previousOutput = out;
    return (float) out;
}

} // namespace qn::comp
