/*
 * Tests the EQ as a chain module. EqModuleRig takes the chain's newest parameter source for
 * identity {0, 1}, builds the module on it and reaches the EQ processor inside it. The tests cover
 * when the module listens, band focusing, driving its embedded editor, its fixed answers and
 * resets, and refusal of a source for another identity.
 */
#include "modules/eq/EqModule.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/QuarnelEqEditor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/support/PlaceholderEditor.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{

using qn::test::TestChain;

// Members initialise in declaration order, so each can use the one before it: chain, then source,
// then module, then eq.
struct EqModuleRig
{
    TestChain chain;
    std::shared_ptr<runtime::ParameterAuthority::BankSource> source = chain.newestSource ({ 0, 1 });
    std::unique_ptr<Module> module = makeEqModule (source.get());
    // A reference dynamic_cast throws std::bad_cast if the module's processor is not the EQ, so a
    // wrong module fails at construction.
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

    // Clearing the solo with -1 leaves delta-all as the only reason to listen.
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

    // Bands run 0 to 23 (b00 to b23 in the layout), so all three are out of range and must write
    // nothing.
    for (const auto band : { -1, 24, 30 })
        rig.module->focusBand (*editor, band);

    EXPECT_TRUE (rig.source->parameterState().isEquivalentTo (before));

    EXPECT_EQ (rig.module->selectedBand (*editor), -1);

    // Focusing inactive band 5 switches it on and leaves band 4 off.
    rig.module->focusBand (*editor, 5);
    EXPECT_EQ (rig.eq.rawParameter ("b05_active")(), 1.0f);
    EXPECT_EQ (rig.eq.rawParameter ("b04_active")(), 0.0f);
    EXPECT_EQ (rig.module->selectedBand (*editor), 5);

    plugin::test::setPlain (rig.eq, "b09_active", 1.0f);
    rig.module->focusBand (*editor, 9);
    EXPECT_EQ (rig.module->selectedBand (*editor), 9) << "an active band is selected as it is";
}

TEST (EqModule, DrivesItsEmbeddedEditorAndReportsItsStatus)
{
    EqModuleRig rig;
    qn::ui::EmbedContext context;
    context.embedded = true;
    context.themeId = 3;
    context.mutedColors = true;
    context.tooltipsEnabled = false;
    context.analyzerBackground = "dark";
    context.bandControlsDock = true;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (rig.module->createEditor (context));
    ASSERT_NE (dynamic_cast<qn::ui::QuarnelEqEditor*> (editor.get()), nullptr);
    // With the drawer open in a docked layout, the editor asks for 64 extra pixels.
    EXPECT_EQ (rig.module->drawerExtraHeight (*editor), 64);
    rig.module->focusBand (*editor, 2);

    auto status = rig.module->editorStatus (*editor);
    EXPECT_FALSE (status.liveDisplayRunning) << "hidden";
    EXPECT_FALSE (status.ownsTooltipWindow);
    // With tooltips disabled, the delay reported is the largest int.
    EXPECT_EQ (status.tooltipDelayMs, 2147483647);
    EXPECT_EQ (status.themeIndex, 3);
    EXPECT_TRUE (status.mutedColors);
    EXPECT_TRUE (status.standaloneControlsHidden);
    EXPECT_FALSE (status.headerVisible);
    EXPECT_EQ (status.selectedBand, 2);
    EXPECT_TRUE (status.hasDrawer);
    EXPECT_TRUE (status.drawerOpen);
    EXPECT_FALSE (status.secondaryPanelVisible);

    // Each setter below must show up in the next status: drawer closed, theme 0 unmuted, tooltips
    // with a 700 ms delay, and a live display once visible.
    rig.module->setDrawerOpen (*editor, false);
    rig.module->applyTheme (*editor, 0, false);
    rig.module->setEditorTooltips (*editor, true);
    editor->setVisible (true);
    status = rig.module->editorStatus (*editor);
    EXPECT_EQ (rig.module->drawerExtraHeight (*editor), 0);
    EXPECT_FALSE (status.drawerOpen);
    EXPECT_EQ (status.themeIndex, 0);
    EXPECT_FALSE (status.mutedColors);
    EXPECT_EQ (status.tooltipDelayMs, 700);
    EXPECT_TRUE (status.liveDisplayRunning);
    EXPECT_EQ (editor->getHeight(), 504) << "inside the chain the dock takes its height from the content";

    PlaceholderEditor foreign (rig.eq, "EQ");
    // An editor this module did not create reports no selection.
    EXPECT_EQ (rig.module->selectedBand (foreign), -1);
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
    // The module hands out the source's own parameter object, not one of its own.
    EXPECT_EQ (rig.module->findParameter ("b03_gain"), rig.source->parameterForId ("b03_gain"));
    EXPECT_TRUE (rig.eq.instanceId().isNull()) << "chain EQs stay out of the EQ directory";

    rig.eq.findParameter ("b02_gain")->setValueNotifyingHost (0.9f);
    const auto before = rig.source->parameterState();
    rig.module->resetToDefaults();
    // The earlier write to b02_gain must survive the reset, so the state stays equivalent.
    EXPECT_TRUE (rig.source->parameterState().isEquivalentTo (before)) << "inside the chain a reset changes nothing";

    // A source for identity {1, 1} is refused with std::invalid_argument.
    EXPECT_THROW ((void) makeEqModule (rig.chain.newestSource ({ 1, 1 }).get()), std::invalid_argument);
}

} // namespace
} // namespace qn::vorn
