/*
 * Runs the de-esser's audio path and publishes its metering for the editor. The constructor points
 * the raw parameter readers either at a chain slot's source or at the shell's own tree state.
 * prepareToPlay sizes the engine, scratch buffers, history FIFO and peak holders, and resets the
 * published values. processBlock then snapshots the settings, runs the engine between an input and
 * an output peak capture, and stores reduction, level and spectrum into relaxed atomics. In own
 * mode a lookahead change reaches the reported latency through the async updater.
 */
#include "modules/deess/DeEssProcessor.h"

#include "engine/ParameterSourceCheck.h"
#include "modules/deess/DeEssEditor.h"
#include "modules/deess/DeEssParameterLayout.h"

#include <algorithm>

namespace deess
{

namespace
{
    // Shared by writeState and readState, so saving and loading agree on the type name and on
    // saving parameters only.
    const qn::parameters::ModuleStateFormat stateFormat { .type = "QuarnelDeEss", .savesOnlyParameters = true };
} // namespace

DeEssProcessor::DeEssProcessor (qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                            parameterSource, &createParameterLayout)
{
    // Zero until prepareToPlay supplies a rate, at which point updateLatency replaces it.
    setLatencySamples (0);

    for (auto& bin : spectrumBins)
        bin.store (0.0f, std::memory_order_relaxed);

    // A non-null source is checked against this layout first; requireMatchingSource throws on a
    // mismatch, so no reader is taken from a source that fails.
    if (source != nullptr)
    {
        qn::parameters::requireMatchingSource (&createParameterLayout, *source, "DeEss");
        fillRawParams ([s = source] (const juce::String& id) { return s->rawParameter (id); }, rawParams);
    }
    else
    {
        // Only lookahead gets a listener, because it is the one parameter here that changes the
        // reported latency.
        cacheRawParams (*ownState, rawParams);
        ownState->addParameterListener ("lookahead_ms", this);
    }
}

DeEssProcessor::~DeEssProcessor()
{
    if (ownState != nullptr)
        ownState->removeParameterListener ("lookahead_ms", this);

    // Drops a queued handleAsyncUpdate so it cannot run on a destroyed processor.
    cancelPendingUpdate();
}

bool DeEssProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Exactly one input and one output bus, mono or stereo, with the output matching the input.
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo()) && layouts.getMainOutputChannelSet() == input;
}

void DeEssProcessor::updateLatency()
{
    const auto& reader = rawParams.readers[RawParams::lookaheadMs];
    // The 12.0 fallback equals the lookahead default; at 48000 Hz, 12 ms gives round(12 x 48000 /
    // 1000) = 576 samples by the header's formula.
    const auto ms = reader.isValid() ? (double) reader() : 12.0;
    setLatencySamples (lookaheadToSamples (ms, sampleRate.load (std::memory_order_relaxed)));
}

// Any number of lookahead changes collapses into one async update, so setLatencySamples runs on
// the message thread.
void DeEssProcessor::parameterChanged (const juce::String&, float)
{
    triggerAsyncUpdate();
}

void DeEssProcessor::handleAsyncUpdate()
{
    updateLatency();
}

void DeEssProcessor::prepareToPlay (double rate, int maximumBlockSize)
{
    // Stored before updateLatency, which reads it.
    sampleRate.store (rate, std::memory_order_relaxed);
    engine.prepare (rate);
    updateLatency();

    historyFifo.prepare (rate);
    // Sizing the scratch here keeps processBlock from allocating; a negative block size becomes 0,
    // which turns the history feed off.
    monoScratch.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
    reductionScratch.assign (monoScratch.size(), 0.0f);

    for (auto* peaks : { &inputPeaks, &outputPeaks })
        peaks->prepare (getTotalNumInputChannels());

    // These resets match the header's unprepared values (0 dB reduction, -120 dB level, no
    // spectrum).
    reductionDb.store (0.0f, std::memory_order_relaxed);
    levelDb.store (-120.0f, std::memory_order_relaxed);

    for (auto& bin : spectrumBins)
        bin.store (0.0f, std::memory_order_relaxed);

    hasSpectrum.store (false, std::memory_order_relaxed);
}

void DeEssProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Unprepared: the engine has no delay lines, and the block passes untouched.
    if (engine.delayLength() == 0)
        return;

    // Settings are read once per block, so a parameter change takes effect at block boundaries.
    engine.setParameters (snapshotRawParams (rawParams));

    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    // The history is fed only when the block fits the prepared scratch; an empty buffer or a block
    // larger than maximumBlockSize skips it.
    const bool feedsHistory = channels > 0 && n >= 1 && n <= (int) monoScratch.size();

    if (feedsHistory)
    {
        const auto* left = buffer.getReadPointer (0);
        // For a mono buffer both pointers are channel 0, so the mix is (L + L) x 0.5 = L.
        const auto* right = buffer.getReadPointer (std::min (1, channels - 1));

        for (int i = 0; i < n; ++i)
            monoScratch[(size_t) i] = (left[i] + right[i]) * 0.5f;
    }

    const auto rate = sampleRate.load (std::memory_order_relaxed);
    // Input peaks are taken before the engine rewrites the buffer in place and output peaks after,
    // so each meter sees its own signal.
    inputPeaks.hold (buffer.getArrayOfReadPointers(), channels, n, rate);
    engine.process (buffer);
    outputPeaks.hold (buffer.getArrayOfReadPointers(), channels, n, rate);

    // One value per block: the engine's largest reduction over the whole block.
    const auto reduction = (float) engine.blockMaxReductionDb();
    const auto& detector = engine.spectralDetector();
    reductionDb.store (reduction, std::memory_order_relaxed);
    levelDb.store ((float) detector.levelDb, std::memory_order_relaxed);

    // The bins are copied every block, even before the detector has produced a frame.
    for (size_t i = 0; i < spectrumBins.size(); ++i)
        spectrumBins[i].store (detector.slowSpectrum[i], std::memory_order_relaxed);

    // Only ever set to true here; prepareToPlay is what clears it.
    if (detector.hasFrame)
        hasSpectrum.store (true, std::memory_order_relaxed);

    if (feedsHistory)
    {
        // Every sample of the block gets the same block maximum, so lane B steps once per block.
        std::fill_n (reductionScratch.begin(), n, reduction);
        // monoScratch was filled before engine.process, so lane A holds the dry input.
        historyFifo.push (monoScratch.data(), reductionScratch.data(), n); // a block that does not fit is dropped
    }
}

juce::AudioProcessorEditor* DeEssProcessor::createEditor()
{
    return new ui::DeEssEditor (*this);
}

//==============================================================================
void DeEssProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, stateFormat);
}

void DeEssProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, stateFormat);
}

//==============================================================================
void DeEssProcessor::setListenMode (int mode) noexcept { engine.setListenMode (mode); }

int DeEssProcessor::listenMode() const noexcept { return engine.listenMode(); }

int DeEssProcessor::meterChannelCount() const noexcept { return inputPeaks.channelCount(); }

float DeEssProcessor::inputPeak (int channel) const noexcept
{
    return inputPeaks.peak (channel);
}

float DeEssProcessor::outputPeak (int channel) const noexcept
{
    return outputPeaks.peak (channel);
}

float DeEssProcessor::gainReductionDb() const noexcept { return reductionDb.load (std::memory_order_relaxed); }

float DeEssProcessor::detectorLevelDb() const noexcept { return levelDb.load (std::memory_order_relaxed); }

float DeEssProcessor::spectrum (int bin) const noexcept
{
    // A bin outside 0..numSpectrumBins-1 reads 0 instead of indexing out of range.
    return bin >= 0 && bin < numSpectrumBins ? spectrumBins[(size_t) bin].load (std::memory_order_relaxed) : 0.0f;
}

bool DeEssProcessor::spectrumReady() const noexcept { return hasSpectrum.load (std::memory_order_relaxed); }

} // namespace deess
