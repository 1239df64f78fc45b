#include "engine/Identity.h"
#include "engine/ModuleTypeTable.h"
#include "engine/VornV3Processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

using qn::vorn::VornV3Processor;

namespace
{
constexpr int block = 256;

bool hasType (const VornV3Processor& processor, int type)
{
    for (const auto& id : processor.liveModules())
        if (id.type == type)
            return true;

    return false;
}

/** Every module type live and powered, so each one's state crosses the second prepare. */
void powerEveryType (VornV3Processor& processor)
{
    for (int type = 0; type < qn::vorn::schema::numModuleTypes; ++type)
    {
        if (! hasType (processor, type))
        {
            ASSERT_TRUE (processor.addModule (type)) << type;
        }
    }

    for (const auto& id : processor.liveModules())
        processor.hostParameterForId (qn::vorn::schema::powerParameterId (id))->setValueNotifyingHost (1.0f);

    // Keyed from the sidechain where it can be, so a module left on a stale sidechain layout is heard.
    for (const auto* id : { "comp.sc_external", "gate.sc_source" })
    {
        auto* parameter = processor.hostParameterForId (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (1.0f);
    }
}

void prepare (VornV3Processor& processor, double rate, juce::AudioChannelSet main = juce::AudioChannelSet::stereo(),
              juce::AudioChannelSet sidechain = juce::AudioChannelSet::stereo())
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = main;
    layout.outputBuses.getReference (0) = main;
    layout.inputBuses.getReference (1) = sidechain;
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

/** Noise in bursts on the main and sidechain channels, loud enough to move every detector. */
juce::AudioBuffer<float> bursts (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> signal (channels, samples);
    juce::Random random (seed);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            signal.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * ((i / 3000) % 2 == 0 ? 0.9f : 0.01f));

    return signal;
}

juce::AudioBuffer<float> render (VornV3Processor& processor, juce::AudioBuffer<float> signal)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, juce::jmin (block, signal.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    return signal;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

// A host that activates, runs, deactivates and activates again must hear what a new instance holding the
// same state would play: every envelope, delay line, crossfader and the latency start over.
TEST (ChainReprepare, ASecondPrepareSoundsLikeAFreshInstance)
{
    enum class Between { nothing, release, releaseAndAdd, releaseAndRemove, releaseAndLoad, otherRate, sidechainOff, sidechainOn };
    struct Case { const char* name; Between between; juce::AudioChannelSet main; };

    const Case cases[] {
        { "prepared twice", Between::nothing, juce::AudioChannelSet::stereo() },
        { "released between", Between::release, juce::AudioChannelSet::stereo() },
        { "mono, released between", Between::release, juce::AudioChannelSet::mono() },
        { "a module added while released", Between::releaseAndAdd, juce::AudioChannelSet::stereo() },
        { "a module removed while released", Between::releaseAndRemove, juce::AudioChannelSet::stereo() },
        { "a state loaded while released", Between::releaseAndLoad, juce::AudioChannelSet::stereo() },
        { "first prepared at another rate", Between::otherRate, juce::AudioChannelSet::stereo() },
        { "the sidechain switched off while released", Between::sidechainOff, juce::AudioChannelSet::stereo() },
        { "the sidechain switched on while released", Between::sidechainOn, juce::AudioChannelSet::stereo() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stereo = juce::AudioChannelSet::stereo(), off = juce::AudioChannelSet::disabled();
        const auto firstSidechain = c.between == Between::sidechainOn ? off : stereo;
        const auto sidechain = c.between == Between::sidechainOff ? off : stereo;

        VornV3Processor used;
        powerEveryType (used);
        prepare (used, c.between == Between::otherRate ? 44100.0 : 48000.0, c.main, firstSidechain);
        render (used, bursts (c.main.size() + firstSidechain.size(), 20000, 1));

        if (c.between != Between::nothing && c.between != Between::otherRate)
            used.releaseResources();

        if (c.between == Between::releaseAndAdd)
        {
            ASSERT_TRUE (used.addModule (0));
        }

        if (c.between == Between::releaseAndRemove)
        {
            ASSERT_TRUE (used.removeModule (used.liveModules().front()));
        }

        if (c.between == Between::releaseAndLoad)
        {
            VornV3Processor other;
            powerEveryType (other);
            ASSERT_TRUE (other.removeModule (other.liveModules().back()));
            juce::MemoryBlock state;
            other.getStateInformation (state);
            used.setStateInformation (state.getData(), (int) state.getSize());
        }

        juce::MemoryBlock state;
        used.getStateInformation (state);
        prepare (used, 48000.0, c.main, sidechain);

        VornV3Processor fresh;
        fresh.setStateInformation (state.getData(), (int) state.getSize());
        prepare (fresh, 48000.0, c.main, sidechain);

        EXPECT_EQ (used.getLatencySamples(), fresh.getLatencySamples());
        const auto input = bursts (c.main.size() + sidechain.size(), 30000, 2);
        EXPECT_TRUE (identical (render (used, input), render (fresh, input)));
    }
}

// The second of two activations in one format (a host may make it on its audio thread, having switched the
// sidechain bus in between) builds no module.
TEST (ChainReprepare, OnlyAChangedFormatOrNewModulesBuildModulesAgain)
{
    int built = 0;
    VornV3Processor processor ([&built] (int type, qn::parameters::ExternalParameterSource* source)
                               {
                                   ++built;
                                   return qn::vorn::ModuleTypeTable::create (type, source);
                               });
    powerEveryType (processor);
    const auto live = (int) processor.liveModules().size();

    const auto builtBy = [&] (auto&& step)
    {
        const auto before = built;
        step();
        return built - before;
    };

    EXPECT_EQ (builtBy ([&] { prepare (processor, 48000.0); }), live);
    EXPECT_EQ (builtBy ([&] { prepare (processor, 48000.0); }), 0);
    EXPECT_EQ (builtBy ([&] { processor.releaseResources(); processor.releaseResources(); prepare (processor, 48000.0); }), 0);
    EXPECT_EQ (builtBy ([&] { processor.releaseResources(); prepare (processor, 48000.0, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()); }), 0);
    EXPECT_EQ (builtBy ([&] { processor.releaseResources(); ASSERT_TRUE (processor.removeModule (processor.liveModules().front())); prepare (processor, 48000.0); }), 0);
    EXPECT_EQ (builtBy ([&] { prepare (processor, 44100.0); }), live - 1);
    EXPECT_EQ (builtBy ([&] { prepare (processor, 44100.0, juce::AudioChannelSet::mono()); }), live - 1);
    processor.releaseResources();
    EXPECT_EQ (builtBy ([&] { ASSERT_TRUE (processor.addModule (0)); }), 1);
    EXPECT_EQ (builtBy ([&] { prepare (processor, 44100.0, juce::AudioChannelSet::mono()); }), live);
    EXPECT_EQ (builtBy ([&] { processor.setRateAndBufferSizeDetails (44100.0, block * 2); processor.prepareToPlay (44100.0, block * 2); }), live);
}

namespace
{
/** Every module value but the chain's own set at random (seed 0 leaves the defaults): a module that kept
    anything of the activation's warm-up block would be heard under some of them. */
void randomiseModuleValues (VornV3Processor& processor, int seed)
{
    if (seed == 0)
        return;

    juce::Random random (seed);

    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

        // A module whose sidechain is listened to makes the chain mute the modules after it.
        if (withId == nullptr || withId->paramID.startsWith ("vorn.") || withId->paramID.endsWith ("sc_listen"))
            continue;

        parameter->setValueNotifyingHost (random.nextFloat());
    }
}

/** The chain with every module type on and its values from the seed, prepared as a host prepares it,
    against the same modules prepared alone and run in series: the same bits. */
void expectChainSoundsAsItsModulesAlone (int seed)
{
    std::array<std::unique_ptr<qn::vorn::Module>, qn::vorn::schema::numModuleTypes> twins;

    // Every module the chain builds gets a twin reading the same parameters, which no chain ever runs.
    VornV3Processor chain ([&twins] (int type, qn::parameters::ExternalParameterSource* source)
                           {
                               twins[(size_t) type] = qn::vorn::ModuleTypeTable::create (type, source);
                               return qn::vorn::ModuleTypeTable::create (type, source);
                           });
    powerEveryType (chain);
    randomiseModuleValues (chain, seed);
    prepare (chain, 48000.0, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled());

    std::vector<juce::AudioProcessor*> series;

    for (const auto& id : chain.liveModules())
    {
        auto& twin = twins[(size_t) id.type]->processor();
        auto layout = twin.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

        if (layout.inputBuses.size() > 1)
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();

        ASSERT_TRUE (twin.setBusesLayout (layout)) << id.type;
        twin.setRateAndBufferSizeDetails (48000.0, block);
        twin.prepareToPlay (48000.0, block);
        series.push_back (&twin);
    }

    ASSERT_EQ (series.size(), (size_t) qn::vorn::schema::numModuleTypes);

    const auto input = bursts (2, 30000, 3);
    auto expected = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < expected.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, start, juce::jmin (block, expected.getNumSamples() - start));

        for (auto* twin : series)
            twin->processBlock (view, midi);
    }

    const auto heard = render (chain, input);
    EXPECT_FALSE (identical (heard, input));
    EXPECT_TRUE (identical (heard, expected));
}
} // namespace

// A new instance warms its modules up with a silent block while it is activated: what the host then hears
// must be what the same modules play having run nothing before, each prepared on its own.
TEST (ChainActivation, ANewChainSoundsAsItsModulesPreparedAloneInSeries)
{
    expectChainSoundsAsItsModulesAlone (0);
}

TEST (ChainActivation, ANewChainSoundsAsItsModulesPreparedAloneWhateverTheirValues)
{
    for (int seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE (seed);
        expectChainSoundsAsItsModulesAlone (seed);
    }
}
