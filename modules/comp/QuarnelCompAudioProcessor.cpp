#include "modules/comp/QuarnelCompAudioProcessor.h"

#include "engine/ParameterSourceCheck.h"
#include "modules/comp/CompEditor.h"
#include "modules/comp/CompParameterLayout.h"
#include "modules/comp/CompState.h"
#include "modules/common/FastMath.h"
#include "modules/common/PeakMeter.h"
#include "modules/common/RawParameterLookup.h"
#include "modules/common/SoftKnee.h"
#include "modules/common/Simd.h"

#include <algorithm>
#include <cmath>

namespace qn::comp
{

namespace
{
    const juce::Identifier parametersType { "PARAMETERS" };
    constexpr float maxLookaheadMs = 15.0f;

    float peakDb (const float* const* channels, int numChannels, int n) noexcept
    {
        return qn::dsp::blockPeakDb (channels, numChannels, n, -100.0f);
    }

    float gainFromDb (float db) noexcept
    {
        return db > -100.0f ? qn::dsp::fastGainFromDb (db) : 0.0f;
    }

    float exactGainFromDb (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
    }

    /** The gain in dB at Factor times the rate, for count base samples from first of a block of n: a
        straight line from each base sample to the next, the last one held.
    */
    template <int Factor>
    void interpolateGains (const float* g, int n, int first, int count, float* out) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const auto i = first + j;
            const auto next = i + 1 < n ? i + 1 : i;
            const auto step = g[next] - g[i];

            for (int k = 0; k < Factor; ++k)
                out[j * Factor + k] = g[i] + step * ((float) k / (float) Factor);
        }
    }

    /** The oversampled (factor 1, 2 or 4) gain in dB for numSamples samples from the base-rate g of a
        block of n, interpolated as interpolateGains does, in 64-sample chunks: in dB to gainsDb, as
        gains to gains, and x multiplied by them unless saturation follows (then chunk() runs instead).
    */
    template <typename Chunk>
    [[gnu::always_inline]] inline void gainChunks (const float* g, int n, int factor, float* x, int numSamples, bool multiply, Chunk&& chunk) noexcept
    {
        std::array<float, 64> gainsDb, gains;

        for (int start = 0; start < numSamples; start += (int) gains.size())
        {
            const auto len = std::min ((int) gains.size(), numSamples - start);

            if (factor == 4)
                interpolateGains<4> (g, n, start / 4, len / 4, gainsDb.data());
            else if (factor == 2)
                interpolateGains<2> (g, n, start / 2, len / 2, gainsDb.data());
            else
                std::copy_n (g + start, len, gainsDb.begin());

            for (int k = 0; k < len; ++k)
                gains[(size_t) k] = gainFromDb (gainsDb[(size_t) k]);

            if (multiply)
                for (int k = 0; k < len; ++k)
                    x[start + k] *= gains[(size_t) k];
            else
                chunk (x + start, len, gainsDb.data(), gains.data());
        }
    }

    /** x times the gain, with no saturation: every loop vectorises, so it gets the wide builds. */
    QN_WIDEST_VECTORS void applyPlainGain (const float* g, int n, int factor, float* x, int numSamples) noexcept
    {
        gainChunks (g, n, factor, x, numSamples, true, [] (float*, int, const float*, const float*) noexcept {});
    }
} // namespace

//==============================================================================
qn::directory::InstanceDirectory& compInstanceDirectory()
{
    static qn::directory::InstanceDirectory directory;
    return directory;
}

QuarnelCompAudioProcessor::QuarnelCompAudioProcessor (bool registerInDirectory, qn::parameters::ExternalParameterSource* parameterSource)
    : qn::vorn::AudioEffectProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
    , source (parameterSource)
{
    setLatencySamples (0);

    if (source == nullptr)
    {
        ownState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undo, parametersType, createParameterLayout());
        cacheRawParams (*ownState, rawParams);
    }
    else
    {
        qn::parameters::requireMatchingSource (&createParameterLayout, *source, "Comp");
        cacheRawParams ([this] (const juce::String& id) { return source->rawParameter (id); }, rawParams);
    }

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
    const auto sidechain = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet::disabled();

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
    const auto channels = std::max (1, getMainBusNumInputChannels());
    const auto blockSize = std::max (1, samplesPerBlock);
    sampleRate = newSampleRate;

    detector.prepare (sampleRate, channels);
    detector.reset();

    const auto baseRate = sampleRate > 0.0 ? sampleRate : 48000.0;

    for (size_t rate = 0; rate < saturators.size(); ++rate)
    {
        saturators[rate].assign ((size_t) channels, Saturator {});

        for (auto& saturator : saturators[rate])
            saturator.sampleRate = baseRate * (double) (1 << rate);
    }

    for (size_t k = 0; k < oversamplers.size(); ++k)
    {
        const auto stages = (int) k + 1;
        oversamplers[k] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) channels, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);

        // Only the design and the latency are read from it, so its own buffers need hold no more than a sample.
        oversamplers[k]->initProcessing (1);
        halfBandReady[k] = halfBands[k].prepare (*oversamplers[k], qn::dsp::maximumQualityStages (stages), channels, blockSize,
                                                 qn::dsp::HalfBandLatency::fractional);
    }

    for (auto* scratch : { &gainScratch, &sidechainScratch, &dryScratch })
    {
        scratch->setSize (channels, blockSize);
        scratch->clear();
    }

    const auto fourTimesLatencyMs = sampleRate > 0.0 ? oversamplers[1]->getLatencyInSamples() / sampleRate * 1000.0 : 0.0;
    lookaheadLine.prepare (sampleRate, maxLookaheadMs, channels);
    dryLine.prepare (sampleRate, (float) (fourTimesLatencyMs + maxLookaheadMs + 1.0), channels);
    lookaheadLine.clear();
    dryLine.clear();

    sidechainFilters.assign ((size_t) channels, qn::dsp::SidechainFilter {});

    for (auto& filter : sidechainFilters)
        filter.prepare (sampleRate);

    preparedChannels = channels;
    preparedBlockSize = blockSize;

    makeupCache.valid = false;
    makeupRamp.reset();
    wetRamp.reset();
    inputLevel.store (-100.0f, std::memory_order_relaxed);
    outputLevel.store (-100.0f, std::memory_order_relaxed);
    gainReduction.store (0.0f, std::memory_order_relaxed);
    detectorLevel.store (-100.0f, std::memory_order_relaxed);
    makeup.store (0.0f, std::memory_order_relaxed);
    saturation.store (-120.0f, std::memory_order_relaxed);
    historyRate.store (sampleRate, std::memory_order_relaxed);

    lastHq = -1;
    lastLookaheadSamples = -1;
    readStamp = {};
    updateLatency();
}

float QuarnelCompAudioProcessor::readOr (RawParams::Index index, float fallback) const noexcept
{
    const auto& reader = rawParams.readers[(size_t) index];
    return reader.isValid() ? reader() : fallback;
}

QuarnelCompAudioProcessor::PieceSettings QuarnelCompAudioProcessor::readPieceSettings() const noexcept
{
    PieceSettings p;
    p.detector = snapshotDetectorSettings (rawParams);
    p.amount = std::clamp (readOr (RawParams::colorAmount, 0.0f) / 100.0f, 0.0f, 1.0f);
    p.character = std::clamp (readOr (RawParams::colorCharacter, 0.0f) / 100.0f, -1.0f, 1.0f);
    p.manualMakeupDb = readOr (RawParams::makeupDb, 0.0f);
    p.lookaheadMs = readOr (RawParams::lookaheadMs, 0.0f);
    p.mix = readOr (RawParams::mix, 100.0f);
    p.scHpHz = readOr (RawParams::scHpHz, 20.0f);
    p.scLpHz = readOr (RawParams::scLpHz, 20000.0f);
    p.hq = (int) readOr (RawParams::hq, 0.0f);
    p.external = readOr (RawParams::scExternal, 0.0f) >= 0.5f;
    p.listen = readOr (RawParams::scListen, 0.0f) >= 0.5f;
    p.autoMakeup = readOr (RawParams::makeupAuto, 0.0f) >= 0.5f;
    return p;
}

int QuarnelCompAudioProcessor::lookaheadSamplesFor (float lookaheadMs) const noexcept
{
    return lookaheadMs > 0.0f && sampleRate > 0.0 ? (int) std::lround ((double) lookaheadMs * sampleRate / 1000.0) : 0;
}

void QuarnelCompAudioProcessor::updateLatency()
{
    const auto hq = (int) readOr (RawParams::hq, 0.0f);
    const auto lookahead = lookaheadSamplesFor (readOr (RawParams::lookaheadMs, 0.0f));

    float oversamplerLatency = 0.0f;

    if (hq == 1 && oversamplers[0] != nullptr)
        oversamplerLatency = oversamplers[0]->getLatencyInSamples();
    else if (hq == 2 && oversamplers[1] != nullptr)
        oversamplerLatency = oversamplers[1]->getLatencyInSamples();

    const auto total = lookahead + (int) std::llround (oversamplerLatency);
    setLatencySamples (total);

    lastHq = hq;
    lastLookaheadSamples = lookahead;
    lookaheadLine.setDelay (lookahead);
    dryLine.setDelay (total);
}

float QuarnelCompAudioProcessor::automaticMakeupDb (const CompDetectorSettings& settings) noexcept
{
    auto& cache = makeupCache;

    if (cache.valid && cache.thresholdDb == settings.thresholdDb && cache.ratio == settings.ratio
        && cache.kneeDb == settings.kneeDb && cache.rangeDb == settings.rangeDb)
        return cache.autoMakeupDb;

    // The static reduction of a -18 dBFS input, undone; the knee is the parameter's, unscaled by style.
    const auto threshold = std::isfinite (settings.thresholdDb) ? settings.thresholdDb : 0.0f;
    const auto ratio = std::isfinite (settings.ratio) && settings.ratio > 1.0f ? settings.ratio : 1.0f;
    const auto knee = std::isfinite (settings.kneeDb) && settings.kneeDb > 0.0f ? settings.kneeDb : 0.0f;
    const auto reduction = qn::dsp::softKneeReductionDb (-18.0f - threshold, 1.0f - 1.0f / ratio, knee);
    const auto floor = std::isfinite (settings.rangeDb) && settings.rangeDb > 0.0f ? -settings.rangeDb : 0.0f;

    cache = { true, settings.thresholdDb, settings.ratio, settings.kneeDb, settings.rangeDb, -std::max (reduction, floor) };
    return cache.autoMakeupDb;
}

//==============================================================================
void QuarnelCompAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (preparedBlockSize <= 0)
        return;

    auto mainBus = getBusBuffer (buffer, true, 0);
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
            sidechainOffset = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            sidechainChannels = std::clamp (buffer.getNumChannels() - sidechainOffset, 0, bus->getCurrentLayout().size());
        }

    std::array<float*, 2> main {};
    std::array<const float*, 2> sidechain {};

    // Longer blocks than prepared run in pieces, so the scratch buffers always suffice.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const auto n = std::min (preparedBlockSize, total - start);

        for (int ch = 0; ch < numChannels; ++ch)
            main[(size_t) ch] = mainBus.getWritePointer (ch, start);

        for (int ch = 0; ch < std::min (sidechainChannels, 2); ++ch)
            sidechain[(size_t) ch] = buffer.getReadPointer (sidechainOffset + ch, start);

        processPiece (main.data(), numChannels, sidechain.data(), std::min (sidechainChannels, 2), n);
    }
}

void QuarnelCompAudioProcessor::processPiece (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int n)
{
    // A non-finite sample would reach the saturator and the oversampler filters through a zero-delay
    // lookahead line and keep them non-finite until the next prepare.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
            main[ch][i] = std::isfinite (main[ch][i]) ? main[ch][i] : 0.0f;

    const auto inputDb = peakDb (main, numChannels, n);
    inputLevel.store (inputDb, std::memory_order_relaxed);

    if (source == nullptr || source->readsChangedSince (readStamp))
        pieceSettings = readPieceSettings();

    const auto& [settings, amount, character, manualMakeupDb, lookaheadMs, mix, hp, lp, hq, external, listen, autoMakeup] = pieceSettings;
    const auto delta = deltaListen.load (std::memory_order_relaxed);

    if (hq != lastHq || lookaheadSamplesFor (lookaheadMs) != lastLookaheadSamples)
        updateLatency();

    // Detector signal.
    const auto filterActive = hp > 20.000002f || lp < 20000.0f;
    const auto cornersFinite = std::isfinite (hp) && std::isfinite (lp);
    auto* const* scratch = sidechainScratch.getArrayOfWritePointers();

    for (int k = 0; k < numChannels; ++k)
    {
        auto& filter = sidechainFilters[(size_t) k];

        if (cornersFinite)
        {
            filter.highPassHz = std::min (hp, lp);
            filter.lowPassHz = std::max (hp, lp);
            filter.update();
        }

        const float* input = external ? (sidechainChannels > 0 ? sidechain[std::min (k, sidechainChannels - 1)] : nullptr) : main[k];
        auto* out = scratch[k];

        if (input == nullptr)
            juce::FloatVectorOperations::clear (out, n);
        else if (! filterActive)
            juce::FloatVectorOperations::copy (out, input, n);

        if (filterActive)
            for (int i = 0; i < n; ++i)
                out[i] = (float) filter.processSample (input != nullptr ? (double) input[i] : 0.0);
    }

    auto* const* gain = gainScratch.getArrayOfWritePointers();
    detector.process (sidechainScratch.getArrayOfReadPointers(), n, settings, gain);
    detectorLevel.store ((float) detector.blockMaxLevelDb(), std::memory_order_relaxed);

    float reduction = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
        reduction = std::max (reduction, -juce::FloatVectorOperations::findMinimum (gain[ch], n));

    gainReduction.store (reduction, std::memory_order_relaxed);

    const auto makeupNowDb = autoMakeup ? automaticMakeupDb (settings) : manualMakeupDb;
    makeup.store (makeupNowDb, std::memory_order_relaxed);

    // The dry path lags by the whole latency, the main signal by the lookahead.
    auto* const* dry = dryScratch.getArrayOfWritePointers();

    // A line set to no delay passes its input untouched.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (dryLine.delay() == 0)
            juce::FloatVectorOperations::copy (dry[ch], main[ch], n);
        else
            dryLine.process (ch, main[ch], dry[ch], n);

        if (lookaheadLine.delay() != 0)
            for (int i = 0; i < n; ++i)
                main[ch][i] = lookaheadLine.processSample (ch, main[ch][i]);
    }

    // Gain and saturation; the saturation amount grows with the momentary reduction.
    double sumSquares = 0.0;
    std::int64_t count = 0;

    const auto applyGain = [&] (float* samples, int numSamples, int factor, std::vector<Saturator>& states, int ch)
    {
        if (amount <= 0.0f)
        {
            // The saturator passes everything: it adds nothing to the saturation level.
            applyPlainGain (gain[ch], n, factor, samples, numSamples);
        }
        else
        {
            gainChunks (gain[ch], n, factor, samples, numSamples, false, [&] (float* x, int len, const float* gainsDb, const float* gains)
            {
                for (int k = 0; k < len; ++k)
                {
                    const auto v = gains[k] * x[k];
                    const auto y = states[(size_t) ch].processSample (v, std::min (std::abs (gainsDb[k]) / 6.0f, 1.0f) * amount, character);
                    x[k] = y;
                    sumSquares += (double) (y - v) * (double) (y - v);
                }
            });
        }

        count += numSamples;
    };

    if ((hq == 1 || hq == 2) && halfBandReady[(size_t) hq - 1])
    {
        auto& oversampler = halfBands[(size_t) hq - 1];
        auto up = oversampler.processUp (main, n);

        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (up.getChannelPointer ((size_t) ch), (int) up.getNumSamples(), 1 << hq, saturators[(size_t) hq], ch);

        oversampler.processDown (main, n);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (main[ch], n, 1, saturators[0], ch);
    }

    const auto rms = count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0;
    saturation.store (rms > 0.0 ? std::max (-120.0f, (float) (20.0 * std::log10 (rms))) : -120.0f, std::memory_order_relaxed);

    // A changed makeup or mix moves across the piece (the linear gain ramps, not the dB).
    const auto makeupGain = makeupNowDb != 0.0f ? exactGainFromDb (makeupNowDb) : 1.0f;

    if (makeupRamp.start (makeupGain, n))
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                main[ch][i] *= makeupRamp.at (i);
    }
    else if (makeupNowDb != 0.0f)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (main[ch], makeupGain, n);
    }

    const auto wet = std::clamp (mix / 100.0f, 0.0f, 1.0f);
    const auto wetMoves = wetRamp.start (wet, n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = main[ch];

        if (delta)
            juce::FloatVectorOperations::subtract (out, dry[ch], n);
        else if (listen)
            juce::FloatVectorOperations::copy (out, scratch[ch], n);
        else if (wetMoves)
            for (int i = 0; i < n; ++i)
            {
                const auto w = wetRamp.at (i);
                out[i] = dry[ch][i] * (1.0f - w) + out[i] * w;
            }
        else if (wet <= 0.0f)
            juce::FloatVectorOperations::copy (out, dry[ch], n);
        else if (wet < 1.0f)
            for (int i = 0; i < n; ++i)
                out[i] = dry[ch][i] * (1.0f - wet) + out[i] * wet;
    }

    const auto outputDb = peakDb (main, numChannels, n);
    outputLevel.store (outputDb, std::memory_order_relaxed);

    const auto written = historyWritten.load (std::memory_order_relaxed);
    history[(size_t) (written & (historySize - 1))] = { inputDb, outputDb, reduction, (float) detector.blockMaxLevelDb(), n };
    historyWritten.store (written + 1, std::memory_order_release);
}

//==============================================================================
void QuarnelCompAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto tree = source != nullptr ? writeCompState (source->parameterState()) : writeCompState (*ownState);

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuarnelCompAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree tree;

    if (data != nullptr && sizeInBytes > 0)
        if (const auto xml = getXmlFromBinary (data, sizeInBytes))
            tree = juce::ValueTree::fromXml (*xml);

    if (source != nullptr)
    {
        if (const auto parameters = readCompParameters (tree); parameters.isValid())
            juce::ignoreUnused (source->setParameterState (parameters));

        return;
    }

    if (! readCompState (*ownState, tree))
        restoreCompDefaults (*ownState);
}

void QuarnelCompAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    qn::directory::updateTrackPropertiesOnMessageThread (compInstanceDirectory(), directoryId, properties);
}

//==============================================================================
juce::RangedAudioParameter* QuarnelCompAudioProcessor::findParameter (const juce::String& id)
{
    return qn::parameters::moduleParameter (source, ownState.get(), id);
}

qn::parameters::RawParameterRead QuarnelCompAudioProcessor::rawParameter (const juce::String& id)
{
    return qn::parameters::moduleRawParameter (source, ownState.get(), id);
}

juce::UndoManager* QuarnelCompAudioProcessor::undoManager() noexcept
{
    return source == nullptr ? &undo : nullptr;
}

void QuarnelCompAudioProcessor::toggleAB()
{
    juce::ignoreUnused (moduleAb().toggle());
}

void QuarnelCompAudioProcessor::copyAB()
{
    moduleAb().copy();
}

bool QuarnelCompAudioProcessor::isAActive()
{
    return moduleAb().isAActive();
}

qn::parameters::ModuleAb QuarnelCompAudioProcessor::moduleAb()
{
    return { source, ownState.get(), &undo, &ab };
}

} // namespace qn::comp
