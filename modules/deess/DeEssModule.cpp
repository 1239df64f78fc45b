#include "modules/deess/DeEssModule.h"

#include "engine/Identity.h"
#include "engine/PlaceholderEditor.h"
#include "modules/deess/DeEssProcessor.h"

namespace qn::vorn
{

namespace
{
    class DeEssModule final : public PlaceholderEditorModule
    {
    public:
        explicit DeEssModule (parameters::ExternalParameterSource* source)
            : owned (source)
            , lookaheadRead (owned.rawParameter ("lookahead_ms"))
        {
        }

        int32_t typeIndex() const override { return 2; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }

        void messageThreadTick() override
        {
            if (owned.hasExternalSource())
                owned.updateLatency();
        }

        // The lookahead decides, so that a change counts at once and not only after the next tick.
        int32_t latencySamples (double sampleRate, int32_t) const override
        {
            return deess::lookaheadToSamples (lookaheadRead(), sampleRate);
        }

        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return false; }
        bool isListening() const override { return owned.listenMode() != -1; }
        float maxLatencyMs() const override { return 20.0f; }
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override { return owned.createEditor(); }

        // On plays what the de-esser removes (mode 0), off stops listening (-1).
        void setListen (int32_t mode) override { owned.setListenMode ((int) (uint8_t) mode - 1); }

        std::array<Size, 3> editorSizes() const override { return { { { 760, 480 }, { 900, 588 }, { 1100, 680 } } }; }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return owned.gainReductionDb(); }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        deess::DeEssProcessor owned;
        const parameters::RawParameterRead lookaheadRead;
    };
} // namespace

std::unique_ptr<Module> makeDeEssModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<DeEssModule> (source);
}

} // namespace qn::vorn
