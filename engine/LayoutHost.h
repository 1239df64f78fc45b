#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::runtime
{

/** A processor that never runs and only owns the parameters of one module type's layout, so that their
    ids, ranges, defaults and texts can be read (catalogue rows, prototype parameters).
*/
class LayoutHost final : public juce::AudioProcessor
{
public:
    /** Takes the layout's parameters into a parameter tree of type "VornSchemaMeta", without undo manager. */
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** The parameter tree that owns the layout's parameters. */
    [[nodiscard]] juce::AudioProcessorValueTreeState& parameterTree() noexcept { return tree; }

    const juce::String getName() const override { return "VornSchemaMeta"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutHost)
};

} // namespace qn::vorn::runtime
