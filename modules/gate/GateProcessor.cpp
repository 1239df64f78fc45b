/*
 * Hosts the gate engine as an audio processor. Each block snapshots the raw parameters into the
 * engine, measures input and output peaks around processing, and publishes reduction, detector
 * level and a block count through atomics. Parameters come either from the processor's own state
 * or from an external source, which is checked against the gate layout at construction. Reported
 * latency follows the lookahead: with own state, a listener schedules an async update; with an
 * external source, pollLatency is called from outside. prepareToPlay sizes the scratch buffers and
 * peak meters that processBlock uses.
 */
#include "modules/gate/GateProcessor.h"

#include "engine/ParameterSourceCheck.h"
#include "modules/gate/GateEditor.h"
#include "modules/gate/GateParameterLayout.h"

namespace gate
{
namespace
{
// State is saved and loaded under this type name and holds parameters only.
const qn::parameters::ModuleStateFormat stateFormat { .type = "QuarnelGate", .savesOnlyParameters = true };
const juce::String lookaheadId { "lookahead_ms" };

bool monoOrStereo (const juce::AudioChannelSet& set)
{
    // The main bus must be mono or stereo, and the output must match it.
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

} // namespace

GateProcessor::GateProcessor (qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false),
                                            parameterSource, &createParameterLayout)
{
    // Latency stays 0 until prepareToPlay supplies the rate.
    setLatencySamples (0);

    if (source == nullptr)
    {
        // With own state, the raw readers are cached from it and lookahead changes are listened
        // for, so latency updates asynchronously.
        cacheRawParams (*ownState, raw);
        ownState->addParameterListener (lookaheadId, this);
        return;
    }

    // An external source must match the gate layout; "Gate" labels the check.
    qn::parameters::requireMatchingSource (&createParameterLayout, *source, "Gate");

    fillRawParams ([this] (const juce::String& id) { return source->rawParameter (id); }, raw);
}

GateProcessor::~GateProcessor()
{
    // Cancels any queued latency update before the state it reads is torn down.
    cancelPendingUpdate();

    if (ownState != nullptr)
        ownState->removeParameterListener (lookaheadId, this);
}

bool GateProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();

    if (! monoOrStereo (input) || layouts.getMainOutputChannelSet() != input)
        return false;

    // Without a second input bus, the main layout alone decides.
    if (layouts.inputBuses.size() < 2)
        return true;

    const auto sidechain = layouts.getChannelSet (true, 1);
    // A disabled, mono or stereo sidechain is accepted, although processBlock passes only two or
    // more channels on to the engine.
    return sidechain.isDisabled() || monoOrStereo (sidechain);
}

void GateProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The rate is stored first because updateLatency reads it.
    meterSampleRate.store (sampleRate);
    engine.prepare (sampleRate);
    updateLatency();

    // Both peak meters are sized to the main input's channel count, or to 0 when there is no input
    // bus.
    for (auto* peaks : { &inputPeaks, &outputPeaks })
        peaks->prepare (getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0);

    gainReductionDb.store (0.0f);
    detectorLevelDb.store (-200.0f);

    historyFifo.prepare (sampleRate);
    // The scratch buffers hold one block of history; a longer block skips the history push rather
    // than allocating.
    historyScratchA.assign ((size_t) std::max (0, maximumExpectedSamplesPerBlock), 0.0f);
    historyScratchB.assign ((size_t) std::max (0, maximumExpectedSamplesPerBlock), 0.0f);
}

void GateProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Parameters are handed to the engine before each process call, as the engine requires.
    engine.setParameters (snapshotParams (raw));

    auto main = getBusBuffer (buffer, true, 0);
    const auto n = main.getNumSamples();
    const auto rate = meterSampleRate.load (std::memory_order_relaxed);
    // Input peaks are taken before process overwrites the buffer in place.
    inputPeaks.hold (main.getArrayOfReadPointers(), main.getNumChannels(), n, rate);

    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;

    // A mono or missing sidechain leaves the engine on its internal key.
    if (getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0)
    {
        const auto sidechain = getBusBuffer (buffer, true, 1);

        // Both sidechain pointers are set together or left null together.
        if (sidechain.getNumChannels() >= 2)
        {
            sidechainLeft = sidechain.getReadPointer (0);
            sidechainRight = sidechain.getReadPointer (1);
        }
    }

    engine.process (main, sidechainLeft, sidechainRight);

    outputPeaks.hold (main.getArrayOfReadPointers(), main.getNumChannels(), n, rate);

    const auto reduction = (float) engine.blockReductionDb();
    const auto level = (float) engine.detectorLevelDb();
    gainReductionDb.store (reduction, std::memory_order_relaxed);
    detectorLevelDb.store (level, std::memory_order_relaxed);
    // The meter panel compares this counter against its clock to decide whether blocks are still
    // arriving.
    blockCounter.fetch_add (1);

    // History gets one constant value per sample across the block: at -20 dB with 12 dB of
    // reduction, it pushes -20 and -32.
    if (n > 0 && (size_t) n <= historyScratchA.size())
    {
        std::fill_n (historyScratchA.begin(), n, level);
        std::fill_n (historyScratchB.begin(), n, level - reduction);
        historyFifo.push (historyScratchA.data(), historyScratchB.data(), n);
    }
}

juce::AudioProcessorEditor* GateProcessor::createEditor()
{
    // The standalone editor; GateModule builds its own editor with an embed context.
    return new ui::GateEditor (*this);
}

//==============================================================================
void GateProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, stateFormat);
}

void GateProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, stateFormat);
}

//==============================================================================
float GateProcessor::inputPeak (int channel) const noexcept
{
    return inputPeaks.peak (channel);
}

float GateProcessor::outputPeak (int channel) const noexcept
{
    return outputPeaks.peak (channel);
}

int GateProcessor::meterChannelCount() const noexcept
{
    // Follows the input peak meter, which prepareToPlay sizes.
    return inputPeaks.channelCount();
}

//==============================================================================
void GateProcessor::pollLatency()
{
    // Only an external source needs polling, because own state gets listener-driven updates.
    if (source != nullptr)
        updateLatency();
}

void GateProcessor::parameterChanged (const juce::String&, float)
{
    // May be called on whichever thread changed the parameter; the latency update itself runs
    // later on the message thread.
    triggerAsyncUpdate();
}

void GateProcessor::handleAsyncUpdate()
{
    updateLatency();
}

void GateProcessor::updateLatency()
{
    const auto& reader = raw.readers[RawParams::lookaheadIndex];
    // Falls back to 3 ms, the parameter's default, when the reader is not valid.
    const auto ms = reader.isValid() ? reader() : 3.0f;
    setLatencySamples (lookaheadToSamples (ms, meterSampleRate.load()));
}

} // namespace gate
