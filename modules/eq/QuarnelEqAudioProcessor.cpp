/*
 * Implements the EQ processor around an Impl that holds the engine, raw parameter readers, dry
 * copy, output mix, analyzer, meters, UI settings and auto-gain. prepareToPlay sizes every scratch
 * buffer, publishes a first parameter frame and starts a 66 ms timer. processBlock cuts the host
 * block into pieces no longer than the prepared size and runs each through input metering, the
 * engine, the output mix, output metering and the analyzer taps. The timer's tick runs on the
 * message thread. It holds the analyzer while auto-gain is on and feeds the analyzer's mid
 * spectrum to the auto-gain measurement. The ticker's mutex keeps that tick apart from prepare,
 * release and destruction, and the constructor picks once between the processor's own tree state
 * and an external source.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"

#include "engine/BusLayout.h"
#include "engine/MessageThreadRelease.h"
#include "engine/ParameterSourceCheck.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/EqState.h"
#include "modules/eq/QuarnelEqEditor.h"
#include "modules/eq/RawParams.h"
#include "modules/eq/dsp/EqAnalyzerTaps.h"
#include "modules/eq/dsp/EqAutoGain.h"
#include "modules/eq/dsp/EqEngine.h"
#include "modules/eq/dsp/EqMeters.h"
#include "modules/eq/dsp/EqOutputMix.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace qn::plugin
{

namespace
{
    using qn::vorn::runtime::destroyOnMessageThread;
} // namespace

//==============================================================================
class QuarnelEqAudioProcessor::Impl
{
public:
    /** The 66 ms auto-gain timer. It lives apart from the processor so that the processor can die on
        any thread: the destructor detaches it under its mutex (waiting out a running tick) and frees it
        on the message thread, where no callback can be under way.
    */
    struct Ticker final : juce::Timer
    {
        // Because the lock is shared with detachTicker, a tick either finishes before the detach
        // or starts after it and sees no owner.
        void timerCallback() override
        {
            const std::lock_guard lock (mutex);

            // The owner is null once detachTicker has run, so a timer that still fires before
            // stopTimer does nothing.
            if (owner != nullptr)
                owner->tick();
        }

        /** Held through every tick and wherever another thread touches what the tick uses. */
        std::mutex mutex;
        Impl* owner = nullptr;
    };

    // The spectrum vectors get their full size here, so a tick never allocates; midSpectrum fills
    // them and reports how many entries it used.
    explicit Impl (QuarnelEqAudioProcessor& processor)
        : owner (processor)
        , ticker (std::make_unique<Ticker>())
        , spectrumFrequencies ((size_t) AnalyzerEngine::midSpectrumBins)
        , spectrumPowers ((size_t) AnalyzerEngine::midSpectrumBins)
    {
        // The ticker calls back into this Impl until detachTicker clears the pointer.
        ticker->owner = this;
    }

    ~Impl()
    {
        // The order matters: first no tick may use this Impl, then the timer stops, and last the
        // ticker is freed on the message thread.
        detachTicker();
        ticker->stopTimer();
        destroyOnMessageThread (std::move (ticker));
    }

    /** Waits out a running tick and lets no other start. */
    void detachTicker()
    {
        const std::lock_guard lock (ticker->mutex);
        ticker->owner = nullptr;
    }

    // Auto-gain counts as on when the reader is valid and reads at least 0.5 (1.0 is on, 0.0 or a
    // missing reader is off). holdsAnalyzer keeps this tick to one acquire and one release,
    // whatever the count of other users.
    void tick()
    {
        const auto& autoGainReader = raw.readers[(size_t) RawParams::autoGainIndex];
        const bool isOn = autoGainReader.isValid() && autoGainReader() >= 0.5f;

        if (! isOn)
        {
            if (holdsAnalyzer)
            {
                owner.releaseAnalyzer();
                holdsAnalyzer = false;
            }

            autoGain.switchOff();
            return;
        }

        if (! holdsAnalyzer)
        {
            owner.acquireAnalyzer();
            holdsAnalyzer = true;
        }

        // If no mid spectrum is ready after processing, this tick measures nothing and keeps the
        // current gain.
        analyzer.process (8);
        int count = 0;

        if (! analyzer.midSpectrum (spectrumPowers.data(), spectrumFrequencies.data(), count))
            return;

        autoGain.measure (spectrumFrequencies.data(), spectrumPowers.data(), count, parameterReader);
    }

    // numChannels is at most 2, because prepareToPlay limits the prepared channels to 0..2. The
    // dry copy is taken before the engine works in place, so dryRead keeps the input. outRead
    // points at the buffer itself and so reads the processed output later.
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
    {
        std::array<float*, 2> io {};
        std::array<const float*, 2> dryRead {}, outRead {};

        for (int ch = 0; ch < numChannels; ++ch)
        {
            io[(size_t) ch] = buffer.getWritePointer (ch, start);
            dry.copyFrom (ch, 0, io[(size_t) ch], numSamples);
            dryRead[(size_t) ch] = dry.getReadPointer (ch);
            outRead[(size_t) ch] = io[(size_t) ch];
        }

        meters.meterInput (dryRead.data(), numChannels, numSamples, sampleRate);

        // Most blocks change nothing: the engine keeps the frame it has until a value it reads may have
        // changed. A release clears the stamp, so that the engine gets a frame again; a prepare gives it one.
        if (source == nullptr || source->readsChangedSince (readStamp))
            engine->publishFrame (snapshotRawParams (raw));
        // The engine processes the buffer in place, so io holds the wet signal from here on.
        engine->process (io.data(), numChannels, numSamples);
        meters.publishBands (engine->dynamicOffsetsDb(), engine->bandLevelsDb());

        // The mix combines the wet signal in io with the dry copy, applying the global bypass and
        // the current auto-gain.
        outputMix.apply (io.data(), dryRead.data(), numChannels, numSamples, globalBypassOn (raw), autoGain);
        // Output metering comes after the mix, so the meters show what actually leaves the
        // plug-in.
        meters.meterOutput (outRead.data(), numChannels, numSamples, sampleRate);

        // While a delta is auditioned the output already is the difference signal.
        analyzerTaps.push (analyzer, dryRead.data(), outRead.data(), numChannels, numSamples,
                           engine->deltaListenBand() >= 0 || engine->deltaListenAll());
    }

    // Fields shared between the audio thread, the message thread and the timer; the comments of
    // each method say which lock covers which field.
    QuarnelEqAudioProcessor& owner;
    std::unique_ptr<EqEngine> engine = std::make_unique<EqEngine>();
    RawParams raw;
    // Null in own mode; in chain mode the external source that every parameter read and state call
    // goes through.
    qn::parameters::ExternalParameterSource* source = nullptr;
    // Cleared on prepare and release, so the next change check compares against a fresh stamp.
    qn::parameters::ReadStamp readStamp;
    // Sized preparedChannels by preparedBlockSize in prepareToPlay, which is why longer host
    // blocks are processed in pieces.
    juce::AudioBuffer<float> dry;
    EqOutputMix outputMix;
    AnalyzerEngine analyzer;
    EqAnalyzerTaps analyzerTaps;
    // Stays null unless the constructor registered this processor in the directory.
    juce::Uuid instanceId = juce::Uuid::null();

    // Guards analyzerUsers only; the analyzer is active exactly while the count is above zero.
    std::mutex usersMutex;
    int analyzerUsers = 0;

    EqMeters meters;
    double sampleRate = 0.0;
    // Stays 0 until prepareToPlay runs, and processBlock does nothing while it is 0.
    int preparedBlockSize = 0;
    int preparedChannels = 0;

    // Mutable so that the const uiSettings can lock it and refresh the cached label.
    mutable std::mutex uiMutex;
    EqUiSettings ui;
    mutable juce::String lastKnownLabel;

    EqAutoGain autoGain;
    bool holdsAnalyzer = false;
    // Set once in the constructor for the chosen mode; for an unknown id it reads 0.
    EqAutoGain::ParameterReader parameterReader;

    std::unique_ptr<Ticker> ticker;

private:
    std::vector<double> spectrumFrequencies, spectrumPowers;
};

//==============================================================================
qn::directory::InstanceDirectory& eqInstanceDirectory()
{
    // A function-local static, built on first use and shared by every EQ processor in the process.
    static qn::directory::InstanceDirectory directory;
    return directory;
}

// Own mode caches raw readers from the own tree state. Chain mode first checks that the source
// matches the EQ layout exactly and throws on any mismatch, then takes its raw readers from the
// source.
QuarnelEqAudioProcessor::QuarnelEqAudioProcessor (bool registerInDirectory, qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                            parameterSource, &createParameterLayout)
    , impl (std::make_unique<Impl> (*this))
{
    setLatencySamples (0);

    if (source == nullptr)
    {
        cacheRawParams (*ownState, impl->raw);

        // The lambda keeps a raw pointer to ownState, which is why the destructor frees impl
        // before ownState.
        impl->parameterReader = [state = ownState.get()] (const juce::String& id)
        {
            const auto* value = state->getRawParameterValue (id);
            return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
        };
    }
    else
    {
        if (qn::parameters::findSourceMismatch (&createParameterLayout, *source) != qn::parameters::SourceMismatch::none)
            throw std::invalid_argument ("Incompatible external EQ parameter source");

        fillRawParams ([this] (const juce::String& id) { return source->rawParameter (id); }, impl->raw);
        impl->source = source;

        impl->parameterReader = [s = source] (const juce::String& id)
        {
            const auto reader = s->rawParameter (id);
            return reader.isValid() ? reader() : 0.0f;
        };
    }

    // If registration yields no id, instanceId stays null and the directory-related calls skip
    // this processor.
    if (registerInDirectory)
        if (const auto id = qn::directory::registerOnMessageThread (eqInstanceDirectory(), *this))
            impl->instanceId = *id;

    // In own mode this does nothing; in chain mode it loads the source's stored UI tree.
    pullUiSettings();
}

// Unregistering comes first so the directory never lists a processor that is being torn down.
QuarnelEqAudioProcessor::~QuarnelEqAudioProcessor()
{
    if (! impl->instanceId.isNull())
        qn::directory::unregisterOnMessageThread (eqInstanceDirectory(), impl->instanceId);

    // Before the pointer goes: a tick reaches the analyzer users through it.
    impl->detachTicker();
    impl.reset();
    // ownState goes after impl, whose parameter reader still points into it.
    ownState.reset();
}

const juce::String QuarnelEqAudioProcessor::getName() const
{
    return "QN EQ";
}

bool QuarnelEqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return qn::vorn::runtime::isSameMonoOrStereoInPlace (layouts);
}

// Channels are clamped to 0..2, so 6 in and 6 out prepare 2. A negative block size becomes 0, and
// processBlock then leaves audio untouched.
void QuarnelEqAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto& d = *impl;
    const auto channels = juce::jlimit (0, 2, juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    const auto blockSize = juce::jmax (0, maximumBlockSize);

    d.engine->prepare (sampleRate, blockSize);
    d.readStamp = {};

    {
        // The tick reads the raw parameters too.
        const std::lock_guard lock (d.ticker->mutex);

        // In own mode the raw readers are rebuilt under the ticker lock, because the tick reads
        // them.
        if (ownState != nullptr)
            cacheRawParams (*ownState, d.raw);
    }

    // The engine gets its frame here, so the first block takes one again only if a value changed since: on a
    // new instance's first block every value would come from memory that the activation has left cold.
    // The stamp comes first, so a value written during the snapshot still counts as changed.
    if (d.source != nullptr)
        d.source->readsChangedSince (d.readStamp);

    d.engine->publishFrame (snapshotRawParams (d.raw));

    // The dry scratch is cleared so that no stale samples from an earlier preparation remain.
    d.dry.setSize (channels, blockSize);
    d.dry.clear();
    d.analyzerTaps.prepare (channels, blockSize);
    d.preparedBlockSize = blockSize;
    d.preparedChannels = channels;

    // The output mix starts from the current bypass state, so the first block does not fade from
    // the opposite one.
    d.outputMix.prepare (sampleRate, globalBypassOn (d.raw));

    d.analyzer.prepare (sampleRate, blockSize);

    d.meters.prepare (channels);
    d.sampleRate = sampleRate;

    {
        const std::lock_guard lock (d.ticker->mutex);
        // Auto-gain is prepared under the lock because a running tick measures into it.
        d.autoGain.prepare (sampleRate);
    }

    d.ticker->startTimer (66);
}

void QuarnelEqAudioProcessor::releaseResources()
{
    auto& d = *impl;
    // Stopping the timer first means no new tick is scheduled; the lock below then waits for one
    // that is already running.
    d.ticker->stopTimer();

    {
        // A tick already under way finishes first.
        const std::lock_guard lock (d.ticker->mutex);

        // Handing back the tick's analyzer hold keeps the user count balanced, so the analyzer can
        // switch off.
        if (d.holdsAnalyzer)
        {
            releaseAnalyzer();
            d.holdsAnalyzer = false;
        }
    }

    d.engine->reset();
    d.readStamp = {};
}

void QuarnelEqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& d = *impl;

    // Before preparation, or after one with a block size of 0, the buffer passes through
    // unchanged.
    if (d.preparedBlockSize <= 0)
        return;

    // Channels beyond the prepared count are left as they are; a 2-channel buffer prepared for 1
    // processes only channel 0.
    const auto channels = std::min (buffer.getNumChannels(), d.preparedChannels);
    // For example, with 1000 samples and a prepared size of 512, the loop runs pieces of 512 and
    // 488.
    const auto total = buffer.getNumSamples();

    // Longer blocks than prepared run in pieces, so the scratch buffers always suffice.
    for (int start = 0; start < total; start += d.preparedBlockSize)
        d.processPiece (buffer, start, std::min (d.preparedBlockSize, total - start), channels);
}

juce::AudioProcessorEditor* QuarnelEqAudioProcessor::createEditor()
{
    return new qn::ui::QuarnelEqEditor (*this);
}

//==============================================================================
void QuarnelEqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Parameters come from the source in chain mode and from the own tree state otherwise; the UI
    // tree is added to the same tree.
    auto tree = source != nullptr ? writeEqState (source->parameterState()) : writeEqState (*ownState);
    writeUiTree (tree, uiSettings());

    // If the tree cannot become XML, destData is left as it is.
    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuarnelEqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree tree;

    // A null, empty or non-XML blob leaves the tree invalid, and the readers below receive it
    // anyway.
    if (data != nullptr && sizeInBytes > 0)
        if (const auto xml = getXmlFromBinary (data, sizeInBytes))
            tree = juce::ValueTree::fromXml (*xml);

    bool accepted = false;

    if (source != nullptr)
    {
        const auto parameters = readEqParameters (tree);
        // In chain mode the state counts as accepted only if it parses and the source takes it.
        accepted = parameters.has_value() && source->setParameterState (*parameters);
    }
    else
    {
        // The load lock is held for the whole read, so the undo manager treats it as a load.
        const auto loading = undo.lockForLoad();
        accepted = readEqState (*ownState, tree);
    }

    if (accepted)
    {
        // UI settings load only with accepted parameters. Propagation hands them on to the chain
        // source as well.
        if (const auto settings = readUiTree (tree))
            applyUiSettings (*settings, true);
    }
    else if (ownState != nullptr)
    {
        // A fresh tree of the current values (the tree state would reset parameters missing from an
        // empty one); the history goes as on a load.
        const auto loading = undo.lockForLoad();
        ownState->replaceState (ownState->copyState());
    }
}

void QuarnelEqAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    qn::directory::updateTrackPropertiesOnMessageThread (eqInstanceDirectory(), impl->instanceId, properties);
}

//==============================================================================
void QuarnelEqAudioProcessor::flushParameterState()
{
    // Both calls are made for their side effect; the results are discarded. Copying a JUCE tree
    // state writes the current parameter values into its tree.
    if (source != nullptr)
        juce::ignoreUnused (source->parameterState());
    else
        juce::ignoreUnused (ownState->copyState());
}

//==============================================================================
void QuarnelEqAudioProcessor::setDeltaListenBand (int band) noexcept
{
    // Out-of-range bands become -1: 24 or -3 turn audition off, while 5 selects band 5.
    impl->engine->setDeltaListenBand (band >= 0 && band < numBands ? band : -1);
}

int QuarnelEqAudioProcessor::deltaListenBand() const noexcept { return impl->engine->deltaListenBand(); }

void QuarnelEqAudioProcessor::setDeltaListenAll (bool shouldListen) noexcept { impl->engine->setDeltaListenAll (shouldListen); }

bool QuarnelEqAudioProcessor::deltaListenAll() const noexcept { return impl->engine->deltaListenAll(); }

void QuarnelEqAudioProcessor::setSoloBand (int band) noexcept
{
    impl->engine->setSoloBand (band >= 0 && band < numBands ? band : -1);
}

int QuarnelEqAudioProcessor::soloBand() const noexcept { return impl->engine->getSoloBand(); }

//==============================================================================
AnalyzerEngine& QuarnelEqAudioProcessor::analyzer() noexcept { return impl->analyzer; }

void QuarnelEqAudioProcessor::acquireAnalyzer()
{
    const std::lock_guard lock (impl->usersMutex);

    // Only the 0 to 1 transition switches the analyzer on; further users only count.
    if (++impl->analyzerUsers == 1)
        impl->analyzer.setActive (true);
}

void QuarnelEqAudioProcessor::releaseAnalyzer()
{
    const std::lock_guard lock (impl->usersMutex);

    // An extra release at zero is ignored, so the count never goes negative.
    if (impl->analyzerUsers == 0)
        return;

    if (--impl->analyzerUsers == 0)
        impl->analyzer.setActive (false);
}

juce::Uuid QuarnelEqAudioProcessor::instanceId() const { return impl->instanceId; }

//==============================================================================
int QuarnelEqAudioProcessor::meterChannelCount() const noexcept
{
    return impl->meters.channelCount();
}

float QuarnelEqAudioProcessor::inputPeak (int channel) const noexcept
{
    return impl->meters.inputPeak (channel);
}

float QuarnelEqAudioProcessor::outputPeak (int channel) const noexcept
{
    return impl->meters.outputPeak (channel);
}

float QuarnelEqAudioProcessor::dynamicGainDb (int band) const noexcept
{
    return impl->meters.dynamicGainDb (band);
}

float QuarnelEqAudioProcessor::bandLevelDb (int band) const noexcept
{
    return impl->meters.bandLevelDb (band);
}

float QuarnelEqAudioProcessor::autoGainDb() const noexcept { return impl->autoGain.displayedGainDb(); }

//==============================================================================
EqUiSettings QuarnelEqAudioProcessor::uiSettings() const
{
    // The stored settings and the label are read under uiMutex. The directory is only read on the
    // message thread; elsewhere, or when no entry matches, the last label seen stays.
    EqUiSettings settings;

    {
        const std::lock_guard lock (impl->uiMutex);
        settings = impl->ui;

        // The directory is the message thread's; elsewhere the label last seen there serves.
        if (impl->instanceId.isNull())
            impl->lastKnownLabel = {};
        else if (juce::MessageManager::existsAndIsCurrentThread())
            for (const auto& entry : eqInstanceDirectory().snapshot())
                if (entry.id == impl->instanceId)
                    impl->lastKnownLabel = entry.label;

        settings.instanceName = impl->lastKnownLabel;
    }

    settings.analyzer = impl->analyzer.settings();
    return settings;
}

void QuarnelEqAudioProcessor::applyUiSettings (const EqUiSettings& requested, bool propagate)
{
    // Everything below uses the sanitised copy, never the requested values.
    const auto settings = requested.sanitised();

    // Only with propagate: pullUiSettings passes false, so settings that came from the source are
    // not written back to it.
    if (source != nullptr && propagate)
    {
        juce::ValueTree tree ("QuarnelEQ");
        writeUiTree (tree, settings);
        source->setUiState (tree.getChildWithName ("UI"));
    }

    {
        const std::lock_guard lock (impl->uiMutex);
        impl->ui = settings;

        // The cached label takes a non-empty name only for a registered processor, so uiSettings
        // reports it even off the message thread.
        if (! impl->instanceId.isNull() && settings.instanceName.isNotEmpty())
            impl->lastKnownLabel = settings.instanceName;
    }

    impl->analyzer.setSettings (settings.analyzer);

    if (settings.instanceName.isNotEmpty() && ! impl->instanceId.isNull())
    {
        // The rename runs on the message thread and only when the label differs, so applying the
        // same name twice renames once.
        qn::directory::runOnMessageThread ([id = impl->instanceId, name = settings.instanceName]
                         {
                             auto& directory = eqInstanceDirectory();

                             for (const auto& entry : directory.snapshot())
                                 if (entry.id == id && entry.label != name)
                                     directory.rename (id, name);
                         });
    }
}

void QuarnelEqAudioProcessor::pullUiSettings()
{
    if (source == nullptr)
        return;

    // The source's UI tree is wrapped under a "QuarnelEQ" root, so that readUiTree reads it like a
    // saved state.
    juce::ValueTree tree ("QuarnelEQ");

    if (const auto ui = source->uiState(); ui.isValid())
        tree.appendChild (ui, nullptr);

    if (const auto settings = readUiTree (tree))
        applyUiSettings (*settings, false);
}

void QuarnelEqAudioProcessor::runAutoGainTick()
{
    // This takes the timer's own lock, so a manual tick and a timer tick never overlap. Unlike the
    // timer, it does not check the ticker's owner.
    const std::lock_guard lock (impl->ticker->mutex);
    impl->tick();
}

} // namespace qn::plugin
