#include "tests/support/StandInProcessor.h"

#include "engine/BusLayout.h"
#include "engine/Identity.h"
#include "engine/ParameterCatalogue.h"
#include "engine/ParameterSourceCheck.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace qn::vorn
{

namespace
{
    std::array<std::atomic<uint8_t>, schema::numModuleTypes> faultBits {};

    std::array<std::atomic<float>, schema::numModuleTypes> voicedGains { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<std::atomic<int>, schema::numModuleTypes> voicedDelays {};

    // Packs Faults into one atomic byte, so a reader gets both flags from a single store.
    constexpr uint8_t throwBit = 1, refuseMonoBit = 2;

    int checkedType (int type)
    {
        if (type < 0 || type >= schema::numModuleTypes)
            throw std::invalid_argument ("Invalid Vorn module type");

        return type;
    }
} // namespace

void StandInProcessor::setFaults (int type, Faults f) noexcept
{
    // An out-of-range type is ignored here and in setVoicing; the getters return defaults for it.
    if (type >= 0 && type < schema::numModuleTypes)
        faultBits[(size_t) type].store ((uint8_t) ((f.throwOnConstruction ? throwBit : 0) | (f.refuseMonoLayout ? refuseMonoBit : 0)));
}

void StandInProcessor::setVoicing (int type, Voicing voicing) noexcept
{
    if (type >= 0 && type < schema::numModuleTypes)
    {
        voicedGains[(size_t) type].store (voicing.gain);
        voicedDelays[(size_t) type].store (voicing.delaySamples);
    }
}

StandInProcessor::Voicing StandInProcessor::voicingOf (int type) noexcept
{
    if (type < 0 || type >= schema::numModuleTypes)
        return {};

    return { voicedGains[(size_t) type].load(), voicedDelays[(size_t) type].load() };
}

StandInProcessor::Faults StandInProcessor::faultsOf (int type) noexcept
{
    if (type < 0 || type >= schema::numModuleTypes)
        return {};

    const auto bits = faultBits[(size_t) type].load();
    return { (bits & throwBit) != 0, (bits & refuseMonoBit) != 0 };
}

StandInProcessor::BusesProperties StandInProcessor::busesFor (int type)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // The compressor and the gate take the chain's sidechain.
    if (type == 1 || type == 3)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses;
}

StandInProcessor::StandInProcessor (int moduleType, parameters::ExternalParameterSource* parameterSource)
    : InertAudioProcessor (busesFor (checkedType (moduleType)))
    , type (moduleType)
    , faults (faultsOf (moduleType))
        , source (parameterSource)
    , firstValue (std::numeric_limits<float>::quiet_NaN())
{
    // Throws after the faults are read but before the source is checked, so a faulted type never
    // touches its source.
    if (faults.throwOnConstruction)
        throw std::runtime_error ("Stand-in module construction failed");

    checkSource();

    const auto voicing = voicingOf (type);
    gain.store (voicing.gain);

    if (voicing.delaySamples > 0)
        setDelaySamples (voicing.delaySamples);
}

StandInProcessor::~StandInProcessor() = default;

void StandInProcessor::checkSource()
{
    // The layout's own parameters live apart, so that they can die on the message thread (their tree
    // state runs a timer) when the chain frees this stand-in elsewhere.
    reference = runtime::LayoutHost::make (schema::createModuleParameterLayout (type));

    // A null source fails the same way as a mismatched one.
    if (source == nullptr || ! parameters::sourceMatches (reference->getParameters(), *source))
        throw std::invalid_argument ("Incompatible external " + std::string (schema::typeDisplayName (type)) + " parameter source");

    // One read per layout parameter, in layout order, so raw.front() reads the first parameter.
    for (auto* parameter : reference->getParameters())
        raw.push_back (source->rawParameter (static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()));
}

void StandInProcessor::setDelaySamples (int samples)
{
    // Clamped to 0..2^20 here. processBlock further limits the effective delay to the line's
    // capacity minus one, while the reported latency keeps this value.
    const auto clamped = juce::jlimit (0, 1 << 20, samples);
    delay.store (clamped);
    setLatencySamples (clamped);
}

const juce::String StandInProcessor::getName() const
{
    return schema::typeDisplayName (type);
}

bool StandInProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto main = layout.getMainInputChannelSet();

    if (main != layout.getMainOutputChannelSet() || ! runtime::isMonoOrStereo (main))
        return false;

    if (faults.refuseMonoLayout && main == juce::AudioChannelSet::mono())
        return false;

    if (layout.inputBuses.size() > 1)
    {
        const auto sidechain = layout.getChannelSet (true, 1);
        return sidechain.isDisabled() || runtime::isMonoOrStereo (sidechain);
    }

    return true;
}

void StandInProcessor::prepareToPlay (double sampleRate, int)
{
    // Half a second of delay line, so tests can ask for latencies beyond any module's crossfader line.
    const auto capacity = juce::jmax (2, (int) std::ceil (juce::jmax (sampleRate, 1.0) * 0.5) + 1);
    // At 48000 Hz the capacity is 24000 + 1 = 24001 samples. A rate at or below 1 Hz gives the
    // minimum of 2. At least one channel is kept even with no outputs.
    line.setSize (juce::jmax (1, getTotalNumOutputChannels()), capacity);
    line.clear();
    // Clearing the line and restarting the write index means a re-prepare drops any audio held in
    // the delay.
    writeIndex = 0;
    prepares.fetch_add (1);
}

void StandInProcessor::releaseResources()
{
}

void StandInProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! raw.empty())
        firstValue.store (raw.front()());

    const auto capacity = line.getNumSamples();
    const auto samples = buffer.getNumSamples();
    const auto channels = juce::jmin (buffer.getNumChannels(), line.getNumChannels(), getMainBusNumOutputChannels());

    // Before prepareToPlay the line is empty, so audio passes unchanged and no gain is applied.
    if (capacity < 2 || samples == 0)
        return;

    const auto mainChannels = getMainBusNumOutputChannels();

    // Sidechain channels follow the main ones in the buffer, because the layout check keeps main
    // input and output equal. A missing channel reports 0.
    for (int i = 0; i < 2; ++i)
        sidechainPeak[(size_t) i].store (mainChannels + i < buffer.getNumChannels() ? buffer.getMagnitude (mainChannels + i, 0, samples) : 0.0f);

    // The effective delay; with capacity 24001, a request of 30000 plays as 24000.
    const auto d = juce::jmin (delay.load(), capacity - 1);

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* io = buffer.getWritePointer (channel);
        auto* ring = line.getWritePointer (channel);
        // Every channel starts from the same writeIndex so the channels stay aligned; writeIndex
        // advances once, after the loop.
        auto w = writeIndex;

        // Writing a chunk into the line before reading it back keeps sample order as long as no write
        // in the chunk lands where an earlier sample of it still reads. At delay 0 the audio stays.
        for (int done = 0; done < samples;)
        {
            // Limiting chunk to capacity − d keeps the chunk's writes out of the slots d behind
            // its start. Example: capacity 24001, d 100, w 23900, 512 samples. Chunk is 512 and
            // head is 101, so 101 samples go at the end and 411 wrap to the start. r is 23800 and
            // readHead is 201, so 201 samples are read from the end and 311 from the start.
            const auto chunk = juce::jmin (samples - done, capacity - d);
            const auto head = juce::jmin (chunk, capacity - w);
            std::copy (io + done, io + done + head, ring + w);
            std::copy (io + done + head, io + done + chunk, ring);

            if (d > 0)
            {
                const auto r = w >= d ? w - d : w - d + capacity;
                const auto readHead = juce::jmin (chunk, capacity - r);
                std::copy (ring + r, ring + r + readHead, io + done);
                std::copy (ring, ring + chunk - readHead, io + done + readHead);
            }

            w = w + chunk >= capacity ? w + chunk - capacity : w + chunk;
            done += chunk;
        }
    }

    writeIndex = (writeIndex + samples) % capacity;

    // Gain multiplies only the delayed main channels and is skipped at exactly 1.
    if (const auto g = gain.load(); g != 1.0f)
        for (int channel = 0; channel < channels; ++channel)
            buffer.applyGain (channel, 0, samples, g);
}

} // namespace qn::vorn
