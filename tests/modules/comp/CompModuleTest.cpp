/*
 * Checks the chain module that wraps the compressor processor: how it reports listening, the fixed
 * answers it gives the chain about itself, and that it refuses a bank source of another kind or
 * one missing a parameter it needs.
 */
#include "engine/ModuleTypeTable.h"
#include "modules/comp/CompModule.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{

using qn::test::TestChain;

struct CompModuleRig
{
    TestChain chain;
    // Each rig takes the newest source from its own TestChain and builds the module over it, so
    // the module's parameters are that source's.
    std::shared_ptr<runtime::ParameterAuthority::BankSource> source = chain.newestSource ({ 1, 1 });
    std::unique_ptr<Module> module = makeCompModule (source.get());
    // The reference dynamic_cast throws std::bad_cast if the module's processor is not the
    // compressor, failing the rig at construction.
    comp::QuarnelCompAudioProcessor& comp = dynamic_cast<comp::QuarnelCompAudioProcessor&> (module->processor());

    void setListenParameter (bool on)
    {
        // Sends normalised 1 or 0 through setValueNotifyingHost, the same path a host change
        // takes.
        comp.findParameter ("sc_listen")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
};

TEST (CompModule, ListensWhileTheDeltaOrTheSidechainPlays)
{
    struct Case
    {
        bool scListen;
        int32_t chainListen;
        bool expected;
    };

    // Listening holds whenever sc_listen is on or the chain's mode is non-zero, negative modes
    // included; delta listening follows the mode alone.
    const Case cases[] = {
        { false, 0, false },
        { true, 0, true },
        { false, 1, true },
        { false, -3, true },
        { true, 1, true },
    };

    CompModuleRig rig;

    // One rig serves every case, so each case sets both inputs rather than relying on what the
    // previous case left.
    for (const auto& c : cases)
    {
        rig.setListenParameter (c.scListen);
        rig.module->setListen (c.chainListen);
        EXPECT_EQ (rig.comp.isDeltaListening(), c.chainListen != 0);
        EXPECT_EQ (rig.module->isListening(), c.expected) << "sc_listen " << c.scListen << ", mode " << c.chainListen;
    }
}

TEST (CompModule, AnswersAsTheChainsCompressorAndRefusesAForeignSource)
{
    CompModuleRig rig;
    EXPECT_EQ (rig.module->typeIndex(), 1);
    EXPECT_EQ (rig.module->displayName(), "Comp");
    EXPECT_TRUE (rig.module->wantsSidechain());
    EXPECT_EQ (rig.module->maxLatencyMs(), 25.0f);
    // The latency handed in comes back unchanged, here 244 samples.
    EXPECT_EQ (rig.module->latencySamples (48000.0, 244), 244);
    EXPECT_TRUE (rig.module->acceptsState (nullptr, 0));
    EXPECT_EQ (rig.module->editorSizes()[0].width, 800);
    EXPECT_EQ (rig.module->editorSizes()[1].height, 600);
    EXPECT_EQ (rig.module->editorSizes()[2].width, 1300);
    // Pointer equality: the module hands out the source's own parameter objects, not copies.
    EXPECT_EQ (rig.module->findParameter ("ratio"), rig.source->parameterForId ("ratio"));
    EXPECT_EQ (rig.module->linkedParameter ("ratio"), nullptr);
    EXPECT_EQ (rig.module->gainReductionDb(), 0.0f);
    EXPECT_TRUE (rig.comp.instanceId().isNull()) << "chain compressors stay out of the directory";

    const std::unique_ptr<juce::AudioProcessorEditor> editor (rig.module->createEditor ({}));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (rig.module->selectedBand (*editor), -1);

    rig.comp.findParameter ("ratio")->setValueNotifyingHost (0.9f);
    const auto before = rig.source->parameterState();
    rig.module->resetToDefaults();
    EXPECT_TRUE (rig.source->parameterState().isEquivalentTo (before)) << "inside the chain a reset changes nothing";

    // A source asked for with { 0, 1 } instead of { 1, 1 } is refused with std::invalid_argument.
    EXPECT_THROW ((void) makeCompModule (rig.chain.newestSource ({ 0, 1 }).get()), std::invalid_argument);

    qn::test::FlawedSource flawed (*rig.source, qn::test::FlawedSource::Flaw::missingParameter, "sc_listen");
    EXPECT_THROW ((void) makeCompModule (&flawed), std::invalid_argument);
}

TEST (CompModule, TheTypeTableMakesARealCompressorForType1)
{
    TestChain chain;
    // Type index 1 is the same typeIndex the module reports for itself.
    const auto module = ModuleTypeTable::create (1, chain.newestSource ({ 1, 2 }).get());
    EXPECT_NE (dynamic_cast<comp::QuarnelCompAudioProcessor*> (&module->processor()), nullptr);
}

} // namespace
} // namespace qn::vorn
