#include "modules/comp/CompModule.h"

#include "engine/Identity.h"
#include "engine/PlaceholderEditor.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"

namespace qn::vorn
{

namespace
{
    class CompModule final : public PlaceholderEditorModule
    {
    public:
        explicit CompModule (parameters::ExternalParameterSource* source)
            : owned (false, source)
            , listenReader (owned.rawParameter ("sc_listen"))
        {
        }

        int32_t typeIndex() const override { return 1; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing inside the chain.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return true; }

        bool isListening() const override
        {
            return owned.isDeltaListening() || (listenReader.isValid() && listenReader() >= 0.5f);
        }

        float maxLatencyMs() const override { return 25.0f; }

        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override { return owned.createEditor(); }

        // The chain's listen mode: any non-zero mode auditions the delta.
        void setListen (int32_t mode) override { owned.setDeltaListen (mode != 0); }

        std::array<Size, 3> editorSizes() const override { return { { { 800, 480 }, { 1100, 600 }, { 1300, 720 } } }; }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return owned.gainReductionDb(); }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        comp::QuarnelCompAudioProcessor owned;
        parameters::RawParameterRead listenReader;
    };
} // namespace

std::unique_ptr<Module> makeCompModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<CompModule> (source);
}

} // namespace qn::vorn
