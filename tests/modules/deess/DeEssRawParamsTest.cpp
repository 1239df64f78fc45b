/*
 * Tests the de-esser's raw-parameter record. fillRawParams asks a reader callback for each
 * parameter id in slot order and stores each returned read in that slot. cacheRawParams binds
 * every slot to a tree's raw value for the same id. snapshotRawParams then converts the readers
 * into a settings struct. The tests use readFloat with cells of a local array, so each slot's
 * source can be seen.
 */
#include "modules/deess/RawParams.h"
#include "tests/support/ModuleLayout.h"

#include <gtest/gtest.h>

#include <array>

namespace deess
{
namespace
{
using qn::parameters::RawParameterRead;

// Reader function that pairs with a context pointer: the context is taken as one float and read
// through.
float readFloat (const void* context)
{
    return *static_cast<const float*> (context);
}

TEST (DeEssRawParams, FillsInRecordOrderAndLeavesUnknownIdsNull)
{
    std::array<float, RawParams::count> values {};
    juce::StringArray asked;
    RawParams raw;
    fillRawParams ([&] (const juce::String& id) -> RawParameterRead
                   {
                       asked.add (id);
                       // The nth id asked gets values[n], because the array's size after add,
                       // minus one, is the call's index. Returning an empty read for "mix" checks
                       // that a missing parameter leaves its own slot invalid and does not shift
                       // the slots after it.
                       return id == "mix" ? RawParameterRead {} : RawParameterRead { &values[(size_t) asked.size() - 1], &readFloat };
                   },
                   raw);

    // Slot order as fillRawParams walks it, and the order in which ids are asked.
    const juce::StringArray expected { "range_db", "release_ms", "character", "band_lo_hz", "band_hi_hz", "detect_mode", "band_mode",
                                       "channel_mode", "threshold_db", "lookahead_ms", "attack_ms", "stereo_link", "mix", "output_db" };
    EXPECT_EQ (asked, expected);
    EXPECT_FALSE (raw.readers[RawParams::mix].isValid());
    EXPECT_TRUE (raw.readers[RawParams::outputDb].isValid());

    const auto before = raw.readers;
    // An empty reader throws std::bad_function_call on its first call, and the loop below requires
    // every slot's context to be left as it was.
    EXPECT_THROW (fillRawParams (RawParameterReader {}, raw), std::bad_function_call);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (raw.readers[i].context, before[i].context) << i;
}

TEST (DeEssRawParams, FreshTreeSnapshotsToTheDefaultRecord)
{
    qn::test::ModuleLayout layout (2);
    RawParams raw;
    cacheRawParams (layout.tree, raw);

    // Each reader's context must be the tree's own raw value pointer for the id in the same slot,
    // not a copy.
    for (size_t i = 0; i < raw.readers.size(); ++i)
        EXPECT_EQ (raw.readers[i].context, layout.tree.getRawParameterValue (RawParams::ids[i])) << RawParams::ids[i];

    // Skewed ranges bring a default back within float rounding (release 99.99999, attack 0.99999994).
    const auto s = snapshotRawParams (raw);
    const DeEssSettings d;
    const std::pair<double, double> fields[] = {
        { s.rangeDb, d.rangeDb }, { s.releaseMs, d.releaseMs }, { s.character, d.character }, { s.bandLowHz, d.bandLowHz },
        { s.bandHighHz, d.bandHighHz }, { s.detectMode, d.detectMode }, { s.bandMode, d.bandMode }, { s.channelMode, d.channelMode },
        { s.thresholdDb, d.thresholdDb }, { s.lookaheadMs, d.lookaheadMs }, { s.attackMs, d.attackMs }, { s.stereoLink, d.stereoLink },
        { s.mix, d.mix }, { s.outputDb, d.outputDb },
    };

    // The tolerance is relative, 1e-6 times the expected magnitude with a floor of 1. For example,
    // a default of 100 allows 1e-4, which covers the release of 99.99999.
    for (size_t i = 0; i < std::size (fields); ++i)
        EXPECT_NEAR (fields[i].first, fields[i].second, 1.0e-6 * std::max (1.0, std::abs (fields[i].second))) << RawParams::ids[i];
}

TEST (DeEssRawParams, SnapshotConvertsEachFieldFromItsOwnReader)
{
    // Distinct values per reader show that every field reads its own parameter.
    std::array<float, RawParams::count> values { 3.0f, 250.0f, 0.25f, 2500.5f, 15000.25f, 0.999f, 1.0f, 1.5f, -60.0f, 4.0f, 7.0f, 0.5f, 0.75f, -6.0f };
    RawParams raw;
    size_t next = 0;
    // next advances once per call, so slot i reads values[i].
    fillRawParams ([&] (const juce::String&) { return RawParameterRead { &values[next++], &readFloat }; }, raw);

    const auto s = snapshotRawParams (raw);
    EXPECT_EQ (s.rangeDb, 3.0f);
    EXPECT_EQ (s.releaseMs, 250.0f);
    EXPECT_EQ (s.character, 0.25f);
    EXPECT_EQ (s.bandLowHz, 2500.5);
    EXPECT_EQ (s.bandHighHz, 15000.25);
    EXPECT_EQ (s.detectMode, 0) << "0.999 truncates to 0";
    EXPECT_EQ (s.bandMode, 1);
    // 1.5 gives 1, not 2, so mode fields convert by truncation.
    EXPECT_EQ (s.channelMode, 1);
    EXPECT_EQ (s.thresholdDb, -60.0f);
    EXPECT_EQ (s.lookaheadMs, 4.0f);
    EXPECT_EQ (s.attackMs, 7.0f);
    EXPECT_EQ (s.stereoLink, 0.5f);
    EXPECT_EQ (s.mix, 0.75f);
    EXPECT_EQ (s.outputDb, -6.0f);
}

} // namespace
} // namespace deess
