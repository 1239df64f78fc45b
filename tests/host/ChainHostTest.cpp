/*
 * Loads the built plugin through a test host and checks what the host sees: parameter order, names
 * and host ids against a golden catalogue, the bypass parameter and reported latency, and state
 * save and load. hostIdOf recomputes each parameter's expected host id from its catalogue id, and
 * parameterNamed finds parameters by display name. Other tests confirm that empty or garbled state
 * is ignored and that a compressor switched on late matches one that was on from the start.
 */
#include "engine/ParameterCatalogue.h"
#include "tests/support/ModuleLayout.h"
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

    // Masking keeps the value within the positive range of a signed 32-bit integer.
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

    // Callers that dereference the result straight away depend on the name existing.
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
    // The extra line is the golden file's header, so data row r sits at golden[r + 1].
    ASSERT_EQ (golden.size(), qn::vorn::schema::catalogueSize + 1);

    for (int row = 0; row < parameters.size(); ++row)
    {
        const auto& id = catalogue[(size_t) row].id;
        // Column 1 holds the parameter id and column 2 its display name.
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
    // A freshly loaded plugin starts unbypassed.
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
    // The value is read back rather than assuming 0.25, so the comparison after reloading uses
    // what the parameter actually holds.
    const auto changed = gain->getValue();

    const auto first = stateOf (*plugin);
    ASSERT_GT (first.getSize(), 0u);

    plugin->setStateInformation (first.getData(), (int) first.getSize());
    // Loading a saved state and saving again must reproduce it byte for byte.
    EXPECT_EQ (stateOf (*plugin), first);

    auto fresh = PluginHost::load();
    ASSERT_NE (fresh, nullptr);
    // A fresh instance holds only the factory state, so it must differ; this proves the changed
    // threshold is in the saved data.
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

    // sizeof includes the terminating null character.
    const char garbage[] = "not a state at all";
    const auto half = juce::MemoryBlock (before.getData(), before.getSize() / 2);

    plugin->setStateInformation (garbage, (int) sizeof (garbage));
    plugin->setStateInformation (half.getData(), (int) half.getSize());
    // A zero size with valid data tests the empty case on its own.
    plugin->setStateInformation (before.getData(), 0);

    EXPECT_EQ (stateOf (*plugin), before);
}

TEST (ChainHost, AModuleSwitchedOnLateSoundsAsIfItHadBeenOnAllAlong)
{
    // Two instances take the same noise through a hard-set compressor; one has it on from the start, the
    // other switches it on after a second. An off module keeps processing, so once the 10 ms power fade
    // is over the late one sounds exactly as the other: its envelope does not start from rest.
    const qn::test::ModuleLayout comp { 1 };
    // Both instances are set up identically, apart from when their compressor is switched on.
    std::unique_ptr<juce::AudioPluginInstance> instances[] { PluginHost::load(), PluginHost::load() };

    for (auto& plugin : instances)
    {
        ASSERT_NE (plugin, nullptr);
        // The parameters take normalised values, so the plain values (-40 dB, ratio 10) are
        // converted through the module's layout.
        parameterNamed (*plugin, "Comp 1: Threshold")->setValueNotifyingHost (comp.normalised ("threshold_db", -40.0f));
        parameterNamed (*plugin, "Comp 1: Ratio")->setValueNotifyingHost (comp.normalised ("ratio", 10.0f));
        PluginHost::prepare (*plugin, 48000.0, 512);
    }

    auto& alwaysOn = *instances[0];
    auto& late = *instances[1];
    parameterNamed (alwaysOn, "Comp 1: Power")->setValueNotifyingHost (1.0f);

    juce::Random random (3);
    // The shared generator advances on each call, so before and after are different noise, but
    // each is fed to both instances.
    const auto noise = [&random]
    {
        juce::AudioBuffer<float> buffer (2, 48000);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    };

    const auto before = noise();
    const auto onBefore = PluginHost::render (alwaysOn, before, 512);
    const auto lateBefore = PluginHost::render (late, before, 512);
    // Compares the RMS of the second half-second of channel 0: the compressed output must be below
    // half of the uncompressed level.
    EXPECT_LT (onBefore.getRMSLevel (0, 24000, 24000), 0.5f * lateBefore.getRMSLevel (0, 24000, 24000)) << "the compressor acts";
    EXPECT_EQ (late.getLatencySamples(), 0);

    parameterNamed (late, "Comp 1: Power")->setValueNotifyingHost (1.0f);
    const auto after = noise();
    const auto onAfter = PluginHost::render (alwaysOn, after, 512);
    const auto lateAfter = PluginHost::render (late, after, 512);

    // The comparison starts at sample 1024, well after the 10 ms fade (480 samples at 48 kHz).
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1024; i < after.getNumSamples(); ++i)
            ASSERT_NEAR (lateAfter.getSample (ch, i), onAfter.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
}
