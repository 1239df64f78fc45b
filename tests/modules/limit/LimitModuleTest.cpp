/*
 * Tests the Module that makeLimitModule builds over a limiter processor: parameter linking,
 * listening as delta solo, the reported gain reduction, latency and fixed facts, and the driving
 * of an embedded editor. Each test builds a LimitModuleRig. The rig takes a bank source from a
 * TestChain, builds the module on that source and reaches the concrete processor through the
 * module, so an edit made through the source is seen by both. Tests that create an editor hold a
 * TemporaryHome for as long as the editor lives.
 */
#include "modules/limit/LimitEditor.h"
#include "modules/limit/LimitModule.h"
#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/modules/limit/LimitEditorFixtures.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{
using qn::test::TestChain;

// Declaration order matters here: the source is made before the module that is built on it.
// Members are destroyed in reverse order, so the module is destroyed before the source that its
// raw pointer refers to.
struct LimitModuleRig
{
    TestChain chain;
    std::shared_ptr<runtime::ParameterAuthority::BankSource> source = chain.newestSource ({ 4, 1 });
    std::unique_ptr<Module> module = makeLimitModule (source.get());
    // A reference dynamic_cast throws std::bad_cast if the module's processor is not this type, so
    // a wrong type stops the test at construction.
    limit::QuarnelLimitAudioProcessor& limiter = dynamic_cast<limit::QuarnelLimitAudioProcessor&> (module->processor());

    // Takes a plain value, converts it to the 0..1 range and sets it with host notification, so
    // module and processor react as they would to a host edit. For example, "link" at 1.0 turns
    // the link on.
    void set (const juce::String& id, float plain)
    {
        auto* parameter = source->parameterForId (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
};

// Linking is symmetric, threshold to ceiling and back, and it exists only while "link" is on.
// Parameters outside the pair, such as release, never get a partner.
TEST (LimitModule, LinksThresholdAndCeilingOnlyWhileLinkIsOn)
{
    LimitModuleRig rig;
    auto* threshold = rig.source->parameterForId ("threshold");
    auto* ceiling = rig.source->parameterForId ("out_ceiling");

    rig.set ("link", 1.0f);
    EXPECT_EQ (rig.module->linkedParameter ("threshold"), ceiling);
    EXPECT_EQ (rig.module->linkedParameter ("out_ceiling"), threshold);
    EXPECT_EQ (rig.module->linkedParameter ("release"), nullptr);

    rig.set ("link", 0.0f);
    EXPECT_EQ (rig.module->linkedParameter ("threshold"), nullptr);
    EXPECT_EQ (rig.module->linkedParameter ("out_ceiling"), nullptr);
}

TEST (LimitModule, ListeningIsDeltaAndTheReductionIsTheLargerChannels)
{
    LimitModuleRig rig;
    rig.limiter.prepareToPlay (48000.0, 256);
    // Listening is off on a freshly built module, and setListen switches the processor's deltaSolo
    // flag.
    EXPECT_FALSE (rig.module->isListening());

    rig.module->setListen (1);
    EXPECT_TRUE (rig.module->isListening());
    EXPECT_TRUE (rig.limiter.deltaSolo.load());

    // Delta of a signal far below the threshold, T 0 / C 0: silence.
    rig.set ("out_ceiling", 0.0f);
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 256; ++i)
        b.setSample (0, i, 0.1f), b.setSample (1, i, 0.1f);
    rig.limiter.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);

    rig.module->setListen (0);
    EXPECT_FALSE (rig.module->isListening());

    // A threshold of -20 dB with stereo link 0 lets each channel reduce on its own. The right
    // channel at 0.5 (about -6 dB) is far over the threshold, and the left at 0.05 (about -26 dB)
    // is under it.
    rig.set ("threshold", -20.0f);
    rig.set ("stereo_link", 0.0f);
    for (int i = 0; i < 256; ++i)
        b.setSample (0, i, 0.05f), b.setSample (1, i, 0.5f);
    rig.limiter.processBlock (b, midi);
    EXPECT_GT (rig.limiter.reductionDb[1].load(), rig.limiter.reductionDb[0].load());
    // The module reports the larger of the two channel reductions, which here is the right
    // channel's.
    EXPECT_EQ (rig.module->gainReductionDb(), rig.limiter.reductionDb[1].load());
}

TEST (LimitModule, ReportsTheProcessorsLatencyAndItsFixedFacts)
{
    LimitModuleRig rig;

    // At each rate the module passes the processor's reported latency through unchanged.
    for (const double rate : { 44100.0, 96000.0 })
    {
        rig.limiter.prepareToPlay (rate, 128);
        EXPECT_EQ (rig.module->latencySamples (rate, rig.limiter.getLatencySamples()), rig.limiter.getLatencySamples());
    }

    EXPECT_EQ (rig.module->typeIndex(), 4);
    EXPECT_EQ (rig.module->displayName(), "Limit");
    EXPECT_FALSE (rig.module->wantsSidechain());
    EXPECT_EQ (rig.module->maxLatencyMs(), 10.0f);
    // The third entry of editorSizes is expected to be 672 × 559.
    EXPECT_EQ (rig.module->editorSizes()[2].width, 672);
    EXPECT_EQ (rig.module->editorSizes()[2].height, 559);

    const limit::ui::test::TemporaryHome home; // the editor stores its window size
    const std::unique_ptr<juce::AudioProcessorEditor> editor (rig.module->createEditor ({}));
    ASSERT_NE (editor, nullptr);
    // A limiter editor has no band to select, so the module reports -1.
    EXPECT_EQ (rig.module->selectedBand (*editor), -1);

    // Resetting inside the chain changes nothing.
    rig.set ("threshold", -7.0f);
    rig.module->resetToDefaults();
    // The raw value still reads the -7 dB that was set before the reset.
    EXPECT_FLOAT_EQ (rig.limiter.rawParameter ("threshold")(), -7.0f);
}

TEST (LimitModule, DrivesItsEmbeddedEditorAndReportsItsStatus)
{
    const limit::ui::test::TemporaryHome home;
    LimitModuleRig rig;
    // The editor is created embedded, with theme 2 and tooltips off. The status is then read back
    // through the module.
    qn::ui::EmbedContext context;
    context.embedded = true;
    context.themeId = 2;
    context.tooltipsEnabled = false;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (rig.module->createEditor (context));
    ASSERT_NE (dynamic_cast<limit::ui::LimitEditor*> (editor.get()), nullptr);

    struct Expected
    {
        bool live, tooltipWindow;
        int32_t delay, theme;
        bool muted;
    };

    // Checks the status fields that change between the two states against the expected values. It
    // also checks the fields that must hold in both states: standalone controls hidden, no header,
    // no selected band and no drawer or secondary panel.
    const auto check = [&] (const Expected& x, const char* when)
    {
        const auto status = rig.module->editorStatus (*editor);
        EXPECT_EQ (status.liveDisplayRunning, x.live) << when;
        EXPECT_EQ (status.ownsTooltipWindow, x.tooltipWindow) << when;
        EXPECT_EQ (status.tooltipDelayMs, x.delay) << when;
        EXPECT_EQ (status.themeIndex, x.theme) << when;
        EXPECT_EQ (status.mutedColors, x.muted) << when;
        EXPECT_TRUE (status.standaloneControlsHidden) << when;
        EXPECT_FALSE (status.headerVisible) << when;
        EXPECT_EQ (status.selectedBand, -1) << when;
        EXPECT_FALSE (status.hasDrawer || status.drawerOpen || status.secondaryPanelVisible) << when;
    };

    // With tooltips disabled, the delay reads as the largest int32_t, and a hidden editor does not
    // run its live display.
    check ({ false, false, std::numeric_limits<int32_t>::max(), 2, false }, "created hidden");

    editor->setVisible (true);
    rig.module->applyTheme (*editor, 4, true);
    rig.module->setEditorTooltips (*editor, true);
    // Once the editor is shown, the live display runs. Theme 4 with muted colours is applied, and
    // turning tooltips on gives a 700 ms delay. The embedded editor still owns no tooltip window.
    check ({ true, false, 700, 4, true }, "shown, re-themed, tooltips on");
}

} // namespace
} // namespace qn::vorn
