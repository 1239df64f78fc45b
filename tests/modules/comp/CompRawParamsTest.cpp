/*
 * Checks how cacheRawParams fills RawParams with one reader per parameter id, and how
 * snapshotDetectorSettings turns those raw floats into CompDetectorSettings. The readers come
 * either from a lookup function or from a parameter tree. PlainReaders binds the readers to an
 * array of plain floats whose ids it records as they are asked for, so a test can set any raw
 * value directly. A second case snapshots a real layout's tree and checks its defaults and a
 * change to one value.
 */
#include "engine/LayoutHost.h"
#include "modules/comp/CompParameterLayout.h"
#include "modules/comp/RawParams.h"
#include "tests/support/PlainReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qn::comp
{
namespace
{
using qn::parameters::RawParameterRead;

/** The record's readers over plain floats. */
struct PlainReaders
{
    // Runs in the constructor body, after every member exists, so raw's readers point into plain's
    // values array.
    PlainReaders() { cacheRawParams (plain.lookup(), raw); }

    qn::test::PlainReaders<RawParams::count> plain;
    // These references are valid only because they are declared after plain, which is therefore
    // constructed before they bind.
    juce::StringArray& asked = plain.asked;
    std::array<float, RawParams::count>& values = plain.values;
    RawParams raw;
};

TEST (CompRawParams, ReaderIsAskedInRecordOrder)
{
    const PlainReaders readers;
    // Every id is asked for exactly once, in the record's index order. A reordered table would
    // show up here.
    const juce::StringArray expected { "threshold_db", "ratio", "attack_ms", "release_ms", "release_auto", "knee_db", "range_db",
                                       "detector_blend", "stereo_link", "style", "makeup_db", "color_amount", "color_character",
                                       "hq", "mix", "lookahead_ms", "sc_hp_hz", "sc_lp_hz", "sc_external", "sc_listen", "makeup_auto" };
    EXPECT_EQ (readers.asked, expected);
}

TEST (CompRawParams, EmptyReaderThrowsBeforeStoringAndUnknownIdsStayNull)
{
    PlainReaders readers;
    // A copy taken before the failing call, to prove that nothing was stored.
    const auto before = readers.raw.readers;
    // Calling an empty std::function throws std::bad_function_call. The loop below shows the throw
    // comes before any reader is overwritten.
    EXPECT_THROW (cacheRawParams (std::function<RawParameterRead (const juce::String&)> {}, readers.raw), std::bad_function_call);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (readers.raw.readers[i].context, before[i].context) << i;

    RawParams raw;
    // The lookup answers only "ratio". Every other id gets a default RawParameterRead, which stays
    // invalid instead of failing the whole cache.
    cacheRawParams ([&raw] (const juce::String& id) -> RawParameterRead { return id == "ratio" ? RawParameterRead { &raw, &qn::test::PlainReaders<1>::read } : RawParameterRead {}; }, raw);
    EXPECT_TRUE (raw.readers[RawParams::ratio].isValid());
    EXPECT_FALSE (raw.readers[RawParams::thresholdDb].isValid());
}

TEST (CompRawParams, FreshTreeSnapshotsToTheDefaults)
{
    const auto processor = qn::vorn::runtime::LayoutHost::make (createParameterLayout());
    RawParams raw;
    cacheRawParams (processor->parameterTree(), raw);

    for (size_t i = 0; i < raw.readers.size(); ++i)
    {
        ASSERT_TRUE (raw.readers[i].isValid()) << RawParams::ids[i];
        // Each reader's context is the tree's own raw value pointer, so each snapshot reads live
        // values rather than copies made at caching time.
        EXPECT_EQ (raw.readers[i].context, processor->parameterTree().getRawParameterValue (RawParams::ids[i]));
    }

    const auto s = snapshotDetectorSettings (raw);
    const CompDetectorSettings defaults;
    EXPECT_EQ (s.thresholdDb, defaults.thresholdDb);
    EXPECT_EQ (s.ratio, defaults.ratio);
    // The skewed ranges pass the default through a normalised round trip, so only near equality
    // holds.
    EXPECT_FLOAT_EQ (s.attackMs, defaults.attackMs); // skewed ranges store the default through a round trip
    EXPECT_FLOAT_EQ (s.releaseMs, defaults.releaseMs);
    EXPECT_EQ (s.kneeDb, defaults.kneeDb);
    EXPECT_EQ (s.rangeDb, defaults.rangeDb);
    EXPECT_EQ (s.autoRelease, defaults.autoRelease);
    EXPECT_FLOAT_EQ (s.detectorBlend, defaults.detectorBlend);
    EXPECT_FLOAT_EQ (s.stereoLink, defaults.stereoLink);
    EXPECT_EQ (s.style, defaults.style);

    // The tree's values reach the snapshot.
    auto* threshold = processor->parameterTree().getParameter ("threshold_db");
    // setValueNotifyingHost takes a 0..1 value, so the plain -35 dB is converted through the
    // parameter's range first.
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-35.0f));
    EXPECT_EQ (snapshotDetectorSettings (raw).thresholdDb, -35.0f);
}

TEST (CompRawParams, SnapshotConvertsWithoutClamping)
{
    PlainReaders r;
    auto& v = r.values;
    // Values far outside the parameters' ranges, to show the snapshot passes them on without
    // clamping.
    v[RawParams::thresholdDb] = -99.0f;
    v[RawParams::ratio] = 0.5f;
    v[RawParams::attackMs] = -1.0f;
    v[RawParams::releaseMs] = 9000.0f;
    // 0.49 reads as false and 0.5 reads as true (set below), so automatic release switches on at
    // 0.5 and above.
    v[RawParams::releaseAuto] = 0.49f;
    v[RawParams::kneeDb] = 40.0f;
    v[RawParams::rangeDb] = -3.0f;
    // Blend and link are stored in percent and divided by 100, so 150 becomes 1.5 and 25 becomes
    // 0.25.
    v[RawParams::detectorBlend] = 150.0f;
    v[RawParams::stereoLink] = 25.0f;
    // The style is truncated toward zero: 2.9 becomes 2 here, and -0.9 becomes 0 below.
    v[RawParams::style] = 2.9f;

    auto s = snapshotDetectorSettings (r.raw);
    EXPECT_EQ (s.thresholdDb, -99.0f);
    EXPECT_EQ (s.ratio, 0.5f);
    EXPECT_EQ (s.attackMs, -1.0f);
    EXPECT_EQ (s.releaseMs, 9000.0f);
    EXPECT_FALSE (s.autoRelease);
    EXPECT_EQ (s.kneeDb, 40.0f);
    EXPECT_EQ (s.rangeDb, -3.0f);
    EXPECT_FLOAT_EQ (s.detectorBlend, 1.5f);
    EXPECT_FLOAT_EQ (s.stereoLink, 0.25f);
    EXPECT_EQ (s.style, 2);

    v[RawParams::releaseAuto] = 0.5f;
    v[RawParams::style] = -0.9f; // truncated toward zero
    s = snapshotDetectorSettings (r.raw);
    EXPECT_TRUE (s.autoRelease);
    EXPECT_EQ (s.style, 0);
}

} // namespace
} // namespace qn::comp
