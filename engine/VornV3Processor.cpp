/*
 * Runs the module chain on the audio thread from frames that the parameter authority publishes.
 * Frames reach buildPlan through frameCallback, which attaches an AudioPlan to each one as its
 * payload. processBlock pins the newest frame, and per sub-block planChange decides whether that
 * frame is adopted at once, after a fade of the whole chain, or not yet. Each plan entry then runs
 * behind its own crossfader, and the whole chain runs behind chainCrossfader. prepareToPlay and
 * activate set the format and re-prepare or rebuild the modules; releaseResources clears prepared
 * so that processBlock returns early. A 30 Hz timer ticks the modules, reports latency and
 * reclaims frames. The editor operations forward to the authority, several of them under
 * authorityMutex.
 */
#include "engine/VornV3Processor.h"

#include "editor/VornV3Editor.h"
#include "engine/BankSource.h"
#include "engine/FrameReadGuard.h"
#include "engine/InstanceDirectory.h"
#include "engine/ModuleTypeTable.h"
#include "engine/ScalarValue.h"

#include <stdexcept>

namespace qn::vorn
{

namespace
{
    // Upper bound in milliseconds of the delay line that chainCrossfader is prepared with in
    // activate.
    constexpr float chainLineMs = 200.0f;

    // A frame without a plan never matches, so a frame like that always goes through the fade
    // path. Equal bypass is required because bypass alone changes what is heard.
    [[nodiscard]] bool framesSoundSame (const runtime::ParameterAuthority::Frame& running,
                                        const runtime::ParameterAuthority::Frame& newer) noexcept
    {
        const auto* runningPlan = AudioPlan::of (&running);
        const auto* newerPlan = AudioPlan::of (&newer);
        return newer.bypass == running.bypass && runningPlan != nullptr && newerPlan != nullptr && plansMatch (*runningPlan, *newerPlan);
    }
} // namespace

//==============================================================================
VornV3Processor::VornV3Processor()
    : VornV3Processor (&ModuleTypeTable::create)
{
}

// The order matters: parameters are registered and frameCallback is installed before republishAll,
// so the frames it publishes already carry plans. Directory registration and the timer come only
// after the chain exists.
VornV3Processor::VornV3Processor (ModuleFactory moduleFactory)
    : qn::vorn::AudioEffectProcessor (chainBuses())
    , planBuilder (std::move (moduleFactory))
{
    registerHostParameters (*this);
    // Reset to nullptr in the destructor under authorityMutex, so it is never cleared while
    // another holder of that lock is using it.
    frameCallback = [this] (Frame& frame) { buildPlan (frame); };

    if (! republishAll())
        throw std::runtime_error ("Cannot create Vorn modules");

    // The id is captured later by updateTrackProperties and passed to unregisterVornInstance in
    // the destructor.
    directoryId = registerVornInstance (*this);
    startTimerHz (30);
}

// Safe against a 30 Hz tick already running on the message thread when we are destroyed elsewhere:
// stopTimer() starts no further tick but does not wait for the current one; the unregistration does.
// Off the message thread it posts its change and waits for it to run, and the message thread runs it
// only after the tick has returned; on the message thread no tick can be running.
VornV3Processor::~VornV3Processor()
{
    stopTimer();
    unregisterVornInstance (directoryId);

    {
        // The callback captures this, so it is dropped before any member it reaches goes away.
        const std::lock_guard lock (authorityMutex());
        frameCallback = nullptr;
    }

    // Gives back the frame this processor pinned before the authority base, destroyed last, goes
    // away.
    planPin.release();
}

// The sidechain is a second stereo input that is off by default (the false argument), so
// isLayoutAccepted sees it as input bus 1.
juce::AudioProcessor::BusesProperties VornV3Processor::chainBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

bool VornV3Processor::isLayoutAccepted (const BusesLayout& layout)
{
    // A missing bus counts as disabled, so a layout with no main buses passes the equality check
    // below but fails the mono-or-stereo check.
    const auto mainIn = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.inputBuses.getReference (0);
    const auto mainOut = layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.outputBuses.getReference (0);

    if (mainIn != mainOut)
        return false;

    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    // A disabled sidechain has size 0 and is accepted. Any set other than mono or stereo, such as
    // 5.1, is refused.
    const auto sidechain = layout.inputBuses.size() < 2 ? juce::AudioChannelSet::disabled() : layout.inputBuses.getReference (1);
    return sidechain.size() == 0 || sidechain == juce::AudioChannelSet::mono() || sidechain == juce::AudioChannelSet::stereo();
}

bool VornV3Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return isLayoutAccepted (layout);
}

//==============================================================================
void VornV3Processor::buildPlan (Frame& frame)
{
    // The frame under construction becomes the thread's frame while the builder runs. The plan of
    // the newest readable frame is handed over as the previous one; while activate republishes
    // (preparing), nullptr is passed instead, so the builder gets no earlier plan to draw on.
    const ScopedThreadFrame building (&frame);
    const runtime::FrameReadGuard guard (*this);
    const auto* previous = preparing ? nullptr : planOf (guard.frame());
    frame.payload = planBuilder.build (authority(), frame, previous, { sampleRate, blockSize, mainChannels, sidechainEnabled });
}

//==============================================================================
void VornV3Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // The lock is held across both activations and the silent block, so reorderModules, toggleAB
    // and other holders of this mutex wait until activation is complete.
    const std::lock_guard lock (authorityMutex());

    // Newly built modules have never run: their code and buffers are cold, and the first host block at a
    // small size would pay for that several times over. One silent block here warms them; the second
    // activation then prepares the modules in place, which leaves each as a new one would be.
    if (activate (newSampleRate, maximumBlockSize) == Activation::modulesBuilt)
    {
        // This works only because activate has already set prepared and planPin; otherwise
        // processBlock would return at once.
        runSilentBlock();
        activate (newSampleRate, maximumBlockSize);
    }
}

void VornV3Processor::runSilentBlock()
{
    // At least one channel is used even when mainChannels is 0, so processBlock still gets a
    // buffer. blockSize is the value activate has just set.
    juce::AudioBuffer<float> silence (juce::jmax (1, mainChannels), blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processBlock (silence, midi);
}

VornV3Processor::Activation VornV3Processor::activate (double newSampleRate, int maximumBlockSize)
{
    // Cleared first, together with the pin, so that a processBlock arriving while the format
    // changes returns at once instead of running old modules at new sizes.
    prepared.store (false);
    planPin.release();

    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, maximumBlockSize);
    // sidechainEnabled needs a second input bus that has at least one channel. A disabled bus
    // reports 0 channels.
    mainChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    sidechainEnabled = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;

    setRateAndBufferSizeDetails (sampleRate, blockSize);

    auto activation = Activation::modulesKept;

    if (! prepareModulesInPlace())
    {
        // buildPlan reads this flag while republishAll runs, so the rebuilt plans are made without
        // a previous plan.
        preparing = true;
        const auto published = republishAll();
        preparing = false;

        if (! published)
            return Activation::failed;

        activation = Activation::modulesBuilt;
    }

    planPin = runtime::FramePin (authority());
    const auto* plan = planOf (planPin.frame());

    // prepared stays false on this path, so processBlock leaves every buffer untouched until the
    // next successful activation.
    if (plan == nullptr)
    {
        planPin.release();
        return Activation::failed;
    }

    // The initial delay of the chain crossfader is the sum over powered entries. For example,
    // entries reporting 64 and 128 samples with a third entry off give 192.
    int32_t latency = 0;

    for (const auto& entry : plan->entries)
        if (isSwitchOn (entry.power))
            latency += entry.instance->reportedLatency.load();

    // The scratch always has two channels, because a mono sidechain is copied into both. It is
    // reallocated only when its size differs from the block size.
    if (sidechainScratch.getNumChannels() != 2 || sidechainScratch.getNumSamples() != blockSize)
        sidechainScratch.setSize (2, blockSize);

    sidechainScratch.clear();

    // A chain that is bypassed at activation starts dry instead of fading out on its first block.
    const auto bypassed = isSwitchOn (planPin.frame()->bypass.get());
    chainCrossfader.prepare ({ .sampleRate = sampleRate,
                               .blockSize = blockSize,
                               .channels = juce::jmax (1, mainChannels),
                               .maxMs = chainLineMs,
                               .active = ! bypassed,
                               .delaySamples = latency });

    planChange.reset();
    // Stored last, after the pin, the crossfader and planChange are all set, because processBlock
    // checks this flag first.
    prepared.store (true);

    updateReportedLatency();
    return activation;
}

// A second activation in the same format (some hosts make one on their audio thread) keeps the modules: each
// is prepared again in place, which leaves it as a new one would be without allocating it anew.
bool VornV3Processor::prepareModulesInPlace()
{
    // A false result covers three cases (no plan, a module that cannot be prepared again, or an
    // exception) and makes activate rebuild every module through republishAll.
    const runtime::FrameReadGuard guard (*this);
    const auto* plan = planOf (guard.frame());

    // Modules read their values from the frame whose plan they run in, as in a block: what one reads in its
    // prepare then still holds in the first block unless a value changes in between.
    const ScopedThreadFrame reading (guard.frame());

    try
    {
        return plan != nullptr && AudioPlanBuilder::reprepare (*plan, { sampleRate, blockSize, mainChannels, sidechainEnabled });
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void VornV3Processor::releaseResources()
{
    const std::lock_guard lock (authorityMutex());

    // sampleRate 0 also makes updateReportedLatency report 0 until the next activation.
    prepared.store (false);
    planPin.release();
    sampleRate = 0.0;
    blockSize = 0;
}

//==============================================================================
int32_t VornV3Processor::poweredLatency (const AudioPlan& plan) const
{
    // Each powered module reports its latency at the current rate, given its last reported value.
    // The sum is what the host is told.
    int32_t total = 0;

    for (const auto& entry : plan.entries)
        if (isSwitchOn (entry.power))
            total += entry.instance->module->latencySamples (sampleRate, entry.instance->reportedLatency.load());

    return total;
}

int32_t VornV3Processor::pendingLatency (const AudioPlan& plan) const noexcept
{
    // Entries that are switched off but still fading out (crossfader not fully dry) count here,
    // because they are still heard with their delay. runSubBlock adds this sum to the fade wait
    // after an adoption.
    int32_t total = 0;

    for (const auto& entry : plan.entries)
        if (isSwitchOn (entry.power) || ! entry.instance->crossfader.isFullyDry())
            total += entry.instance->reportedLatency.load();

    return total;
}

void VornV3Processor::updateReportedLatency()
{
    int32_t latency = 0;

    {
        const runtime::FrameReadGuard guard (*this);

        // The latency stays 0 when there is no plan or the processor is not prepared (sampleRate
        // 0). The host is called only when the value changes.
        if (const auto* plan = planOf (guard.frame()); plan != nullptr && sampleRate > 0.0)
            latency = poweredLatency (*plan);
    }

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

// A writer may hold the lock through a whole state load: the tick is skipped then, not waited for, so the
// message thread never stalls behind a host thread. The writer reclaims frames itself.
void VornV3Processor::timerCallback()
{
    const auto lock = tryLockChain();

    if (! lock.owns_lock())
        return;

    {
        const runtime::FrameReadGuard guard (*this);

        // Module ticks run while the frame is still guarded, so the plan they belong to stays
        // readable for the whole loop.
        if (const auto* plan = planOf (guard.frame()))
            for (const auto& entry : plan->entries)
                entry.instance->module->messageThreadTick();
    }

    // Both run after the guard is released, so this tick's read does not hold back the frame
    // reclamation.
    updateReportedLatency();
    reclaimRetiredFrames();
}

//==============================================================================
void VornV3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // The buffer is returned untouched when the processor is not prepared or has no pinned plan,
    // when there are more than two main channels (which the channel array below could not hold),
    // or when the buffer has fewer channels than the layout.
    if (! prepared.load() || ! planPin || mainChannels > 2 || buffer.getNumChannels() < mainChannels)
        return;

    // The newest frame is pinned once per host block and shared by every sub-block; runSubBlock
    // may move it into planPin and pin a newer one.
    runtime::FramePin newest (authority());

    if (! newest)
        return;

    const auto numSamples = buffer.getNumSamples();

    // The host block is cut into pieces of at most blockSize samples. For example, 1000 samples
    // with a blockSize of 512 run as 512 and then 488.
    for (int start = 0; start < numSamples; start += blockSize)
        runSubBlock (buffer, midi, start, juce::jmin (blockSize, numSamples - start), newest);
}

void VornV3Processor::runSubBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int length, runtime::FramePin& newest)
{
    // Bypass is read from the newest frame, not from the running plan, so it takes effect before
    // any plan adoption.
    const auto forceDry = isSwitchOn (newest.frame()->bypass.get());

    // Plan pick-up: a frame that sounds the same is taken at once, any other waits behind a chain fade.
    const auto newer = newest.frame() != planPin.frame();
    // soundsSame is worked out only for a newer frame, and only when planChange currently takes
    // plans at once; otherwise the frame comparison is skipped.
    const auto adoption = planChange.begin ({
        .newerFrame = newer,
        .soundsSame = newer && planChange.takesPlansAtOnce() && framesSoundSame (*planPin.frame(), *newest.frame()),
        .chainFullyDry = chainCrossfader.getMix() == 0.0f && chainCrossfader.getTarget() == 0.0f,
        .chainFullyWet = chainCrossfader.getMix() == 1.0f && chainCrossfader.getTarget() == 1.0f,
        .forceDry = forceDry,
    });

    if (adoption != PlanChange::Adoption::none)
    {
        // The pin moves into planPin and newest is pinned again, so later sub-blocks of this host
        // block compare against whatever has been published since.
        planPin = std::move (newest);
        newest = runtime::FramePin (authority());

        if (adoption == PlanChange::Adoption::afterFade)
        {
            const auto* adopted = planOf (planPin.frame());
            // The length passed on is the sub-block plus the latency still audible in the adopted
            // plan. For example, a 256-sample sub-block with 192 samples pending gives 448.
            planChange.adoptedAfterFade (length + (adopted != nullptr ? pendingLatency (*adopted) : 0));
        }
    }

    const ScopedThreadFrame reading (planPin.frame());
    const auto* plan = planOf (planPin.frame());

    // Sidechain: a mono input feeds both scratch channels.
    const auto sidechainChannels = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    // The sidechain channels must follow the main ones in the buffer. For example, stereo main
    // plus a mono sidechain needs at least 3 channels.
    const auto sidechainArrived = sidechainEnabled && sidechainChannels >= 1 && buffer.getNumChannels() >= mainChannels + sidechainChannels;

    for (int i = 0; i < 2; ++i)
    {
        // jmin(i, sidechainChannels - 1) maps a mono sidechain onto both scratch channels. A
        // buffer the host marks as cleared gives silence instead.
        if (sidechainArrived && ! buffer.hasBeenCleared())
            sidechainScratch.copyFrom (i, 0, buffer, mainChannels + juce::jmin (i, sidechainChannels - 1), start, length);
        else
            sidechainScratch.clear (i, 0, length);
    }

    // Both views refer to the block's channels from the sub-block's start; the sidechain view adds the scratch.
    float* channels[4] {};

    for (int ch = 0; ch < mainChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch, start);

    channels[mainChannels] = sidechainScratch.getWritePointer (0);
    channels[mainChannels + 1] = sidechainScratch.getWritePointer (1);

    juce::AudioBuffer<float> mainView (channels, mainChannels, 0, length);
    juce::AudioBuffer<float> sidechainView (channels, mainChannels + 2, 0, length);

    // The chain sounds only when bypass is off and planChange allows it; otherwise it fades to its
    // delayed dry signal.
    chainCrossfader.setTarget (! forceDry && planChange.letsChainSound() ? 1.0f : 0.0f);
    chainCrossfader.captureDry (mainView);

    auto listening = false;
    int32_t total = 0;

    if (plan != nullptr)
    {
        for (const auto& entry : plan->entries)
        {
            auto& instance = *entry.instance;
            const auto on = isSwitchOn (entry.power);
            // The target is set before listening is updated, so the listening module itself stays
            // on while every later entry fades to dry.
            instance.crossfader.setTarget (on && ! listening ? 1.0f : 0.0f);
            // All dry through the block: the processed signal is thrown away.
            instance.module->setOutputHeard (! instance.crossfader.isFullyDry());

            // Modules that use the sidechain get the wider view; the scratch channels follow the
            // main ones in it.
            auto& view = instance.usesSidechain ? sidechainView : mainView;
            instance.crossfader.captureDry (view);
            instance.module->processor().processBlock (view, midi);

            const auto latency = instance.module->latencySamples (sampleRate, instance.reportedLatency.load (std::memory_order_relaxed));
            // An entry that is off is given delay 0 rather than its latency.
            instance.crossfader.process (view, on ? latency : 0);
            // The sum uses each crossfader's current delay, which may still be moving, and the
            // chain crossfader compensates that total.
            total += instance.crossfader.getCurrentDelay();

            if (on && instance.module->isListening())
                listening = true;
        }
    }

    chainCrossfader.process (mainView, total);
    planChange.end (length);
}

//==============================================================================
juce::AudioProcessorParameter* VornV3Processor::getBypassParameter() const
{
    // The host's wrapper asks for it inside every process call: a row index, no lookup by id.
    return ParameterAuthority::hostParameterForRow (schema::bypassRow);
}

juce::AudioProcessorEditor* VornV3Processor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new ui::VornV3Editor (*this);
}

void VornV3Processor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree;

    // When writing fails, or no XML can be made, destData is left as it was.
    if (! writeState (tree))
        return;

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VornV3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty data is ignored, and so is data that does not parse as XML. The result of
    // readState is discarded.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        readState (juce::ValueTree::fromXml (*xml));
}

void VornV3Processor::updateTrackProperties (const TrackProperties& properties)
{
    // Only the id, name and colour are copied into the call, and the message thread applies them
    // to the directory entry found by that id.
    juce::MessageManager::callAsync ([id = directoryId, name = properties.name, colour = properties.colour]
                                     {
                                         vornInstanceDirectory().updateTrackProperties (id, name, colour);
                                     });
}

//==============================================================================
std::vector<VornV3Processor::Identity> VornV3Processor::liveModules() const
{
    const runtime::FrameReadGuard guard (*this);
    // An empty list is returned when no frame is readable.
    return guard.frame() != nullptr ? guard.frame()->state.live : std::vector<Identity> {};
}

std::vector<VornV3Processor::Identity> VornV3Processor::removedModules() const
{
    const runtime::FrameReadGuard guard (*this);
    std::vector<Identity> removed;

    // The ids in used but not in live are returned, in the order of used.
    if (const auto* frame = guard.frame())
        for (const auto& id : frame->state.used)
            if (std::find (frame->state.live.begin(), frame->state.live.end(), id) == frame->state.live.end())
                removed.push_back (id);

    return removed;
}

bool VornV3Processor::addModule (int32_t type)
{
    return ParameterAuthority::addModule (type).has_value();
}

bool VornV3Processor::removeModule (Identity id)
{
    return ParameterAuthority::removeModule (id);
}

bool VornV3Processor::restoreModule (Identity id)
{
    return ParameterAuthority::restoreModule (id);
}

int64_t VornV3Processor::layoutRevision() const noexcept
{
    // The focus counter and the publish generation are added together, so the revision changes
    // whenever either of them advances.
    return focusCounter.load() + generation();
}

bool VornV3Processor::reorderModules (const std::vector<Identity>& order, int64_t revision)
{
    // The revision check and the reorder run under one hold of authorityMutex. A stale revision
    // returns false without reordering.
    const std::lock_guard lock (authorityMutex());

    if (revision != layoutRevision())
        return false;

    return reorder (order);
}

bool VornV3Processor::setFocus (Identity id)
{
    if (! ParameterAuthority::setFocus (id))
        return false;

    // The counter advances only for a focus the authority accepted, so a refused call leaves
    // layoutRevision as it was.
    focusCounter.fetch_add (1);
    return true;
}

VornV3Processor::Identity VornV3Processor::focusedModule() const
{
    const runtime::FrameReadGuard guard (*this);
    const auto focused = guard.frame() != nullptr ? guard.frame()->focusedSlot.load() : -1;

    // With no focus, or no frame, the first instance of type 0 is reported.
    if (focused < 0)
        return { 0, 1 };

    // The focused slot is decoded as type = slot % numModuleTypes and instance = slot /
    // numModuleTypes + 1. For example, slot numModuleTypes + 2 gives type 2, second instance.
    return { (int32_t) (focused % schema::numModuleTypes), (uint8_t) (focused / schema::numModuleTypes + 1) };
}

bool VornV3Processor::isModulePowered (Identity id) const
{
    const auto* parameter = ParameterAuthority::hostParameterForId (schema::powerParameterId (id));
    // A power value of 0.5 or more counts as on; an id with no parameter counts as off.
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

bool VornV3Processor::toggleAB()
{
    const std::lock_guard lock (authorityMutex());

    // The chain is snapshotted before anything is applied, so it can be stored as the side being
    // left.
    auto current = ParameterAuthority::snapshotState();
    const auto wasA = sideA.load();
    auto& target = wasA ? storedB : storedA;
    auto& left = wasA ? storedA : storedB;

    if (target.has_value())
    {
        // If applying the stored side fails, nothing changes: the current chain is not stored and
        // the side does not flip.
        if (! applyChainSide (*target))
            return false;
    }
    else
    {
        // On the first flip of a side, the current chain becomes that side, so both sides start
        // out alike.
        target = current;
    }

    left = std::move (current);
    sideA.store (! wasA);
    return true;
}

void VornV3Processor::copyABToOtherSide()
{
    const std::lock_guard lock (authorityMutex());
    (sideA.load() ? storedB : storedA) = ParameterAuthority::snapshotState();
}

std::unique_lock<std::recursive_mutex> VornV3Processor::tryLockChain() const
{
    // The mutex is recursive, so a thread that already holds it gets the lock again.
    return std::unique_lock (authorityMutex(), std::try_to_lock);
}

VornV3Processor::EditorLease VornV3Processor::leaseEditor (Identity id) const
{
    // The pin moves into the lease together with the module pointer, and the lease is empty when
    // there is no plan or the plan has no such slot.
    runtime::FramePin pin (authority());

    if (const auto* plan = planOf (pin.frame()))
        if (const auto* entry = plan->find (id))
            return EditorLease (std::move (pin), entry->instance->module.get());

    return {};
}

} // namespace qn::vorn
