/*
 * Checks how the gate's raw parameter readers are filled and snapshotted. fillRawParams asks a
 * resolver for one reader per parameter id, in layout order. cacheRawParams binds the readers to a
 * value tree. snapshotParams then reads every reader into a GateParams record, converting choice
 * values to integers. The tests use a LayoutProcessor whose state holds the real layout, which
 * provides both the reference id order and the default values.
 */
#include "engine/InertAudioProcessor.h"
#include "modules/gate/GateParameterLayout.h"
#include "modules/gate/GateRawParams.h"

#include <gtest/gtest.h>

#include <array>

namespace gate
{
namespace
{
using qn::parameters::RawParameterRead;

// A reader function that treats the context pointer as a float and returns its value.
float readFloat (const void* context)
{
    return *static_cast<const float*> (context);
}

// A processor that does nothing except hold a parameter tree built from the gate's layout.
struct LayoutProcessor final : public qn::vorn::runtime::InertAudioProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "PARAMETERS", createParameterLayout() };
};

TEST (GateRawParams, ResolverIsAskedInLayoutOrderAndEmptyOneThrows)
{
    std::array<float, 16> values {};
    juce::StringArray asked;
    RawParams raw;
    // The resolver records each id it is asked for and returns a reader bound to the next free
    // slot in values.
    fillRawParams ([&] (const juce::String& id) -> RawParameterRead
                   {
                       asked.add (id);
                       return { &values[(size_t) asked.size() - 1], &readFloat };
                   },
                   raw);

    LayoutProcessor layout;

    juce::StringArray layoutIds;
    for (auto* p : layout.getParameters())
        layoutIds.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);

    EXPECT_EQ (asked, layoutIds);

    // An empty resolver throws std::bad_function_call, and the readers' contexts stay as they were
    // before the call.
    const auto before = raw.readers;
    EXPECT_THROW (fillRawParams (RawParameterResolver {}, raw), std::bad_function_call);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (raw.readers[i].context, before[i].context) << i;
}

TEST (GateRawParams, SnapshotOfAFreshTreeIsTheDefaultRecordAndChoicesTruncate)
{
    LayoutProcessor layout;

    RawParams raw;
    // The readers are bound to a fresh tree, so the snapshot must equal a default-constructed
    // GateParams.
    cacheRawParams (layout.state, raw);
    const auto fromTree = snapshotParams (raw);
    const GateParams defaults;

    EXPECT_EQ (fromTree.thresholdDb, defaults.thresholdDb);
    EXPECT_EQ (fromTree.ratio, defaults.ratio);
    EXPECT_EQ (fromTree.rangeDb, defaults.rangeDb);
    EXPECT_EQ (fromTree.kneeDb, defaults.kneeDb);
    EXPECT_FLOAT_EQ (fromTree.attackMs, defaults.attackMs); // skewed ranges round-trip within a float step
    EXPECT_FLOAT_EQ (fromTree.holdMs, defaults.holdMs); // skewed ranges round-trip within a float step
    EXPECT_FLOAT_EQ (fromTree.releaseMs, defaults.releaseMs); // skewed ranges round-trip within a float step
    EXPECT_FLOAT_EQ (fromTree.lookaheadMs, defaults.lookaheadMs); // skewed ranges round-trip within a float step
    EXPECT_EQ (fromTree.scLowHz, defaults.scLowHz);
    EXPECT_EQ (fromTree.scHighHz, defaults.scHighHz);
    EXPECT_EQ (fromTree.scGainDb, defaults.scGainDb);
    EXPECT_EQ (fromTree.hysteresisDb, defaults.hysteresisDb);
    EXPECT_EQ (fromTree.outputDb, defaults.outputDb);
    EXPECT_EQ (fromTree.detectMode, 0);
    EXPECT_EQ (fromTree.scSource, 0);
    EXPECT_EQ (fromTree.releaseSlope, 0);

    // Plain readers: every value lands in its own field, choices truncated toward zero.
    std::array<float, 16> values { -30.0f, 4.0f, 20.0f, 6.0f, 10.0f, 50.0f, 300.0f, 5.0f, 1000.0f, 8000.0f, 6.0f, 2.0f, -3.0f, 1.9f, 1.9f, 2.9f };
    for (size_t i = 0; i < values.size(); ++i)
        raw.readers[i] = { &values[i], &readFloat };

    const auto p = snapshotParams (raw);
    EXPECT_EQ (p.thresholdDb, -30.0f);
    EXPECT_EQ (p.ratio, 4.0f);
    EXPECT_EQ (p.rangeDb, 20.0f);
    EXPECT_EQ (p.kneeDb, 6.0f);
    EXPECT_EQ (p.attackMs, 10.0f);
    EXPECT_EQ (p.holdMs, 50.0f);
    EXPECT_EQ (p.releaseMs, 300.0f);
    EXPECT_EQ (p.lookaheadMs, 5.0f);
    EXPECT_EQ (p.scLowHz, 1000.0);
    EXPECT_EQ (p.scHighHz, 8000.0);
    EXPECT_EQ (p.scGainDb, 6.0f);
    EXPECT_EQ (p.hysteresisDb, 2.0f);
    EXPECT_EQ (p.outputDb, -3.0f);
    EXPECT_EQ (p.detectMode, 1);
    EXPECT_EQ (p.scSource, 1);
    EXPECT_EQ (p.releaseSlope, 2);
}

} // namespace
} // namespace gate
