/*
 * Tests how readUiTree turns the UI child of a saved "QuarnelEQ" tree into settings. Stored
 * smoothing values snap to a third, sixth or twelfth of an octave. Missing values read as
 * defaults, and values no view could use are pulled into their legal range. A root with no UI
 * child reads as no record at all.
 */
#include "modules/eq/EqState.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::plugin
{
namespace
{

// Builds the smallest tree readUiTree accepts: a "QuarnelEQ" root with one "UI" child carrying
// only the given properties. With no properties it tests the defaults; a null undo manager means
// nothing is recorded.
juce::ValueTree withUi (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree root ("QuarnelEQ");
    juce::ValueTree ui ("UI");

    for (const auto& [name, value] : properties)
        ui.setProperty (name, value, nullptr);

    root.appendChild (ui, nullptr);
    return root;
}

TEST (EqUiRecord, SnapsTheSmoothingToAThirdASixthOrATwelfthOfAnOctave)
{
    // Each stored value goes to the nearest of the three fractions. For example, 0.13 lies 0.037
    // from 1/6 and 0.047 from 1/12, so it reads as 1/6. Values beyond either end take that end, as
    // 1.0 and -5.0 do, and NaN reads as 1/12.
    const std::pair<double, float> cases[] = {
        { 0.3, 1.0f / 3.0f }, { 0.2, 1.0f / 6.0f }, { 0.1, 1.0f / 12.0f }, { 1.0, 1.0f / 3.0f }, { 0.0, 1.0f / 12.0f },
        { -5.0, 1.0f / 12.0f }, { 0.13, 1.0f / 6.0f }, { std::numeric_limits<double>::quiet_NaN(), 1.0f / 12.0f },
    };

    for (const auto& [stored, expected] : cases)
    {
        const auto ui = readUiTree (withUi ({ { "analyzerSmoothingOct", stored } }));
        ASSERT_TRUE (ui.has_value());
        // Streaming the stored value names the failing case, since the loop runs every case under
        // one test.
        EXPECT_EQ (ui->analyzerSmoothingOct, expected) << stored;
    }

    // The UI child is required: without it nothing is read, not even defaults.
    EXPECT_FALSE (readUiTree (juce::ValueTree ("QuarnelEQ")).has_value()) << "no UI child";
}

TEST (EqUiRecord, ReadsMissingValuesAsDefaultsAndMakesEveryValueLegal)
{
    const auto defaults = readUiTree (withUi ({}));
    ASSERT_TRUE (defaults.has_value());
    EXPECT_EQ (defaults->analyzer.profile, 1);
    EXPECT_EQ (defaults->analyzer.source, 2);
    EXPECT_DOUBLE_EQ (defaults->analyzer.avgSeconds, 0.25);
    EXPECT_EQ (defaults->displayRangeDb, 120);
    EXPECT_FLOAT_EQ (defaults->levelRangeDb, 12.0f);
    EXPECT_TRUE (defaults->instanceName.isEmpty());

    // Values no view could use: each is brought into its legal range.
    const auto wild = readUiTree (withUi ({ { "analyzerProfile", 7 },
                                            { "analyzerSource", -3 },
                                            { "analyzerChannelMode", 9 },
                                            { "analyzerSlopeComp", 12 },
                                            { "analyzerAvgSeconds", 0.0 },
                                            { "traceMode", 5 },
                                            { "displayRangeDb", 75 },
                                            { "levelRangeDb", std::numeric_limits<double>::quiet_NaN() } }));
    ASSERT_TRUE (wild.has_value());
    EXPECT_EQ (wild->analyzer.profile, 2);
    // The expected values come from the reader, not from plain clamping: -3 reads as 1, not 0.
    EXPECT_EQ (wild->analyzer.source, 1);
    EXPECT_EQ (wild->analyzer.channelMode, 2);
    EXPECT_EQ (wild->analyzer.slopeComp, 0);
    EXPECT_DOUBLE_EQ (wild->analyzer.avgSeconds, AnalyzerSettings::minAvgSeconds);
    EXPECT_EQ (wild->traceMode, 0);
    // 75 is not accepted as a range and reads as the default 120 dB.
    EXPECT_EQ (wild->displayRangeDb, 120);
    EXPECT_FLOAT_EQ (wild->levelRangeDb, 12.0f);

    // NaN and finite out-of-range values are treated differently. NaN averaging falls back to the
    // 0.25 s default, while 500 dB is clamped to the 30 dB top.
    const auto nanAverage = readUiTree (withUi ({ { "analyzerAvgSeconds", std::numeric_limits<double>::quiet_NaN() }, { "levelRangeDb", 500.0 } }));
    EXPECT_DOUBLE_EQ (nanAverage->analyzer.avgSeconds, 0.25);
    EXPECT_FLOAT_EQ (nanAverage->levelRangeDb, 30.0f);
}

} // namespace
} // namespace qn::plugin
