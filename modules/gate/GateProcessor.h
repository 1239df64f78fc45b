#pragma once

#include "modules/common/HistoryFifo.h"
#include "modules/common/ModuleProcessorShell.h"
#include "modules/common/PeakMeter.h"
#include "modules/gate/GateEngine.h"
#include "modules/gate/GateRawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace gate
{

/** The gate module as an audio processor.

    Own mode (no source): it owns its parameters, undo manager and A/B record, and reports a lookahead
    change as latency asynchronously. Chain mode: values, saved parameters and A/B sides go through the
    slot's ExternalParameterSource, and the chain's tick calls pollLatency().

    Audio thread: processBlock only, which neither locks nor allocates. Construction, destruction,
    prepare and the state functions may run on a host's thread; the rest belongs to the message thread.
*/
class GateProcessor final : public qn::parameters::ModuleProcessorShell,
                            private juce::AudioProcessorValueTreeState::Listener,
                            private juce::AsyncUpdater
{
public:
    /** With a source, throws std::invalid_argument "Unsupported native Gate parameter", "Incomplete
        external Gate parameter source" or "Incompatible external Gate parameter source" for the first
        parameter of the gate's layout that the source cannot stand in for.
    */
    explicit GateProcessor (qn::parameters::ExternalParameterSource* source = nullptr);

    /** Safe on any thread. */
    ~GateProcessor() override;

    const juce::String getName() const override { return "QN Gate"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }

    /** "QuarnelGate" version 1 with its "PARAMETERS"; empty when the parameters are not such a tree. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Takes the "PARAMETERS" of a "QuarnelGate" version 1; anything else changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Linear peak of a metered main channel; 0 for any other channel. */
    [[nodiscard]] float inputPeak (int channel) const noexcept;
    [[nodiscard]] float outputPeak (int channel) const noexcept;
    [[nodiscard]] int meterChannelCount() const noexcept;

    /** Chain mode: reports the current lookahead as latency (message thread). Own mode: nothing. */
    void pollLatency();

    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> detectorLevelDb { -200.0f };
    std::atomic<int> blockCounter { 0 };
    qn::dsp::HistoryFifo historyFifo;

private:
    void parameterChanged (const juce::String& id, float newValue) override;
    void handleAsyncUpdate() override;
    void updateLatency();

    GateEngine engine;
    RawParams raw;
    std::atomic<double> meterSampleRate { 0.0 };
    qn::dsp::HeldPeaks inputPeaks, outputPeaks;
    std::vector<float> historyScratchA, historyScratchB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateProcessor)
};

} // namespace gate
