/*
 * Sets up a stereo compressor with an optional sidechain input and binds its parameter readers
 * either to its own tree or to a chain source. prepareToPlay must run first: until it sets
 * preparedBlockSize, processBlock returns without touching the audio. Each block is cut into
 * pieces no longer than the prepared size. Per piece, handOverSettings refreshes the engine's
 * settings and latency, the engine runs, and publish writes the levels to atomics and to a
 * single-writer ring of history records. rawParams, pieceSettings and readStamp are kept by the
 * audio thread between pieces.
 */
#include "modules/comp/QuarnelCompAudioProcessor.h"

#include "engine/ParameterSourceCheck.h"
#include "modules/comp/CompEditor.h"
#include "modules/comp/CompParameterLayout.h"
#include "modules/comp/CompState.h"

#include <algorithm>

namespace qn::comp
{

//==============================================================================
qn::directory::InstanceDirectory& compInstanceDirectory()
{
    // A function-local static, so it is built on the first call, and C++ makes that first
    // construction thread-safe.
    static qn::directory::InstanceDirectory directory;
    return directory;
}

// The sidechain bus is declared but starts disabled, so hosts that ignore it still see a plain
// insert.
QuarnelCompAudioProcessor::QuarnelCompAudioProcessor (bool registerInDirectory, qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false),
                                            parameterSource, &createParameterLayout)
{
    // Starts at zero; prepareToPlay reports the engine's real latency through updateLatency.
    setLatencySamples (0);

    if (source == nullptr)
    {
        // Own mode: every reader points into this processor's own parameter tree.
        cacheRawParams (*ownState, rawParams);
    }
    else
    {
        // Throws for a source that cannot stand in for the compressor's parameters, before any
        // reader is cached.
        qn::parameters::requireMatchingSource (&createParameterLayout, *source, "Comp");
        cacheRawParams ([this] (const juce::String& id) { return source->rawParameter (id); }, rawParams);
    }

    // If registration yields nothing, directoryId stays null and the destructor skips
    // unregistering.
    if (registerInDirectory)
        if (const auto id = qn::directory::registerOnMessageThread (compInstanceDirectory(), *this))
            directoryId = *id;
}

QuarnelCompAudioProcessor::~QuarnelCompAudioProcessor()
{
    if (! directoryId.isNull())
        qn::directory::unregisterOnMessageThread (compInstanceDirectory(), directoryId);
}

const juce::String QuarnelCompAudioProcessor::getName() const
{
    return "QN Comp";
}

bool QuarnelCompAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    const auto input = layouts.getMainInputChannelSet();
    // A layout with a single input bus is judged as having a disabled sidechain.
    const auto sidechain = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet::disabled();

    // Example: a mono input with a stereo output is refused, because the output must match the
    // input exactly.
    return isMonoOrStereo (input) && layouts.getMainOutputChannelSet() == input
        && (sidechain.isDisabled() || isMonoOrStereo (sidechain));
}

juce::AudioProcessorEditor* QuarnelCompAudioProcessor::createEditor()
{
    return new ui::CompEditor (*this);
}

//==============================================================================
void QuarnelCompAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Both values are at least 1, so the piece loop in processBlock always advances even with no
    // input channels.
    preparedChannels = std::max (1, getMainBusNumInputChannels());
    preparedBlockSize = std::max (1, samplesPerBlock);
    engine.prepare (newSampleRate, preparedChannels, preparedBlockSize);

    // The meters fall back to their floor values until the first processed piece publishes real
    // ones.
    inputLevel.store (-100.0f, std::memory_order_relaxed);
    outputLevel.store (-100.0f, std::memory_order_relaxed);
    gainReduction.store (0.0f, std::memory_order_relaxed);
    detectorLevel.store (-100.0f, std::memory_order_relaxed);
    makeup.store (0.0f, std::memory_order_relaxed);
    saturation.store (-120.0f, std::memory_order_relaxed);
    historyRate.store (newSampleRate, std::memory_order_relaxed);

    // The stamp is cleared alongside updateLatency's unconditional full read of every value.
    readStamp = {};
    updateLatency();
}

float QuarnelCompAudioProcessor::readOr (RawParams::Index index, float fallback) const noexcept
{
    const auto& reader = rawParams.readers[(size_t) index];
    // A null reader, such as for an id the tree lacks, yields the fallback instead of a call.
    return reader.isValid() ? reader() : fallback;
}

CompEngine::Settings QuarnelCompAudioProcessor::readPieceSettings() const noexcept
{
    CompEngine::Settings p;
    p.detector = snapshotDetectorSettings (rawParams);
    // Percent values are mapped to fractions and clamped; for example 150 becomes 1.5 and is
    // clamped to 1, while a character of -50 becomes -0.5.
    p.amount = std::clamp (readOr (RawParams::colorAmount, 0.0f) / 100.0f, 0.0f, 1.0f);
    p.character = std::clamp (readOr (RawParams::colorCharacter, 0.0f) / 100.0f, -1.0f, 1.0f);
    p.manualMakeupDb = readOr (RawParams::makeupDb, 0.0f);
    p.lookaheadMs = readOr (RawParams::lookaheadMs, 0.0f);
    p.mix = readOr (RawParams::mix, 100.0f);
    p.scHpHz = readOr (RawParams::scHpHz, 20.0f);
    p.scLpHz = readOr (RawParams::scLpHz, 20000.0f);
    // Truncates toward zero, so a raw 1.7 becomes quality 1.
    p.hq = (int) readOr (RawParams::hq, 0.0f);
    // Switch parameters count as on from 0.5 upward.
    p.external = readOr (RawParams::scExternal, 0.0f) >= 0.5f;
    p.listen = readOr (RawParams::scListen, 0.0f) >= 0.5f;
    p.autoMakeup = readOr (RawParams::makeupAuto, 0.0f) >= 0.5f;
    // Delta listening is an atomic flag set from the editor, not a parameter.
    p.delta = deltaListen.load (std::memory_order_relaxed);
    return p;
}

void QuarnelCompAudioProcessor::updateLatency()
{
    // Rereads every value whatever the stamp says, so the reported latency matches the current
    // lookahead and quality.
    pieceSettings = readPieceSettings();
    engine.setParameters (pieceSettings);
    setLatencySamples (engine.latencySamples());
}

void QuarnelCompAudioProcessor::handOverSettings() noexcept
{
    // In own mode the values are read on every piece. In chain mode they are reread only when the
    // source reports a change since the stamp; otherwise only the delta flag, which lives outside
    // the parameters, is refreshed.
    if (source == nullptr || source->readsChangedSince (readStamp))
        pieceSettings = readPieceSettings();
    else
        pieceSettings.delta = deltaListen.load (std::memory_order_relaxed);

    engine.setParameters (pieceSettings);
    // The latency can change from piece to piece, for example when the lookahead moves.
    setLatencySamples (engine.latencySamples());
}

//==============================================================================
void QuarnelCompAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Before prepareToPlay the buffer passes through untouched.
    if (preparedBlockSize <= 0)
        return;

    auto mainBus = getBusBuffer (buffer, true, 0);
    // Capped at the channel count the engine was prepared for.
    const auto numChannels = std::min (mainBus.getNumChannels(), preparedChannels);
    const auto total = buffer.getNumSamples();

    if (numChannels <= 0 || total <= 0)
        return;

    // Present when the second bus exists, is enabled and the buffer holds its channels.
    int sidechainChannels = 0;
    int sidechainOffset = 0;

    if (getBusCount (true) >= 2)
        if (const auto* bus = getBus (true, 1); bus != nullptr && bus->getCurrentLayout().size() > 0)
        {
            // Example: a 3-channel buffer with the sidechain at offset 2 and a stereo sidechain
            // layout gives clamp(1, 0, 2), which is 1 channel.
            sidechainOffset = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            sidechainChannels = std::clamp (buffer.getNumChannels() - sidechainOffset, 0, bus->getCurrentLayout().size());
        }

    // Sidechain entries that are not filled stay null.
    std::array<float*, 2> main {};
    std::array<const float*, 2> sidechain {};

    // Longer blocks than prepared run in pieces, so the scratch buffers always suffice.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        // Example: 1000 samples with a prepared size of 256 run as pieces of 256, 256, 256 and
        // 232.
        const auto n = std::min (preparedBlockSize, total - start);

        for (int ch = 0; ch < numChannels; ++ch)
            main[(size_t) ch] = mainBus.getWritePointer (ch, start);

        // At most two sidechain channels are passed to the engine.
        for (int ch = 0; ch < std::min (sidechainChannels, 2); ++ch)
            sidechain[(size_t) ch] = buffer.getReadPointer (sidechainOffset + ch, start);

        // The pointers are offset by start, so the engine sees each piece as its own short block.
        processPiece (main.data(), numChannels, sidechain.data(), std::min (sidechainChannels, 2), n);
    }
}

void QuarnelCompAudioProcessor::processPiece (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels,
                                              int n) noexcept
{
    // Parameter changes take effect at piece boundaries, not mid-piece.
    handOverSettings();
    // Each piece overwrites the meter atomics, so after a split block they hold the last piece's
    // levels.
    publish (engine.process (main, numChannels, sidechain, sidechainChannels, n), n);
}

void QuarnelCompAudioProcessor::publish (const CompEngine::BlockLevels& levels, int n) noexcept
{
    inputLevel.store (levels.inputDb, std::memory_order_relaxed);
    outputLevel.store (levels.outputDb, std::memory_order_relaxed);
    gainReduction.store (levels.gainReductionDb, std::memory_order_relaxed);
    detectorLevel.store (levels.detectorDb, std::memory_order_relaxed);
    makeup.store (levels.makeupDb, std::memory_order_relaxed);
    saturation.store (levels.saturationDb, std::memory_order_relaxed);

    // The audio thread is the only writer, so a relaxed load of its own counter is enough.
    const auto written = historyWritten.load (std::memory_order_relaxed);
    // historySize is a power of two, so masking wraps the index; for example count 8195 lands in
    // slot 3. A reader more than 8192 records behind finds its oldest records overwritten.
    history[(size_t) (written & (historySize - 1))] = { levels.inputDb, levels.outputDb, levels.gainReductionDb, levels.detectorDb, n };
    // The release store follows the record write, so a consumer that loads the count with acquire
    // sees the complete record.
    historyWritten.store (written + 1, std::memory_order_release);
}

//==============================================================================
void QuarnelCompAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, compStateFormat);
}

void QuarnelCompAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Reads back with the same format that getStateInformation writes.
    readState (data, sizeInBytes, compStateFormat);
}

void QuarnelCompAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    qn::directory::updateTrackPropertiesOnMessageThread (compInstanceDirectory(), directoryId, properties);
}

//==============================================================================
void QuarnelCompAudioProcessor::toggleAB()
{
    // The shell's result is dropped; a refusal from the chain simply leaves A/B as it was.
    juce::ignoreUnused (ModuleProcessorShell::toggleAB());
}

} // namespace qn::comp
