/*
 * Wraps one chain-mode limiter processor as a chain Module. Processor access, parameters, reset
 * and editor creation go to the owned processor. The drawer and band queries get fixed answers.
 * The listen flag and gain-reduction meter are read from the processor's atomics with relaxed
 * ordering. Editor calls cast the editor back to LimitEditor.
 */
#include "modules/limit/LimitModule.h"

#include "engine/Identity.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/limit/LimitEditor.h"
#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include <algorithm>

namespace qn::vorn
{
namespace
{
    class LimitModule final : public Module
    {
    public:
        explicit LimitModule (parameters::ExternalParameterSource* source)
            : owned (false, source)
        {
        }

        // The fixed type index; displayName looks its name up in the schema with it.
        int32_t typeIndex() const override { return 4; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        // The processor reports its lookahead and oversampling latency itself.
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        // Accepts every blob whatever its data and size.
        bool acceptsState (const void*, int32_t) const override { return true; }
        // Resets by handing the processor an empty state: null data and zero size.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }
        bool wantsSidechain() const override { return false; }
        // Listening means the delta solo flag is set. setListen treats any non-zero value as on.
        bool isListening() const override { return owned.deltaSolo.load (std::memory_order_relaxed); }
        float maxLatencyMs() const override { return 10.0f; }
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override { return new limit::ui::LimitEditor (owned, context); }
        void setListen (int32_t value) override { owned.deltaSolo.store (value != 0, std::memory_order_relaxed); }
        // The same sizes as the editor's Small, Medium and Large presets.
        std::array<Size, 3> editorSizes() const override { return { { { 480, 400 }, { 560, 466 }, { 672, 559 } } }; }
        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.findParameter (id); }

        // The chain passes only editors this adapter created.
        static limit::ui::LimitEditor& limitEditor (juce::AudioProcessorEditor& editor) { return static_cast<limit::ui::LimitEditor&> (editor); }

        // The limiter editor has no drawer or bands. These calls do nothing, and selectedBand
        // always returns -1.
        int32_t drawerExtraHeight (juce::AudioProcessorEditor&) const override { return 0; }
        void setDrawerOpen (juce::AudioProcessorEditor&, bool) override {}
        void focusBand (juce::AudioProcessorEditor&, int32_t) override {}
        void settleEditor (juce::AudioProcessorEditor&) override {}
        int32_t selectedBand (juce::AudioProcessorEditor&) const override { return -1; }

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            limitEditor (editor).setTheme ({ (qn::ui::ThemeId) themeId, muted });
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override { limitEditor (editor).setTooltipsEnabled (enabled); }

        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override { return editorStatusOf (limitEditor (editor)); }

        // Reports the larger of the two channel readings, so the meter shows the deeper reduction.
        float gainReductionDb() const override
        {
            return std::max (owned.reductionDb[0].load (std::memory_order_relaxed), owned.reductionDb[1].load (std::memory_order_relaxed));
        }

        // Threshold and out ceiling pair each other only while the link parameter's raw value is
        // at least 0.5. Every other id, or link off, gives null.
        juce::RangedAudioParameter* linkedParameter (const juce::String& id) override
        {
            const auto link = owned.rawParameter ("link");
            if (! link.isValid() || link() < 0.5f)
                return nullptr;

            if (id == "threshold")
                return owned.findParameter ("out_ceiling");

            if (id == "out_ceiling")
                return owned.findParameter ("threshold");

            return nullptr;
        }

    private:
        limit::QuarnelLimitAudioProcessor owned;
    };
} // namespace

// Exceptions from the processor's constructor pass straight through.
std::unique_ptr<Module> makeLimitModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<LimitModule> (source);
}

} // namespace qn::vorn
