/*
 * Adapts a Color PluginProcessor to the chain's Module interface. The adapter owns the processor
 * and forwards state checks, default resets, parameter lookups, output-heard and latency to it. It
 * also builds the ColorEditor and passes theme and tooltip changes to it. The sidechain,
 * listening, drawer, band, gain-reduction and linked-parameter hooks return fixed answers or do
 * nothing. makeColorModule builds it from the slot's parameter source.
 */
#include "modules/color/ColorModule.h"

#include "engine/EditorSizeTable.h"
#include "engine/Identity.h"
#include "modules/color/ColorEditor.h"
#include "modules/color/ColorProcessor.h"
#include "modules/color/ColorState.h"
#include "modules/common/EditorStatusReporter.h"

namespace qn::vorn
{
namespace
{
    class ColorModule final : public Module
    {
    public:
        explicit ColorModule (parameters::ExternalParameterSource* source)
            : owned (source)
        {
        }

        // Type index 5 also picks the display name through the schema.
        int32_t typeIndex() const override { return 5; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        // The processor reports its oversampling latency itself.
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }

        /** Only what a Color processor of its own would load: switches must hold 0 or 1. */
        bool acceptsState (const void* data, int32_t size) const override
        {
            // The data is parsed into a throwaway tree, so the processor's own state is untouched.
            // A zero or negative size is rejected before any parsing.
            juce::ValueTree scratch;
            return size > 0 && color::parseColorState (data, (std::size_t) size, scratch, false);
        }

        /** A state without "Preferences": the editor's preferences stay. */
        void resetToDefaults() override
        {
            // Serialises the table defaults and loads them through the same state entry point a
            // host load uses.
            const auto defaults = color::writeColorState (color::defaultColorParameters());
            owned.setStateInformation (defaults.getData(), (int) defaults.getSize());
        }

        void setOutputHeard (bool heard) override { owned.setOutputHeard (heard); }
        bool wantsSidechain() const override { return false; }
        bool isListening() const override { return false; }
        float maxLatencyMs() const override { return 1.0f; }
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override
        {
            return new color::ColorEditor (owned, context);
        }

        void setListen (int32_t) override {}

        std::array<Size, 3> editorSizes() const override
        {
            // The three sizes are the first three rows of the shared editor size table, in order.
            std::array<Size, 3> sizes {};

            for (size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = { qn::ui::editorSizeTable[i].width, qn::ui::editorSizeTable[i].height };

            return sizes;
        }

        int32_t drawerExtraHeight (juce::AudioProcessorEditor&) const override { return 0; }

        // The status is read from the editor, not from the processor.
        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return editorStatusOf (colorEditor (editor)); }

        void setDrawerOpen (juce::AudioProcessorEditor&, bool) override {}
        void focusBand (juce::AudioProcessorEditor&, int32_t) override {}

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            // Theme and mute both go to the editor in one call; the processor is not involved.
            colorEditor (editor).setEmbeddedTheme (themeId, muted);
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override
        {
            colorEditor (editor).setEmbeddedTooltips (enabled);
        }

        void settleEditor (juce::AudioProcessorEditor&) override {}
        // -1, because Color has no bands to select.
        int32_t selectedBand (juce::AudioProcessorEditor&) const override { return -1; }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return 0.0f; }
        // Color has no linked parameters, so every id gives nullptr.
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        // Every editor passed in is one createEditor made.
        static color::ColorEditor& colorEditor (juce::AudioProcessorEditor& editor) { return static_cast<color::ColorEditor&> (editor); }

        color::PluginProcessor owned;
    };
} // namespace

std::unique_ptr<Module> makeColorModule (parameters::ExternalParameterSource* source)
{
    // If the processor's constructor throws, make_unique frees the storage and the exception
    // passes to the caller.
    return std::make_unique<ColorModule> (source);
}

} // namespace qn::vorn
