/*
 * Adapts the chain-mode EQ processor to the chain's Module interface. EqModule owns one
 * QuarnelEqAudioProcessor, built with false and the slot's source, and forwards parameter and
 * state calls to it. Each editor call first downcasts the editor to QuarnelEqEditor. For any other
 * editor it does nothing, or it returns a neutral value: zero height, an empty status or band −1.
 * The class lives in an anonymous namespace, so makeEqModule is the only way to create it.
 */
#include "modules/eq/EqModule.h"

#include "engine/EditorSizeTable.h"
#include "engine/Identity.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/QuarnelEqEditor.h"

#include <thread>

namespace qn::vorn
{

namespace
{
    class EqModule final : public Module
    {
    public:
        // Whatever the processor's constructor throws leaves this constructor, and makeEqModule,
        // unchanged.
        explicit EqModule (parameters::ExternalParameterSource* source)
            : owned (false, source)
        {
        }

        int32_t typeIndex() const override { return 0; }
        juce::String displayName() const override { return schema::typeDisplayName (typeIndex()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        // Ignores the sample rate and returns the latency the processor reports.
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        bool acceptsState (const void*, int32_t) const override { return true; }

        // Empty data changes nothing inside the chain.
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }

        bool wantsSidechain() const override { return false; }

        // A single band's delta is not a listen signal for the chain; the whole EQ's delta and a solo are.
        bool isListening() const override { return owned.deltaListenAll() || owned.soloBand() >= 0; }

        float maxLatencyMs() const override { return 1.0f; }

        // The processor pulls its UI settings before the editor is built on it. The raw pointer
        // returned is owned by the caller.
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override
        {
            owned.pullUiSettings();
            return new qn::ui::QuarnelEqEditor (owned, context);
        }

        void setListen (int32_t) override {}
        // The three sizes are the first three rows of the shared editor size table.
        std::array<Size, 3> editorSizes() const override
        {
            std::array<Size, 3> sizes {};

            for (size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = { qn::ui::editorSizeTable[i].width, qn::ui::editorSizeTable[i].height };

            return sizes;
        }

        // A drawer adds height only while the EQ editor is docked.
        int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override
        {
            const auto* eq = asEqEditor (editor);
            return eq != nullptr && eq->isDocked() ? qn::ui::QuarnelEqEditor::dockHeight : 0;
        }

        EditorStatus editorStatus (juce::AudioProcessorEditor& editor) const override
        {
            const auto* eq = asEqEditor (editor);
            return eq != nullptr ? editorStatusOf (*eq) : EditorStatus {};
        }

        void setDrawerOpen (juce::AudioProcessorEditor& editor, bool open) override
        {
            if (auto* eq = asEqEditor (editor))
                eq->setBandControlsDock (open);
        }

        void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
        {
            if (auto* eq = asEqEditor (editor))
                eq->applyTheme ({ (qn::ui::ThemeId) themeId, muted });
        }

        void setEditorTooltips (juce::AudioProcessorEditor& editor, bool on) override
        {
            if (auto* eq = asEqEditor (editor))
                eq->setTooltipsEnabled (on);
        }

        int32_t selectedBand (juce::AudioProcessorEditor& editor) const override
        {
            const auto* eq = asEqEditor (editor);
            return eq != nullptr ? eq->selectedBand() : -1;
        }

        void focusBand (juce::AudioProcessorEditor& editor, int32_t band) override
        {
            // Out-of-range bands are ignored. An inactive band is switched on first, and 1.0 is
            // the normalised true of its bool parameter.
            if (band < 0 || band >= plugin::numBands)
                return;

            if (auto* active = owned.findParameter (plugin::bandParameterId (band, "active")); active != nullptr && active->getValue() < 0.5f)
                active->setValueNotifyingHost (1.0f);

            auto* eq = asEqEditor (editor);

            if (eq == nullptr)
                return;

            // The curve reloads the parameters so that a band just activated can be selected.
            // Selection then steps forward one band at a time. The loop is capped at 24 steps, so
            // it ends even if the band never becomes selected.
            auto& curve = eq->curveView();
            curve.refreshFromParameters();
            curve.syncPennant();

            for (int step = 0; step < plugin::numBands && curve.getSelectedBand() != band; ++step)
                curve.selectRelative (1);
        }

        // Runs on the calling thread, firing pending timers every 5 ms for about 150 ms and once
        // more at the end. The unsigned millisecond difference stays right when the counter wraps.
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
        // The chain hands back only editors this adapter made; anything else is left alone.
        static qn::ui::QuarnelEqEditor* asEqEditor (juce::AudioProcessorEditor& editor)
        {
            return dynamic_cast<qn::ui::QuarnelEqEditor*> (&editor);
        }

        plugin::QuarnelEqAudioProcessor owned;
    };
} // namespace

std::unique_ptr<Module> makeEqModule (parameters::ExternalParameterSource* source)
{
    return std::make_unique<EqModule> (source);
}

} // namespace qn::vorn
