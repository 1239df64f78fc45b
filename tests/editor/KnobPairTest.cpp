/*
 * Tests knobPairFor, which picks the parameters a module card's knob pair binds to. Each module
 * type index gets a fixed pair. For type 0 given an editor, it asks the module for the selected
 * band and binds that band's gain and frequency. A stub module stands in for any type index and
 * counts how often the band is asked. The last test builds real modules from ModuleTypeTable and
 * checks that every returned id names one of their parameters.
 */
#include "editor/KnobPair.h"
#include "engine/InertAudioProcessor.h"
#include "engine/ModuleTypeTable.h"
#include "tests/support/PlaceholderEditor.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui
{
// Found by argument-dependent lookup, so it lives in the pair's own namespace.
void PrintTo (const KnobPair& p, std::ostream* os)
{
    *os << "{" << p.primaryId << ", " << p.secondaryId << ", " << p.primaryLabel << ", " << p.secondaryLabel << ", "
        << p.showsReduction << ", " << p.chipDecimals << "}";
}

namespace
{

/** A module of any type index whose editor reports a chosen band and counts the questions. */
struct StubModule final : PlaceholderEditorModule
{
    int type = 0;
    // A band of -1 reports that no band is selected.
    int band = -1;
    // This is mutable because selectedBand is const but still has to count each call.
    mutable int bandQuestions = 0;
    runtime::InertAudioProcessor owned;

    int32_t typeIndex() const override { return type; }
    juce::String displayName() const override { return "Stub"; }
    juce::AudioProcessor& processor() override { return owned; }
    void messageThreadTick() override {}
    int32_t latencySamples (double, int32_t) const override { return 0; }
    bool acceptsState (const void*, int32_t) const override { return false; }
    void resetToDefaults() override {}
    bool wantsSidechain() const override { return false; }
    bool isListening() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }
    juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override { return new PlaceholderEditor (owned, "Stub"); }
    void setListen (int32_t) override {}
    std::array<Size, 3> editorSizes() const override { return {}; }
    juce::RangedAudioParameter* findParameter (const juce::String&) override { return nullptr; }
    float gainReductionDb() const override { return 0.0f; }
    juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    int32_t selectedBand (juce::AudioProcessorEditor&) const override
    {
        ++bandQuestions;
        return band;
    }
};

TEST (KnobPair, EachModuleTypeHasItsPair)
{
    // Types 6 and -1 have no entry and expect a default-constructed, empty pair. Only type 2 shows
    // its chip with 1 decimal; the others use -1.
    const std::vector<std::pair<int, KnobPair>> cases {
        { 0, { "out_gain", "", "Out Gain", "", false, -1 } },
        { 1, { "threshold_db", "ratio", "Threshold", "Ratio", true, -1 } },
        { 2, { "threshold_db", "range_db", "Threshold", "Range", true, 1 } },
        { 3, { "threshold_db", "ratio", "Threshold", "Ratio", true, -1 } },
        { 4, { "threshold", "out_ceiling", "Threshold", "Ceiling", true, -1 } },
        { 5, { "drive", "mix", "Drive", "Mix", false, -1 } },
        { 6, {} },
        { -1, {} },
    };

    StubModule module;
    // With band 7, any unexpected question would turn the pair into b07 ids and also raise the
    // count checked at the end.
    module.band = 7; // only an EQ asks, and only with an editor
    const std::unique_ptr<juce::AudioProcessorEditor> editor (module.createEditor ({}));

    for (const auto& [type, expected] : cases)
    {
        module.type = type;
        // With no editor, even type 0 must return its plain pair without asking for a band.
        EXPECT_EQ (knobPairFor (module, nullptr), expected) << type;
        // Type 0 is skipped with an editor, because there it would ask, get band 7, and no longer
        // match the plain pair.
        if (type != 0)
        {
            EXPECT_EQ (knobPairFor (module, editor.get()), expected) << type;
        }
    }
    // Zero questions confirms that no non-EQ type asked, and that type 0 did not ask without an
    // editor.
    EXPECT_EQ (module.bandQuestions, 0);
}

TEST (KnobPair, AnEqEditorWithABandSelectedFollowsThatBand)
{
    struct Case
    {
        int band;
        bool withEditor;
        KnobPair expected;
        int questions;
    };

    // Band numbers are written with two digits, so 4 becomes "b04". A band of -1 is still asked
    // once but falls back to the out_gain pair. Without an editor, band 5 is never asked.
    const std::vector<Case> cases {
        { 0, true, { "b00_gain", "b00_freq", "Gain", "Freq", false, 0 }, 1 },
        { 4, true, { "b04_gain", "b04_freq", "Gain", "Freq", false, 0 }, 1 },
        { 23, true, { "b23_gain", "b23_freq", "Gain", "Freq", false, 0 }, 1 },
        { -1, true, { "out_gain", "", "Out Gain", "", false, -1 }, 1 },
        { 5, false, { "out_gain", "", "Out Gain", "", false, -1 }, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh module per case starts its question count at zero.
        StubModule module;
        module.band = c.band;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (module.createEditor ({}));

        EXPECT_EQ (knobPairFor (module, c.withEditor ? editor.get() : nullptr), c.expected) << c.band;
        EXPECT_EQ (module.bandQuestions, c.questions) << c.band;
    }
}

TEST (KnobPair, EveryIdNamesAParameterOfTheRealModule)
{
    test::TestChain chain;

    // Types 0 to 5 are the ones with a non-empty pair in the table test above.
    for (int type = 0; type < 6; ++type)
    {
        const auto source = chain.newestSource ({ type, 1 });
        const auto module = ModuleTypeTable::create (type, source.get());
        ASSERT_NE (module, nullptr) << type;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEditor ({}));

        const auto pair = knobPairFor (*module, editor.get());
        EXPECT_NE (module->findParameter (pair.primaryId), nullptr) << type << " " << pair.primaryId;
        // Type 0 without a selected band has an empty secondary id, so there is nothing to look
        // up.
        if (pair.secondaryId.isNotEmpty())
        {
            EXPECT_NE (module->findParameter (pair.secondaryId), nullptr) << type << " " << pair.secondaryId;
        }
    }

    // The band ids an EQ card binds to once a band is selected.
    const auto eq = ModuleTypeTable::create (0, chain.newestSource ({ 0, 1 }).get());
    // The first and last band ids cover both ends of the range that an EQ card can bind to.
    for (const auto* id : { "b00_gain", "b00_freq", "b23_gain", "b23_freq" })
        EXPECT_NE (eq->findParameter (id), nullptr) << id;
}

} // namespace
} // namespace qn::vorn::ui
