#pragma once

#include "engine/AudioEffectProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::runtime
{

/** An audio processor that never processes: no editor, one empty program, no state. A base for objects
    that only need a processor to own parameters or to stand for an instance.
*/
class InertAudioProcessor : public qn::vorn::AudioEffectProcessor
{
public:
    using qn::vorn::AudioEffectProcessor::AudioEffectProcessor;

    const juce::String getName() const override { return "Inert"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace qn::vorn::runtime
