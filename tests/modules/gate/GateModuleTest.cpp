/*
 * Builds a gate module from a test chain through the module type table. The tests check how it
 * reports latency, answers editor and state queries, and publishes gain reduction. latencySamples
 * is computed from the lookahead parameter and the given rate. The processor's own reported
 * latency catches up only on a message-thread tick.
 */
#include "engine/ModuleTypeTable.h"
#include "modules/gate/GateProcessor.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{
// This is the identity the chain returns for the first module of type 3.
const schema::Identity gateSlot { 3, 1 };

void setPlain (juce::RangedAudioParameter* parameter, float value)
{
    // Converts the plain value to the normalized value that the host call expects.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (GateModule, LatencyIsTheLookaheadReadNowAndTheTickReportsIt)
{
    qn::test::TestChain chain;
    ASSERT_EQ (chain.addModule (3), gateSlot);
    const auto source = chain.newestSource (gateSlot);
    const auto module = ModuleTypeTable::create (3, source.get());
    auto& gate = dynamic_cast<gate::GateProcessor&> (module->processor());
    gate.prepareToPlay (48000.0, 256);

    EXPECT_EQ (module->latencySamples (48000.0, 999), 144) << "the reported latency is not used";
    // 3 ms at 44.1 kHz is 132.3 samples, which gives 132; a rate of 0 gives 0.
    EXPECT_EQ (module->latencySamples (44100.0, 0), 132);
    EXPECT_EQ (module->latencySamples (0.0, 144), 0);

    setPlain (module->findParameter ("lookahead_ms"), 10.0f);
    EXPECT_EQ (module->latencySamples (48000.0, 0), 480) << "before any tick";
    // The processor keeps reporting the old 144 until the message-thread tick.
    EXPECT_EQ (gate.getLatencySamples(), 144);
    module->messageThreadTick();
    EXPECT_EQ (gate.getLatencySamples(), 480);

    setPlain (module->findParameter ("lookahead_ms"), 0.0f);
    EXPECT_EQ (module->latencySamples (48000.0, 480), 0);
}

TEST (GateModule, AnswersForTheGateAndPublishesItsReduction)
{
    qn::test::TestChain chain;
    ASSERT_EQ (chain.addModule (3), gateSlot);
    const auto module = ModuleTypeTable::create (3, chain.newestSource (gateSlot).get());

    module->setListen (1);
    EXPECT_FALSE (module->isListening());
    const auto sizes = module->editorSizes();
    EXPECT_EQ (sizes[0].width, 760);
    EXPECT_EQ (sizes[1].height, 588);
    EXPECT_EQ (sizes[2].width, 1100);
    EXPECT_TRUE (module->acceptsState (nullptr, 0));

    // A quiet block behind the default 40 dB range.
    auto& processor = module->processor();
    processor.prepareToPlay (48000.0, 48000);
    juce::AudioBuffer<float> block (2, 48000);
    for (int i = 0; i < 48000; ++i)
        block.setSample (0, i, 0.001f * (float) std::sin (0.13 * i)), block.setSample (1, i, block.getSample (0, i));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_NEAR (module->gainReductionDb(), 40.0f, 0.1f); // 1 s of a 150 ms release

    // Empty state data changes nothing: the values stay where they were.
    auto* threshold = module->findParameter ("threshold_db");
    setPlain (threshold, -30.0f);
    // The threshold must still read −30 after resetToDefaults.
    module->resetToDefaults();
    EXPECT_NEAR (threshold->convertFrom0to1 (threshold->getValue()), -30.0f, 1e-3f);
}

} // namespace
} // namespace qn::vorn
