/*
 * Loads the plug-in, powers its first compressor and sets it through host parameters. It then
 * checks the gain change on a steady sine and the dry path at zero mix. CompThroughHost maps host
 * names once, and set builds each host name from the module parameter's own name. renderSine
 * prepares the plug-in and renders one second at 48 kHz. changeDb compares output and input RMS
 * over the last 0.1 s.
 */
#include "tests/support/CompGainFigures.h"
#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using qn::test::PluginHost;

namespace
{
constexpr double rate = 48000.0;
constexpr float minus10DbPeak = 0.31622777f;

/** A loaded plug-in whose first compressor is powered and set through host parameters. */
struct CompThroughHost
{
    CompThroughHost() : plugin (PluginHost::load (rate, 512))
    {
        if (plugin == nullptr)
            return;

        for (auto* parameter : plugin->getParameters())
            byName[parameter->getName (1024)] = parameter;

        // A missing power switch records a failure without stopping construction, so the test
        // still goes on to report its other checks.
        if (auto* power = byName["Comp 1: Power"])
            power->setValueNotifyingHost (1.0f);
        else
            ADD_FAILURE() << "no power switch for Comp 1";
    }

    void set (const juce::String& id, float plain)
    {
        auto* own = layout.tree.getParameter (id);
        ASSERT_NE (own, nullptr) << id;
        auto* parameter = byName["Comp 1: " + own->getName (128)];
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (layout.normalised (id, plain));
    }

    /** Renders one second of a 1 kHz sine at -10 dBFS peak on both channels. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderSine()
    {
        PluginHost::prepare (*plugin, rate, 512);
        juce::AudioBuffer<float> input (2, (int) rate);

        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, minus10DbPeak * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));

        auto output = PluginHost::render (*plugin, input, 512);
        return { std::move (input), std::move (output) };
    }

    /** Level change in dB over the last 0.1 s. */
    double changeDb()
    {
        const auto [input, output] = renderSine();
        // The tail is 4800 samples. Latency is ignored because a steady sine's RMS does not depend
        // on a shift. The -200 floor turns silent output into -200 dB instead of -inf.
        const auto tail = (int) rate / 10, start = input.getNumSamples() - tail;
        return juce::Decibels::gainToDecibels ((double) output.getRMSLevel (0, start, tail) / input.getRMSLevel (0, start, tail), -200.0);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    qn::test::ModuleLayout layout { 1 };
};
} // namespace

TEST (CompThroughHost, ASineLosesWhatTheSettingsAskFor)
{
    for (const auto& c : qn::test::compGainFigures())
    {
        SCOPED_TRACE (c.name);
        CompThroughHost comp;
        ASSERT_NE (comp.plugin, nullptr);

        for (const auto& [id, value] : c.settings)
            comp.set (id, value);

        // A fresh plug-in for each case keeps one case's settings from carrying into the next.
        EXPECT_NEAR (comp.changeDb(), c.expectedDb, 0.05);
    }
}

TEST (CompThroughHost, MixZeroGivesTheInputDelayedByTheReportedLatency)
{
    CompThroughHost comp;
    ASSERT_NE (comp.plugin, nullptr);
    comp.set ("mix", 0.0f);
    comp.set ("lookahead_ms", 5.0f);
    comp.set ("hq", 2.0f);

    auto [input, output] = comp.renderSine();
    const auto latency = comp.plugin->getLatencySamples();
    EXPECT_EQ (latency, 244);

    // Only the second half is checked, after start-up, sample by sample against the input shifted
    // by the reported latency.
    for (int i = (int) rate / 2; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - latency), 1.0e-6f) << i;
}
