/*
 * Prepares and runs the chain on the audio thread. prepareToPlay gives each module the main layout
 * and, if it wants one, a stereo sidechain. It then prepares each module's crossfader and the
 * chain's own, and it adopts the published order as the applied one. processBlock splits the host
 * block into sub-blocks no larger than the prepared size. For each sub-block it fills the
 * sidechain scratch, advances the order-change state machine, runs the applied order and
 * compensates the chain's dry path for the summed delay. An order change moves from idle to
 * fadingOut, then waiting, then fadingIn and back to idle, unless adoptsAtOnce allows an immediate
 * swap.
 */
#include "legacy/VornProcessor.h"

namespace qn::vorn
{

void VornProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Zero makes processBlock return at once, so the block is not processed while buffers and
    // modules are being prepared.
    preparedBlockSize.store (0);

    const auto blockSize = juce::jmax (1, maximumBlockSize);
    setRateAndBufferSizeDetails (newSampleRate, blockSize);
    sampleRate = newSampleRate;

    const auto mainInput = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    // The main input is clamped to one or two channels. The scratch and the channel-pointer array
    // in processBlock are sized for at most 2 main plus 2 sidechain channels.
    numChannels = juce::jlimit (1, 2, mainInput);
    sidechainEnabled = getBusCount (true) > 1 && getBus (true, 1)->isEnabled();

    if (sidechainScratch.getNumChannels() != 2 || sidechainScratch.getNumSamples() != blockSize)
        sidechainScratch.setSize (2, blockSize);

    sidechainScratch.clear();

    const auto mainSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    float chainLineMs = 0.0f;
    int32_t activeLatency = 0;

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& module = *modules[i];
        auto& processor = module.processor();

        auto layout = processor.getBusesLayout();
        auto accepted = ! layout.inputBuses.isEmpty() && ! layout.outputBuses.isEmpty();

        if (accepted)
        {
            layout.inputBuses.getReference (0) = mainSet;
            layout.outputBuses.getReference (0) = mainSet;
            // Asked first: setting a layout equal to the current one succeeds without asking.
            accepted = processor.checkBusesLayoutSupported (layout) && processor.setBusesLayout (layout);
        }

        // A module counts as accepted only if its main bus really ended up with the chain's
        // channel count. Otherwise runModules passes the audio around it.
        layoutAccepted[i] = accepted && processor.getMainBusNumInputChannels() == numChannels
                            && processor.getMainBusNumOutputChannels() == numChannels;

        sidechainConnected[i] = false;

        if (module.wantsSidechain() && processor.getBusCount (true) > 1)
        {
            auto* bus = processor.getBus (true, 1);
            auto connected = bus->enable (sidechainEnabled);

            if (sidechainEnabled)
                connected = bus->setCurrentLayout (juce::AudioChannelSet::stereo()) && connected;

            // The sidechain is used only when the module's inputs are exactly main plus a stereo
            // sidechain. That matches the numChannels + 2 channels of sidechainView.
            sidechainConnected[i] = sidechainEnabled && connected && processor.getTotalNumInputChannels() == numChannels + 2;
        }

        processor.setRateAndBufferSizeDetails (newSampleRate, blockSize);
        processor.prepareToPlay (newSampleRate, blockSize);
        moduleLatency[i].store (processor.getLatencySamples());

        // A module whose layout was refused is never processed: its crossfader starts dry, not fading to it.
        const auto active = isInOrder ((int) i) && isPowered ((int) i) && layoutAccepted[i];
        const auto latency = moduleLatency[i].load();
        moduleBypass[i].prepare ({ .sampleRate = newSampleRate,
                                   .blockSize = blockSize,
                                   .channels = numChannels,
                                   .maxMs = module.maxLatencyMs(),
                                   .active = active,
                                   .delaySamples = active ? latency : 0 });

        // The chain's delay line is sized from every module's maximum latency, not just the active
        // ones. That way, any later order or power change still fits.
        chainLineMs += module.maxLatencyMs();

        if (active)
            activeLatency += latency;
    }

    chainBypass.prepare ({ .sampleRate = newSampleRate,
                           .blockSize = blockSize,
                           .channels = numChannels,
                           .maxMs = chainLineMs,
                           .active = ! isBypassed(),
                           .delaySamples = activeLatency });

    // Any order published before preparing is taken as applied directly, with no fade, because
    // phase restarts idle.
    applied = currentOrder();
    phase = Phase::idle;
    waitSamples = 0;

    preparedBlockSize.store (blockSize);
    updateLatency();
}

void VornProcessor::releaseResources()
{
    for (auto& module : modules)
        module->processor().releaseResources();

    // processBlock returns untouched until prepareToPlay runs again.
    preparedBlockSize.store (0);
}

//==============================================================================
void VornProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto blockSize = preparedBlockSize.load();
    const auto firstChannel = getChannelIndexInProcessBlockBuffer (true, 0, 0);

    // The block is left as is, not processed, when unprepared or when the host buffer lacks the
    // main channels.
    if (blockSize <= 0 || buffer.getNumChannels() < firstChannel + numChannels)
        return;

    // The order word is read once per block, so every sub-block sees the same published order.
    // listeningAtStart is likewise sampled once.
    const auto published = currentOrder();
    const auto hostSilent = buffer.hasBeenCleared();

    std::array<bool, numModules> listeningAtStart {};

    for (size_t i = 0; i < modules.size(); ++i)
        listeningAtStart[i] = modules[i]->isListening();

    const auto numSamples = buffer.getNumSamples();

    // Sub-blocks keep every module within its prepared size. For example, 1000 samples at
    // blockSize 512 run as 512 and then 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        fillSidechain (buffer, start, length, hostSilent);

        // Views onto the host's channels from the sub-block's start, the second one with the scratch sidechain.
        float* channels[4] {};

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (firstChannel + ch, start);

        // numChannels is at most 2, so the scratch channels land in slots 1..2 or 2..3 of the
        // four-entry array.
        channels[numChannels] = sidechainScratch.getWritePointer (0);
        channels[numChannels + 1] = sidechainScratch.getWritePointer (1);

        juce::AudioBuffer<float> mainView (channels, numChannels, length);
        juce::AudioBuffer<float> sidechainView (channels, numChannels + 2, length);

        const auto bypass = isBypassed();
        handleOrderChange (published, length, bypass);

        // The chain is fully dry while bypassed, while fading out and while waiting, so the swap
        // and the latency flush are never heard.
        chainBypass.setTarget (bypass || phase == Phase::fadingOut || phase == Phase::waiting ? 0.0f : 1.0f);
        chainBypass.captureDry (mainView);

        runModules (mainView, sidechainView, midi, listeningAtStart);

        int32_t totalDelay = 0;

        // The dry signal is delayed by the crossfaders' current delays along the applied order, so
        // that it lines up with the wet path.
        for (int k = 0; k < applied.count; ++k)
            totalDelay += moduleBypass[(size_t) applied.order[(size_t) k]].getCurrentDelay();

        chainBypass.process (mainView, totalDelay);

        if (phase == Phase::waiting)
            waitSamples = juce::jmax (0, waitSamples - length);
    }
}

void VornProcessor::fillSidechain (const juce::AudioBuffer<float>& buffer, int start, int length, bool hostSilent) noexcept
{
    // A disabled sidechain leaves the scratch silent since prepareToPlay.
    if (! sidechainEnabled)
        return;

    const auto channels = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    const auto first = channels > 0 ? getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    const auto delivered = channels > 0 && buffer.getNumChannels() >= first + channels;

    for (int i = 0; i < 2; ++i)
    {
        // A mono sidechain is copied into both scratch channels, because jmin(i, channels - 1)
        // picks channel 0 for i = 1. A missing or host-cleared sidechain clears both.
        if (delivered && ! hostSilent)
            sidechainScratch.copyFrom (i, 0, buffer, first + juce::jmin (i, channels - 1), start, length);
        else
            sidechainScratch.clear (i, 0, length);
    }
}

void VornProcessor::handleOrderChange (const OrderWord& published, int subBlockLength, bool bypass) noexcept
{
    // An allowed immediate adoption sets applied.revision equal, so the next test sees no change
    // and no fade starts.
    if (published.revision != applied.revision && phase == Phase::idle && adoptsAtOnce (published))
        adoptOrder (published);

    // A newer order that arrives while waiting or fading in restarts the fade-out. During
    // fadingOut, the newest published word is adopted once the chain is dry.
    if (published.revision != applied.revision && phase != Phase::fadingOut)
        phase = Phase::fadingOut;

    if (phase == Phase::fadingOut && chainBypass.isFullyDry())
    {
        adoptOrder (published);

        // Wait until whatever can still sound has flushed its latency through the dry chain.
        waitSamples = subBlockLength;

        for (int k = 0; k < applied.count; ++k)
        {
            const auto i = (size_t) applied.order[(size_t) k];
            const auto& crossfader = moduleBypass[i];

            if (isPowered ((int) i) || crossfader.getMix() != 0.0f || crossfader.getTarget() != 0.0f)
                waitSamples += moduleLatency[i].load();
        }

        phase = Phase::waiting;
    }

    if (phase == Phase::waiting && waitSamples == 0)
        phase = Phase::fadingIn;

    // Bypass ends the fade-in at once, because the chain is already held dry by its own target.
    if (phase == Phase::fadingIn && ((chainBypass.getMix() == 1.0f && chainBypass.getTarget() == 1.0f) || bypass))
        phase = Phase::idle;
}

bool VornProcessor::adoptsAtOnce (const OrderWord& next) const noexcept
{
    // Only an idle Color may come or go unheard.
    if (! applied.without (colorIndex).sameOrderAs (next.without (colorIndex)))
        return false;

    const auto& color = moduleBypass[(size_t) colorIndex];

    // The old Color must be off and fully dry, with both mix and target at 0. addColorExtension
    // switches Color off before inserting it, so an insertion normally passes here.
    if (applied.contains (colorIndex) && (isPowered (colorIndex) || color.getMix() != 0.0f || color.getTarget() != 0.0f))
        return false;

    // A Color that arrives powered would be heard immediately, so it goes through the fade
    // instead.
    return ! (next.contains (colorIndex) && isPowered (colorIndex));
}

void VornProcessor::adoptOrder (const OrderWord& next) noexcept
{
    // A Color that (re)enters starts from silence rather than from what it held before.
    if ((next.contains (colorIndex) && ! applied.contains (colorIndex)) || next.colorInsertions != applied.colorInsertions)
    {
        modules[(size_t) colorIndex]->processor().reset();
        moduleBypass[(size_t) colorIndex].resetToDry();
    }

    applied = next;
}

void VornProcessor::runModules (juce::AudioBuffer<float>& mainView, juce::AudioBuffer<float>& sidechainView,
                                juce::MidiBuffer& midi, const std::array<bool, numModules>& listeningAtStart) noexcept
{
    auto listening = false;

    for (int k = 0; k < applied.count; ++k)
    {
        const auto i = (size_t) applied.order[(size_t) k];
        auto& crossfader = moduleBypass[i];
        const auto on = isPowered ((int) i);
        // A powered module fades in only when no earlier module in this order is listening.
        crossfader.setTarget (on && ! listening ? 1.0f : 0.0f);

        if (layoutAccepted[i])
        {
            auto& view = sidechainConnected[i] ? sidechainView : mainView;
            crossfader.captureDry (view);
            modules[i]->processor().processBlock (view, midi);
            crossfader.process (view, on ? moduleLatency[i].load() : 0);
        }
        else
        {
            // A module whose layout was refused is never called. Its crossfader fades to dry with
            // no delay, so its slot passes the main signal through.
            crossfader.setTarget (0.0f);
            crossfader.captureDry (mainView);
            crossfader.process (mainView, 0);
        }

        // Whatever follows a listening module, on or not, must not colour what it lets through.
        if (listeningAtStart[i])
            listening = true;
    }
}

} // namespace qn::vorn
