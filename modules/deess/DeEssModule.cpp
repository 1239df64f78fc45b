/*
 * Adapts the de-esser processor to the host's Module interface. A DeEssModule owns one
 * DeEssProcessor built from an external parameter source and passes parameter lookup, state,
 * listening and reduction readings on to it. It reports latency from the raw lookahead parameter.
 * Editor calls receive the editor that createEditor made and reach it through a reference cast.
 * The class sits in an anonymous namespace, so makeDeEssModule is the only way to build one.
 */
#include "modules/deess/DeEssModule.h"

#include "engine/Identity.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/deess/DeEssEditor.h"
#include "modules/deess/DeEssProcessor.h"

namespace qn::vorn
{

namespace
{
    class DeEssModule final : public Module
    {
    public:
        // lookaheadRead is declared after owned, so the processor exists before its raw parameter
        // is read.
        explicit DeEssModule (parameters::ExternalParameterSource* source)
            : owned (source)
            , lookaheadRead (owned.rawParameter ("lookahead_ms"))
        {
        }

        // Type index 2 also selects the display name.
        int32_t typeIndex() const override { return 2; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }

        void messageThreadTick() override
        {
            // Without an external source there is nothing to refresh the latency from.
            if (owned.hasExternalSource())
                owned.updateLatency();
        }

        // The lookahead decides, so that a change counts at once and not only after the next tick.
        int32_t latencySamples (double sampleRate, int32_t) const override
        {
            // Reads the raw parameter directly, and the block-size argument plays no part.
            return deess::lookaheadToSamples (lookaheadRead(), sampleRate);
        }

        // Any state data is accepted; the processor decides what to do with it.
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return false; }
        // Listen mode -1 is off, so both the delta and the band modes count as listening.
        bool isListening() const override { return owned.listenMode() != -1; }
        float maxLatencyMs() const override { return 20.0f; }
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override
        {
            return new deess::ui::DeEssEditor (owned, context);
        }

        // On plays what the de-esser removes (mode 0), off stops listening (-1).
        void setListen (int32_t mode) override { owned.setListenMode ((int) (uint8_t) mode - 1); }

        std::array<Size, 3> editorSizes() const override
        {
            // Copies the width and height of the first three presets, one for each size slot.
            std::array<Size, 3> sizes {};
            const auto& presets = deess::ui::DeEssEditor::sizePresets;

            for (size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = { presets[i].width, presets[i].height };

            return sizes;
        }

        // A reference cast: an editor of another module type raises std::bad_cast.
        static deess::ui::DeEssEditor& own (juce::AudioProcessorEditor& editor) { return dynamic_cast<deess::ui::DeEssEditor&> (editor); }

        int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override
        {
            // The drawer adds height only while it is open.
            return own (editor).isDrawerOpen() ? deess::ui::DeEssEditor::drawerHeight : 0;
        }

        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return editorStatusOf (own (editor)); }

        void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) override { own (editor).setAdvancedOpen (open); }
        // The de-esser has no bands, so only the type check of the cast remains.
        void focusBand (juce::AudioProcessorEditor& editor, int32_t) override { own (editor); }

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            own (editor).setTheme ({ (qn::ui::ThemeId) themeId, muted });
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override { own (editor).setTooltipsEnabled (enabled); }

        // The strip's tick keeps no state: forty of them simply bring the detection level up to date.
        void settleEditor (juce::AudioProcessorEditor& editor) override
        {
            auto& controls = own (editor).controls();

            for (int i = 0; i < 40; ++i)
                controls.timerCallback();
        }

        int32_t selectedBand (juce::AudioProcessorEditor& editor) const override
        {
            own (editor);
            // -1 reports that no band is selected.
            return -1;
        }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return owned.gainReductionDb(); }
        // No parameter is linked to another.
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        deess::DeEssProcessor owned;
        const parameters::RawParameterRead lookaheadRead;
    };
} // namespace

std::unique_ptr<Module> makeDeEssModule (parameters::ExternalParameterSource* source)
{
    // Each call builds a new module with its own processor.
    return std::make_unique<DeEssModule> (source);
}

} // namespace qn::vorn
