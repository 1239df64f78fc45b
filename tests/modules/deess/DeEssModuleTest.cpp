#include "tests/modules/deess/DeEssSignals.h"
#include "tests/support/TestChain.h"

#include "engine/ModuleTypeTable.h"
#include "modules/deess/DeEssProcessor.h"

#include <gtest/gtest.h>

namespace deess
{
namespace
{
using namespace deess::test;
using qn::test::TestChain;

constexpr double fs = 48000.0;

struct ChainModule
{
    ChainModule() : slot (*chain.addModule (2)), module (qn::vorn::ModuleTypeTable::create (2, chain.newestSource (slot).get())) {}

    DeEssProcessor& processor() { return dynamic_cast<DeEssProcessor&> (module->processor()); }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = module->findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    TestChain chain;
    qn::vorn::schema::Identity slot;
    std::unique_ptr<qn::vorn::Module> module;
};

TEST (DeEssModule, AnswersForTheDeEsserAndTakesItsLatencyFromTheLookahead)
{
    ChainModule m;
    EXPECT_EQ (m.module->typeIndex(), 2);
    EXPECT_EQ (m.module->displayName(), "De-Ess");
    EXPECT_FALSE (m.module->wantsSidechain());
    EXPECT_EQ (m.module->maxLatencyMs(), 20.0f);
    EXPECT_EQ (m.module->selectedBand (*std::unique_ptr<juce::AudioProcessorEditor> (m.module->createEditor ({}))), -1);

    const auto sizes = m.module->editorSizes();
    EXPECT_EQ (sizes[0].width, 760);
    EXPECT_EQ (sizes[1].height, 588);
    EXPECT_EQ (sizes[2].width, 1100);

    for (const auto reported : { 0, 100, 576, 9999 })
        EXPECT_EQ (m.module->latencySamples (fs, reported), 576) << reported;

    EXPECT_EQ (m.module->latencySamples (0.0, 576), 0);
    EXPECT_EQ (m.module->latencySamples (44100.0, 0), 529);

    // The lookahead counts at once; the processor reports it at the next tick.
    m.processor().prepareToPlay (fs, 512);
    m.setPlain ("lookahead_ms", 0.0f);
    EXPECT_EQ (m.module->latencySamples (fs, 576), 0);
    EXPECT_EQ (m.processor().getLatencySamples(), 576);
    m.module->messageThreadTick();
    EXPECT_EQ (m.processor().getLatencySamples(), 0);
}

TEST (DeEssModule, ListeningPlaysWhatIsRemovedAndGainReductionIsTheProcessors)
{
    ChainModule m;
    m.setPlain ("detect_mode", 1.0f);
    m.setPlain ("band_mode", 1.0f);
    m.setPlain ("lookahead_ms", 0.0f);
    auto& processor = m.processor();
    processor.prepareToPlay (fs, 480);
    juce::MidiBuffer midi;
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);

    const auto run = [&] (int blocks) {
        auto signal = makeSignal (2, 480 * blocks, [&] (int n, int) { return sine (6000.0, amplitude, n, fs); });
        juce::AudioBuffer<float> block (2, 480);

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, b * 480, 480);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                signal.copyFrom (ch, b * 480, block, ch, 0, 480);
        }

        return dbOf (toneIn (signal, 0, 6000.0, fs, signal.getNumSamples() / 2, signal.getNumSamples() / 2) / amplitude);
    };

    EXPECT_NEAR (run (100), -12.0, 0.01);
    EXPECT_FALSE (m.module->isListening());
    EXPECT_NEAR (m.module->gainReductionDb(), 12.0f, 0.01f);

    // Delta listening: what Wide at 12 dB removes is 1 - 10^(-12/20) of the tone.
    m.module->setListen (1);
    EXPECT_TRUE (m.module->isListening());
    EXPECT_EQ (processor.listenMode(), 0);
    EXPECT_NEAR (run (20), dbOf (1.0 - amplitude), 0.01);

    m.module->setListen (0);
    EXPECT_FALSE (m.module->isListening());
    EXPECT_EQ (processor.listenMode(), -1);
    EXPECT_NEAR (run (20), -12.0, 0.01);
}

} // namespace
} // namespace deess
