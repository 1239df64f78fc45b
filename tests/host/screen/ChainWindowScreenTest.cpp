// Reads the screen, so it runs alone: another test's window on the shared display would end up in
// the picture.
#include "tests/host/EqThroughHost.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScreenGrab.h"
#include "tests/ui/DesktopSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

using qn::test::EqThroughHost;
using qn::test::PluginHost;

namespace
{
constexpr double rate = EqThroughHost::rate;
} // namespace

TEST (EqThroughHost, TheChainWindowShowsTheFocusedEqsEditor)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);
    eq.bell (1000.0f, 6.0f, 1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (eq.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    qn::ui::test::tolerateBareXServer();
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return editor->getWidth() >= 800 && editor->isShowing(); }, 5000));

    // Noise through the chain while the plug-in's own timers analyse and paint it.
    PluginHost::prepare (*eq.plugin, rate, 512);
    juce::AudioBuffer<float> noise (2, 4096);
    juce::Random random (5);

    for (int round = 0; round < 60; ++round)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

        (void) PluginHost::render (*eq.plugin, noise, 512);
        qn::test::runMessageLoopUntil ([] { return false; }, 25);
    }
    const auto shot = qn::test::grabScreenArea (editor->getScreenBounds());
    ASSERT_TRUE (shot.isValid());

    // Band 0's handle, red in the band palette, shows the EQ editor's curve inside the chain window;
    // nothing else of the window is red.
    int red = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (const auto c = shot.getPixelAt (x, y); c.getRed() > 150 && c.getGreen() < c.getRed() / 2 && c.getBlue() < c.getRed() / 2)
                ++red;

    EXPECT_GT (red, 40);
    qn::ui::test::writeAndReportPicture (shot, "chain-eq-embedded.png", "chain window with the EQ editor");

    editor->removeFromDesktop();
    editor.reset();
    eq.plugin->releaseResources();
    qn::test::runMessageLoopUntil ([] { return false; }, 100);
}
