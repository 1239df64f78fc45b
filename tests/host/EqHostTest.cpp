#include "tests/support/MessageLoop.h"
#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"
#include "tests/support/ScreenGrab.h"
#include "tests/ui/DesktopSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using qn::test::PluginHost;

namespace
{
constexpr double rate = 48000.0;

/** A loaded plug-in whose first EQ is set through host parameters. */
struct EqThroughHost
{
    EqThroughHost() : plugin (PluginHost::load (rate, 512))
    {
        if (plugin != nullptr)
            for (auto* parameter : plugin->getParameters())
                byName[parameter->getName (1024)] = parameter;
    }

    void set (const juce::String& eqId, const juce::String& name, float plain)
    {
        auto* parameter = byName["EQ 1: " + name];
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (layout.normalised (eqId, plain));
    }

    void bell (float freq, float gainDb, float q, int placement = 0)
    {
        set ("b00_active", "Band 0 Active", 1.0f);
        set ("b00_type", "Band 0 Type", 0.0f);
        set ("b00_freq", "Band 0 Frequency", freq);
        set ("b00_gain", "Band 0 Gain", gainDb);
        set ("b00_q", "Band 0 Q", q);
        set ("b00_prop_q", "Band 0 Proportional Q", 0.0f);
        set ("b00_placement", "Band 0 Placement", (float) placement);
    }

    /** Gain in dB of each channel for a sine at freq, measured after the filters settled. */
    std::array<double, 2> gainDbAt (double freq)
    {
        PluginHost::prepare (*plugin, rate, 512);
        const int settle = 24000, measure = 48000;
        juce::AudioBuffer<float> input (2, settle + measure);

        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate));

        const auto output = PluginHost::render (*plugin, input, 512);
        plugin->releaseResources();

        std::array<double, 2> result {};

        for (int ch = 0; ch < 2; ++ch)
            result[(size_t) ch] = juce::Decibels::gainToDecibels ((double) output.getRMSLevel (ch, settle, measure) / input.getRMSLevel (ch, settle, measure));

        return result;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    qn::test::ModuleLayout layout { 0 };
};
} // namespace

TEST (EqThroughHost, BellBoostMeasuresItsGainAtCentreAndOctaves)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);
    eq.bell (1000.0f, 12.0f, 1.0f);

    struct Case { double freq, gainDb; };
    for (const auto& c : { Case { 1000.0, 12.0 }, Case { 500.0, 3.96 }, Case { 2000.0, 3.96 } })
    {
        const auto measured = eq.gainDbAt (c.freq);
        EXPECT_NEAR (measured[0], c.gainDb, 0.05) << c.freq << " Hz";
        EXPECT_NEAR (measured[1], c.gainDb, 0.05) << c.freq << " Hz";
    }
}

TEST (EqThroughHost, LeftPlacementLeavesTheRightChannelAlone)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);
    eq.bell (1000.0f, 12.0f, 1.0f, 1);

    const auto measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 12.0, 0.05);
    EXPECT_NEAR (measured[1], 0.0, 0.001);
}

TEST (EqThroughHost, GlobalBypassGivesTheInputBackAndOutputGainIsExact)
{
    EqThroughHost eq;
    ASSERT_NE (eq.plugin, nullptr);

    eq.set ("out_gain", "Output Gain", 6.0f);
    auto measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 6.0, 0.01); // 10^(6/20), not a doubling

    eq.bell (1000.0f, 12.0f, 1.0f);
    eq.set ("global_bypass", "Global Bypass", 1.0f);
    measured = eq.gainDbAt (1000.0);
    EXPECT_NEAR (measured[0], 0.0, 0.001);
    EXPECT_NEAR (measured[1], 0.0, 0.001);
}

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
