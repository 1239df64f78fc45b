#include "engine/ParameterCatalogue.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

using qn::test::PluginHost;

namespace
{
// The host id of a parameter: the 31-multiplier hash of its id over UTF-32 code points, top bit cleared.
juce::uint32 hostIdOf (const juce::String& id)
{
    juce::uint32 hash = 0;

    for (auto t = id.getCharPointer(); ! t.isEmpty();)
        hash = 31u * hash + (juce::uint32) t.getAndAdvance();

    return hash & 0x7fffffffu;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}
} // namespace

TEST (ChainHost, ShowsTheCatalogueInRowOrderWithNamesAndHostIds)
{
    qn::vorn::schema::Catalogue catalogue;
    ASSERT_TRUE (qn::vorn::schema::buildParameterCatalogue (catalogue));

    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), qn::vorn::schema::catalogueSize);

    // The golden catalogue pins every row's name ("<module> <instance>: <parameter>").
    const auto golden = juce::StringArray::fromLines (juce::File (VORN_SOURCE_DIR).getChildFile ("tests/engine/data/catalogue.golden.tsv").loadFileAsString().trim());
    ASSERT_EQ (golden.size(), qn::vorn::schema::catalogueSize + 1);

    for (int row = 0; row < parameters.size(); ++row)
    {
        const auto& id = catalogue[(size_t) row].id;
        const auto fields = juce::StringArray::fromTokens (golden[row + 1], "\t", {});
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[row]);
        ASSERT_NE (hosted, nullptr);
        ASSERT_EQ (fields[1], id);
        ASSERT_EQ (hosted->getParameterID(), juce::String (hostIdOf (id))) << "row " << row << " " << id;
        ASSERT_EQ (hosted->getName (1024), fields[2]) << "row " << row << " " << id;
    }
}

TEST (ChainHost, ReportsVornBypassAsTheHostBypassAndNoLatencyOnTheFactoryChain)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Vorn: Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);

    PluginHost::prepare (*plugin, 48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST (ChainHost, StateSurvivesSaveLoadSaveAndAFreshInstance)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);

    // A value the factory state does not hold, so that the round trip carries a real change.
    auto* gain = parameterNamed (*plugin, "Comp 1: Threshold");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.25f);
    const auto changed = gain->getValue();

    const auto first = stateOf (*plugin);
    ASSERT_GT (first.getSize(), 0u);

    plugin->setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (stateOf (*plugin), first);

    auto fresh = PluginHost::load();
    ASSERT_NE (fresh, nullptr);
    EXPECT_NE (stateOf (*fresh), first);

    fresh->setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (stateOf (*fresh), first);
    EXPECT_FLOAT_EQ (parameterNamed (*fresh, "Comp 1: Threshold")->getValue(), changed);
}

TEST (ChainHost, IgnoresEmptyAndGarbledStates)
{
    auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);
    const auto before = stateOf (*plugin);

    const char garbage[] = "not a state at all";
    const auto half = juce::MemoryBlock (before.getData(), before.getSize() / 2);

    plugin->setStateInformation (garbage, (int) sizeof (garbage));
    plugin->setStateInformation (half.getData(), (int) half.getSize());
    plugin->setStateInformation (before.getData(), 0);

    EXPECT_EQ (stateOf (*plugin), before);
}
