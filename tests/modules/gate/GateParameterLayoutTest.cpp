/*
 * Checks the gate's parameter layout through a probe, in three ways: the text shown for a value,
 * the value a typed text parses to, and the plain value at the midpoint of normalised travel. Each
 * test builds a fresh layout and walks a table of cases. Every failure message carries the
 * parameter id and the input, so one bad row is easy to find.
 */
#include "modules/gate/GateParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
TEST (GateParameterLayout, ThresholdAndRatioTextsShowInfinityAtTheirEnds)
{
    qn::test::LayoutProbe probe (gate::createParameterLayout());
    // Only the exact bottom of the threshold range shows "-inf dB". At -59.9, just above it, the
    // number is shown. In the same way, ratio shows the infinity symbol only at 100, and 99.5
    // still prints as a number.
    const std::tuple<const char*, float, juce::String> cases[] = {
        { "threshold_db", -60.0f, "-inf dB" },
        { "threshold_db", -59.9f, "-59.9 dB" },
        { "threshold_db", -45.0f, "-45.0 dB" },
        { "ratio", 100.0f, gate::infinitySymbol + " : 1" },
        { "ratio", 99.5f, "99.5 : 1" },
        { "ratio", 1.0f, "1.0 : 1" },
    };

    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (probe.textFor (id, value), text) << id << " " << value;
}

TEST (GateParameterLayout, TypedInfinityMeansTheRangeEnd)
{
    qn::test::LayoutProbe probe (gate::createParameterLayout());
    // Several inputs map to the range end: the bare symbol, the dB form "-inf dB", the word "INF"
    // and the ratio form "∞ : 1". An unspaced "4:1" must still parse to 4.
    const std::tuple<const char*, juce::String, float> cases[] = {
        { "threshold_db", gate::infinitySymbol, -60.0f },
        { "threshold_db", "-inf dB", -60.0f },
        { "threshold_db", "-12 dB", -12.0f },
        { "ratio", "INF", 100.0f },
        { "ratio", gate::infinitySymbol + " : 1", 100.0f },
        { "ratio", "4:1", 4.0f },
    };

    for (const auto& [id, text, value] : cases)
        EXPECT_FLOAT_EQ (probe.valueForText (id, text), value) << id << " '" << text << "'";
}

TEST (GateParameterLayout, MidTravelSitsAtEachRangesCentre)
{
    qn::test::LayoutProbe probe (gate::createParameterLayout());
    const std::pair<const char*, float> centres[] = {
        { "threshold_db", -45.0f }, { "ratio", 4.0f }, { "attack_ms", 1.0f }, { "hold_ms", 25.0f },
        { "release_ms", 150.0f }, { "lookahead_ms", 3.0f }, { "sc_lo_hz", 200.0f }, { "sc_hi_hz", 2000.0f },
    };

    // The tolerance is relative to each centre. For example, it is 1e-4 × 2000 = 0.2 Hz for
    // sc_hi_hz and 1e-4 × 1 = 0.0001 ms for attack_ms.
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (probe.plainAt (id, 0.5f), centre, 1.0e-4f * std::abs (centre)) << id;
}
} // namespace
