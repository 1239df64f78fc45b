#include "PluginHost.h"

#include <gtest/gtest.h>

namespace qn::test
{

juce::File PluginHost::bundle()
{
    return juce::File (VORN_VST3_BUNDLE);
}

juce::PluginDescription PluginHost::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    if (found.isEmpty())
    {
        ADD_FAILURE() << "the VST3 bundle did not scan: " << bundle().getFullPathName();
        return {};
    }

    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the plug-in did not load: " << error;

    return instance;
}

void PluginHost::prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> PluginHost::render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    const auto numSamples = input.getNumSamples();
    const auto ins = plugin.getTotalNumInputChannels();
    const auto outs = plugin.getTotalNumOutputChannels();
    const auto width = juce::jmax (ins, outs);

    juce::AudioBuffer<float> output (outs, numSamples);
    juce::AudioBuffer<float> block (width, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        block.setSize (width, length, false, false, true);
        block.clear();

        for (int channel = 0; channel < juce::jmin (ins, input.getNumChannels()); ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        plugin.processBlock (block, midi);

        for (int channel = 0; channel < outs; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    return output;
}

} // namespace qn::test
