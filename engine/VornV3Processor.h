#pragma once

#include "engine/AudioEffectProcessor.h"
#include "engine/AudioPlanBuilder.h"
#include "engine/EditorLease.h"
#include "engine/ExternalParameterSource.h"
#include "engine/FramePin.h"
#include "engine/HostParameter.h"
#include "engine/LatencyCompensatedBypass.h"
#include "engine/Module.h"
#include "engine/ParameterAuthority.h"
#include "engine/PlanChange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qn::vorn
{

/** The plug-in's audio processor: a chain of up to eight modules run in series, each behind its own
    latency-compensated crossfader, with the whole chain behind one more. The parameter authority (a
    private base, constructed first and destroyed last) owns every value and the layout and publishes
    frames; every frame carries an AudioPlan built here, which the audio thread adopts without locks and,
    when the audible chain changes, behind a fade of the whole chain to its delayed dry signal.
*/
class VornV3Processor final : private runtime::ParameterAuthority,
                              public qn::vorn::AudioEffectProcessor,
                              private juce::Timer
{
public:
    using Identity = schema::Identity;
    using EditorLease = qn::vorn::EditorLease;

    using ModuleFactory = qn::vorn::ModuleFactory;
    using Instance = qn::vorn::Instance;
    using AudioPlan = qn::vorn::AudioPlan;

    /** Builds modules through the module-type table. */
    VornV3Processor();

    /** Builds modules through another factory (tests give the chain modules of their own). */
    explicit VornV3Processor (ModuleFactory moduleFactory);

    ~VornV3Processor() override;

    /** A layout is accepted when main input and output share one mono or stereo set and the
        sidechain is disabled, mono or stereo. */
    [[nodiscard]] static bool isLayoutAccepted (const BusesLayout& layout);

    //==============================================================================
    const juce::String getName() const override { return "QN Vorn"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool supportsMPE() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }


    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    // Editor-facing operations (message thread).

    [[nodiscard]] std::vector<Identity> liveModules() const;
    [[nodiscard]] std::vector<Identity> removedModules() const;
    bool addModule (int32_t type);
    bool removeModule (Identity id);
    bool restoreModule (Identity id);

    /** Advances with every publish and every focus change; a reorder must carry the current one. */
    [[nodiscard]] int64_t layoutRevision() const noexcept;
    bool reorderModules (const std::vector<Identity>& order, int64_t revision);

    bool setFocus (Identity id);
    [[nodiscard]] Identity focusedModule() const;
    [[nodiscard]] bool isModulePowered (Identity id) const;

    /** Switches the whole chain between its A and B sides; the first flip copies the current chain. */
    bool toggleAB();

    /** Makes the inactive side a copy of the current chain. */
    void copyABToOtherSide();

    [[nodiscard]] bool isA() const noexcept { return sideA.load(); }

    /** The chain's writer lock if it is free at once, else an empty lock. A state load on a host thread
        holds it throughout; the editor's tick holds it while it builds and binds module editors, which
        look parameters up under it, so that the tick is skipped rather than stalled behind a load.
    */
    [[nodiscard]] std::unique_lock<std::recursive_mutex> tryLockChain() const;

    /** Pins the newest frame and hands out the module of a slot in its plan, or an empty lease. */
    [[nodiscard]] EditorLease leaseEditor (Identity id) const;

    [[nodiscard]] HostParameter* hostParameterForId (const juce::String& id) const { return ParameterAuthority::hostParameterForId (id); }
    [[nodiscard]] VornState snapshotState() const { return ParameterAuthority::snapshotState(); }
    [[nodiscard]] int64_t publishGeneration() const noexcept { return generation(); }

    /** The chain's id in the instance directory. */
    [[nodiscard]] const juce::Uuid& instanceId() const noexcept { return directoryId; }

protected:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    static BusesProperties chainBuses();

    void timerCallback() override;
    void buildPlan (Frame& frame);
    [[nodiscard]] bool prepareModulesInPlace();
    enum class Activation { failed, modulesKept, modulesBuilt };
    Activation activate (double newSampleRate, int maximumBlockSize);
    void runSilentBlock();
    void updateReportedLatency();
    [[nodiscard]] int32_t poweredLatency (const AudioPlan& plan) const;
    [[nodiscard]] int32_t pendingLatency (const AudioPlan& plan) const noexcept;
    void runSubBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int length, runtime::FramePin& newest);
    [[nodiscard]] const ParameterAuthority& authority() const noexcept { return *this; }
    [[nodiscard]] static const AudioPlan* planOf (const Frame* frame) noexcept { return AudioPlan::of (frame); }

    const AudioPlanBuilder planBuilder;

    juce::Uuid directoryId;
    double sampleRate = 0.0;
    int32_t blockSize = 0;
    int32_t mainChannels = 2;
    bool sidechainEnabled = false;
    std::atomic<bool> prepared { false };
    bool preparing = false;
    runtime::FramePin planPin;
    LatencyCompensatedBypass chainCrossfader;
    juce::AudioBuffer<float> sidechainScratch;
    PlanChange planChange;
    std::atomic<int64_t> focusCounter { 0 };
    std::optional<VornState> storedA;
    std::optional<VornState> storedB;
    std::atomic<bool> sideA { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornV3Processor)
};

} // namespace qn::vorn
