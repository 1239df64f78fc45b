#pragma once

#include "engine/AudioEffectProcessor.h"
#include "engine/ExternalParameterSource.h"
#include "engine/LatencyCompensatedBypass.h"
#include "engine/Module.h"
#include "legacy/FixedChainState.h"
#include "legacy/OrderWord.h"
#include "legacy/ProxyParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qn::vorn
{

/** "eq", "comp", "deess", "gate", "limit", "color" for types 0..5, "?" otherwise. */
[[nodiscard]] juce::String moduleKeyForType (int type);

namespace detail
{
    /** One module factory per type 0..5, each called with no parameter source. */
    using ModuleFactories = std::array<std::function<std::unique_ptr<Module> (parameters::ExternalParameterSource*)>, 6>;

    /** The older chain's six modules, entry i of type i. A base of the chain built before and destroyed
        after the host parameters, which point into the modules' own parameters. */
    struct ModulesHolder
    {
        explicit ModulesHolder (const ModuleFactories& factories);

        std::vector<std::unique_ptr<Module>> modules;
    };
} // namespace detail

/** The older chain processor: one module of each of the six types on their own parameters, five or six of
    them run in series in a reorderable order (Color is an optional extension), each behind its own
    crossfader, the whole chain behind one more. The host sees 471 parameters: a proxy for every module
    parameter, the chain bypass and one power switch per module.

    The order is written under a spin lock on the message thread or a host's state thread and published
    as one 64-bit word that the audio thread reads without locking; an order change fades the chain to its
    delayed dry signal, swaps, waits out the latencies and fades back in.

    The plug-in's entry point does not create it.
*/
class VornProcessor final : public detail::ModulesHolder,
                            public qn::vorn::AudioEffectProcessor,
                            public juce::AudioProcessorListener,
                            public juce::AsyncUpdater,
                            public juce::AudioProcessorParameter::Listener
{
public:
    using ModuleFactories = detail::ModuleFactories;

    static constexpr int numModules = 6;
    static constexpr int colorIndex = 5;

    /** Builds the six modules through their own factories. */
    VornProcessor();

    /** Builds the modules through other factories (tests give the chain modules of their own). */
    explicit VornProcessor (const ModuleFactories& factories);

    ~VornProcessor() override;

    /** The factories VornProcessor() uses. */
    [[nodiscard]] static ModuleFactories defaultFactories();

    //==============================================================================
    const juce::String getName() const override { return "QN Vorn"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Editor-facing operations (message thread).

    struct OrderState
    {
        std::vector<int> order;
        int64_t layoutRevision = 0;
        bool loading = false;
    };

    [[nodiscard]] std::vector<int> orderSnapshot() const;
    [[nodiscard]] OrderState orderState() const;
    [[nodiscard]] bool isInOrder (int moduleIndex) const noexcept;

    /** Refused while a state loads, for a stale expected revision, and for a list that is not a
        permutation of the current order. */
    bool reorder (const std::vector<int>& newOrder, std::optional<int64_t> expectedRevision);

    /** Inserts Color, switched off, before Limit; refused while a state loads. */
    bool addColorExtension();

    /** Takes Color out of the order; refused while a state loads. */
    bool removeColorExtension();

    [[nodiscard]] int indexOfModuleType (int type) const;
    [[nodiscard]] int moduleIndexForKey (const juce::String& key) const;

    /** Sets a module's power switch with host notification. */
    void setModulePower (int moduleIndex, bool on);

    [[nodiscard]] ProxyParameter* findProxyParameter (const juce::String& id) const;

    //==============================================================================
    // Open to the editor. Whoever installs a callback increments its token and, when it goes, clears the
    // callback only if the token still holds its value.
    std::function<void()> onLatencyChanged;
    int32_t latencyCallbackToken = 0;
    std::function<void()> onStateChanged;
    int32_t stateCallbackToken = 0;
    juce::ChangeBroadcaster layoutBroadcaster;

    /** The module the editor shows. */
    std::atomic<int> focusedModule { -1 };

    juce::AudioParameterBool* bypassParameter = nullptr;
    std::vector<juce::AudioParameterBool*> powerParameters;

protected:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    static BusesProperties chainBuses();

    // Construction
    void makeProxyParameters (int moduleIndex, int versionHint);
    std::unique_ptr<juce::AudioParameterBool> makePowerParameter (int moduleIndex, int versionHint);
    [[nodiscard]] juce::String keyOf (int moduleIndex) const;

    // Order (the caller of repackOrder holds orderLock)
    void repackOrder();
    [[nodiscard]] OrderWord currentOrder() const noexcept;

    // Notifications
    [[nodiscard]] ProxyParameter* proxyFor (const juce::AudioProcessor* processor, int parameterIndex) const;
    [[nodiscard]] int moduleIndexOfProcessor (const juce::AudioProcessor* processor) const;
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int parameterIndex) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void updateLatency();

    [[nodiscard]] bool isPowered (int moduleIndex) const noexcept;
    [[nodiscard]] bool isBypassed() const noexcept;

    // State
    struct LoadBracket;
    void loadModules (const FixedChainState& state, int colorEntry);
    void rebuildOrder (const FixedChainState& state, bool colorAllowed);
    void applyFocus (const FixedChainState& state);
    [[nodiscard]] std::optional<int> validatedColorEntry (const FixedChainState& state) const;

    // Audio path
    void adoptOrder (const OrderWord& next) noexcept;
    [[nodiscard]] bool adoptsAtOnce (const OrderWord& next) const noexcept;
    void handleOrderChange (const OrderWord& published, int subBlockLength, bool bypass) noexcept;
    void runModules (juce::AudioBuffer<float>& mainView, juce::AudioBuffer<float>& sidechainView,
                     juce::MidiBuffer& midi, const std::array<bool, numModules>& listeningAtStart) noexcept;
    void fillSidechain (const juce::AudioBuffer<float>& buffer, int start, int length, bool hostSilent) noexcept;

    //==============================================================================
    std::vector<LatencyCompensatedBypass> moduleBypass;
    LatencyCompensatedBypass chainBypass;

    // The order as its writers see it, guarded by orderLock.
    int32_t orderCount = 0;
    std::array<int32_t, numModules> order {};
    int32_t orderRevision = 0;
    int32_t colorInsertions = 0;
    int64_t layoutRevision = 0;
    int32_t loadingDepth = 0;
    mutable juce::SpinLock orderLock;
    std::atomic<uint64_t> orderWord { 0 };

    // Audio thread: the order in effect and where an order change stands.
    enum class Phase
    {
        idle,
        fadingOut,
        waiting,
        fadingIn
    };

    OrderWord applied;
    Phase phase = Phase::idle;
    int32_t waitSamples = 0;

    // Set by prepareToPlay.
    double sampleRate = 48000.0;
    std::atomic<int32_t> preparedBlockSize { 0 };
    bool sidechainEnabled = false;
    int32_t numChannels = 2;
    std::array<std::atomic<int32_t>, numModules> moduleLatency {};
    std::array<bool, numModules> layoutAccepted {};
    std::array<bool, numModules> sidechainConnected {};
    juce::AudioBuffer<float> sidechainScratch;

    std::vector<std::vector<ProxyParameter*>> proxies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornProcessor)
};

} // namespace qn::vorn
