/*
 * Adapts a gate processor to the chain's Module interface. The adapter owns the processor, reports
 * latency from the raw lookahead value, and forwards editor calls to the GateEditor it creates.
 * Every editor-facing method casts the editor it receives to GateEditor with a reference
 * dynamic_cast. Band, listen and linked-parameter calls do nothing for this module.
 */
#include "modules/gate/GateModule.h"

#include "engine/Identity.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/gate/GateEditor.h"
#include "modules/gate/GateProcessor.h"

namespace qn::vorn
{

namespace
{
    class GateModule final : public Module
    {
    public:
        // owned is declared before lookaheadRead, so the processor exists by the time its raw
        // lookahead reader is taken from it.
        explicit GateModule (parameters::ExternalParameterSource* source)
            : owned (source)
            , lookaheadRead (owned.rawParameter ("lookahead_ms"))
        {
        }

        // Type index 3 also selects the display name from the schema.
        int32_t typeIndex() const override { return 3; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        // pollLatency refreshes the reported latency only when the processor runs on an external
        // source.
        void messageThreadTick() override { owned.pollLatency(); }

        // The value the delay line uses, read now: the crossfader and the line agree from the same block.
        int32_t latencySamples (double sampleRate, int32_t) const override
        {
            return gate::lookaheadToSamples (lookaheadRead(), sampleRate);
        }

        // Every payload is accepted without its contents being inspected.
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing: the values stay as they are.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return true; }
        bool isListening() const override { return false; }
        // This covers the lookahead parameter's 10 ms maximum.
        float maxLatencyMs() const override { return 15.0f; }

        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override
        {
            // The editor is allocated with new and refers to the owned processor.
            return new gate::ui::GateEditor (owned, context);
        }

        void setListen (int32_t) override {}
        std::array<Size, 3> editorSizes() const override { return { { { 760, 480 }, { 900, 588 }, { 1100, 680 } } }; }

        int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override
        {
            // The drawer adds its fixed height only while it is open; a closed drawer adds 0.
            return gateEditor (editor).isDrawerOpen() ? gate::ui::GateEditor::drawerHeight : 0;
        }

        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return editorStatusOf (gateEditor (editor)); }

        void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) override { gateEditor (editor).setDrawerOpen (open); }
        void focusBand (juce::AudioProcessorEditor&, int32_t) override {}

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            gateEditor (editor).setTheme ({ static_cast<qn::ui::ThemeId> (themeId), muted });
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override { gateEditor (editor).setTooltips (enabled); }

        // The strip's arc and the curve's dot ease toward their targets; 40 steps bring both there.
        void settleEditor (juce::AudioProcessorEditor& editor) override
        {
            auto& gate = gateEditor (editor);

            // The strip's timer runs all of its steps before the curve's timer starts.
            for (int i = 0; i < 40; ++i)
                gate.controlStrip().timerCallback();

            for (int i = 0; i < 40; ++i)
                gate.curveView().timerCallback();
        }

        // -1 reports that no band is selected.
        int32_t selectedBand (juce::AudioProcessorEditor&) const override { return -1; }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        // A relaxed load of the reduction stored after the most recent processed block.
        float gainReductionDb() const override { return owned.gainReductionDb.load (std::memory_order_relaxed); }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        static gate::ui::GateEditor& gateEditor (juce::AudioProcessorEditor& editor)
        {
            // A reference dynamic_cast throws std::bad_cast for any editor that is not a
            // GateEditor, instead of returning null.
            return dynamic_cast<gate::ui::GateEditor&> (editor);
        }

        gate::GateProcessor owned;
        const parameters::RawParameterRead lookaheadRead;
    };
} // namespace

std::unique_ptr<Module> makeGateModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<GateModule> (source);
}

} // namespace qn::vorn
