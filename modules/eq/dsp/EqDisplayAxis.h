#pragma once

namespace qn::plugin
{

/** The frequency axis every EQ display draws on: logarithmic from 10 Hz to min(0.475 × rate, 30 kHz). */
inline constexpr double eqDisplayLowHz = 10.0;

/** The top of the axis at a sample rate. */
[[nodiscard]] double eqDisplayTopHz (double sampleRate) noexcept;

/** The frequency at a proportion of the axis (0 at 10 Hz, 1 at the top). */
[[nodiscard]] double eqDisplayFrequencyAt (double proportion, double sampleRate) noexcept;

/** The proportion of the axis at which a frequency lies. */
[[nodiscard]] double eqDisplayProportionOf (double frequencyHz, double sampleRate) noexcept;

} // namespace qn::plugin
