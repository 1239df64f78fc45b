/*
 * Checks that the chain's window shows the EQ editor as its focused editor and that its meters
 * follow audio while the chain runs. It also checks that the meters and analyzer rest while the
 * chain's "vorn.bypass" parameter is set, and that this embedded editor writes no preferences
 * file. The play helper feeds eight blocks of a 1 kHz sine through the processor between these
 * checks.
 */
#include "editor/VornV3Editor.h"
#include "engine/VornV3Processor.h"
#include "modules/eq/QuarnelEqEditor.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::vorn::ui::test
{
namespace
{

/** A 1 kHz sine through the prepared chain. */
void play (VornV3Processor& chain)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // Eight blocks of 512 samples at 48 kHz make 4096 samples. The phase index round * 512 + i
    // keeps the sine continuous across block boundaries.
    for (int round = 0; round < 8; ++round)
    {
        // The 0.5 amplitude peaks near -6 dB, which is above the -10 dB floor expected from the
        // running meters.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (round * 512 + i) / 48000.0));

        chain.processBlock (block, midi);
    }
}

TEST (EmbeddedEqEditor, TheChainShowsTheEqEditorWhichRestsWhileTheChainIsBypassed)
{
    const auto eqPrefs = qn::ui::Prefs::defaultFolder().getChildFile ("eq.xml");
    // The file is removed first, so its absence at the end shows that this run wrote none.
    eqPrefs.deleteFile();
    {
        VornV3Processor chain;
        chain.prepareToPlay (48000.0, 512);
        VornV3Editor window (chain);
        window.setVisible (true);
        window.tick();

        auto* eq = dynamic_cast<qn::ui::QuarnelEqEditor*> (&window.focusedEditor());
        ASSERT_NE (eq, nullptr);
        EXPECT_TRUE (eq->isVisible());
        EXPECT_TRUE ((bool) eq->getProperties()[qn::ui::styleFlags::processingDisplayEnabled]);
        EXPECT_TRUE (eq->liveDisplayRunning());
        EXPECT_TRUE (eq->standaloneControlsHidden());

        play (chain);
        // The timer callback is called directly so the meter reads the played blocks without
        // waiting on a real timer.
        eq->meterPanel().timerCallback();
        EXPECT_GT (eq->meterPanel().levelDb (0, 0), -10.0f);

        chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (1.0f);
        window.tick();
        EXPECT_FALSE ((bool) eq->getProperties()[qn::ui::styleFlags::processingDisplayEnabled]);
        // While bypassed, the editor is drawn at half opacity.
        EXPECT_NEAR (eq->getAlpha(), 0.5f, 0.01f);

        play (chain);
        eq->meterPanel().timerCallback();
        eq->analyzerView().timerCallback();
        EXPECT_EQ (eq->meterPanel().levelDb (0, 0), qn::ui::MeterPanel::minDb) << "the meters rest";
        EXPECT_FALSE (eq->analyzerView().isFrameShown()) << "the analyzer rests";

        chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (0.0f);
        window.tick();
        EXPECT_TRUE ((bool) eq->getProperties()[qn::ui::styleFlags::processingDisplayEnabled]);

        // The closing brace then destroys the window and the chain, so the file check below runs
        // after they are gone.
        chain.releaseResources();
    }
    EXPECT_FALSE (eqPrefs.exists()) << "an embedded EQ editor writes no file";
}

} // namespace
} // namespace qn::vorn::ui::test
