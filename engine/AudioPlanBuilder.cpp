/*
 * Turns a frame's live slot list into an ordered list of module instances. A slot whose parameter
 * source is the same object keeps the previous plan's instance; any other slot gets a new one. New
 * instances are prepared only when the format is prepared. Preparing sets main bus 0 to mono or
 * stereo, adds or sets a sidechain bus for modules that want one, prepares the processor and
 * primes the crossfader with the reported latency. reprepare repeats that preparation in place for
 * every entry of a plan, but only when rate, block size and main channel count are unchanged.
 */
#include "engine/AudioPlanBuilder.h"

#include <stdexcept>

namespace qn::vorn
{

AudioPlanBuilder::AudioPlanBuilder (ModuleFactory moduleFactory)
    : factory (std::move (moduleFactory))
{
}

std::unique_ptr<AudioPlan> AudioPlanBuilder::build (const runtime::ParameterAuthority& authority,
                                                    const runtime::ParameterAuthority::Frame& frame,
                                                    const AudioPlan* previous,
                                                    const Format& format) const
{
    auto plan = std::make_unique<AudioPlan>();
    // One entry per live slot, in live-list order.
    plan->entries.reserve (frame.state.live.size());

    for (const auto& id : frame.state.live)
    {
        // The source is found by slot index and the power value by the row of the slot's power id,
        // so both must exist in the frame for every live id.
        const auto& source = frame.sources[(size_t) schema::slotIndex (id)];
        auto* power = frame.rowValues[(size_t) authority.rowOfId (schema::powerParameterId (id))];
        std::shared_ptr<Instance> instance;

        // Reuse needs the very same source pointer, so a slot whose source was rebuilt gets a
        // fresh instance even though its id is unchanged.
        if (previous != nullptr)
            if (const auto* entry = previous->find (id); entry != nullptr && entry->instance->source == source)
                instance = entry->instance;

        if (instance == nullptr)
            instance = makeInstance (id, source, isSwitchOn (power), format);

        plan->entries.push_back ({ id, std::move (instance), power });
    }

    return plan;
}

std::shared_ptr<Instance> AudioPlanBuilder::makeInstance (schema::Identity id,
                                                          const std::shared_ptr<Instance::BankSource>& source,
                                                          bool on,
                                                          const Format& format) const
{
    // Without a prepared format the instance is created but left unprepared.
    auto instance = std::make_shared<Instance> (id, source, factory);

    if (! format.isPrepared())
        return instance;

    prepareInstance (*instance, on, format);
    return instance;
}

void AudioPlanBuilder::prepareInstance (Instance& instance, bool on, const Format& format)
{
    auto& moduleProcessor = instance.module->processor();
    // Cleared first, so that if the layout or prepare below throws, the instance no longer claims
    // its old format. reprepare compares against this value.
    instance.preparedFor = {};

    auto layout = moduleProcessor.getBusesLayout();
    // Any main channel count other than 1 is treated as stereo.
    const auto mainSet = format.mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    // Bus 0 is the main bus on each side; a processor that reports none gets one added.
    if (layout.inputBuses.isEmpty())
        layout.inputBuses.add (mainSet);
    else
        layout.inputBuses.getReference (0) = mainSet;

    if (layout.outputBuses.isEmpty())
        layout.outputBuses.add (mainSet);
    else
        layout.outputBuses.getReference (0) = mainSet;

    const auto wantsSidechain = instance.module->wantsSidechain();

    if (wantsSidechain)
    {
        // With the host's sidechain off, the module still gets a second input bus, only disabled,
        // so its bus count does not depend on the host setting.
        const auto sidechainSet = format.sidechainEnabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();

        if (layout.inputBuses.size() < 2)
            layout.inputBuses.add (sidechainSet);
        else
            layout.inputBuses.getReference (1) = sidechainSet;
    }

    if (! moduleProcessor.setBusesLayout (layout))
        throw std::runtime_error ("Native Vorn bus layout rejected");

    // Only a module that wants a sidechain and is prepared with the sidechain enabled is marked as
    // using it.
    instance.usesSidechain = format.sidechainEnabled && wantsSidechain;

    // Rate and block size are set before prepareToPlay, so the module already has them during its
    // own preparation.
    moduleProcessor.setRateAndBufferSizeDetails (format.sampleRate, format.blockSize);
    moduleProcessor.prepareToPlay (format.sampleRate, format.blockSize);
    // Latency is read after prepareToPlay, where a module may set it.
    instance.reportedLatency.store (moduleProcessor.getLatencySamples());

    const auto latency = instance.reportedLatency.load();
    // A module that starts off gets a delay of 0. One that starts on gets its reported latency,
    // for example 64 samples reported gives delaySamples 64.
    instance.crossfader.prepare ({ .sampleRate = format.sampleRate,
                                   .blockSize = format.blockSize,
                                   .channels = format.mainChannels,
                                   .maxMs = instance.module->maxLatencyMs(),
                                   .active = on,
                                   .delaySamples = on ? latency : 0 });
    // Recorded only after every step succeeded.
    instance.preparedFor = format;
}

bool AudioPlanBuilder::reprepare (const AudioPlan& plan, const Format& format)
{
    // Nothing can be prepared without a rate and block size.
    if (! format.isPrepared())
        return false;

    // A host may switch the sidechain bus between two activations (Ardour does): only the bus layout of the
    // modules that take it changes, which their own prepare follows.
    for (const auto& entry : plan.entries)
        if (const auto& last = entry.instance->preparedFor;
            last.sampleRate != format.sampleRate || last.blockSize != format.blockSize || last.mainChannels != format.mainChannels)
            return false;

    for (const auto& entry : plan.entries)
        prepareInstance (*entry.instance, isSwitchOn (entry.power), format);

    return true;
}

} // namespace qn::vorn
