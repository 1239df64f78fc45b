#include "engine/InertAudioProcessor.h"
#include "engine/ParameterCatalogue.h"
#include "engine/VornV3Processor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using qn::test::PluginHost;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUp = 24000; // covers the fade that follows a state load or a prepare

/** A chain state holding one gate, switched on, and nothing else, wrapped as a VST3 host stores it. */
juce::MemoryBlock gateOnlyState()
{
    qn::vorn::VornV3Processor chain;

    for (const qn::vorn::schema::Identity id : { qn::vorn::schema::Identity { 5, 1 }, { 0, 1 }, { 1, 1 }, { 4, 1 } })
        EXPECT_TRUE (chain.removeModule (id));

    EXPECT_TRUE (chain.addModule (3));

    for (auto* parameter : chain.getParameters())
        if (parameter->getName (1024) == "Gate 1: Power")
            parameter->setValueNotifyingHost (1.0f);

    juce::MemoryBlock component;
    chain.getStateInformation (component);

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (hostState, state);
    return state;
}

/** The segments of a 1 kHz tone at 48 kHz: {dBFS, samples}; -inf dBFS is silence. */
std::vector<float> tone (std::initializer_list<std::pair<double, int>> segments, double hz = 1000.0)
{
    std::vector<float> out;

    for (const auto& [db, n] : segments)
        for (int i = 0; i < n; ++i)
            out.push_back ((float) (std::pow (10.0, db / 20.0) * std::sin (juce::MathConstants<double>::twoPi * hz * (double) out.size() / rate)));

    return out;
}

/** The bundle loaded with a chain of one powered gate, whose rows a test sets as a host does. */
struct GateThroughHost
{
    GateThroughHost() : plugin (PluginHost::load (rate, blockSize)), layoutTree (layoutOwner, nullptr, "PARAMETERS", qn::vorn::schema::createModuleParameterLayout (3))
    {
        if (plugin == nullptr)
            return;

        const auto state = gateOnlyState();
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        for (auto* parameter : plugin->getParameters())
            byName[parameter->getName (1024)] = parameter;
    }

    void set (const juce::String& name, const juce::String& id, float plain)
    {
        auto* parameter = byName["Gate 1: " + name];
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (layoutTree.getParameter (id)->convertTo0to1 (plain));
    }

    /** Prepares (with a stereo sidechain when key is given) and renders silence, then main (and key);
        returns the main output after the silence.
    */
    std::vector<float> run (const std::vector<float>& main, const std::vector<float>* key = nullptr)
    {
        if (key != nullptr)
        {
            auto layout = plugin->getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (plugin->setBusesLayout (layout));
        }

        PluginHost::prepare (*plugin, rate, blockSize);
        juce::AudioBuffer<float> input (key != nullptr ? 4 : 2, warmUp + (int) main.size());
        input.clear();

        for (int c = 0; c < input.getNumChannels(); ++c)
            input.copyFrom (c, warmUp, (c < 2 ? main : *key).data(), (int) main.size());

        const auto output = PluginHost::render (*plugin, input, blockSize);
        return { output.getReadPointer (0) + warmUp, output.getReadPointer (0) + output.getNumSamples() };
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    qn::vorn::runtime::InertAudioProcessor layoutOwner;
    juce::AudioProcessorValueTreeState layoutTree;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
};

/** The gain in dB over one 1 kHz period at output sample at, against the input it delays by delay. */
double gainDbAt (const std::vector<float>& in, const std::vector<float>& out, int at, int delay)
{
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int i = at; i < at + 48; ++i)
    {
        inPeak = std::max (inPeak, std::abs (in[(size_t) (i - delay)]));
        outPeak = std::max (outPeak, std::abs (out[(size_t) i]));
    }

    return 20.0 * std::log10 ((double) outPeak / (double) inPeak);
}
} // namespace

TEST (GateThroughHost, ReportsTheLookaheadAsLatencyAndDelaysByExactlyThat)
{
    GateThroughHost host;
    ASSERT_NE (host.plugin, nullptr);
    host.set ("Range", "range_db", 0.0f);

    std::vector<float> impulse (4800, 0.0f);
    impulse[1000] = 1.0f;
    const auto out = host.run (impulse);
    EXPECT_EQ (host.plugin->getLatencySamples(), 144);

    const auto peakAt = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out.begin();
    EXPECT_EQ (peakAt, 1144);
    EXPECT_EQ (out[1144], 1.0f);

    host.set ("Lookahead", "lookahead_ms", 10.0f);
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return host.plugin->getLatencySamples() == 480; }, 2000));
}

TEST (GateThroughHost, HysteresisKeepsAnOpenGateOpenButNeverOpensOne)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<double, int>> segments;
        double expectedDb;
    };

    const Case cases[] = {
        { "stepping from -20 to -33 stays at unity", { { -20, 24000 }, { -33, 96000 } }, 0.0 },
        { "-33 from silence stays 40 dB down", { { -33, 120000 } }, -40.0 },
    };

    for (const auto& c : cases)
    {
        GateThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("Threshold", "threshold_db", -30.0f);
        host.set ("Hysteresis", "hysteresis_db", 6.0f);
        const auto in = tone (c.segments);
        const auto out = host.run (in);
        EXPECT_NEAR (gainDbAt (in, out, 110000, 144), c.expectedDb, 0.05) << c.name;
    }
}

TEST (GateThroughHost, ClosingStartsAfterLevelFallAndHoldThenFollowsTheSlope)
{
    // -20 dBFS, then -70 from sample 48000: the key falls through T at 28.8 ms, the 25 ms hold ends at 53.8 ms.
    const auto in = tone ({ { -20, 48000 }, { -70, 48000 } });
    // The gain at output sample k comes from the key at input sample k: the gain timeline starts at the
    // key's step, 3 ms of lookahead before the step reaches the output.
    const int step = 48000;
    std::map<int, std::vector<float>> outputs;

    for (const auto slope : { 0, 1, 2 })
    {
        GateThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("Release Slope", "release_slope", (float) slope);
        outputs[slope] = host.run (in);
    }

    const auto ms = [] (double t) { return (int) std::round (t * 48.0); };
    const auto& exponential = outputs[0];
    const auto& half = outputs[1];
    const auto& linear = outputs[2];

    // The gain is still unity one period before 53.8 ms and has moved one period after it.
    EXPECT_NEAR (gainDbAt (in, linear, step + ms (52.8) - 48, 144), 0.0, 1e-3);
    EXPECT_LT (gainDbAt (in, linear, step + ms (54.8), 144), -0.3);

    // Linear: 0.4 dB per ms down to the range floor.
    EXPECT_NEAR (gainDbAt (in, linear, step + ms (53.8 + 50.0), 144), -20.0, 1.0);
    EXPECT_NEAR (gainDbAt (in, linear, step + ms (53.8 + 150.0), 144), -40.0, 0.05);

    // Exponential: 1 - 1/e of the 40 dB after one release time.
    EXPECT_NEAR (gainDbAt (in, exponential, step + ms (53.8 + 150.0), 144), -25.3, 0.5);

    for (const auto t : { 20.0, 50.0, 100.0 })
    {
        const auto at = step + ms (53.8 + t);
        EXPECT_LT (gainDbAt (in, half, at, 144), gainDbAt (in, exponential, at, 144)) << t;
        EXPECT_GT (gainDbAt (in, half, at, 144), gainDbAt (in, linear, at, 144)) << t;
    }
}

TEST (GateThroughHost, AttackOpensFromTheFloorWithItsTimeConstant)
{
    GateThroughHost host;
    ASSERT_NE (host.plugin, nullptr);
    host.set ("Attack", "attack_ms", 10.0f);
    host.set ("Lookahead", "lookahead_ms", 0.0f);
    const auto in = tone ({ { -200, 48000 }, { -20, 24000 } });
    const auto out = host.run (in);
    EXPECT_NEAR (gainDbAt (in, out, 48000 + 480 - 24, 0), -14.7, 0.5);
}

TEST (GateThroughHost, KeyFilterDecidesWhereTheToneOpensTheGate)
{
    struct Case
    {
        float scLowHz;
        float thresholdDb;
        double expectedDb;
    };

    // A -12 dBFS 1 kHz tone: a 1 kHz key corner takes 6 dB off its key.
    const Case cases[] = { { 1000.0f, -19.0f, 0.0 }, { 1000.0f, -17.0f, -40.0 }, { 20.0f, -19.0f, 0.0 }, { 20.0f, -17.0f, 0.0 } };

    for (const auto& c : cases)
    {
        GateThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("Hysteresis", "hysteresis_db", 0.0f);
        host.set ("SC Low", "sc_lo_hz", c.scLowHz);
        host.set ("Threshold", "threshold_db", c.thresholdDb);
        const auto in = tone ({ { -12, 120000 } });
        const auto out = host.run (in);
        EXPECT_NEAR (gainDbAt (in, out, 110000, 144), c.expectedDb, 0.05) << c.scLowHz << " Hz, T " << c.thresholdDb;
    }
}

TEST (GateThroughHost, HostSidechainKeysTheGateWhenExternal)
{
    struct Case
    {
        const char* name;
        float source;
        float keyGainDb;
        double keyDb;
        double expectedDb;
    };

    const Case cases[] = {
        { "external -20 dBFS key", 1.0f, 0.0f, -20.0, 0.0 },
        { "internal ignores it", 0.0f, 0.0f, -20.0, -40.0 },
        { "a -60 dBFS key with +24 dB", 1.0f, 24.0f, -60.0, 0.0 },
        { "a -60 dBFS key alone", 1.0f, 0.0f, -60.0, -40.0 },
    };

    for (const auto& c : cases)
    {
        GateThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("SC Source", "sc_source", c.source);
        host.set ("SC Gain", "sc_gain_db", c.keyGainDb);
        const auto main = tone ({ { -60, 120000 } });
        const auto key = tone ({ { c.keyDb, 120000 } });
        const auto out = host.run (main, &key);
        EXPECT_NEAR (gainDbAt (main, out, 110000, 144), c.expectedDb, 0.05) << c.name;
    }
}
