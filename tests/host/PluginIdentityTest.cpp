/*
 * Checks what a host sees of the plug-in: its description, that it processes in single precision
 * only, the bundle's module info file, the declared buses, which bus layouts it accepts and that
 * default settings pass audio bit for bit.
 */
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

using qn::test::PluginHost;

namespace
{
using Set = juce::AudioChannelSet;

// The main input and the sidechain become input buses 0 and 1, with one output bus.
juce::AudioProcessor::BusesLayout layoutOf (Set in, Set out, Set sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { in, sidechain };
    layout.outputBuses = { out };
    return layout;
}
} // namespace

TEST (PluginIdentity, HostSeesNameVendorVersionAndCategory)
{
    const auto description = PluginHost::describe();

    EXPECT_EQ (description.name, "QN Vorn");
    EXPECT_EQ (description.manufacturerName, "Quarnel Audio");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

TEST (PluginIdentity, OffersTheHostSinglePrecisionProcessingOnly)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}

TEST (PluginIdentity, BundleCarriesItsModuleInfo)
{
    EXPECT_TRUE (PluginHost::bundle().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
}

TEST (PluginBuses, DeclaresInputOutputAndDisabledSidechain)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);

    // ASSERT_EQ here stops the test before getBus indexes a bus that does not exist.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");

    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

// Each case loads a fresh instance, so a layout accepted earlier cannot affect the next. The main
// input and output must match and be mono or stereo, the sidechain may be disabled, mono or stereo
// independently of the main buses, and 5.1 is refused anywhere.
TEST (PluginBuses, AcceptsOnlyMatchingMonoOrStereoMainBuses)
{
    struct Case { const char* name; Set in, out, sidechain; bool accepted; };
    const Case cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), Set::disabled(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), Set::disabled(), true },
        { "stereo with mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true },
        { "mono with stereo sidechain", Set::mono(), Set::mono(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), Set::disabled(), false },
        { "5.1 sidechain", Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { "5.1 main", Set::create5point1(), Set::create5point1(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        auto plugin = PluginHost::load();
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->setBusesLayout (layoutOf (c.in, c.out, c.sidechain)), c.accepted) << c.name;
    }
}

TEST (PluginAudio, PassesAudioUnchanged)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);
    PluginHost::prepare (*plugin, 48000.0, 512);

    // 3000 samples is not a multiple of 512 (5 × 512 + 440).
    juce::AudioBuffer<float> input (2, 3000);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, random.nextFloat() * 1.0f - 0.5f);

    const auto output = PluginHost::render (*plugin, input, 512);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << " sample " << i;

    plugin->releaseResources();
}
