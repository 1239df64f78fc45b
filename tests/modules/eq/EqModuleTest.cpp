#include "modules/eq/EqModule.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{

using qn::test::TestChain;

struct EqModuleRig
{
    TestChain chain;
    std::shared_ptr<runtime::ParameterAuthority::BankSource> source = chain.newestSource ({ 0, 1 });
    std::unique_ptr<Module> module = makeEqModule (source.get());
    plugin::QuarnelEqAudioProcessor& eq = dynamic_cast<plugin::QuarnelEqAudioProcessor&> (module->processor());
};

TEST (EqModule, ListensForTheChainOnlyWhileTheWholeEqsDeltaOrABandSoloPlays)
{
    EqModuleRig rig;
    EXPECT_FALSE (rig.module->isListening());

    rig.eq.setDeltaListenBand (4);
    EXPECT_FALSE (rig.module->isListening()) << "one band's delta stays inside the EQ";

    rig.eq.setSoloBand (7);
    EXPECT_TRUE (rig.module->isListening());

    rig.eq.setSoloBand (-1);
    rig.eq.setDeltaListenAll (true);
    EXPECT_TRUE (rig.module->isListening());

    rig.eq.setDeltaListenAll (false);
    EXPECT_FALSE (rig.module->isListening());
}

TEST (EqModule, FocusingABandSwitchesItOnAndIgnoresBandsOutOfRange)
{
    EqModuleRig rig;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (rig.module->createEditor ({}));
    ASSERT_NE (editor, nullptr);
    const auto before = rig.source->parameterState();

    for (const auto band : { -1, 24, 30 })
        rig.module->focusBand (*editor, band);

    EXPECT_TRUE (rig.source->parameterState().isEquivalentTo (before));

    rig.module->focusBand (*editor, 5);
    EXPECT_EQ (rig.eq.rawParameter ("b05_active")(), 1.0f);
    EXPECT_EQ (rig.eq.rawParameter ("b04_active")(), 0.0f);

    EXPECT_EQ (rig.module->selectedBand (*editor), -1);
    EXPECT_EQ (rig.module->drawerExtraHeight (*editor), 0);
}

TEST (EqModule, AnswersAsTheChainsEqAndRefusesAForeignSource)
{
    EqModuleRig rig;
    EXPECT_EQ (rig.module->typeIndex(), 0);
    EXPECT_EQ (rig.module->displayName(), "EQ");
    EXPECT_FALSE (rig.module->wantsSidechain());
    EXPECT_EQ (rig.module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (rig.module->latencySamples (48000.0, 0), 0);
    EXPECT_EQ (rig.module->editorSizes()[2].width, 1300);
    EXPECT_EQ (rig.module->findParameter ("b03_gain"), rig.source->parameterForId ("b03_gain"));
    EXPECT_TRUE (rig.eq.instanceId().isNull()) << "chain EQs stay out of the EQ directory";

    rig.eq.findParameter ("b02_gain")->setValueNotifyingHost (0.9f);
    const auto before = rig.source->parameterState();
    rig.module->resetToDefaults();
    EXPECT_TRUE (rig.source->parameterState().isEquivalentTo (before)) << "inside the chain a reset changes nothing";

    EXPECT_THROW ((void) makeEqModule (rig.chain.newestSource ({ 1, 1 }).get()), std::invalid_argument);
}

} // namespace
} // namespace qn::vorn
