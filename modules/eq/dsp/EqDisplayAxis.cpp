/*
 * Maps between frequency and a 0..1 axis position on a log scale whose top follows the sample
 * rate.
 */
#include "modules/eq/dsp/EqDisplayAxis.h"

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

double eqDisplayTopHz (double sampleRate) noexcept
{
    // At 44.1 kHz the top is 20947.5 Hz; from about 63.2 kHz upward it stays at 30 kHz.
    return std::min (0.475 * sampleRate, 30000.0);
}

double eqDisplayFrequencyAt (double proportion, double sampleRate) noexcept
{
    const auto logLow = std::log (eqDisplayLowHz);
    return std::exp (logLow + proportion * (std::log (eqDisplayTopHz (sampleRate)) - logLow));
}

double eqDisplayProportionOf (double frequencyHz, double sampleRate) noexcept
{
    const auto logLow = std::log (eqDisplayLowHz);
    // Inverse of eqDisplayFrequencyAt. Frequencies below 10 Hz give negative proportions, and zero
    // or negative ones give non-finite results.
    return (std::log (frequencyHz) - logLow) / (std::log (eqDisplayTopHz (sampleRate)) - logLow);
}

} // namespace qn::plugin
