#pragma once

#include "engine/InertAudioProcessor.h"
#include "engine/ExternalParameterSource.h"
#include "engine/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace qn::vorn
{

/** A test module processor standing in for a real one. It takes the type's real
    parameter layout, checks the slot's parameter source exactly as a real module processor does and
    reads its parameters through the source; its audio is its input delayed by a settable number of
    samples (0 by default: it passes audio through), and it reports that delay as its latency.

    The engine's tests drive every chain path with it: listening, a refused bus layout and a failing
    construction can be switched on per module type.
*/
class StandInProcessor final : public runtime::InertAudioProcessor
{
public:
    /** Faults every stand-in of a type shows from its construction on. */
    struct Faults
    {
        bool throwOnConstruction = false; ///< the constructor throws std::runtime_error
        bool refuseMonoLayout = false;    ///< a mono main bus is refused
    };

    /** The sound every new stand-in of a type starts with. */
    struct Voicing
    {
        float gain = 1.0f;     ///< applied after the delay
        int delaySamples = 0;  ///< reported as latency
    };

    /** Sets the voicing of new stand-ins of a type 0..5; any thread. */
    static void setVoicing (int type, Voicing voicing) noexcept;

    [[nodiscard]] static Voicing voicingOf (int type) noexcept;

    /** Sets the faults of new stand-ins of a type 0..5; any thread. */
    static void setFaults (int type, Faults faults) noexcept;

    [[nodiscard]] static Faults faultsOf (int type) noexcept;

    /** Throws std::invalid_argument "Invalid Vorn module type" for a type outside 0..5 and
        "Incompatible external <name> parameter source" when the source lacks a parameter of the layout or
        describes it differently.
    */
    StandInProcessor (int type, parameters::ExternalParameterSource* source);
    ~StandInProcessor() override;

    /** Delays the audio by this many samples (clamped to 0..half a second) and reports it as latency. */
    void setDelaySamples (int samples);
    [[nodiscard]] int delaySamples() const noexcept { return delay.load(); }

    /** Multiplies the (delayed) output. */
    void setGain (float newGain) noexcept { gain.store (newGain); }

    /** Peaks of the two sidechain channels in the last block (0 without a sidechain). */
    [[nodiscard]] std::array<float, 2> sidechainPeaks() const noexcept { return { sidechainPeak[0].load(), sidechainPeak[1].load() }; }

    void setListening (bool shouldListen) noexcept { listening.store (shouldListen); }
    [[nodiscard]] bool isListening() const noexcept { return listening.load(); }

    /** What the chain last told the module: whether anyone hears its next blocks. */
    void setOutputHeard (bool heard) noexcept { outputHeard.store (heard); }
    [[nodiscard]] bool isOutputHeard() const noexcept { return outputHeard.load(); }

    /** How often prepareToPlay ran. */
    [[nodiscard]] int prepareCount() const noexcept { return prepares.load(); }

    /** The value of the layout's first parameter as the last processed block read it (NaN before). */
    [[nodiscard]] float lastFirstParameterValue() const noexcept { return firstValue.load(); }

    [[nodiscard]] int moduleType() const noexcept { return type; }
    [[nodiscard]] parameters::ExternalParameterSource* parameterSource() const noexcept { return source; }

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

protected:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    static BusesProperties busesFor (int type);
    void checkSource();

    const int type;
    const Faults faults;
    runtime::MessageThreadPtr<runtime::LayoutHost> reference;
    parameters::ExternalParameterSource* const source;
    std::vector<parameters::RawParameterRead> raw;

    juce::AudioBuffer<float> line;
    int writeIndex = 0;
    std::atomic<int> delay { 0 };
    std::atomic<float> gain { 1.0f };
    std::array<std::atomic<float>, 2> sidechainPeak {};
    std::atomic<bool> listening { false };
    std::atomic<bool> outputHeard { true };
    std::atomic<int> prepares { 0 };
    std::atomic<float> firstValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInProcessor)
};

} // namespace qn::vorn
