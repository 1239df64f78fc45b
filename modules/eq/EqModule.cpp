#include "modules/eq/EqModule.h"

#include "engine/Identity.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"

#include <thread>

namespace qn::vorn
{

namespace
{
    class EqModule final : public Module
    {
    public:
        explicit EqModule (parameters::ExternalParameterSource* source)
            : owned (false, source)
        {
        }

        int32_t typeIndex() const override { return 0; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing inside the chain.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return false; }

        // A single band's delta is not a listen signal for the chain; the whole EQ's delta and a solo are.
        bool isListening() const override { return owned.deltaListenAll() || owned.soloBand() >= 0; }

        float maxLatencyMs() const override { return 1.0f; }

        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override
        {
            owned.pullUiSettings();
            return owned.createEditor();
        }

        void setListen (int32_t) override {}
        std::array<Size, 3> editorSizes() const override { return { { { 800, 480 }, { 1100, 600 }, { 1300, 720 } } }; }

        // The placeholder editor has no band-control dock, no curve view and no settings of its own.
        int32_t drawerExtraHeight (juce::AudioProcessorEditor&) const override { return 0; }
        EditorStatus editorStatus (juce::AudioProcessorEditor&) const override { return {}; }
        void setDrawerOpen (juce::AudioProcessorEditor&, bool) override {}
        void applyTheme (juce::AudioProcessorEditor&, int32_t, bool) override {}
        void setEditorTooltips (juce::AudioProcessorEditor&, bool) override {}
        int32_t selectedBand (juce::AudioProcessorEditor&) const override { return -1; }

        void focusBand (juce::AudioProcessorEditor&, int32_t band) override
        {
            if (band < 0 || band >= plugin::numBands)
                return;

            if (auto* active = owned.findParameter (plugin::bandParameterId (band, "active")); active != nullptr && active->getValue() < 0.5f)
                active->setValueNotifyingHost (1.0f);
        }

        void settleEditor (juce::AudioProcessorEditor&) override
        {
            const auto start = juce::Time::getMillisecondCounter();

            while (juce::Time::getMillisecondCounter() - start < 150)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                juce::Timer::callPendingTimersSynchronously();
            }

            juce::Timer::callPendingTimersSynchronously();
        }

        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }
        float gainReductionDb() const override { return 0.0f; }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        plugin::QuarnelEqAudioProcessor owned;
    };
} // namespace

std::unique_ptr<Module> makeEqModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<EqModule> (source);
}

} // namespace qn::vorn
