#pragma once

#include "engine/InstanceDirectory.h"
#include "modules/common/ModuleProcessorShell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace qn::limit
{

/** The limiter product's directory of live instances, one per process. Limiters inside the chain
    never register, so within the plug-in it stays empty.
*/
qn::directory::InstanceDirectory& limitInstanceDirectory();

/** The limiter module's audio processor: input gain, a lookahead limiter at 1x, 2x or 4x, delta
    listening against a latency-matched copy of the input, the "QuarnelLimit" state and A/B compare.

    Own mode (no source): it owns its parameter tree, undo manager and A/B record. Chain mode: values,
    saved parameters and A/B sides go through the slot's ExternalParameterSource.

    Audio thread: processBlock only, which neither locks nor allocates. The published values are relaxed
    atomics that any thread may read.
*/
class QuarnelLimitAudioProcessor final : public qn::parameters::ModuleProcessorShell
{
public:
    /** Throws std::invalid_argument when a source is given that does not stand in for every limiter
        parameter ("Unsupported native Limit parameter", "Incomplete external Limit parameter source",
        "Incompatible external Limit parameter source"); nothing is registered then.
    */
    explicit QuarnelLimitAudioProcessor (bool registerInDirectory = false,
                                         qn::parameters::ExternalParameterSource* source = nullptr);
    ~QuarnelLimitAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }

    /** Writes the "QuarnelLimit" version 1 state as the framework's binary XML. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Loads a "QuarnelLimit" version 1 state with a "PARAMETERS" child; never throws. Anything else
        changes no value; in own mode it still clears the undo history.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** The id of this processor's directory entry; null when not registered. */
    [[nodiscard]] juce::Uuid instanceId() const;

    //==============================================================================
    // Published for the editor and the module adapter; index 0 and 1 are the two channels.
    std::atomic<bool> deltaSolo { false };
    std::array<std::atomic<float>, 2> inputLevelDb {};
    std::array<std::atomic<float>, 2> outputLevelDb {};
    std::array<std::atomic<float>, 2> reductionDb {};
    std::array<std::atomic<float>, 2> detectorLevelDb {};

private:
    class Impl;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnelLimitAudioProcessor)
};

} // namespace qn::limit
