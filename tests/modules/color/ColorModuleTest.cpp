/*
 * Tests the Color module adapter built on a test chain's newest source: its fixed identity and
 * metadata, its editor sizes, how its state check compares with the processor's own loader, and
 * that resetting restores parameters while leaving the processor's view preferences untouched. The
 * adapter is reached through makeColorModule, and its processor is cast back to
 * color::PluginProcessor so the tests can read and set fields directly.
 */
#include "modules/color/ColorModule.h"
#include "modules/color/ColorProcessor.h"
#include "modules/color/ColorState.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn
{
namespace
{
// Builds a serialised version-1 state whose lowCutOn value is 0.5 rather than fully on or off,
// plus a drive value, to separate what the adapter accepts from what the processor will load.
juce::MemoryBlock lowCutHalfOn()
{
    juce::ValueTree root (color::colorStateType);
    root.setProperty ("version", 1, nullptr);
    juce::ValueTree parameters (color::colorParametersType);
    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "lowCutOn" }, { "value", 0.5 } }), nullptr);
    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "drive" }, { "value", 0.9 } }), nullptr);
    root.appendChild (parameters, nullptr);
    return color::serialiseTree (root);
}

TEST (ColorModule, AnswersForTheColorSlotAndTestsStatesAsAProcessorOfItsOwnWould)
{
    qn::test::TestChain chain;
    const auto source = chain.newestSource ({ 5, 1 });
    const auto module = makeColorModule (source.get());
    auto& processor = dynamic_cast<color::PluginProcessor&> (module->processor());

    EXPECT_EQ (module->typeIndex(), 5);
    EXPECT_EQ (module->displayName(), "Color");
    EXPECT_FALSE (module->wantsSidechain());
    EXPECT_FALSE (module->isListening());
    EXPECT_EQ (module->maxLatencyMs(), 1.0f);
    EXPECT_EQ (module->latencySamples (48000.0, 37), 37);
    EXPECT_EQ (module->gainReductionDb(), 0.0f);
    EXPECT_EQ (module->linkedParameter ("drive"), nullptr);
    // The module is built on this source, so findParameter hands back the source's own parameter
    // object, while linkedParameter gives null for the same id.
    EXPECT_EQ (module->findParameter ("drive"), source->parameterForId ("drive"));

    const auto sizes = module->editorSizes();
    const Module::Size expected[] = { { 800, 480 }, { 1100, 600 }, { 1300, 720 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (sizes[i].width, expected[i].width);
        EXPECT_EQ (sizes[i].height, expected[i].height);
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (module->acceptsState (saved.getData(), (int32_t) saved.getSize()));
    // The same valid bytes with a size of zero are refused.
    EXPECT_FALSE (module->acceptsState (saved.getData(), 0));

    // Refused by the adapter, although this chain-mode processor loads it.
    const auto relaxed = lowCutHalfOn();
    EXPECT_FALSE (module->acceptsState (relaxed.getData(), (int32_t) relaxed.getSize()));
    processor.setStateInformation (relaxed.getData(), (int) relaxed.getSize());
    // Loading the state the adapter refused still leaves loadFailed false.
    EXPECT_FALSE (processor.loadFailed.load());

    const std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEditor ({}));
    EXPECT_NE (editor, nullptr);
}

TEST (ColorModule, ResetToDefaultsKeepsThePreferences)
{
    qn::test::TestChain chain;
    const auto source = chain.newestSource ({ 5, 1 });
    const auto module = makeColorModule (source.get());
    auto& processor = dynamic_cast<color::PluginProcessor&> (module->processor());

    auto* drive = source->parameterForId ("drive");
    // Drive is moved off its default in plain units so the reset below has something to undo; 0.25
    // is the value expected afterwards.
    drive->setValueNotifyingHost (drive->convertTo0to1 (0.9f));
    processor.theme = 4;
    processor.size = 0;
    processor.motion = 2;
    processor.editorWidth = 1000;
    processor.editorHeight = 700;
    processor.tooltipsEnabled = 0;
    // loadFailed is set here so the test can show that reset clears it, while the preference
    // fields set above keep their values.
    processor.loadFailed = true;

    module->resetToDefaults();

    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValue()), 0.25f);
    EXPECT_FALSE (processor.loadFailed.load());
    EXPECT_EQ (processor.theme.load(), 4);
    EXPECT_EQ (processor.size.load(), 0);
    EXPECT_EQ (processor.motion.load(), 2);
    EXPECT_EQ (processor.editorWidth.load(), 1000);
    EXPECT_EQ (processor.editorHeight.load(), 700);
    EXPECT_EQ (processor.tooltipsEnabled.load(), 0);
}

} // namespace
} // namespace qn::vorn
