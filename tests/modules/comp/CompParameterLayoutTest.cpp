/*
 * Checks the compressor's parameter layout through LayoutProbe: value-to-text formatting in each
 * unit, typed text read back to values, and where skewed ranges put their centre.
 */
#include "modules/comp/CompParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
// Built from UTF-8 bytes so comparisons match the text the layout gives the ratio's top value.
const juce::String infinity (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

TEST (CompParameterLayout, ShowsValuesInTheirUnits)
{
    qn::test::LayoutProbe probe (qn::comp::createParameterLayout());
    // Ratio 21 shows as infinity while 20.9 stays a number; attack goes from two decimals to one
    // between 0.05 and 10 ms; character rounds to whole percent, 49.5 to 50 and -0.4 to 0% with no
    // sign.
    const std::tuple<const char*, float, juce::String> cases[] = {
        { "ratio", 21.0f, infinity + " : 1" },
        { "ratio", 20.9f, "20.9 : 1" },
        { "attack_ms", 0.05f, "0.05 ms" },
        { "attack_ms", 10.0f, "10.0 ms" },
        { "attack_ms", 250.0f, "250.0 ms" },
        { "lookahead_ms", 0.0f, "Off" },
        { "lookahead_ms", 3.0f, "3.00 ms" },
        { "color_character", -100.0f, "-100%" },
        { "color_character", 49.5f, "50%" },
        { "color_character", -0.4f, "0%" },
        { "threshold_db", -20.0f, "-20.0 dB" },
        { "sc_lp_hz", 4472.14f, "4472 Hz" },
    };

    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (probe.textFor (id, value), text) << id << " " << value;
}

TEST (CompParameterLayout, ReadsTypedTexts)
{
    qn::test::LayoutProbe probe (qn::comp::createParameterLayout());
    // Reading ignores case and surrounding spaces, takes several spellings of infinity as the
    // ratio's top of 21, and turns text with no number into 0.
    const std::tuple<const char*, juce::String, float> cases[] = {
        { "ratio", infinity, 21.0f },
        { "ratio", "Inf", 21.0f },
        { "ratio", "infinite", 21.0f },
        { "ratio", "4 : 1", 4.0f },
        { "lookahead_ms", "  OFF ", 0.0f },
        { "lookahead_ms", "3 ms", 3.0f },
        { "mix", "no number", 0.0f },
    };

    for (const auto& [id, text, value] : cases)
        EXPECT_FLOAT_EQ (probe.valueForText (id, text), value) << id << " '" << text << "'";
}

TEST (CompParameterLayout, CentredRangesPutTheirCentreAtMidTravel)
{
    qn::test::LayoutProbe probe (qn::comp::createParameterLayout());
    const std::pair<const char*, float> centres[] = {
        { "attack_ms", 10.0f }, { "release_ms", 150.0f }, { "sc_hp_hz", 100.0f }, { "sc_lp_hz", 4472.136f }, { "knee_db", 12.0f }
    };

    // Normalised 0.5 must land within a relative 1e-5 of each centre, for example 0.1 ms around
    // the 10 ms attack centre.
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (probe.plainAt (id, 0.5f), centre, centre * 1.0e-5f) << id;
}
} // namespace
