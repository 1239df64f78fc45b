/*
 * Tests the de-esser as module type 2 inside a test chain. ChainModule adds a slot, creates the
 * module through the type table from that slot's newest source, and sets parameters by plain
 * value. Checks cover identity, sizes and latency, delta listening, editor status for standalone
 * and embedded use, drawer height against the stored preference, settling a hidden editor, and the
 * bad_cast a foreign editor causes. The preference tests delete deess.xml before and after, so a
 * stored drawer state does not leak into other tests.
 */
#include "tests/modules/deess/DeEssSignals.h"
#include "tests/support/PlaceholderEditor.h"
#include "tests/support/TestChain.h"

#include "engine/ModuleTypeTable.h"
#include "modules/deess/DeEssEditor.h"
#include "modules/deess/DeEssPrefs.h"
#include "modules/deess/DeEssProcessor.h"
#include "ui/KnobLookAndFeel.h"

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
    // Members initialise in declaration order: `chain`, then `slot` from its added module, then
    // `module` built from that slot's source.
    ChainModule() : slot (*chain.addModule (2)), module (qn::vorn::ModuleTypeTable::create (2, chain.newestSource (slot).get())) {}

    // A reference dynamic_cast throws std::bad_cast if the module's processor is not a
    // DeEssProcessor.
    DeEssProcessor& processor() { return dynamic_cast<DeEssProcessor&> (module->processor()); }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = module->findParameter (id);
        // The plain value is mapped through the parameter's range to 0..1 before the host is
        // notified.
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
    // With no band chosen the editor reports -1.
    EXPECT_EQ (m.module->selectedBand (*std::unique_ptr<juce::AudioProcessorEditor> (m.module->createEditor ({}))), -1);

    const auto sizes = m.module->editorSizes();
    EXPECT_EQ (sizes[0].width, 760);
    EXPECT_EQ (sizes[1].height, 588);
    EXPECT_EQ (sizes[2].width, 1100);

    // The reported latency is ignored, and the lookahead in effect decides the answer: 576 samples
    // is 12 ms at 48 kHz.
    for (const auto reported : { 0, 100, 576, 9999 })
        EXPECT_EQ (m.module->latencySamples (fs, reported), 576) << reported;

    // A zero sample rate gives zero latency, and 12 ms at 44.1 kHz is 529.2 samples, which becomes
    // 529.
    EXPECT_EQ (m.module->latencySamples (0.0, 576), 0);
    EXPECT_EQ (m.module->latencySamples (44100.0, 0), 529);

    // The lookahead counts at once; the processor reports it at the next tick.
    m.processor().prepareToPlay (fs, 512);
    m.setPlain ("lookahead_ms", 0.0f);
    // The module counts the new lookahead at once, while the processor keeps 576 until the
    // message-thread tick below updates it.
    EXPECT_EQ (m.module->latencySamples (fs, 576), 0);
    EXPECT_EQ (m.processor().getLatencySamples(), 576);
    m.module->messageThreadTick();
    EXPECT_EQ (m.processor().getLatencySamples(), 0);
}

TEST (DeEssModule, ListeningPlaysWhatIsRemovedAndGainReductionIsTheProcessors)
{
    ChainModule m;
    // Choice 1 is FullBand for detection and Wide for the band. Zero lookahead adds no delay that
    // would shift the measured tone.
    m.setPlain ("detect_mode", 1.0f);
    m.setPlain ("band_mode", 1.0f);
    m.setPlain ("lookahead_ms", 0.0f);
    auto& processor = m.processor();
    processor.prepareToPlay (fs, 480);
    juce::MidiBuffer midi;
    // -12 dB is an amplitude of about 0.2512.
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);

    // Runs the tone through processBlock in 480-sample blocks, writing each block back in place.
    // It measures the 6 kHz tone over the second half, once the detector has settled, and returns
    // its level in dB relative to the input amplitude.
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

    // The output sits 12 dB under the input, which matches the module's reported 12 dB of gain
    // reduction.
    EXPECT_NEAR (run (100), -12.0, 0.01);
    EXPECT_FALSE (m.module->isListening());
    EXPECT_NEAR (m.module->gainReductionDb(), 12.0f, 0.01f);

    // Delta listening: what Wide at 12 dB removes is 1 - 10^(-12/20) of the tone.
    m.module->setListen (1);
    EXPECT_TRUE (m.module->isListening());
    // Here module listen 1 shows as processor listen mode 0, and listen 0 shows as -1.
    EXPECT_EQ (processor.listenMode(), 0);
    // The removed part is 1 - 0.2512 = 0.7488 of the tone, about -2.51 dB.
    EXPECT_NEAR (run (20), dbOf (1.0 - amplitude), 0.01);

    m.module->setListen (0);
    EXPECT_FALSE (m.module->isListening());
    EXPECT_EQ (processor.listenMode(), -1);
    EXPECT_NEAR (run (20), -12.0, 0.01);
}

//==============================================================================
/** One field per line, so that a table row names what differs. */
std::vector<std::pair<const char*, int>> fieldsOf (const qn::vorn::EditorStatus& s)
{
    // The tests read fields by position (0 live displays, 2 tooltip delay, 3 theme, 4 muted
    // colours, 9 drawer open), so reordering this list breaks those lookups.
    return { { "displaysLive", s.liveDisplayRunning }, { "hasTooltipWindow", s.ownsTooltipWindow }, { "tooltipDelayMs", s.tooltipDelayMs },
             { "themeId", s.themeIndex }, { "mutedColors", s.mutedColors }, { "headerControlsHidden", s.standaloneControlsHidden },
             { "brandVisible", s.headerVisible }, { "selectedBand", s.selectedBand }, { "drawerSupported", s.hasDrawer },
             { "drawerOpen", s.drawerOpen }, { "secondPanelOpen", s.secondaryPanelVisible } };
}

juce::File deessPrefs() { return deess::ui::DeEssPrefs::defaultFolder().getChildFile ("deess.xml"); }

TEST (DeEssModuleEditor, StatusOfAStandaloneAndAnEmbeddedEditor)
{
    // Removing the stored preferences keeps a saved open drawer from changing the expected status.
    deessPrefs().deleteFile();
    ChainModule m;
    qn::ui::EmbedContext inChain;
    inChain.embedded = true;
    inChain.themeId = 3;
    inChain.mutedColors = true;
    inChain.tooltipsEnabled = false;

    const std::unique_ptr<juce::AudioProcessorEditor> standalone (m.module->createEditor ({}));
    const std::unique_ptr<juce::AudioProcessorEditor> embedded (m.module->createEditor (inChain));
    ASSERT_NE (dynamic_cast<ui::DeEssEditor*> (embedded.get()), nullptr);

    // The embedded editor had tooltips disabled and reports the largest int as its delay.
    const auto never = std::numeric_limits<int>::max();
    const std::vector<std::pair<const char*, int>> expectedStandalone { { "displaysLive", 1 }, { "hasTooltipWindow", 1 }, { "tooltipDelayMs", 700 },
                                                                        { "themeId", 1 }, { "mutedColors", 0 }, { "headerControlsHidden", 0 },
                                                                        { "brandVisible", 1 }, { "selectedBand", -1 }, { "drawerSupported", 1 },
                                                                        { "drawerOpen", 0 }, { "secondPanelOpen", 0 } };
    const std::vector<std::pair<const char*, int>> expectedEmbedded { { "displaysLive", 0 }, { "hasTooltipWindow", 0 }, { "tooltipDelayMs", never },
                                                                      { "themeId", 3 }, { "mutedColors", 1 }, { "headerControlsHidden", 1 },
                                                                      { "brandVisible", 0 }, { "selectedBand", -1 }, { "drawerSupported", 1 },
                                                                      { "drawerOpen", 0 }, { "secondPanelOpen", 0 } };
    EXPECT_EQ (fieldsOf (m.module->editorStatus (*standalone)), expectedStandalone);
    EXPECT_EQ (fieldsOf (m.module->editorStatus (*embedded)), expectedEmbedded);

    // The chain's theme and tooltips reach the embedded editor only.
    for (auto* editor : { standalone.get(), embedded.get() })
    {
        // Both editors get theme 4, unmuted colours and tooltips, but the checks below show only
        // the embedded one changes. The standalone editor keeps theme 1.
        m.module->applyTheme (*editor, 4, false);
        m.module->setEditorTooltips (*editor, true);
    }

    const auto shown = fieldsOf (m.module->editorStatus (*embedded));
    EXPECT_EQ (shown[3].second, 4);
    EXPECT_EQ (shown[4].second, 0);
    EXPECT_EQ (shown[2].second, 700);
    EXPECT_EQ (fieldsOf (m.module->editorStatus (*standalone))[3].second, 1);

    // Once shown, the embedded editor's live displays start.
    embedded->setVisible (true);
    EXPECT_EQ (fieldsOf (m.module->editorStatus (*embedded))[0].second, 1) << "shown, its displays run";
    m.module->setDrawerOpen (*embedded, true);
    EXPECT_EQ (fieldsOf (m.module->editorStatus (*embedded))[9].second, 1);
    deessPrefs().deleteFile();
}

TEST (DeEssModuleEditor, DrawerHeightFollowsTheDrawerNotThePreference)
{
    deessPrefs().deleteFile();
    {
        // The scope ends this preferences object before the module and its editor are built.
        ui::DeEssPrefs prefs (ui::DeEssPrefs::defaultFolder(), true);
        prefs.setDrawerOpen (true);
    }

    ChainModule m;
    qn::ui::EmbedContext inChain;
    inChain.embedded = true;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (m.module->createEditor (inChain));
    // The stored open drawer adds 96 px to the 480 px editor, giving 576.
    EXPECT_EQ (m.module->drawerExtraHeight (*editor), 96) << "the stored drawer opens it";
    EXPECT_EQ (editor->getHeight(), 576);

    m.module->setDrawerOpen (*editor, true);
    EXPECT_EQ (editor->getHeight(), 576) << "a repeated open keeps the height";

    m.module->setDrawerOpen (*editor, false);
    EXPECT_EQ (m.module->drawerExtraHeight (*editor), 0);
    EXPECT_EQ (editor->getHeight(), 480);
    // Closing the drawer through the module leaves the saved file's open state as it was.
    EXPECT_TRUE (ui::DeEssPrefs (ui::DeEssPrefs::defaultFolder(), false).drawerOpen()) << "the file keeps its value";
    deessPrefs().deleteFile();
}

TEST (DeEssModuleEditor, SettleBringsTheDetectionLevelUpToDate)
{
    ChainModule m;
    qn::ui::EmbedContext inChain;
    inChain.embedded = true;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (m.module->createEditor (inChain));
    auto& threshold = dynamic_cast<ui::DeEssEditor&> (*editor).controls().thresholdKnob();

    m.processor().prepareToPlay (fs, 512);
    auto tone = makeSignal (2, 12000, [] (int n, int) { return sine (6000.0, 0.1, n, fs); });
    juce::MidiBuffer midi;
    m.processor().processBlock (tone, midi);
    const auto level = m.processor().detectorLevelDb();
    // A level above -80 dB shows the tone reached the detector.
    ASSERT_GT (level, -80.0f);

    // The hidden strip's timer is stopped, so nothing has copied the detection level to the knob
    // yet.
    EXPECT_FALSE (dynamic_cast<ui::DeEssEditor&> (*editor).controls().isTimerRunning()) << "hidden, the strip rests";
    m.module->settleEditor (*editor);
    // Settling stores the detector level on the knob, normalised through the threshold parameter's
    // own range.
    EXPECT_NEAR ((double) threshold.getProperties()[qn::ui::detectionLevelNormProperty],
                 m.module->findParameter ("threshold_db")->convertTo0to1 (level), 1e-6);
}

TEST (DeEssModuleEditor, AnotherModulesEditorRaisesBadCast)
{
    ChainModule m;
    qn::vorn::PlaceholderEditor other (m.processor(), "EQ");

    // Every method here that takes an editor casts it to a DeEssEditor reference, so a placeholder
    // editor throws std::bad_cast.
    EXPECT_THROW ((void) m.module->drawerExtraHeight (other), std::bad_cast);
    EXPECT_THROW ((void) m.module->editorStatus (other), std::bad_cast);
    EXPECT_THROW (m.module->setDrawerOpen (other, true), std::bad_cast);
    EXPECT_THROW (m.module->focusBand (other, 0), std::bad_cast);
    EXPECT_THROW (m.module->applyTheme (other, 1, false), std::bad_cast);
    EXPECT_THROW (m.module->setEditorTooltips (other, false), std::bad_cast);
    EXPECT_THROW (m.module->settleEditor (other), std::bad_cast);
    EXPECT_THROW ((void) m.module->selectedBand (other), std::bad_cast);
}

} // namespace
} // namespace deess
