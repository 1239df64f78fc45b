/*
 * Adapts the compressor processor to the chain's Module interface. The adapter owns a
 * QuarnelCompAudioProcessor built on the slot's parameter source and keeps a raw reader of its
 * "sc_listen" parameter for the listening query. Processor queries are forwarded to that
 * processor. Every editor call first casts the editor to CompEditor and then forwards to it.
 * makeCompModule is the only way to build one.
 */
#include "modules/comp/CompModule.h"

#include "engine/Identity.h"
#include "engine/EditorStatus.h"
#include "engine/Module.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/comp/CompEditor.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"

namespace qn::vorn
{

namespace
{
    class CompModule final : public Module
    {
    public:
        // listenReader is declared after owned, so the processor is fully built before
        // rawParameter is asked for the listen parameter.
        explicit CompModule (parameters::ExternalParameterSource* source)
            : owned (false, source)
            , listenReader (owned.rawParameter ("sc_listen"))
        {
        }

        // The chain's type index for the compressor; displayName looks its name up by this same
        // index.
        int32_t typeIndex() const override { return 1; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        // The processor's reported latency passes through unchanged; the sample rate is not
        // consulted.
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        // Every piece of state data is accepted here; the processor's state reading decides what
        // it does with it.
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing inside the chain.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return true; }

        // Listening is on with delta listening, or with "sc_listen" at 0.5 or above; an invalid
        // reader counts as off.
        bool isListening() const override
        {
            return owned.isDeltaListening() || (listenReader.isValid() && listenReader() >= 0.5f);
        }

        float maxLatencyMs() const override { return 25.0f; }

        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override { return new comp::ui::CompEditor (owned, context); }

        // The chain's listen mode: any non-zero mode auditions the delta.
        void setListen (int32_t mode) override { owned.setDeltaListen (mode != 0); }

        // Three editor sizes, smallest first.
        std::array<Size, 3> editorSizes() const override { return { { { 800, 480 }, { 1100, 600 }, { 1300, 720 } } }; }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return owned.gainReductionDb(); }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

        //==============================================================================
        // A reference cast: an editor of another module raises std::bad_cast.
        static comp::ui::CompEditor& compEditor (juce::AudioProcessorEditor& editor) { return dynamic_cast<comp::ui::CompEditor&> (editor); }

        // The drawer adds its fixed height only while it is open; a closed drawer adds nothing.
        int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override
        {
            return compEditor (editor).isDrawerOpen() ? comp::ui::CompEditor::drawerHeight : 0;
        }

        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return editorStatusOf (compEditor (editor)); }

        void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) override { compEditor (editor).setAdvancedOpen (open); }
        // The band is ignored, but the cast still runs, so a foreign editor throws here as in the
        // other editor calls.
        void focusBand (juce::AudioProcessorEditor& editor, int32_t) override { (void) compEditor (editor); }

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            compEditor (editor).setTheme ({ static_cast<qn::ui::ThemeId> (themeId), muted });
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override { compEditor (editor).setTooltipsEnabled (enabled); }

        // Brings the marker and meters to the current levels at once, as after a second of display.
        void settleEditor (juce::AudioProcessorEditor& editor) override
        {
            auto& e = compEditor (editor);
            auto& history = e.getHistoryView();
            // The marker starts from 0 dB, so the ticks below move it from a known level.
            history.markerLevelDb = 0.0f;

            for (int i = 0; i < 60; ++i)
                history.timerCallback();

            // The meter panel takes a single tick after the history.
            e.getMeterPanel().timerCallback();
        }

        // The compressor has no bands, so the answer is always -1; the cast only checks the
        // editor's type.
        int32_t selectedBand (juce::AudioProcessorEditor& editor) const override
        {
            (void) compEditor (editor);
            return -1;
        }

    private:
        comp::QuarnelCompAudioProcessor owned;
        parameters::RawParameterRead listenReader;
    };
} // namespace

// The source is handed to the processor's constructor, so any exception from that constructor
// passes out of this call.
std::unique_ptr<Module> makeCompModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<CompModule> (source);
}

} // namespace qn::vorn
