/*
 * Tests how the EQ's raw parameter readers are wired and how snapshotRawParams turns them into one
 * frame of band, dynamics and global values. LayoutProcessor hosts a tree state over
 * createParameterLayout, so cacheRawParams can point readers at that state's atomics. PlainValues
 * instead points each reader at a float slot it owns, so a test can write plain values straight
 * into the slots with no tree state in between. The tests check that plain values pass through,
 * that Q follows the scaled gain of bells, that choices are truncated and that empty readers give
 * defaults.
 */
#include "engine/InertAudioProcessor.h"
#include "modules/eq/RawParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::plugin
{
namespace
{
/** A layout-less host for the EQ's parameters: a tree state over the EQ layout. */
struct LayoutProcessor final : public qn::vorn::runtime::InertAudioProcessor
{
    // Needed only because the inert base leaves the name to subclasses; the tests never read it.
    const juce::String getName() const override { return "layout"; }

    // The state is built over this processor with no undo manager, so constructing it adds every
    // layout parameter to the processor in layout order.
    juce::AudioProcessorValueTreeState state { *this, nullptr, "PARAMETERS", createParameterLayout() };
};

// Takes a plain value in the parameter's own units, maps it into 0 to 1 through the parameter's
// range and sets it as a host change would.
void setPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plain)
{
    // Crashes on an unknown id, because the pointer is used without a check.
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

/** Readers over plain floats, one per parameter, starting from the defaults. */
struct PlainValues
{
    PlainValues()
    {
        // fillRawParams calls this once per parameter id, and the reader it returns is stored in
        // raw. Each call appends the id and hands out the next slot of values, so slot i belongs
        // to ids[i].
        fillRawParams ([this] (const juce::String& id) -> qn::parameters::RawParameterRead
                       {
                           ids.add (id);
                           // The index assumes at most numParameters calls, because values has
                           // exactly that many slots.
                           return { &values[(size_t) ids.size() - 1], [] (const void* c) { return *static_cast<const float*> (c); } };
                       },
                       raw);

        // A fresh processor supplies the layout defaults, so a snapshot of untouched slots matches
        // one taken over a new tree state.
        LayoutProcessor defaults;

        for (int i = 0; i < numParameters; ++i)
            values[(size_t) i] = *defaults.state.getRawParameterValue (ids[i]);
    }

    // Finds the slot by the id's position in the order fillRawParams named it. Writing through it
    // changes what the next snapshot reads.
    float& operator[] (const juce::String& id) { return values[(size_t) ids.indexOf (id)]; }

    juce::StringArray ids;
    std::array<float, numParameters> values {};
    RawParams raw;
};

TEST (RawParams, ReadersFollowTheLayoutOrder)
{
    LayoutProcessor processor;
    RawParams raw;
    // Points each reader of raw at one parameter of this processor's tree state.
    cacheRawParams (processor.state, raw);

    const auto& parameters = processor.getParameters();
    // Reader i is matched against parameter i below, so the counts must agree first.
    ASSERT_EQ (parameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->getParameterID();
        // Reader i must read the atomic that belongs to the i-th parameter of the processor, so
        // reader order follows the layout order.
        EXPECT_EQ (raw.readers[(size_t) i].context, processor.state.getRawParameterValue (id)) << id;
        EXPECT_EQ (raw.readers[(size_t) i].read, &readPlainFloat) << id;
    }
}

TEST (RawParams, SnapshotReadsPlainValues)
{
    LayoutProcessor processor;
    RawParams raw;
    cacheRawParams (processor.state, raw);

    // Every value is given in plain units, for example 250 Hz and -7.5 dB. The snapshot must
    // return these same numbers, not their 0 to 1 forms.
    setPlain (processor.state, "b03_active", 1.0f);
    setPlain (processor.state, "b03_type", 4.0f);
    setPlain (processor.state, "b03_freq", 250.0f);
    setPlain (processor.state, "b03_gain", -7.5f);
    setPlain (processor.state, "b03_q", 3.0f);
    setPlain (processor.state, "b03_slope", 36.0f);
    setPlain (processor.state, "b03_placement", 3.0f);
    setPlain (processor.state, "b03_dyn_active", 1.0f);
    setPlain (processor.state, "b03_dyn_range", -12.0f);
    setPlain (processor.state, "b03_dyn_auto", 0.0f);
    setPlain (processor.state, "b03_dyn_threshold", -20.0f);
    setPlain (processor.state, "b03_dyn_attack", 5.0f);
    setPlain (processor.state, "b03_dyn_release", 500.0f);
    setPlain (processor.state, "b23_bypass", 1.0f);
    setPlain (processor.state, "out_gain", 3.0f);
    setPlain (processor.state, "gain_scale", 150.0f);
    setPlain (processor.state, "global_bypass", 1.0f);

    // The snapshot reads through raw's readers, which point at the same atomics that setPlain just
    // wrote.
    const auto frame = snapshotRawParams (raw);
    const auto& band = frame.bands[3];
    EXPECT_TRUE (band.active);
    // b03_bypass was never set, so it keeps its default.
    EXPECT_FALSE (band.bypass);
    EXPECT_EQ (band.type, 4);
    EXPECT_EQ (band.placement, 3);
    EXPECT_NEAR (band.freq, 250.0, 0.01);
    EXPECT_NEAR (band.gain, -7.5, 1.0e-4);
    EXPECT_NEAR (band.q, 3.0, 1.0e-4); // a low-pass keeps its Q
    EXPECT_NEAR (band.slope, 36.0, 1.0e-4);
    EXPECT_TRUE (frame.bands[23].bypass);
    // Band 22 was left untouched, so it is inactive by default.
    EXPECT_FALSE (frame.bands[22].active);

    const auto& dyn = frame.dynamics[3];
    EXPECT_TRUE (dyn.dynActive);
    EXPECT_FALSE (dyn.dynAuto);
    EXPECT_NEAR (dyn.dynRange, -12.0, 1.0e-4);
    EXPECT_NEAR (dyn.dynThreshold, -20.0, 1.0e-4);
    EXPECT_NEAR (dyn.dynAttack, 5.0, 1.0e-3);
    EXPECT_NEAR (dyn.dynRelease, 500.0, 0.01);
    // The dynamics entry carries the band's own frequency and Q rather than separate parameters of
    // its own.
    EXPECT_EQ (dyn.freq, band.freq);
    EXPECT_EQ (dyn.q, band.q);

    EXPECT_NEAR (frame.outputGainDb, 3.0, 1.0e-4);
    // gain_scale is set in percent, and the frame holds it as a factor: 150 gives 1.5.
    EXPECT_NEAR (frame.gainScale, 1.5, 1.0e-6);
    EXPECT_TRUE (globalBypassOn (raw));
    // globalBypassOn reads the live reader each time, so a later change shows without a new
    // snapshot.
    setPlain (processor.state, "global_bypass", 0.0f);
    EXPECT_FALSE (globalBypassOn (raw));
}

TEST (RawParams, ProportionalQFollowsTheScaledGainOfBells)
{
    struct Case
    {
        int type;
        float q, gain, gainScale, propQ;
        double expectedQ;
    };

    // Band 7 is type 0 with prop_q 1 in most cases. At 100% scale a 12 dB bell expects Q 10^-0.15
    // for either sign of gain, while 50% scale (6 dB in effect) expects 1, 0 dB expects 10^0.15
    // and 30 dB expects 10^-0.6. prop_q 0 and types 1 and 7 leave Q at 1, and the last two cases
    // expect 40 and 0.025 to stay as given.
    for (const auto& c : { Case { 0, 1.0f, 12.0f, 100.0f, 1.0f, std::pow (10.0, -0.15) },
                           Case { 0, 1.0f, -12.0f, 100.0f, 1.0f, std::pow (10.0, -0.15) },
                           Case { 0, 1.0f, 12.0f, 50.0f, 1.0f, 1.0 },
                           Case { 0, 1.0f, 0.0f, 100.0f, 1.0f, std::pow (10.0, 0.15) },
                           Case { 0, 1.0f, 30.0f, 100.0f, 1.0f, std::pow (10.0, -0.6) },
                           Case { 0, 1.0f, 12.0f, 100.0f, 0.0f, 1.0 },
                           Case { 1, 1.0f, 12.0f, 100.0f, 1.0f, 1.0 },
                           Case { 7, 1.0f, 12.0f, 100.0f, 1.0f, 1.0 },
                           Case { 0, 40.0f, 0.0f, 100.0f, 1.0f, 40.0 },
                           Case { 0, 0.025f, 30.0f, 100.0f, 1.0f, 0.025 } })
    {
        PlainValues v;
        v["b07_type"] = (float) c.type;
        v["b07_q"] = c.q;
        v["b07_gain"] = c.gain;
        v["b07_prop_q"] = c.propQ;
        v["gain_scale"] = c.gainScale;

        const auto frame = snapshotRawParams (v.raw);
        EXPECT_NEAR (frame.bands[7].q, c.expectedQ, 1.0e-6) << "type " << c.type << " q " << c.q << " gain " << c.gain << " scale " << c.gainScale;
        // Dynamics must carry the adjusted Q, not the raw one.
        EXPECT_EQ (frame.dynamics[7].q, frame.bands[7].q);
    }
}

TEST (RawParams, ChoicesAreTruncatedAndMissingReadersReadDefaults)
{
    PlainValues v;
    // The choice values are truncated rather than rounded: 2.999 gives 2 and 4.5 gives 4.
    v["b02_type"] = 2.999f;
    v["b02_placement"] = 4.5f;
    auto frame = snapshotRawParams (v.raw);
    EXPECT_EQ (frame.bands[2].type, 2);
    EXPECT_EQ (frame.bands[2].placement, 4);

    // A default RawParams has no readers set. Every field must then fall back to its default, such
    // as 1000 Hz, scale 1 and dynamics auto on.
    RawParams empty;
    frame = snapshotRawParams (empty);
    EXPECT_FALSE (frame.bands[0].active);
    EXPECT_NEAR (frame.bands[0].freq, 1000.0, 1.0e-9);
    EXPECT_EQ (frame.gainScale, 1.0);
    EXPECT_TRUE (frame.dynamics[0].dynAuto);
    EXPECT_FALSE (globalBypassOn (empty));
}

} // namespace
} // namespace qn::plugin
