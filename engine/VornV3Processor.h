#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** The plug-in's audio processor: declares the chain's buses and, until the chain runs, passes audio through. */
class VornV3Processor final : public juce::AudioProcessor
{
public:
    VornV3Processor();
    ~VornV3Processor() override;

    /** A layout is accepted when main input and output share one mono or stereo set and the
        sidechain is disabled, mono or stereo. */
    [[nodiscard]] static bool isLayoutAccepted (const BusesLayout& layout);

    const juce::String getName() const override { return "QN Vorn"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

protected:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    static BusesProperties chainBuses();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornV3Processor)
};

} // namespace qn::vorn
