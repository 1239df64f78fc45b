#pragma once

#include "engine/InertAudioProcessor.h"
#include "legacy/VornProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace qn::test
{

/** A module processor whose sound and faults tests set: its input delayed by a latency and multiplied
    by a gain. It owns no parameters; its state is its gain. It records the lengths of the blocks it ran
    and the peaks of the two channels after its main ones (the sidechain), and counts resets. */
class ProbeProcessor final : public qn::vorn::runtime::InertAudioProcessor
{
public:
    explicit ProbeProcessor (bool withSidechain);

    void setDelay (int samples);

    std::atomic<float> gain { 1.0f };
    std::atomic<bool> listening { false };
    bool refusesEveryLayout = false;

    /** Runs first in setStateInformation, on the loading thread. */
    std::function<void()> onLoad;

    std::atomic<int> resets { 0 };
    std::atomic<int> defaultResets { 0 };
    std::array<int, 16> blockLengths {};
    std::atomic<int> blocks { 0 };
    std::array<std::atomic<float>, 2> sidechainPeaks {};

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

protected:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    juce::AudioBuffer<float> line;
    int writeIndex = 0;
    std::atomic<int> delay { 0 };
};

/** Factories of probe modules of the six types, each answering as its type does (name, sidechain wish,
    crossfader line); a probe module accepts a state only when it is a probe's. */
[[nodiscard]] qn::vorn::VornProcessor::ModuleFactories probeFactories();

/** The probe of a chain built with probeFactories(). */
[[nodiscard]] ProbeProcessor& probeOf (qn::vorn::VornProcessor& chain, int moduleIndex);

/** Counts what the host hears from a processor: value changes and gestures per parameter index, from any thread. */
class HostListener final : public juce::AudioProcessorListener
{
public:
    explicit HostListener (juce::AudioProcessor& processor);
    ~HostListener() override;

    std::array<std::atomic<int>, 512> changes {};
    std::array<std::atomic<float>, 512> lastValue {};
    std::atomic<int> gestureBegins { 0 }, gestureEnds { 0 }, lastGestureIndex { -1 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    [[nodiscard]] int total() const;

private:
    juce::AudioProcessor& processor;
};

/** Sets a host parameter as a plug-in wrapper does for a host edit. */
inline void hostSets (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (value);
}

/** A state tree as binary data, as a host hands it back. */
[[nodiscard]] juce::MemoryBlock toBinary (const juce::ValueTree& tree);

/** The state a chain saves, as its tree. */
[[nodiscard]] juce::ValueTree savedTree (qn::vorn::VornProcessor& chain);

} // namespace qn::test
