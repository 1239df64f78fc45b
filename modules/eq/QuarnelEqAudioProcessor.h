#pragma once

#include "engine/InstanceDirectory.h"
#include "engine/MeterSource.h"
#include "modules/common/ModuleProcessorShell.h"
#include "modules/eq/EqUiSettings.h"
#include "modules/eq/dsp/AnalyzerEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qn::plugin
{

/** The EQ product's directory of live instances, one per process, created on first use. EQs inside the
    chain never register, so within the plug-in it stays empty.
*/
qn::directory::InstanceDirectory& eqInstanceDirectory();

/** The audio processor of the 24-band EQ.

    Own mode (no source): it owns its parameters in a tree state with an undo manager, its A/B record
    and its saved state. Chain mode: parameters, raw reads, saved parameters, the UI tree and the A/B
    sides all go through the slot's ExternalParameterSource, and no undo manager is offered.

    Audio thread: processBlock only, which neither locks nor allocates. Every other operation belongs to
    the message thread, except construction, destruction, prepare, release and the state functions,
    which a host or the chain may call on its own thread.
*/
class QuarnelEqAudioProcessor final : public qn::parameters::ModuleProcessorShell,
                                      public qn::ui::MeterSource
{
public:
    /** Throws std::invalid_argument "Incompatible external EQ parameter source" when a source is given
        that does not offer every EQ parameter exactly as the EQ's own layout describes it.
    */
    explicit QuarnelEqAudioProcessor (bool registerInDirectory = false,
                                      qn::parameters::ExternalParameterSource* source = nullptr);

    /** Safe on any thread, also while the message thread runs the auto-gain tick. */
    ~QuarnelEqAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }

    /** Writes the "QuarnelEQ" state as the framework's binary XML. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Loads a "QuarnelEQ" state of version 1 .. 4; never throws. A refused state changes no value and no
        UI setting (in own mode the parameter tree is rebuilt from the current values and the undo history
        cleared).
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** Writes pending parameter values into the state, so that an open undo transaction records them. */
    void flushParameterState();

    //==============================================================================
    /** Auditions one band's difference signal (0..23; -1 for none). */
    void setDeltaListenBand (int band) noexcept;
    [[nodiscard]] int deltaListenBand() const noexcept;

    /** Auditions the difference signal of the whole EQ. */
    void setDeltaListenAll (bool shouldListen) noexcept;
    [[nodiscard]] bool deltaListenAll() const noexcept;

    /** Plays one band alone (0..23; -1 for none). */
    void setSoloBand (int band) noexcept;
    [[nodiscard]] int soloBand() const noexcept;

    //==============================================================================
    [[nodiscard]] AnalyzerEngine& analyzer() noexcept;

    /** Adds an analyzer user; the first one switches the taps on. */
    void acquireAnalyzer();

    /** Removes a user (never below none); the last one switches the taps off. */
    void releaseAnalyzer();

    /** The id of this processor's directory entry; null when not registered. */
    [[nodiscard]] juce::Uuid instanceId() const;

    //==============================================================================
    [[nodiscard]] int meterChannelCount() const noexcept override;

    /** Linear peak of a metered channel; 0 for any other channel. */
    [[nodiscard]] float inputPeak (int channel) const noexcept override;
    [[nodiscard]] float outputPeak (int channel) const noexcept override;

    /** A band's current dynamic gain offset in dB; 0 outside 0..23. */
    [[nodiscard]] float dynamicGainDb (int band) const noexcept;

    /** A band's detector level in dB; -120 outside 0..23. */
    [[nodiscard]] float bandLevelDb (int band) const noexcept;

    /** The automatic gain applied now, in dB. */
    [[nodiscard]] float autoGainDb() const noexcept;

    //==============================================================================
    /** The stored UI settings, with the analyzer's current settings and the directory entry's label. */
    [[nodiscard]] EqUiSettings uiSettings() const;

    /** Stores the settings (made legal first) and hands the analyzer part to the analyzer. With propagate,
        in chain mode the source receives them as its UI tree. A non-empty instance name becomes the label
        of this processor's directory entry.
    */
    void applyUiSettings (const EqUiSettings& settings, bool propagate);

    /** Chain mode: takes the source's UI tree, without propagating it back. Own mode: nothing. */
    void pullUiSettings();

    /** One run of what the 66 ms timer does while prepared: the auto-gain measurement (message thread). */
    void runAutoGainTick();

private:
    class Impl;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnelEqAudioProcessor)
};

} // namespace qn::plugin
