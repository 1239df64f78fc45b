/*
 * Implements the test doubles for the older chain. ProbeProcessor gives its input delayed and
 * scaled, and records block lengths, sidechain peaks and resets. ProbeModule wraps one probe as a
 * chain module of a given type, and probeFactories builds six such modules. The file also holds a
 * listener that counts what the host hears and helpers that convert state trees to and from
 * binary. Because a chain built with probeFactories() holds ProbeModules, probeOf can cast each
 * module's processor back to its probe.
 */
#include "tests/legacy/LegacyFixtures.h"

#include "engine/Identity.h"
#include "tests/support/PlaceholderEditor.h"

#include <cmath>

namespace qn::test
{

ProbeProcessor::ProbeProcessor (bool withSidechain)
    : InertAudioProcessor ([withSidechain]
                           {
                               auto buses = BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
                               return withSidechain ? buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false) : buses;
                           }())
{
}

void ProbeProcessor::setDelay (int samples)
{
    delay.store (samples);
    // delay is what the audio path reads, and setLatencySamples is what the chain reports.
    setLatencySamples (samples);
}

bool ProbeProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Accepts only layouts whose main input and output match; refusesEveryLayout lets a test make
    // a module that the chain can't prepare.
    return ! refusesEveryLayout && layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
}

void ProbeProcessor::prepareToPlay (double, int)
{
    // A 4096-sample ring for each of two channels, so delays from 0 to 4095 read back correctly.
    line.setSize (2, 4096);
    line.clear();
    writeIndex = 0;
}

void ProbeProcessor::reset()
{
    line.clear();
    resets.fetch_add (1);
}

void ProbeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    // Every call is counted, even on an unprepared probe. Only the first 16 lengths are kept, but
    // the count goes on.
    const auto count = blocks.load();

    if (count < (int) blockLengths.size())
        blockLengths[(size_t) count] = n;

    blocks.store (count + 1);

    const auto mainChannels = getMainBusNumInputChannels();

    // Channels after the main input are the sidechain; each of two keeps its peak over the block,
    // or 0 where the buffer has no such channel.
    for (int i = 0; i < 2; ++i)
        sidechainPeaks[(size_t) i].store (mainChannels + i < buffer.getNumChannels() ? buffer.getMagnitude (mainChannels + i, 0, n) : 0.0f);

    // Before prepareToPlay the ring is empty, so the block passes untouched apart from the counts
    // above.
    if (line.getNumSamples() == 0)
        return;

    const auto d = delay.load();
    const auto g = gain.load();
    const auto capacity = line.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < juce::jmin (mainChannels, 2); ++ch)
        {
            auto* ring = line.getWritePointer (ch);
            ring[writeIndex] = buffer.getSample (ch, i);
            // Writes before it reads, so a delay of 0 gives the current sample. With d = 7 and
            // writeIndex 3, the read index is (3 - 7 + 4096) % 4096 = 4092, seven writes back.
            buffer.setSample (ch, i, g * ring[(writeIndex - d + capacity) % capacity]);
        }

        writeIndex = (writeIndex + 1) % capacity;
    }
}

void ProbeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The state is "probe:" followed by the gain as text.
    const auto text = "probe:" + juce::String (gain.load());
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void ProbeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // onLoad runs before the state is applied, so a test can act while the chain is still loading.
    if (onLoad)
        onLoad();

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), juce::jmax (0, sizeInBytes));

    // A text without the prefix leaves the gain unchanged.
    if (text.startsWith ("probe:"))
        gain.store (text.fromFirstOccurrenceOf (":", false, false).getFloatValue());
}

namespace
{
    class ProbeModule final : public qn::vorn::PlaceholderEditorModule
    {
    public:
        explicit ProbeModule (int moduleType)
            : type (moduleType)
            , probe (moduleType == 1 || moduleType == 3)
        {
        }

        int32_t typeIndex() const override { return type; }
        juce::String displayName() const override { return qn::vorn::schema::typeDisplayName (type); }
        juce::AudioProcessor& processor() override { return probe; }
        void messageThreadTick() override {}
        // Passes the processor's latency through unchanged, so setDelay alone decides what the
        // chain sees.
        int32_t latencySamples (double, int32_t reported) const override { return reported; }

        bool acceptsState (const void* data, int32_t size) const override
        {
            // Only a non-empty state that begins with "probe:" is accepted.
            return size > 0 && juce::String::fromUTF8 (static_cast<const char*> (data), size).startsWith ("probe:");
        }

        void resetToDefaults() override
        {
            probe.defaultResets.fetch_add (1);
            probe.gain.store (1.0f);
        }

        bool wantsSidechain() const override { return type == 1 || type == 3; }
        bool isListening() const override { return probe.listening.load(); }
        float maxLatencyMs() const override { return lineMs[(size_t) type]; }
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override { return nullptr; }
        void setListen (int32_t mode) override { probe.listening.store (mode != 0); }
        std::array<Size, 3> editorSizes() const override { return {}; }
        juce::RangedAudioParameter* findParameter (const juce::String&) override { return nullptr; }
        float gainReductionDb() const override { return 0.0f; }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        // Line lengths in ms indexed by type; probeFactories only builds types 0 to 5.
        static constexpr std::array<float, 6> lineMs { 1.0f, 25.0f, 20.0f, 15.0f, 10.0f, 1.0f };

        const int type;
        ProbeProcessor probe;
    };
} // namespace

qn::vorn::VornProcessor::ModuleFactories probeFactories()
{
    qn::vorn::VornProcessor::ModuleFactories factories;

    for (int type = 0; type < 6; ++type)
        factories[(size_t) type] = [type] (qn::parameters::ExternalParameterSource*) { return std::make_unique<ProbeModule> (type); };

    return factories;
}

ProbeProcessor& probeOf (qn::vorn::VornProcessor& chain, int moduleIndex)
{
    // A reference dynamic_cast throws std::bad_cast when the module isn't a probe, so this is for
    // chains from probeFactories() only.
    return dynamic_cast<ProbeProcessor&> (chain.modules[(size_t) moduleIndex]->processor());
}

//==============================================================================
HostListener::HostListener (juce::AudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

HostListener::~HostListener()
{
    processor.removeListener (this);
}

void HostListener::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Indices outside the 512 slots are dropped rather than counted.
    if (index >= 0 && index < (int) changes.size())
    {
        changes[(size_t) index].fetch_add (1);
        lastValue[(size_t) index].store (value);
    }
}

void HostListener::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Begins and ends share lastGestureIndex, so it holds the index of the latest gesture event of
    // either kind.
    lastGestureIndex.store (index);
    gestureBegins.fetch_add (1);
}

void HostListener::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    lastGestureIndex.store (index);
    gestureEnds.fetch_add (1);
}

int HostListener::total() const
{
    // Adds up value changes across all slots; gestures aren't included.
    int sum = 0;

    for (const auto& count : changes)
        sum += count.load();

    return sum;
}

//==============================================================================
juce::MemoryBlock toBinary (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    // An invalid tree gives no XML and therefore an empty block.
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

juce::ValueTree savedTree (qn::vorn::VornProcessor& chain)
{
    juce::MemoryBlock block;
    chain.getStateInformation (block);

    // Data that isn't in the binary XML form gives an invalid tree.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

} // namespace qn::test
