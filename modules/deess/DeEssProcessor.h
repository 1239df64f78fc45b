#pragma once

#include "modules/common/HistoryFifo.h"
#include "modules/common/ModuleProcessorShell.h"
#include "modules/common/PeakMeter.h"
#include "modules/deess/DeEssEngine.h"
#include "modules/deess/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace deess
{

/** The de-esser's audio processor.

    Own mode (no source): it owns its parameters in a tree state with an undo manager, its A/B record and
    its saved state, and reports a new lookahead as latency asynchronously. Chain mode: parameters, raw
    reads, saved parameters and the A/B sides go through the slot's ExternalParameterSource; the module
    adapter's tick reports the latency.

    Audio thread: processBlock only, which neither locks nor allocates. The published values (meters,
    reduction, detector level, spectrum, listen mode) are relaxed atomics; the history is a lock-free FIFO.
*/
class DeEssProcessor final : public qn::parameters::ModuleProcessorShell,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::AsyncUpdater
{
public:
    static constexpr int numSpectrumBins = SpectralDetector::numBins;

    /** Throws std::invalid_argument "Unsupported native DeEss parameter", "Incomplete external DeEss
        parameter source" or "Incompatible external DeEss parameter source" for a source that does not
        stand in for the de-esser's own parameters.
    */
    explicit DeEssProcessor (qn::parameters::ExternalParameterSource* source = nullptr);
    ~DeEssProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "QN De-Ess"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }

    /** Writes "QuarnelDeEss" version 1 with its "PARAMETERS" as binary XML; an empty block without them. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Loads only a "QuarnelDeEss" of version 1 with "PARAMETERS"; anything else changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Reports round (lookahead ms x rate / 1000) as latency (12 ms without a reader, 0 unprepared). */
    void updateLatency();

    //==============================================================================
    /** -1 off, 0 delta (what the de-esser removes), 1 the detection band; read once per block. */
    void setListenMode (int mode) noexcept;
    [[nodiscard]] int listenMode() const noexcept;

    [[nodiscard]] int meterChannelCount() const noexcept;
    /** Linear peak of a metered channel; 0 for any other channel. */
    [[nodiscard]] float inputPeak (int channel) const noexcept;
    [[nodiscard]] float outputPeak (int channel) const noexcept;

    /** The largest reduction of the last block, in dB (0 or positive). */
    [[nodiscard]] float gainReductionDb() const noexcept;
    /** The detector's band level after the last block, in dB (-120 unprepared). */
    [[nodiscard]] float detectorLevelDb() const noexcept;
    /** A bin of the detector's slow power spectrum; bin i lies at i x rate / 1024 Hz. */
    [[nodiscard]] float spectrum (int bin) const noexcept;
    /** True once the detector has analysed a frame since the last prepare. */
    [[nodiscard]] bool spectrumReady() const noexcept;

    /** Lane A the mono input, lane B the reduction in dB, one value per sample. */
    [[nodiscard]] qn::dsp::HistoryFifo& history() noexcept { return historyFifo; }

private:
    void parameterChanged (const juce::String& id, float value) override;
    void handleAsyncUpdate() override;

    DeEssEngine engine;
    RawParams rawParams;
    qn::dsp::HistoryFifo historyFifo;
    std::vector<float> monoScratch, reductionScratch;

    qn::dsp::HeldPeaks inputPeaks, outputPeaks;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<float> reductionDb { 0.0f };
    std::atomic<float> levelDb { -120.0f };
    std::array<std::atomic<float>, numSpectrumBins> spectrumBins {};
    std::atomic<bool> hasSpectrum { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssProcessor)
};

} // namespace deess
