/*
 * Runs the limiter module's audio path. Each host block is cut into pieces no longer than the
 * prepared size, and each piece gets fresh parameter values, input gain, a delayed dry copy, a
 * limiter engine at 1x, 2x or 4x, and published meter readings. Impl holds the per-instance audio
 * state. The constructor fills its parameter readers either from the processor's own tree or from
 * an external source, and processBlock does nothing until prepareToPlay has run. The reported
 * latency is the style's lookahead plus the oversampler's delay, and the dry delay is set to the
 * same total so that delta listening subtracts aligned signals.
 */
#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include "engine/BusLayout.h"
#include "engine/ParameterSourceCheck.h"
#include "modules/common/BlockRamp.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/FastMath.h"
#include "modules/common/HalfBandFactors.h"
#include "modules/common/PeakMeter.h"
#include "modules/limit/LimitEditor.h"
#include "modules/limit/LimitParameterLayout.h"
#include "modules/limit/LimiterEngine.h"
#include "modules/limit/RawParams.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qn::limit
{
namespace
{
    // A state of another type is refused; clearsHistory is the choice that still clears the undo
    // history on such a refusal in own mode.
    const qn::parameters::ModuleStateFormat stateFormat { .type = "QuarnelLimit", .refused = qn::parameters::ModuleStateFormat::Refused::clearsHistory };
    constexpr float silentMeterDb = -100.0f;

    /** 0 runs at the host rate, 1 at 2x, anything else at 4x; the latency follows the same choice. */
    int engineIndexFor (int hq) noexcept
    {
        return hq == 0 ? 0 : (hq == 1 ? 1 : 2);
    }

    // Lookahead in ms by style, used for the latency report: 1 gives 0.8, 2 gives 2.5, and
    // anything else 1.5. At 48 kHz, style 2 gives lround (120.0) = 120 samples.
    double styleLookaheadMs (int style) noexcept
    {
        return style == 1 ? 0.8 : (style == 2 ? 2.5 : 1.5);
    }

    // An invalid reader reads as 0, which the callers take as 1x and the Transparent style.
    int readInt (const qn::parameters::RawParameterRead& reader) noexcept
    {
        return reader.isValid() ? (int) reader() : 0;
    }

    float peakDb (const float* samples, int numSamples) noexcept
    {
        // Hands the helper the address of the one channel pointer, so its multi-channel peak runs
        // over a single channel.
        return qn::dsp::blockPeakDb (&samples, 1, numSamples, silentMeterDb);
    }

    LimiterEngine::Settings engineSettings (const ParameterValues& values) noexcept
    {
        // Only the engine's fields are copied; input gain and the hq choice are applied around the
        // engine.
        LimiterEngine::Settings settings;
        settings.thresholdDb = values.thresholdDb;
        settings.ceilingDb = values.outCeilingDb;
        settings.releaseMs = values.releaseMs;
        settings.autoRelease = values.autoRelease;
        settings.stereoLinkPercent = values.stereoLinkPercent;
        settings.style = values.style;
        return settings;
    }
} // namespace

qn::directory::InstanceDirectory& limitInstanceDirectory()
{
    // A function-local static, built once on first use and shared by every processor in the
    // process.
    static qn::directory::InstanceDirectory directory;
    return directory;
}

//==============================================================================
class QuarnelLimitAudioProcessor::Impl
{
public:
    explicit Impl (QuarnelLimitAudioProcessor& processor) : owner (processor) {}

    // Latency is counted in host-rate samples even when the engine runs oversampled. The
    // oversampler's share comes from halfBands entry 0 for 2x and entry 1 for 4x. Recording lastHq
    // and lastStyle lets processPiece call this again only when one of them changes.
    void updateLatency() noexcept
    {
        const auto hq = readInt (raw.hq);
        const auto style = readInt (raw.style);
        // Before prepareToPlay the rate is 0, so no lookahead is reported.
        const auto lookahead = sampleRate > 0.0 ? (int) std::lround (styleLookaheadMs (style) * sampleRate / 1000.0) : 0;

        int oversampling = 0;
        if (const auto index = engineIndexFor (hq); index > 0)
            oversampling = (int) std::lround (halfBands.latencySamples (index - 1));

        owner.setLatencySamples (lookahead + oversampling);
        lastHq = hq;
        lastStyle = style;
        dryDelay.setDelay (lookahead + oversampling);
    }

    /** The block's parameter values: read again only when one may have changed (a source that cannot
        tell, and own mode, read every block). Derived values are worked out again only when the values
        differ.
    */
    void readParameters() noexcept
    {
        // A source that reports no change since the last stamp skips the snapshot. In own mode
        // source is null, so every block reads.
        if (haveValues && source != nullptr && ! source->readsChangedSince (readStamp))
            return;

        const auto values = snapshotRawParams (raw);

        // Equal values leave the derived gains and the engine untouched.
        if (haveValues && values == current)
            return;

        current = values;
        haveValues = true;
        targetInputGain = std::pow (10.0f, values.inGainDb / 20.0f);
        // A non-finite ceiling leaves the clamp after the down filter at unity gain.
        ceilingGain = std::isfinite (values.outCeilingDb) ? std::pow (10.0f, values.outCeilingDb / 20.0f) : 1.0f;
        settings = engineSettings (values);
        // The engine takes the new settings at the next processPiece, not here.
        settingsChanged = true;
    }

    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
    {
        readParameters();
        const auto& values = current;
        const auto delta = owner.deltaSolo.load (std::memory_order_relaxed);

        // Two slots are enough: prepareToPlay limits the channels to 1 or 2, and processBlock
        // never passes more than were prepared.
        std::array<float*, 2> io {};
        for (int c = 0; c < numChannels; ++c)
            io[(size_t) c] = buffer.getWritePointer (c, start);

        // Input gain comes first, so the dry copy, the input meter and the delta all include it.
        applyInputGain (io.data(), numChannels, numSamples, targetInputGain);

        for (int c = 0; c < numChannels; ++c)
        {
            // dryChannels hold preparedBlockSize samples, and every piece fits in that.
            dryDelay.process (c, io[(size_t) c], dryChannels[(size_t) c].data(), numSamples);
            owner.inputLevelDb[(size_t) c].store (peakDb (io[(size_t) c], numSamples), std::memory_order_relaxed);
        }

        // A changed hq or style reports a new latency and moves the dry delay with it.
        if (values.hq != lastHq || values.style != lastStyle)
            updateLatency();

        const auto index = engineIndexFor (values.hq);
        auto& engine = engines[(size_t) index];
        // Engine index 1 uses halfBands entry 0 (2x) and index 2 uses entry 1 (4x); 1x has no
        // oversampler.
        auto* halfBand = index > 0 ? &halfBands[index - 1] : nullptr;

        // An engine or oversampler that sat idle holds the audio of its last run: start it clean, with
        // the settings it missed.
        if (index != lastEngineIndex)
        {
            engine.reset();
            ceilingRamp.reset();
            if (halfBand != nullptr)
                halfBand->reset();
            lastEngineIndex = index;
            settingsChanged = true;
        }

        if (settingsChanged)
        {
            // Only the engine in use gets the settings here; the others get them through the
            // switch above when they next become current.
            engine.setParameters (settings);
            settingsChanged = false;
        }

        if (halfBand == nullptr)
        {
            engine.process (io.data(), numChannels, numSamples);
        }
        else
        {
            // processUp returns the piece at 2 or 4 times the length. The engine limits it in
            // place, and then processDown writes the result back into io.
            auto up = halfBand->processUp (io.data(), numSamples);
            for (int c = 0; c < numChannels; ++c)
                oversampledChannels[(size_t) c] = up.getChannelPointer ((size_t) c);

            engine.process (oversampledChannels.data(), numChannels, (int) up.getNumSamples());
            halfBand->processDown (io.data(), numSamples);
            // The down filter can overshoot what the engine held at the ceiling, so the host-rate
            // output is clamped again.
            clampToCeiling (io.data(), numChannels, numSamples);
        }

        // Both published slots are always written; a mono piece shows channel 0 in both.
        for (int c = 0; c < 2; ++c)
        {
            const auto source = numChannels > 1 ? c : 0;
            owner.reductionDb[(size_t) c].store (engine.gainReductionDb (source), std::memory_order_relaxed);
            owner.detectorLevelDb[(size_t) c].store (engine.detectorLevelDb (source), std::memory_order_relaxed);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // Delta output is dry minus limited, which is what the limiter took away; the output
            // meter then reads that difference.
            if (delta)
                for (int i = 0; i < numSamples; ++i)
                    io[(size_t) c][i] = dryChannels[(size_t) c][(size_t) i] - io[(size_t) c][i];

            owner.outputLevelDb[(size_t) c].store (peakDb (io[(size_t) c], numSamples), std::memory_order_relaxed);
        }
    }

    /** Non-finite samples become 0 here: the oversampler's filters would keep them for good. A changed
        gain starts from the last piece's on the first sample and arrives with the next piece.
    */
    void applyInputGain (float* const* io, int numChannels, int numSamples, float gain) noexcept
    {
        // start reports whether the gain still moves during this piece; while it does, the ramp
        // gives a gain for each sample.
        const auto moving = inputGainRamp.start (gain, numSamples);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = io[c];

            // Non-finite samples are zeroed before any multiply, and even at unity gain.
            for (int i = 0; i < numSamples; ++i)
                x[i] = std::isfinite (x[i]) ? x[i] : 0.0f;

            // A steady gain multiplies directly, and a steady unity gain skips the multiply.
            if (moving)
                for (int i = 0; i < numSamples; ++i)
                    x[i] *= inputGainRamp.at (i);
            else if (gain != 1.0f)
                for (int i = 0; i < numSamples; ++i)
                    x[i] *= gain;
        }
    }

    /** Cuts the down filter's overshoot at the ceiling. A changed ceiling glides across the piece, as the
        engine's clamp glides across the same piece at its rate, so that this one does not cut into the glide.
    */
    void clampToCeiling (float* const* io, int numChannels, int numSamples) noexcept
    {
        // A settled ramp clips with the vector routine at the fixed ceiling; a moving one clamps
        // each sample against the ramp's value at that index.
        if (! ceilingRamp.start (ceilingGain, numSamples))
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clip (io[c], io[c], -ceilingGain, ceilingGain, numSamples);
            return;
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto ceiling = ceilingRamp.at (i);
                io[c][i] = std::clamp (io[c][i], -ceiling, ceiling);
            }
    }

    QuarnelLimitAudioProcessor& owner;
    RawParams raw;
    qn::parameters::ExternalParameterSource* source = nullptr;
    // Marks the last read: readParameters asks the source for changes since this point, and
    // prepareToPlay clears it.
    qn::parameters::ReadStamp readStamp;
    ParameterValues current;
    bool haveValues = false;
    // Starts true so that the first piece hands the engine its settings.
    bool settingsChanged = true;
    float targetInputGain = 1.0f;
    float ceilingGain = 1.0f;
    qn::dsp::BlockRamp<float> ceilingRamp; // the clamp after the down filter, at 2x and 4x
    LimiterEngine::Settings settings;
    // Each engine is prepared at its own rate and block size, and only the one that hq picks runs
    // in a piece.
    std::array<LimiterEngine, 3> engines; // 1x, 2x, 4x
    qn::dsp::HalfBandFactors halfBands; // 2x, 4x
    std::vector<float*> oversampledChannels;
    int lastHq = -1;
    int lastStyle = -1;
    // -1 matches no engine, so the first piece after prepareToPlay resets whichever engine it
    // picks and sets it up.
    int lastEngineIndex = -1;
    double sampleRate = 0.0;
    qn::dsp::DelayBuffer dryDelay;
    std::vector<std::vector<float>> dryChannels;
    qn::dsp::BlockRamp<float, qn::dsp::RampEnd::afterBlock> inputGainRamp;
    int preparedBlockSize = 0;
    int preparedChannels = 0;
    juce::Uuid instanceId = juce::Uuid::null();
};

//==============================================================================
QuarnelLimitAudioProcessor::QuarnelLimitAudioProcessor (bool registerInDirectory, qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                            parameterSource, &createParameterLayout)
    , impl (std::make_unique<Impl> (*this))
{
    // The level meters start at the silent floor and the detector readings at -200 dB.
    for (auto* published : { &inputLevelDb, &outputLevelDb })
        for (auto& v : *published)
            v.store (silentMeterDb, std::memory_order_relaxed);
    for (auto& v : detectorLevelDb)
        v.store (-200.0f, std::memory_order_relaxed);

    impl->source = source;
    // Gives the dry delay a zero-length, one-channel setup until prepareToPlay sizes it for the
    // real rate and channels.
    impl->dryDelay.prepare (0.0, 0.0f, 1);
    setLatencySamples (0);

    if (source == nullptr)
    {
        cacheRawParams (*ownState, impl->raw);
    }
    else
    {
        // This throws on a mismatched source before anything is registered, which is why
        // registration comes last.
        qn::parameters::requireMatchingSource (&createParameterLayout, *source, "Limit");

        fillRawParams ([this] (const juce::String& id) { return source->rawParameter (id); }, impl->raw);
    }

    if (registerInDirectory)
        if (const auto id = qn::directory::registerOnMessageThread (limitInstanceDirectory(), *this))
            impl->instanceId = *id;
}

QuarnelLimitAudioProcessor::~QuarnelLimitAudioProcessor()
{
    if (! impl->instanceId.isNull())
        qn::directory::unregisterOnMessageThread (limitInstanceDirectory(), impl->instanceId);

    // impl goes before ownState, because in own mode impl's readers were filled from ownState.
    impl.reset();
    ownState.reset();
}

const juce::String QuarnelLimitAudioProcessor::getName() const
{
    return "QN Limit";
}

bool QuarnelLimitAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return qn::vorn::runtime::isSameMonoOrStereoInPlace (layouts);
}

void QuarnelLimitAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto& d = *impl;
    // The engines and scratch buffers handle one or two channels, whatever the bus reports.
    const auto channels = juce::jlimit (1, 2, getMainBusNumInputChannels());
    const auto blockSize = std::max (1, maximumBlockSize);
    d.sampleRate = sampleRate;

    for (int i = 0; i < 3; ++i)
        d.engines[(size_t) i].prepare (sampleRate * (1 << i), channels, blockSize * (1 << i));

    [[maybe_unused]] const auto ready = d.halfBands.prepare (channels, blockSize);
    jassert (ready);

    d.oversampledChannels.assign ((size_t) channels, nullptr);
    d.dryChannels.assign ((size_t) channels, std::vector<float> ((size_t) blockSize, 0.0f));
    d.preparedBlockSize = blockSize;
    d.preparedChannels = channels;

    const auto longestMs = sampleRate > 0.0 ? d.halfBands.latencySamples (1) / sampleRate * 1000.0 : 0.0;
    // Leaves room for the longest total: the 4x oversampler's delay, plus 2.5 ms for the longest
    // style lookahead, plus 1 ms to spare.
    d.dryDelay.prepare (sampleRate, (float) (longestMs + 2.5 + 1.0), channels);

    // The first piece starts from the input gain as it stands now.
    d.inputGainRamp.start (d.raw.inGain.isValid() ? std::pow (10.0f, d.raw.inGain() / 20.0f) : 1.0f, 0);

    for (int c = 0; c < 2; ++c)
    {
        inputLevelDb[(size_t) c].store (silentMeterDb, std::memory_order_relaxed);
        outputLevelDb[(size_t) c].store (silentMeterDb, std::memory_order_relaxed);
        reductionDb[(size_t) c].store (0.0f, std::memory_order_relaxed);
        detectorLevelDb[(size_t) c].store (-200.0f, std::memory_order_relaxed);
    }

    // Forgetting the last hq, style and engine makes the first piece read every value again, reset
    // its engine and hand it settings; updateLatency then reports the latency at the new rate.
    d.lastHq = d.lastStyle = d.lastEngineIndex = -1;
    d.haveValues = false;
    d.readStamp = {};
    d.updateLatency();
}

void QuarnelLimitAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals for the whole block, so the recursive filters avoid slow arithmetic on
    // tiny values.
    const juce::ScopedNoDenormals noDenormals;
    auto& d = *impl;

    // Channels beyond the prepared count are left as they are.
    const auto channels = std::min (buffer.getNumChannels(), d.preparedChannels);
    const auto total = buffer.getNumSamples();

    // preparedBlockSize stays 0 until prepareToPlay, so nothing runs before it. After that, longer
    // blocks are cut up: with 512 prepared and 1200 given, the pieces are 512, 512 and 176.
    if (d.preparedBlockSize <= 0 || channels <= 0)
        return;

    // Longer blocks than prepared run in pieces, so the scratch buffers always suffice.
    for (int start = 0; start < total; start += d.preparedBlockSize)
        d.processPiece (buffer, start, std::min (d.preparedBlockSize, total - start), channels);
}

juce::AudioProcessorEditor* QuarnelLimitAudioProcessor::createEditor()
{
    // The host owns the returned editor and deletes it.
    return new ui::LimitEditor (*this);
}

//==============================================================================
void QuarnelLimitAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, stateFormat);
}

void QuarnelLimitAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, stateFormat);
}

void QuarnelLimitAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Passes the host's track properties to this instance's directory entry; an unregistered
    // processor has a null id.
    qn::directory::updateTrackPropertiesOnMessageThread (limitInstanceDirectory(), impl->instanceId, properties);
}

//==============================================================================
juce::Uuid QuarnelLimitAudioProcessor::instanceId() const
{
    return impl->instanceId;
}

} // namespace qn::limit
