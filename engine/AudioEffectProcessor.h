#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** An audio effect without MIDI and with one unnamed program, as every processor of the plug-in is;
    each class then states only what it does differently. */
class AudioEffectProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
};

} // namespace qn::vorn
