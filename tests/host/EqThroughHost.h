/*
 * Loads the plug-in, maps host names to parameters, and sets the first EQ by module id and plain
 * value, converting through ModuleLayout to the normalised value the host writes. bell sets band 0
 * up as an active bell. gainDbAt prepares the plug-in and renders a 1.5 s sine at 48 kHz. It
 * compares output and input RMS per channel after a half-second settle, then releases resources so
 * it can be called again with new settings.
 */
#pragma once

#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

namespace qn::test
{
/** A loaded plug-in whose first EQ is set through host parameters. */
struct EqThroughHost
{
    static constexpr double rate = 48000.0;

    EqThroughHost() : plugin (PluginHost::load (rate, 512))
    {
        // Without a plug-in the map stays empty, and every later set fails its assertion.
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
        // Type 0, proportional Q off, and placement 0 unless one is given; the tests pass 1 for a
        // band on the left channel only.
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
        // 24000 samples (0.5 s) settle and 48000 samples (1 s) are measured. Latency is not
        // compensated because a steady sine's RMS does not depend on the shift.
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

} // namespace qn::test
