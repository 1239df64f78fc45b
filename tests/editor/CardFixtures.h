#pragma once

#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/support/ForwardingModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <memory>

namespace qn::vorn::ui::test
{

/** A module editor standing in for the EQ's: it only says which band is selected. */
struct StubEditor final : juce::AudioProcessorEditor
{
    explicit StubEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}

    int band = -1;
};

/** A stand-in module whose gain reduction, selected band (through a StubEditor) and linked pair the test
    sets; everything else is the stand-in's.
*/
class StubModule final : public vorn::test::ForwardingModule
{
public:
    using ForwardingModule::ForwardingModule;

    float reductionDb = 0.0f;
    juce::String linkA, linkB; ///< linked both ways while both are set

    juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext&) override { return new StubEditor (processor()); }
    int32_t drawerExtraHeight (juce::AudioProcessorEditor&) const override { return 0; }
    EditorStatus editorStatus (juce::AudioProcessorEditor&) const override { return {}; }
    void setDrawerOpen (juce::AudioProcessorEditor&, bool) override {}
    void focusBand (juce::AudioProcessorEditor&, int32_t) override {}
    void applyTheme (juce::AudioProcessorEditor&, int32_t, bool) override {}
    void setEditorTooltips (juce::AudioProcessorEditor&, bool) override {}
    void settleEditor (juce::AudioProcessorEditor&) override {}
    float gainReductionDb() const override { return reductionDb; }

    int32_t selectedBand (juce::AudioProcessorEditor& editor) const override
    {
        auto* stub = dynamic_cast<StubEditor*> (&editor);
        return typeIndex() == 0 && stub != nullptr ? stub->band : -1;
    }

    juce::RangedAudioParameter* linkedParameter (const juce::String& id) override
    {
        if (linkA.isEmpty() || linkB.isEmpty())
            return nullptr;

        if (id == linkA)
            return findParameter (linkB);

        return id == linkB ? findParameter (linkA) : nullptr;
    }
};

/** A chain of stub modules (factory state: Color, EQ, Comp, Limit; only the EQ on) with its editor
    window, whose host-visible parameter events are logged. The window's own cards are deleted, so that a
    test's cards are the only ones.
*/
struct CardChain
{
    CardChain();
    ~CardChain();

    /** The stub of a slot in the newest plan. */
    StubModule& stub (schema::Identity id);

    /** A new card for a slot, as the content's refresh makes it; not added to the row. */
    std::unique_ptr<VornV3Editor::Impl::Cell> makeCard (schema::Identity id, int chainIndex);

    /** Sets a host parameter by its id to a plain value, as automation does. */
    void setPlain (const juce::String& hostId, float value);
    [[nodiscard]] float plain (const juce::String& hostId) const;

    /** The catalogue row of a host parameter id, as the log names it. */
    [[nodiscard]] int row (const juce::String& hostId) const;

    VornV3Processor processor;
    plugin::test::GestureLog log;
    VornV3Editor window { processor };
    VornV3Editor::Impl& impl = window.content();
};

inline const schema::Identity eq1 { 0, 1 }, comp1 { 1, 1 }, limit1 { 4, 1 }, color1 { 5, 1 };

} // namespace qn::vorn::ui::test
