#include "engine/InertAudioProcessor.h"
#include "modules/limit/LimitParameterLayout.h"
#include "modules/limit/RawParams.h"

#include <gtest/gtest.h>

#include <array>

namespace qn::limit
{
namespace
{
using qn::parameters::RawParameterRead;

struct LayoutProcessor final : public qn::vorn::runtime::InertAudioProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "PARAMETERS", createParameterLayout() };
};

float readFloat (const void* context)
{
    return *static_cast<const float*> (context);
}

/** Plain floats behind the nine readers, in the order they were asked for. */
struct PlainReaders
{
    PlainReaders()
    {
        fillRawParams ([this] (const juce::String& id) -> RawParameterRead
                       {
                           asked.add (id);
                           return { &values[(size_t) asked.size() - 1], &readFloat };
                       },
                       raw);
    }

    std::array<float, 9> values {};
    juce::StringArray asked;
    RawParams raw;
};

TEST (LimitRawParams, LookupIsAskedOnceInLayoutOrder)
{
    const PlainReaders readers;
    EXPECT_EQ (readers.asked, (juce::StringArray { "in_gain", "threshold", "out_ceiling", "link", "release", "auto_release",
                                                   "stereo_link", "style", "hq" }));
}

TEST (LimitRawParams, FreshTreeSnapshotsToTheDefaultsAndFollowsEdits)
{
    LayoutProcessor processor;
    RawParams raw;
    cacheRawParams (processor.state, raw);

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

    auto* hq = processor.state.getParameter ("hq");
    hq->setValueNotifyingHost (hq->convertTo0to1 (2.0f));
    EXPECT_EQ (snapshotRawParams (raw).hq, 2);
}

TEST (LimitRawParams, MissingIdGivesANullReader)
{
    RawParams raw;
    float value = 1.0f;
    fillRawParams ([&value] (const juce::String& id) { return id == "link" ? RawParameterRead { &value, &readFloat } : RawParameterRead {}; }, raw);
    EXPECT_TRUE (raw.link.isValid());
    EXPECT_FALSE (raw.threshold.isValid());
}

TEST (LimitRawParams, SnapshotThresholdsBoolsAndTruncatesChoices)
{
    PlainReaders r;
    r.values[3] = 0.5f;  // link
    r.values[5] = 0.49f; // auto release
    r.values[7] = 1.9f;  // style
    r.values[8] = -0.9f; // hq
    const auto v = snapshotRawParams (r.raw);
    EXPECT_TRUE (v.link);
    EXPECT_FALSE (v.autoRelease);
    EXPECT_EQ (v.style, 1);
    EXPECT_EQ (v.hq, 0);
}

} // namespace
} // namespace qn::limit
