/*
 * Loads the built VST3 bundle as a host would, inserts modules into its chain by editing its saved
 * state, and renders audio through it block by block. Failures are recorded as test failures
 * instead of being thrown.
 */
#include "PluginHost.h"

#include "engine/Identity.h"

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
    // Each call scans the bundle again. load calls describe, so a failed scan appears both here
    // and as a failed load.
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
    // An empty description from a failed scan makes this return null, and `error` says why.
    auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the plug-in did not load: " << error;

    return instance;
}

// The saved state is XML whose IComponent child holds the chain's own XML, stored as base64 text.
// The chain is unwrapped through both layers, edited, then wrapped again the same way. Each ASSERT
// returns early from this void function, leaving the plug-in's state unchanged.
void PluginHost::addToChain (juce::AudioPluginInstance& plugin, int type)
{
    juce::MemoryBlock outer;
    plugin.getStateInformation (outer);
    const auto head = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    ASSERT_NE (head, nullptr);
    const auto* component = head->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock chainData;
    ASSERT_TRUE (chainData.fromBase64Encoding (component->getAllSubText()));
    const auto chainXml = juce::AudioProcessor::getXmlFromBinary (chainData.getData(), (int) chainData.getSize());
    ASSERT_NE (chainXml, nullptr);
    auto chain = juce::ValueTree::fromXml (*chainXml);

    // One ID entry with the slot key for the module type and instance 1 is added to each of the
    // three lists.
    for (const auto* list : { "LIVE", "USED", "RESERVED" })
        chain.getChildWithName (list).appendChild (juce::ValueTree ("ID", { { "key", vorn::schema::slotKey ({ type, 1 }) } }), nullptr);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*chain.createXml(), edited);
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (edited.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

void PluginHost::prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    // The rate and block size are set before prepareToPlay, so the plug-in sees them while it
    // prepares.
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> PluginHost::render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    const auto numSamples = input.getNumSamples();
    const auto ins = plugin.getTotalNumInputChannels();
    const auto outs = plugin.getTotalNumOutputChannels();
    // processBlock works in place, so the block must hold both the input channels it reads and the
    // output channels it writes.
    const auto width = juce::jmax (ins, outs);

    juce::AudioBuffer<float> output (outs, numSamples);
    juce::AudioBuffer<float> block (width, blockSize);
    juce::MidiBuffer midi;

    // The last block may be short. For example, 1000 samples at a block size of 256 run as blocks
    // of 256, 256, 256 and 232.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        block.setSize (width, length, false, false, true);
        // Clearing gives channels without input silence instead of the previous block's output.
        block.clear();

        // Only channels that both the input buffer and the plug-in have are copied in.
        for (int channel = 0; channel < juce::jmin (ins, input.getNumChannels()); ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        plugin.processBlock (block, midi);

        for (int channel = 0; channel < outs; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    return output;
}

} // namespace qn::test
