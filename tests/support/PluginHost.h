#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qn::test
{

/** The built "QN Vorn.vst3" bundle, as a host sees it through JUCE's VST3 hosting. */
class PluginHost
{
public:
    /** Path of the bundle the build produced. */
    static juce::File bundle();

    /** The bundle's description as the host's scanner reports it; fails the test if the bundle does not scan. */
    static juce::PluginDescription describe();

    /** A fresh instance of the plug-in, created at the given rate and block size (not yet prepared). */
    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    /** Puts the first module of a type into a loaded instance's chain beside the factory modules: a host
        can only load a chain that holds it, so the instance's own state goes back with that slot added.
    */
    static void addToChain (juce::AudioPluginInstance& plugin, int type);

    /** Prepares the instance for playback with its current layout. */
    static void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

    /** Feeds input through the instance in host blocks of at most blockSize samples and returns the output.
        Input channels beyond the instance's total input count are ignored; missing ones are silent. */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize);
};

} // namespace qn::test
