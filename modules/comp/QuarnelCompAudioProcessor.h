#pragma once

#include "engine/InstanceDirectory.h"
#include "modules/common/ModuleProcessorShell.h"
#include "modules/comp/CompEngine.h"
#include "modules/comp/RawParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace qn::comp
{

/** The compressor's directory of live instances, one per process, created on first use. Compressors
    inside the chain never register.
*/
qn::directory::InstanceDirectory& compInstanceDirectory();

/** One block's levels for the level history. */
struct LevelHistoryRecord
{
    float inputDb = -100.0f;
    float outputDb = -100.0f;
    float gainReductionDb = 0.0f;
    float detectorDb = -100.0f;
    std::int32_t numSamples = 0;
};

/** The compressor's audio processor: its parameters handed to the CompEngine once per block (lookahead,
    a filtered internal or external detector signal, the detector's gain with optionally oversampled
    saturation, makeup, a latency-matched dry path for the mix, delta and sidechain listening), the
    latency it reports, and the engine's meters and level history published to the editor.

    Own mode (no source): its own parameter tree, undo manager and A/B record. Chain mode: values, state
    and A/B sides go through the slot's ExternalParameterSource and nothing is undoable.

    Audio thread: processBlock only, which neither locks nor allocates; it may report a new latency.
*/
class QuarnelCompAudioProcessor final : public qn::parameters::ModuleProcessorShell
{
public:
    static constexpr int historySize = 8192;

    /** Throws std::invalid_argument "Unsupported native Comp parameter", "Incomplete external Comp
        parameter source" or "Incompatible external Comp parameter source" for a source that cannot stand
        in for the compressor's own parameters.
    */
    explicit QuarnelCompAudioProcessor (bool registerInDirectory = false,
                                        qn::parameters::ExternalParameterSource* source = nullptr);
    ~QuarnelCompAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }

    /** Writes the "QuarnelComp" version 1 state as the framework's binary XML. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Never throws. Chain mode: a refused state changes nothing. Own mode: a refused or unreadable state
        puts every parameter back to its default; either way the undo history is cleared.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** Flips A/B, as the shell does; a refusal by the chain changes nothing. */
    void toggleAB();

    /** Hands the engine the parameters' current values, which sets both delay lines from "hq" and the
        lookahead, and reports the latency they give.
    */
    void updateLatency();

    //==============================================================================
    /** Plays the difference between processed and dry signal. */
    void setDeltaListen (bool shouldListen) noexcept { deltaListen.store (shouldListen, std::memory_order_relaxed); }
    [[nodiscard]] bool isDeltaListening() const noexcept { return deltaListen.load (std::memory_order_relaxed); }

    [[nodiscard]] float inputLevelDb() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    [[nodiscard]] float outputLevelDb() const noexcept { return outputLevel.load (std::memory_order_relaxed); }
    [[nodiscard]] float gainReductionDb() const noexcept { return gainReduction.load (std::memory_order_relaxed); }
    [[nodiscard]] float detectorLevelDb() const noexcept { return detectorLevel.load (std::memory_order_relaxed); }
    [[nodiscard]] float makeupDb() const noexcept { return makeup.load (std::memory_order_relaxed); }
    [[nodiscard]] float saturationDb() const noexcept { return saturation.load (std::memory_order_relaxed); }

    /** The ring of per-block records; record n lives at n & (historySize - 1). */
    [[nodiscard]] const std::array<LevelHistoryRecord, historySize>& levelHistory() const noexcept { return history; }

    /** Records written so far, published after the record (acquire). */
    [[nodiscard]] std::uint64_t historyWriteCount() const noexcept { return historyWritten.load (std::memory_order_acquire); }

    /** The one consumer's read position; only the consumer advances it. */
    [[nodiscard]] std::atomic<std::uint64_t>& historyReadCount() noexcept { return historyRead; }

    [[nodiscard]] double historySampleRate() const noexcept { return historyRate.load (std::memory_order_relaxed); }

    /** The id of this processor's directory entry; null when not registered. */
    [[nodiscard]] juce::Uuid instanceId() const { return directoryId; }

private:
    [[nodiscard]] CompEngine::Settings readPieceSettings() const noexcept;
    void handOverSettings() noexcept;
    void processPiece (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int n) noexcept;
    void publish (const CompEngine::BlockLevels& levels, int n) noexcept;
    [[nodiscard]] float readOr (RawParams::Index index, float fallback) const noexcept;

    RawParams rawParams;
    CompEngine engine;

    // Most pieces change nothing: in the chain the values are read again only when one may have changed. A
    // prepare clears the stamp.
    CompEngine::Settings pieceSettings;
    qn::parameters::ReadStamp readStamp;

    int preparedChannels = 0;
    int preparedBlockSize = 0;

    std::atomic<bool> deltaListen { false };
    std::atomic<float> inputLevel { -100.0f }, outputLevel { -100.0f }, gainReduction { 0.0f },
        detectorLevel { -100.0f }, makeup { 0.0f }, saturation { -120.0f };

    std::array<LevelHistoryRecord, historySize> history {};
    std::atomic<std::uint64_t> historyWritten { 0 }, historyRead { 0 };
    std::atomic<double> historyRate { 0.0 };

    juce::Uuid directoryId = juce::Uuid::null();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnelCompAudioProcessor)
};

} // namespace qn::comp
