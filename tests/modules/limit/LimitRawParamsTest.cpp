/*
 * Tests the RawParams readers. fillRawParams asks a lookup for a reader for each limiter
 * parameter, and cacheRawParams takes them from a parameter tree. snapshotRawParams then reads all
 * of them into a ParameterValues. The checks cover the order of the lookups, defaults on a fresh
 * tree, readers following later edits, an id with no reader, and how snapshots turn floats into
 * bools and choices.
 */
#include "engine/LayoutHost.h"
#include "modules/limit/LimitParameterLayout.h"
#include "modules/limit/RawParams.h"
#include "tests/support/PlainReaders.h"

#include <gtest/gtest.h>

namespace qn::limit
{
namespace
{
using qn::parameters::RawParameterRead;

/** The nine readers over plain floats. */
struct Readers
{
    // Fills raw from the plain readers' lookup, which records every id it is asked for.
    Readers() { fillRawParams (plain.lookup(), raw); }

    // Indexed in layout order: 3 is link, 5 auto_release, 7 style and 8 hq.
    qn::test::PlainReaders<9> plain;
    RawParams raw;
};

TEST (LimitRawParams, LookupIsAskedOnceInLayoutOrder)
{
    Readers readers;
    EXPECT_EQ (readers.plain.asked, (juce::StringArray { "in_gain", "threshold", "out_ceiling", "link", "release", "auto_release",
                                                         "stereo_link", "style", "hq" }));
}

TEST (LimitRawParams, FreshTreeSnapshotsToTheDefaultsAndFollowsEdits)
{
    const auto host = qn::vorn::runtime::LayoutHost::make (createParameterLayout());
    RawParams raw;
    cacheRawParams (host->parameterTree(), raw);

    const auto v = snapshotRawParams (raw);
    const ParameterValues defaults;
    EXPECT_EQ (v.inGainDb, defaults.inGainDb);
    EXPECT_EQ (v.thresholdDb, defaults.thresholdDb);
    EXPECT_NEAR (v.outCeilingDb, defaults.outCeilingDb, 1.0e-5f); // the tree stores it through its normalised value
    EXPECT_EQ (v.link, defaults.link);
    EXPECT_FLOAT_EQ (v.releaseMs, defaults.releaseMs);
    EXPECT_EQ (v.autoRelease, defaults.autoRelease);
    EXPECT_EQ (v.stereoLinkPercent, defaults.stereoLinkPercent);
    EXPECT_EQ (v.style, defaults.style);
    EXPECT_EQ (v.hq, defaults.hq);

    // The edit is made after caching. The readers read the parameter live, so the next snapshot
    // sees hq as 2 without caching again.
    auto* hq = host->parameterTree().getParameter ("hq");
    hq->setValueNotifyingHost (hq->convertTo0to1 (2.0f));
    EXPECT_EQ (snapshotRawParams (raw).hq, 2);
}

TEST (LimitRawParams, MissingIdGivesANullReader)
{
    RawParams raw;
    float value = 1.0f;
    // Only "link" gets a reader. For every other id the lookup returns a default RawParameterRead,
    // which leaves that reader invalid.
    fillRawParams ([&value] (const juce::String& id)
                   { return id == "link" ? RawParameterRead { &value, &qn::test::PlainReaders<1>::read } : RawParameterRead {}; },
                   raw);
    EXPECT_TRUE (raw.link.isValid());
    EXPECT_FALSE (raw.threshold.isValid());
}

TEST (LimitRawParams, SnapshotThresholdsBoolsAndTruncatesChoices)
{
    Readers r;
    r.plain.values[3] = 0.5f;  // link
    r.plain.values[5] = 0.49f; // auto release
    r.plain.values[7] = 1.9f;  // style
    r.plain.values[8] = -0.9f; // hq
    const auto v = snapshotRawParams (r.raw);
    EXPECT_TRUE (v.link);
    EXPECT_FALSE (v.autoRelease);
    EXPECT_EQ (v.style, 1);
    EXPECT_EQ (v.hq, 0);
}

} // namespace
} // namespace qn::limit
