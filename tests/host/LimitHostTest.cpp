/*
 * Drives the first limiter of a loaded plug-in purely through host parameters and checks its
 * ceiling, threshold gain and reported latency. LimitThroughHost loads the plug-in, switches the
 * limiter's power on and builds a separate parameter tree for module type 4 on an inert processor,
 * used only for display names and range conversion. set maps a module id to the host parameter
 * "Limit 1: <name>" and writes the normalised value, and held converts back. render prepares,
 * renders, reads the latency and releases, so each call starts from a fresh prepare with the
 * values already set.
 */
#include "engine/InertAudioProcessor.h"
#include "engine/ParameterCatalogue.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using qn::test::PluginHost;

namespace
{
constexpr double rate = 48000.0;
// Peaks are measured only after this many samples, so every rendered buffer must be longer than
// it.
constexpr int settle = 4800; // past the power fade and the latency

/** A loaded plug-in whose first limiter is switched on and set through host parameters. */
struct LimitThroughHost
{
    // Loads with a block of 512. If loading fails it returns with byName empty, and each test then
    // stops at its assertion on plugin.
    LimitThroughHost()
        : plugin (PluginHost::load (rate, 512))
        , layout (layoutHost, nullptr, "PARAMETERS", qn::vorn::schema::createModuleParameterLayout (4))
    {
        if (plugin == nullptr)
            return;

        for (auto* parameter : plugin->getParameters())
            byName[parameter->getName (1024)] = parameter;

        byName["Limit 1: Power"]->setValueNotifyingHost (1.0f);
    }

    // Each ASSERT_NE only leaves this function, so a failing lookup records the failure and skips
    // the write.
    void set (const juce::String& id, float plain)
    {
        auto* own = layout.getParameter (id);
        ASSERT_NE (own, nullptr) << id;
        auto* hosted = byName["Limit 1: " + own->getName (1024)];
        ASSERT_NE (hosted, nullptr) << id;
        hosted->setValueNotifyingHost (own->convertTo0to1 (plain));
    }

    /** The plain value the plug-in holds after the trip through the normalised value. */
    float held (const juce::String& id)
    {
        auto* own = layout.getParameter (id);
        return own->convertFrom0to1 (byName["Limit 1: " + own->getName (1024)]->getValue());
    }

    // The latency is read after rendering, so it reflects the values set beforehand; it stays -1
    // until the first render.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        PluginHost::prepare (*plugin, rate, 512);
        auto output = PluginHost::render (*plugin, input, 512);
        latency = plugin->getLatencySamples();
        plugin->releaseResources();
        return output;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    qn::vorn::runtime::InertAudioProcessor layoutHost;
    juce::AudioProcessorValueTreeState layout;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    int latency = -1;
};

float peakAfterSettling (const juce::AudioBuffer<float>& b)
{
    // Largest magnitude over both channels from sample settle to the end.
    return std::max (b.getMagnitude (0, settle, b.getNumSamples() - settle), b.getMagnitude (1, settle, b.getNumSamples() - settle));
}

// Same sine on both channels, starting at phase zero.
juce::AudioBuffer<float> sine (double freq, float amplitude, int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate));
    return b;
}

TEST (LimitHost, LoudNoiseNeverPassesTheCeilingInSamplePeaks)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> input (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, noise (random));

    // Each ceiling in decibels is paired with the linear level it should allow; the -6 dB entry is
    // written as a literal.
    const std::tuple<float, float> ceilings[] = { { -0.3f, std::pow (10.0f, -0.3f / 20.0f) }, { -6.0f, 0.501187f } };

    // Three hq settings times two ceilings give six fresh instances, each with its own parameters.
    for (int hq = 0; hq < 3; ++hq)
    {
        for (const auto& [ceilingDb, limit] : ceilings)
        {
            LimitThroughHost host;
            ASSERT_NE (host.plugin, nullptr);
            host.set ("in_gain", 12.0f);
            host.set ("hq", (float) hq);
            host.set ("out_ceiling", ceilingDb);
            const auto peak = peakAfterSettling (host.render (input));

            // The host's normalised value carries the ceiling a few ulps off the typed decibels, so the
            // bound is the ceiling the plug-in holds; the typed figure is met within 1e-6.
            const auto held = std::pow (10.0f, host.held ("out_ceiling") / 20.0f);
            EXPECT_LE (peak, held) << "hq " << hq << " ceiling " << ceilingDb;
            EXPECT_NEAR (held, limit, 1.0e-6f);
            // The peak must also exceed 80 % of the limit, so output far below the ceiling fails
            // the test.
            EXPECT_GT (peak, limit * 0.8f) << "hq " << hq << " ceiling " << ceilingDb;
        }
    }
}

TEST (LimitHost, ThresholdDrivesAQuietSineUpToTheCeiling)
{
    LimitThroughHost host;
    ASSERT_NE (host.plugin, nullptr);
    host.set ("threshold", -10.0f);
    host.set ("out_ceiling", -0.3f);
    const auto peak = peakAfterSettling (host.render (sine (997.0, std::pow (10.0f, -20.0f / 20.0f), 48000)));
    // The expected figure is -20 + 10 - 0.3: the input level, raised by the threshold's distance
    // below 0 dB, less the ceiling.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -10.3f, 0.05f);
}

TEST (LimitHost, AnImpulseComesOutAtTheReportedLatency)
{
    const std::tuple<int, int> styles[] = { { 0, 72 }, { 1, 38 }, { 2, 120 } };

    for (const auto& [style, expected] : styles)
    {
        LimitThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        // With threshold and ceiling at 0 dB, the 0.5 impulse is expected to come out at 0.5
        // within 1e-4.
        host.set ("threshold", 0.0f);
        host.set ("out_ceiling", 0.0f);
        host.set ("style", (float) style);

        // The impulse comes well after the power fade.
        juce::AudioBuffer<float> input (2, 9600);
        input.clear();
        input.setSample (0, settle, 0.5f);
        input.setSample (1, settle, 0.5f);
        const auto output = host.render (input);

        EXPECT_EQ (host.latency, expected) << style;
        EXPECT_NEAR (output.getSample (0, settle + expected), 0.5f, 1.0e-4f) << style;
        // Everything before the reported latency must stay near zero, so an early arrival fails as
        // well as a late one.
        EXPECT_NEAR (output.getMagnitude (0, 0, settle + expected), 0.0f, 1.0e-4f) << style;
    }
}

TEST (LimitHost, OversampledLatencyMatchesTheLowFrequencyDelay)
{
    for (int hq = 1; hq < 3; ++hq)
    {
        LimitThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("threshold", 0.0f);
        host.set ("out_ceiling", 0.0f);
        host.set ("hq", (float) hq);

        const double freq = 100.0;
        const auto input = sine (freq, 0.25f, 48000);
        const auto output = host.render (input);

        // Phase of both at the test frequency over whole periods after settling.
        const auto phase = [&] (const juce::AudioBuffer<float>& b)
        {
            double re = 0.0, im = 0.0;
            // Samples 24000 to 47999 span 50 whole periods of 100 Hz, so the sums isolate that
            // frequency's phase.
            for (int i = 24000; i < 48000; ++i)
            {
                const auto w = juce::MathConstants<double>::twoPi * freq * i / rate;
                re += b.getSample (0, i) * std::cos (w);
                im -= b.getSample (0, i) * std::sin (w);
            }
            return std::atan2 (im, re);
        };

        // The lag is wrapped into [0, 2π); one period is 480 samples at 100 Hz, so a lag of π
        // reads as 240 samples.
        auto lag = phase (input) - phase (output);
        while (lag < 0.0)
            lag += juce::MathConstants<double>::twoPi;
        const auto delaySamples = lag / juce::MathConstants<double>::twoPi * rate / freq;
        EXPECT_NEAR (delaySamples, (double) host.latency, 1.0) << "hq " << hq;
        // hq must give more than the 72 samples the impulse test expects for style 0.
        EXPECT_GT (host.latency, 72) << "hq " << hq;
    }
}

} // namespace
