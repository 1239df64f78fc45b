/*
 * Checks that the Color parameter layout follows the descriptor table: one parameter per row, in
 * row order, with each row's name, range, default and discreteness. It also checks that
 * value-to-text and text-to-value conversions show and read the expected units.
 */
#include "modules/color/ColorParameterDescriptor.h"
#include "modules/color/ColorParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
TEST (ColorParameterLayout, FollowsTheDescriptorTableRowByRow)
{
    qn::test::LayoutProbe probe (qn::color::createParameterLayout());
    ASSERT_EQ (probe.ids().size(), qn::color::numParameters);

    for (int row = 0; row < qn::color::numParameters; ++row)
    {
        const auto& d = qn::color::colorParameterTable[(size_t) row];
        ASSERT_EQ (probe.ids()[row], d.id);
        auto& p = probe.parameter (d.id);

        EXPECT_EQ (p.getName (64), d.name) << d.id;
        EXPECT_EQ (p.getNormalisableRange().start, d.minimum) << d.id;
        EXPECT_EQ (p.getNormalisableRange().end, d.maximum) << d.id;
        EXPECT_EQ (p.convertFrom0to1 (p.getDefaultValue()), d.defaultValue) << d.id;
        EXPECT_EQ (p.isDiscrete(), d.discrete) << d.id;
        // Only row 0 is a discrete choice that is not boolean; every other discrete row must be a
        // boolean switch.
        EXPECT_EQ (p.isBoolean(), d.discrete && row != 0) << d.id;
    }

    EXPECT_EQ (probe.parameter ("style").getAllValueStrings(), juce::StringArray ({ "Preamp", "Tube", "Tape" }));
    EXPECT_FLOAT_EQ (probe.plainAt ("drive", 0.5f), 0.5f) << "floats are linear";
}

TEST (ColorParameterLayout, TextsShowPercentagesDecibelsAndHertz)
{
    qn::test::LayoutProbe probe (qn::color::createParameterLayout());
    // Percentages drop a zero decimal (0.25 gives 25%, 0.333 gives 33.3%), bipolar rows are scaled
    // by 100 with no percent sign, and decibels keep one decimal.
    const std::tuple<const char*, float, juce::String> shown[] = {
        { "drive", 0.333f, "33.3%" }, { "drive", 0.25f, "25%" }, { "character", -1.0f, "-100" },
        { "tone", -0.5f, "-50" },     { "outputDb", -18.0f, "-18.0 dB" }, { "lowCutHz", 20.0f, "20 Hz" },
    };

    for (const auto& [id, value, text] : shown)
        EXPECT_EQ (probe.textFor (id, value), text) << id << " " << value;

    // Typed text for drive is read as a percentage even without the sign, so 40 becomes 0.4.
    const std::tuple<const char*, juce::String, float> typed[] = {
        { "drive", "40", 0.4f }, { "mix", "75%", 0.75f }, { "outputDb", "-6", -6.0f }, { "lowCutHz", "250 Hz", 250.0f },
    };

    for (const auto& [id, text, value] : typed)
        EXPECT_FLOAT_EQ (probe.valueForText (id, text), value) << id << " '" << text << "'";
}
} // namespace
