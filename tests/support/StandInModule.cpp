/*
 * Builds module adapters around a StandInProcessor for the six module types. Each type's sidechain
 * wish, latency ceiling and editor sizes come from a table indexed by type. makeStandInModule
 * checks the type against that table before constructing. Most answers pass straight through to
 * the owned processor. The rest are fixed: every state is accepted, gain reduction is 0 and no
 * parameter is linked.
 */
#include "tests/support/StandInModule.h"

#include "engine/Identity.h"
#include "tests/support/PlaceholderEditor.h"
#include "tests/support/StandInProcessor.h"

namespace qn::vorn
{

namespace
{
    struct TypeTraits
    {
        bool wantsSidechain;
        float maxLatencyMs;
        std::array<Module::Size, 3> editorSizes;
    };

    constexpr std::array<Module::Size, 3> wideSizes { { { 800, 480 }, { 1100, 600 }, { 1300, 720 } } };
    constexpr std::array<Module::Size, 3> dynamicsSizes { { { 760, 480 }, { 900, 588 }, { 1100, 680 } } };
    constexpr std::array<Module::Size, 3> limiterSizes { { { 480, 400 }, { 560, 466 }, { 672, 559 } } };

    // Indexed by module type, so its order must follow the type numbering. Entries 1 and 3 want a
    // sidechain, matching the sidechain bus the processor gives those types.
    constexpr TypeTraits traits[] = {
        { false, 1.0f, wideSizes },
        { true, 25.0f, wideSizes },
        { false, 20.0f, dynamicsSizes },
        { true, 15.0f, dynamicsSizes },
        { false, 10.0f, limiterSizes },
        { false, 1.0f, wideSizes },
    };

    class StandInModule final : public PlaceholderEditorModule
    {
    public:
        StandInModule (int type, parameters::ExternalParameterSource* source)
            : owned (type, source)
            , typeTraits (traits[type])
        {
        }

        int32_t typeIndex() const override { return owned.moduleType(); }
        juce::String displayName() const override { return schema::typeDisplayName (owned.moduleType()); }
        juce::AudioProcessor& processor() override { return owned; }
        void messageThreadTick() override {}
        // Ignores the sample rate: the latency is whatever the processor reports, which is its
        // configured delay.
        int32_t latencySamples (double, int32_t reportedLatency) const override { return reportedLatency; }
        bool acceptsState (const void*, int32_t) const override { return true; }
        void resetToDefaults() override { owned.setStateInformation (nullptr, 0); }
        bool wantsSidechain() const override { return typeTraits.wantsSidechain; }
        bool isListening() const override { return owned.isListening(); }
        float maxLatencyMs() const override { return typeTraits.maxLatencyMs; }
        // Always opens at the first of the three sizes.
        juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override
        {
            // Says which module this is and that its audio passes through.
            return new PlaceholderEditor (owned,
                                          juce::String (schema::typeDisplayName (owned.moduleType())) + juce::String::fromUTF8 (" \xe2\x80\x94 audio passes through."),
                                          typeTraits.editorSizes[0].width,
                                          typeTraits.editorSizes[0].height);
        }
        void setListen (int32_t mode) override { owned.setListening (mode != 0); }
        void setOutputHeard (bool heard) override { owned.setOutputHeard (heard); }
        std::array<Size, 3> editorSizes() const override { return typeTraits.editorSizes; }
        juce::RangedAudioParameter* findParameter (const juce::String& id) override { return owned.parameterSource()->parameterForId (id); }
        float gainReductionDb() const override { return 0.0f; }
        juce::RangedAudioParameter* linkedParameter (const juce::String&) override { return nullptr; }

    private:
        StandInProcessor owned;
        // Refers into the static table, so it stays valid for the adapter's whole life.
        const TypeTraits& typeTraits;
    };
} // namespace

std::unique_ptr<Module> makeStandInModule (int type, parameters::ExternalParameterSource* source)
{
    // Rejects an out-of-range type with the processor's own message before any adapter is
    // allocated.
    if (type < 0 || type >= (int) std::size (traits))
        throw std::invalid_argument ("Invalid Vorn module type");

    return std::make_unique<StandInModule> (type, source);
}

} // namespace qn::vorn
