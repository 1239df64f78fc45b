/*
 * Builds the chain editor's one-line status from the chain's flags, its powered module names, its
 * off count and its latency. statusText returns at the first of bypass, empty chain or no powered
 * module, each followed by the separator and the pass-through phrase. Otherwise it joins the
 * module list, an optional off count and a latency part with the separator. moduleList spells out
 * up to three names, and latencyTenthsOfMs turns samples into tenths of a millisecond for display.
 */
#include "editor/StatusText.h"

#include <cmath>

namespace qn::vorn::ui
{
namespace
{
    const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String unchanged = "audio passes through unchanged";

    /** latency × 10000 / rate rounded half up. Whole rates use integers, so that an exact half such as
        108 samples at 48 kHz (22.5 tenths) cannot fall just under it. */
    juce::int64 latencyTenthsOfMs (int latencySamples, double sampleRate)
    {
        // The 1e12 bound keeps the rate inside what the int64 conversion and the doubling below
        // can hold. Adding the rate before dividing by twice the rate rounds half up: 108 samples
        // at 48000 Hz gives (2160000 + 48000) / 96000 = 23 tenths.
        if (std::floor (sampleRate) == sampleRate && sampleRate <= 1.0e12)
        {
            const auto rate = static_cast<juce::int64> (sampleRate);
            return (static_cast<juce::int64> (latencySamples) * 20000 + rate) / (2 * rate);
        }

        return static_cast<juce::int64> (std::floor (static_cast<double> (latencySamples) * 10000.0 / sampleRate + 0.5));
    }

    juce::String moduleList (const juce::StringArray& names)
    {
        switch (names.size())
        {
            case 1: return names[0];
            case 2: return names[0] + " and " + names[1];
            case 3: return names[0] + ", " + names[1] + " and " + names[2];
            // Four or more names collapse to a count, so five powered modules read "5 modules on".
            default: return juce::String (names.size()) + " modules";
        }
    }
} // namespace

juce::String statusText (const juce::StringArray& poweredNames,
                         int offCount,
                         bool isEmpty,
                         bool isBypassed,
                         int latencySamples,
                         double sampleRate)
{
    // The order of the checks decides the text: bypass wins even for an empty chain, and an empty
    // chain wins over "all modules off".
    if (isBypassed)
        return "Vorn bypassed" + separator + unchanged;

    if (isEmpty)
        return "No modules" + separator + unchanged;

    if (poweredNames.isEmpty())
        return "All modules off" + separator + unchanged;

    auto text = moduleList (poweredNames) + " on";

    if (offCount > 0)
        text << separator << offCount << " off";

    text << separator;

    // Without a prepared sample rate the latency cannot become time, so it is shown in samples.
    if (latencySamples <= 0)
        text << "no added latency";
    else if (sampleRate > 0.0)
    {
        const auto tenths = latencyTenthsOfMs (latencySamples, sampleRate);
        // 23 tenths prints "2.3 ms latency"; 5 tenths prints "0.5 ms latency".
        text << juce::String (tenths / 10) << "." << juce::String (tenths % 10) << " ms latency";
    }
    else
        text << latencySamples << " samples latency";

    return text;
}

} // namespace qn::vorn::ui
