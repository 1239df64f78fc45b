/*
 * Checks the EQ parameter layout: 24 bands of 16 parameters each (384 ids) come first, then four
 * globals. It checks names, labels and choice strings, and that each skewed range maps the
 * normalised 0.5 to its centre.
 */
#include "modules/eq/EqParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
TEST (EqParameterLayout, BandsComeFirstThenTheGlobals)
{
    qn::test::LayoutProbe probe (qn::plugin::createParameterLayout());
    const auto ids = probe.ids();

    // 388 = 24 × 16 + 4. b01_active at index 16 shows each band has 16 ids.
    ASSERT_EQ (ids.size(), 388);
    EXPECT_EQ (ids[0], "b00_active");
    EXPECT_EQ (ids[16], "b01_active");
    EXPECT_EQ (ids[383], "b23_prop_q");
    EXPECT_EQ (ids.joinIntoString (",", 384, 4), "out_gain,gain_scale,global_bypass,auto_gain");
    EXPECT_EQ (qn::plugin::bandParameterId (9, "freq"), "b09_freq");
    // The id pads the band number to two digits, but the name does not.
    EXPECT_EQ (probe.parameter ("b09_freq").getName (64), "Band 9 Frequency");
    EXPECT_EQ (probe.parameter ("b23_prop_q").getName (64), "Band 23 Proportional Q");
    EXPECT_EQ (probe.parameter ("b00_freq").getLabel(), "Hz");
    EXPECT_EQ (probe.parameter ("b00_q").getLabel(), "");
}

TEST (EqParameterLayout, SkewedRangesPutTheirCentreAtMidTravel)
{
    qn::test::LayoutProbe probe (qn::plugin::createParameterLayout());
    const std::pair<const char*, float> centres[] = {
        { "b05_q", 0.7071f }, { "b05_dyn_attack", 20.0f }, { "b05_dyn_release", 150.0f }, { "b05_gain", 0.0f }, { "gain_scale", 100.0f },
    };

    // Relative tolerance of 1e-4 with a floor of 1, so gain's centre of 0 gets 1e-4 absolute.
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (probe.plainAt (id, 0.5f), centre, 1.0e-4f * std::max (1.0f, centre)) << id;

    // The frequency's fixed skew of 0.25 puts 10 Hz + (30000 − 10) / 16 at mid-travel.
    EXPECT_NEAR (probe.plainAt ("b05_freq", 0.5f), 10.0f + 29990.0f / 16.0f, 0.01f);
    // Choice strings in index order.
    EXPECT_EQ (probe.parameter ("b05_type").getAllValueStrings().joinIntoString (","),
               "Bell,LowShelf,HighShelf,HighPass,LowPass,Notch,BandPass,TiltShelf");
    EXPECT_EQ (probe.parameter ("b05_placement").getAllValueStrings().joinIntoString (","), "Stereo,Left,Right,Mid,Side");
}
} // namespace
