/*
 * Checks the limiter parameter layout's text conversions through a LayoutProbe. One test turns
 * plain values into display texts with units and signs; the other reads typed texts back into
 * plain values and maps a normalised position to a plain value.
 */
#include "modules/limit/LimitParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

TEST (LimitParameterLayout, DecibelTextsUseTheTypographicMinus)
{
    qn::test::LayoutProbe probe (qn::limit::createParameterLayout());
    const std::tuple<const char*, float, juce::String> cases[] = {
        { "out_ceiling", -0.3f, minus + "0.3 dB" },
        { "out_ceiling", -0.04f, minus + "0.0 dB" },
        { "out_ceiling", -0.0f, "0.0 dB" },
        { "in_gain", 6.0f, "6.0 dB" },
        { "release", 1000.0f, "1000 ms" },
        { "release", 100.0f, "100 ms" },
        { "stereo_link", 33.3f, "33 %" },
    };

    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (probe.textFor (id, value), text) << id << " " << value;
}

TEST (LimitParameterLayout, ReadsTypedTexts)
{
    qn::test::LayoutProbe probe (qn::limit::createParameterLayout());
    // Both the sign the decibel texts use and an ASCII hyphen read as negative. Text with no
    // number, such as "loud", reads as 0.
    const std::tuple<const char*, juce::String, float> cases[] = {
        { "in_gain", minus + "6 dB", -6.0f },
        { "in_gain", "-6", -6.0f },
        { "in_gain", "loud", 0.0f },
        { "release", "0.4", 1.0f },
        { "stereo_link", "50 %", 50.0f },
    };

    for (const auto& [id, text, value] : cases)
        EXPECT_FLOAT_EQ (probe.valueForText (id, text), value) << id << " '" << text << "'";

    // Halfway along the normalised range, release sits at 100 ms.
    EXPECT_NEAR (probe.plainAt ("release", 0.5f), 100.0f, 1.0e-3f);
}
} // namespace
