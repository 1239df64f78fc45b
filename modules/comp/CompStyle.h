#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qn::comp
{

/** One detector style: the RMS weight against the peak level, the scales of knee, attack and release,
    and whether the style forces automatic release with slower program followers.
*/
struct CompStyle
{
    float rmsWeight;
    float kneeScale;
    float attackScale;
    float releaseScale;
    bool programRelease;
};

/** "Clean", "Punch", "Smooth", indexed by the style parameter. */
inline constexpr std::array<CompStyle, 3> compStyles { { { 0.85f, 1.0f, 1.0f, 1.0f, false },
                                                         { 0.15f, 0.5f, 0.7f, 1.0f, false },
                                                         { 0.9f, 1.5f, 1.6f, 1.8f, true } } };

/** The row of style, or "Clean" when style is outside the table. */
[[nodiscard]] constexpr const CompStyle& compStyleFor (std::int32_t style) noexcept
{
    return compStyles[style >= 0 && style < (std::int32_t) compStyles.size() ? (std::size_t) style : 0];
}

} // namespace qn::comp
