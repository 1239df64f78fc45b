#pragma once

#include "modules/color/ColorEngine.h"
#include "modules/color/ColorParameterSnapshot.h"
#include "modules/common/ModuleProcessorShell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qn::color
{

/** The Color module's audio processor, "QN Color": feeds one parameter snapshot per block to its
    ColorEngine, keeps the A/B sides, and saves its parameters and its editor's preferences as
    "QNColorState".

    Own mode (no source): it owns its parameter tree, undo manager and A/B record. Chain mode: values,
    saved parameters and A/B sides go through the slot's ExternalParameterSource.

    Audio thread: processBlock and processBlockBypassed, which neither lock nor allocate. Preferences
    and loadFailed are atomics any thread may use.
*/
class PluginProcessor final : public qn::parameters::ModuleProcessorShell
{
public:
    /** Throws std::invalid_argument "Unsupported native Color parameter" or "Incompatible external Color
        parameter source" when a source is given that does not stand in for every Color parameter.
    */
    explicit PluginProcessor (qn::parameters::ExternalParameterSource* source = nullptr);
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "QN Color"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.5; }
    bool supportsMPE() const override { return false; }
    const juce::String getProgramName (int) override { return "Default"; }

    /** "QNColorState" with the current parameters (pending host values included) and "Preferences";
        empty when the chain's parameters cannot be converted.
    */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Loads a state that parseColorState accepts and the preferences it carries; anything else, or a
        refusal by the chain, sets loadFailed and changes nothing. Never throws.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The parameters as "ColorParameters" in table order; invalid when the chain's cannot be converted. */
    [[nodiscard]] juce::ValueTree copyParameterState() const;

    /** Replaces every parameter from a "ColorParameters" tree; false when refused. In own mode this also
        clears the undo history.
    */
    bool applyParameterState (const juce::ValueTree& colorParameters);

    [[nodiscard]] ColorActivity readActivity() const noexcept { return engine->readActivity(); }

    /** Passes on to the engine whether anyone hears the next blocks (audio thread, between blocks). */
    void setOutputHeard (bool heard) noexcept { engine->setOutputHeard (heard); }

    /** The engine, for tests and benchmarks; never call it while the audio thread processes. */
    [[nodiscard]] ColorEngine& getEngine() noexcept { return *engine; }

    //==============================================================================
    // Editor preferences and the load-failed flag.
    std::atomic<bool> loadFailed { false };
    std::atomic<int> theme { 1 };
    std::atomic<int> size { 1 };
    std::atomic<int> motion { 0 };
    std::atomic<int> editorWidth { 0 };
    std::atomic<int> editorHeight { 0 };
    std::atomic<int> tooltipsEnabled { 1 };

private:
    void runEngine (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
    void loadPreferences (const juce::ValueTree& preferences);

    std::unique_ptr<ColorEngine> engine;
    ColorRawReads rawReads {};
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace qn::color
