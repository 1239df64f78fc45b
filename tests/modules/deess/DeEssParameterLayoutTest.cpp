/*
 * Checks the de-esser's parameter layout through a probe that maps normalised positions to plain
 * values. It confirms that half travel lands on each range's centre, and that the three choice
 * parameters list their names in the order written.
 */
#include "modules/deess/DeEssParameterLayout.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace
{
TEST (DeEssParameterLayout, MidTravelSitsAtEachRangesCentre)
{
    qn::test::LayoutProbe probe (deess::createParameterLayout());
    const std::pair<const char*, float> centres[] = {
        { "threshold_db", -35.0f }, { "lookahead_ms", 12.0f }, { "release_ms", 100.0f }, { "band_lo_hz", 4000.0f },
        { "band_hi_hz", 10000.0f }, { "attack_ms", 1.0f }, { "range_db", 12.0f }, { "character", 0.5f },
        { "stereo_link", 0.5f }, { "mix", 0.5f }, { "output_db", 0.0f },
    };

    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (probe.plainAt (id, 0.5f), centre, 1.0e-4f * std::max (1.0f, std::abs (centre))) << id;
}

TEST (DeEssParameterLayout, ChoicesUseTheirNamesAsWritten)
{
    qn::test::LayoutProbe probe (deess::createParameterLayout());
    // The order fixes the indices, so choice 1 is FullBand here, which is the value the module
    // tests set.
    EXPECT_EQ (probe.parameter ("detect_mode").getAllValueStrings(), juce::StringArray ({ "Voice", "FullBand" }));
    EXPECT_EQ (probe.parameter ("band_mode").getAllValueStrings(), juce::StringArray ({ "Split", "Wide" }));
    EXPECT_EQ (probe.parameter ("channel_mode").getAllValueStrings(), juce::StringArray ({ "Stereo", "MidSide" }));
}
} // namespace
