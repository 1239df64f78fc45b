#include "editor/VornPrefs.h"
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/ModuleTypeTable.h"
#include "engine/VornV3Processor.h"
#include "tests/support/ForwardingModule.h"
#include "tests/support/MessageLoop.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace qn::vorn::ui::test
{
namespace
{

using schema::Identity;

const Identity eq1 { 0, 1 }, comp1 { 1, 1 }, gate1 { 3, 1 }, limit1 { 4, 1 }, color1 { 5, 1 };

juce::File prefsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

/** What the chain's modules and their editors saw. */
struct Record
{
    std::array<int, 6> created {};
    juce::StringArray calls; ///< editor operations in call order, e.g. "theme 3 muted eq"
    std::set<const Module*> liveModules;
    int deleted = 0;
    int deletedUnpinned = 0;
    int deletedAfterModule = 0;
};

/** A module editor of known minimum size with one rotary knob; when deleted it checks that the lease it
    lives in still pins its module's frame and that its module still exists.
*/
struct ProbeEditor final : juce::AudioProcessorEditor
{
    ProbeEditor (Module& m, Record& r, const qn::ui::EmbedContext& c) : juce::AudioProcessorEditor (m.processor()), module (m), record (r), context (c)
    {
        addAndMakeVisible (knob);
        setSize (400, 300);
    }

    ~ProbeEditor() override
    {
        ++record.deleted;
        record.deletedUnpinned += lease == nullptr || ! lease->pin ? 1 : 0;
        record.deletedAfterModule += record.liveModules.count (&module) == 0 ? 1 : 0;
    }

    Module& module;
    Record& record;
    qn::ui::EmbedContext context;
    const EditorLease* lease = nullptr; ///< set by the test once the editor is cached
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

/** A module of the real type table whose editor operations are recorded. With probes it makes
    ProbeEditors of the sizes the test sets and keeps its editor operations to itself.
*/
class WatchedModule final : public vorn::test::ForwardingModule
{
public:
    WatchedModule (std::unique_ptr<Module> real, Record& r, bool useProbes) : ForwardingModule (std::move (real)), record (r), probes (useProbes)
    {
        record.liveModules.insert (this);
    }

    ~WatchedModule() override { record.liveModules.erase (this); }

    Size first { 400, 300 };
    int32_t drawer = 0;
    Size minimum {}; ///< the editor's constrainer minimum; none while zero

    juce::AudioProcessorEditor* createEditor (const qn::ui::EmbedContext& context) override
    {
        ++record.created[(size_t) typeIndex()];

        if (! probes)
            return ForwardingModule::createEditor (context);

        auto* editor = new ProbeEditor (*this, record, context);

        if (minimum.width > 0)
            editor->setResizeLimits (minimum.width, minimum.height, 4000, 4000);

        return editor;
    }

    std::array<Size, 3> editorSizes() const override { return probes ? std::array<Size, 3> { first, first, first } : ForwardingModule::editorSizes(); }
    int32_t drawerExtraHeight (juce::AudioProcessorEditor& editor) const override { return probes ? drawer : ForwardingModule::drawerExtraHeight (editor); }

    void applyTheme (juce::AudioProcessorEditor& editor, int32_t themeId, bool muted) override
    {
        record.calls.add ("theme " + juce::String (themeId) + (muted ? " muted " : " ") + displayName());

        if (! probes)
            ForwardingModule::applyTheme (editor, themeId, muted);
    }

    void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        record.calls.add ("tooltips " + juce::String (enabled ? "on " : "off ") + displayName());

        if (! probes)
            ForwardingModule::setEditorTooltips (editor, enabled);
    }

private:
    Record& record;
    bool probes;
};

/** A chain built through the module-type table (factory state: Color, EQ, Comp, Limit; only the EQ on)
    whose modules count their editors, with a shown editor window. Preferences start from nothing.
*/
struct EmbedChain
{
    explicit EmbedChain (bool probes)
        : processor ([this, probes] (int type, parameters::ExternalParameterSource* source) -> std::unique_ptr<Module>
                     { return std::make_unique<WatchedModule> (ModuleTypeTable::create (type, source), record, probes); })
    {
        prefsFolder().getChildFile ("vorn.xml").deleteFile();
        window = std::make_unique<VornV3Editor> (processor);
        window->setVisible (true);
    }

    ~EmbedChain()
    {
        window.reset();
        prefsFolder().getChildFile ("vorn.xml").deleteFile();
    }

    VornV3Editor::Impl& content() { return window->content(); }

    WatchedModule& module (Identity id) { return dynamic_cast<WatchedModule&> (*processor.leaseEditor (id).module); }

    /** Focuses a module and runs one tick; the result is its cached editor. */
    juce::AudioProcessorEditor& focus (Identity id)
    {
        processor.setFocus (id);
        window->tick();
        return window->focusedEditor();
    }

    juce::AudioProcessorEditor* cached (Identity id)
    {
        const auto entry = content().editors.find (schema::slotIndex (id));
        return entry == content().editors.end() ? nullptr : entry->second.lease.editor.get();
    }

    /** Lets every ProbeEditor know the lease it lives in. */
    void tellLeases()
    {
        for (auto& [slot, entry] : content().editors)
            if (auto* probe = dynamic_cast<ProbeEditor*> (entry.lease.editor.get()))
                probe->lease = &entry.lease;
    }

    Record record;
    VornV3Processor processor;
    std::unique_ptr<VornV3Editor> window;
};

TEST (EmbeddedEditor, MadeOncePerModuleAndShownOnlyWhileFocused)
{
    EmbedChain chain (false);

    // Opening creates the EQ's editor (today's placeholder) and shows it in the editor area.
    EXPECT_EQ (chain.record.created, (std::array<int, 6> { 1, 0, 0, 0, 0, 0 }));
    auto& eq = chain.window->focusedEditor();
    EXPECT_EQ (eq.getParentComponent(), &chain.content().editorContent);
    EXPECT_TRUE (eq.isVisible());
    EXPECT_EQ (eq.getBounds(), juce::Rectangle<int> (0, 0, 820, 492));

    auto& comp = chain.focus (comp1);
    EXPECT_EQ (chain.record.created, (std::array<int, 6> { 1, 1, 0, 0, 0, 0 }));
    EXPECT_TRUE (comp.isVisible());
    EXPECT_FALSE (eq.isVisible());
    EXPECT_EQ (chain.content().powerButton.getButtonText(), "Comp  OFF");

    // Back to the EQ: the same editor, nothing new made; quiet ticks make nothing either.
    EXPECT_EQ (&chain.focus (eq1), &eq);
    for (int i = 0; i < 5; ++i)
        chain.window->tick();
    EXPECT_EQ (chain.record.created, (std::array<int, 6> { 1, 1, 0, 0, 0, 0 }));
    EXPECT_TRUE (eq.isVisible());
    EXPECT_FALSE (comp.isVisible());

    // Hiding the window hides every cached editor; showing it again shows the focused one only.
    chain.window->setVisible (false);
    EXPECT_FALSE (eq.isVisible());
    chain.window->setVisible (true);
    EXPECT_TRUE (eq.isVisible());
    EXPECT_FALSE (comp.isVisible());

    // An empty chain focuses nothing that exists: no editor is shown or made.
    for (const auto& id : chain.processor.liveModules())
        chain.processor.removeModule (id);
    chain.window->tick();
    EXPECT_TRUE (chain.content().editors.empty());
    EXPECT_THROW ((void) chain.window->focusedEditor(), std::out_of_range);
}

TEST (EmbeddedEditor, ChainChangesKeepEditorsOfSurvivingInstancesOnly)
{
    EmbedChain chain (false);
    auto* eq = &chain.window->focusedEditor();
    juce::MemoryBlock factoryState;
    chain.processor.getStateInformation (factoryState);

    // Adding focuses the new module and makes its editor; the EQ's stays cached and hidden.
    chain.processor.addModule (3);
    chain.window->tick();
    EXPECT_EQ (chain.record.created[3], 1);
    EXPECT_TRUE (chain.cached (gate1)->isVisible());
    EXPECT_EQ (chain.cached (eq1), eq);
    EXPECT_FALSE (eq->isVisible());

    // A reorder made elsewhere rebuilds the cards but keeps both editors.
    juce::Component::SafePointer<juce::Component> firstCard (chain.content().cards.front().get());
    auto order = chain.processor.liveModules();
    std::reverse (order.begin(), order.end());
    ASSERT_TRUE (chain.processor.reorderModules (order, chain.processor.layoutRevision()));
    chain.window->tick();
    EXPECT_EQ (chain.window->cardIdentity (0), order.front());
    EXPECT_EQ (firstCard.getComponent(), nullptr);
    EXPECT_EQ (chain.cached (eq1), eq);
    EXPECT_NE (chain.cached (gate1), nullptr);

    // Removing the gate drops its editor.
    chain.processor.removeModule (gate1);
    chain.window->tick();
    EXPECT_EQ (chain.cached (gate1), nullptr);
    EXPECT_EQ (chain.cached (eq1), eq);

    // A state load builds new instances: the old editor goes; the EQ, focused again, gets a new one.
    juce::Component::SafePointer<juce::Component> oldEditor (&chain.focus (eq1));
    const auto* oldModule = &chain.module (eq1);
    chain.processor.setStateInformation (factoryState.getData(), (int) factoryState.getSize());
    chain.window->tick();
    ASSERT_NE (&chain.module (eq1), oldModule);
    EXPECT_EQ (chain.record.created[0], 2);
    EXPECT_EQ (oldEditor.getComponent(), nullptr);
    EXPECT_EQ (chain.cached (eq1)->getParentComponent(), &chain.content().editorContent);

    // Whole-chain flips back and forth: whatever instances they keep or build, every cached editor
    // belongs to the module its slot holds now.
    for (int flip = 0; flip < 4; ++flip)
    {
        chain.processor.toggleAB();
        chain.window->tick();
        chain.focus (comp1);

        for (auto& [slot, entry] : chain.content().editors)
            EXPECT_EQ (entry.lease.module, chain.processor.leaseEditor (schema::identityOfSlot (slot)).module) << flip << " " << slot;
    }
}

TEST (EmbeddedEditor, EditorsOfModulesThatDoNotProcessAreDimmed)
{
    EmbedChain chain (true);
    auto& comp = dynamic_cast<ProbeEditor&> (chain.focus (comp1));
    auto& eq = dynamic_cast<ProbeEditor&> (chain.focus (eq1));

    const auto expectLit = [] (ProbeEditor& editor, bool lit, const char* when)
    {
        EXPECT_EQ (qn::ui::hasTrueProperty (editor, qn::ui::styleFlags::processingDisplayEnabled), lit) << when;
        EXPECT_NEAR (editor.getAlpha(), lit ? 1.0f : 0.5f, 0.01f) << when; // stored as 8 bits
        EXPECT_EQ (qn::ui::hasTrueProperty (editor.knob, qn::ui::styleFlags::inactiveKnob), ! lit) << when;
    };

    // The factory chain: the EQ is on, the compressor off.
    expectLit (eq, true, "factory");
    expectLit (comp, false, "factory");

    auto* bypass = chain.processor.hostParameterForId ("vorn.bypass");
    bypass->setValueNotifyingHost (1.0f);
    chain.window->tick();
    expectLit (eq, false, "bypassed");
    expectLit (comp, false, "bypassed");

    bypass->setValueNotifyingHost (0.0f);
    chain.processor.hostParameterForId (schema::powerParameterId (comp1))->setValueNotifyingHost (1.0f);
    chain.window->tick();
    expectLit (eq, true, "bypass off, comp on");
    expectLit (comp, true, "bypass off, comp on");

    chain.processor.hostParameterForId (schema::powerParameterId (eq1))->setValueNotifyingHost (0.0f);
    chain.window->tick();
    expectLit (eq, false, "eq off");
    expectLit (comp, true, "eq off");
}

TEST (EmbeddedEditor, FitsTheFocusedEditorToTheArea)
{
    struct Case
    {
        const char* name;
        Identity id;
        Module::Size first;
        int drawer;
        Module::Size minimum;
        juce::Rectangle<int> editor; ///< in the content; width or height -1: the viewport's less a scroll bar
        bool horizontal, vertical;   ///< scroll bars shown
    };

    const Case cases[] {
        { "fits", comp1, { 800, 480 }, 0, {}, { 0, 0, 820, 492 }, false, false },
        { "limiter held at its proportion", limit1, { 560, 466 }, 0, {}, { 114, 0, 592, 492 }, false, false },
        { "too wide only", comp1, { 1000, 300 }, 0, {}, { 0, 0, 1000, -1 }, true, false },
        { "drawer makes it too tall", comp1, { 800, 400 }, 100, {}, { 0, 0, -1, 500 }, false, true },
        { "the EQ's drawer does not count", eq1, { 800, 400 }, 100, {}, { 0, 0, 820, 492 }, false, false },
        { "constrainer minimum", comp1, { 400, 300 }, 0, { 900, 600 }, { 0, 0, 900, 600 }, true, true },
    };

    for (const auto& c : cases)
    {
        EmbedChain chain (true);
        auto& module = chain.module (c.id);
        module.first = c.first;
        module.drawer = c.drawer;
        module.minimum = c.minimum;
        auto& editor = chain.focus (c.id);

        auto& viewport = chain.content().editorViewport;
        const auto t = viewport.getScrollBarThickness();
        auto expected = c.editor;
        if (expected.getWidth() < 0)
            expected.setWidth (820 - t);
        if (expected.getHeight() < 0)
            expected.setHeight (492 - t);

        EXPECT_EQ (editor.getBounds(), expected) << c.name;
        EXPECT_EQ (viewport.getHorizontalScrollBar().isVisible(), c.horizontal) << c.name;
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), c.vertical) << c.name;
    }

    // A drawer that opens is fitted within one tick; a focus change scrolls the area back to its corner.
    EmbedChain chain (true);
    chain.module (comp1).first = { 1200, 900 };
    auto& comp = chain.focus (comp1);
    chain.content().editorViewport.setViewPosition (100, 100);
    chain.focus (eq1);
    EXPECT_EQ (chain.content().editorViewport.getViewPosition(), juce::Point<int> (0, 0));
    chain.focus (comp1);
    chain.module (comp1).drawer = 100;
    chain.window->tick();
    EXPECT_EQ (comp.getHeight(), 1000);
}

TEST (EmbeddedEditor, TooltipsThemeAndSharedValuesReachEveryEditor)
{
    EmbedChain chain (true);
    for (const auto id : { color1, limit1, comp1, eq1 })
        chain.focus (id);

    // Made with the window's choices and its two shared values.
    auto& eq = dynamic_cast<ProbeEditor&> (*chain.cached (eq1));
    EXPECT_TRUE (eq.context.embedded);
    EXPECT_EQ (eq.context.themeId, 1);
    EXPECT_FALSE (eq.context.mutedColors);
    EXPECT_TRUE (eq.context.tooltipsEnabled);
    EXPECT_TRUE (eq.context.analyzerBackground.refersToSameSourceAs (chain.content().analyzerBackground));
    EXPECT_TRUE (eq.context.bandControlsDock.refersToSameSourceAs (chain.content().bandControlsDock));

    // Ascending slot order, whatever order the editors were made in.
    chain.record.calls.clear();
    chain.content().tooltipsButton.triggerClick();
    qn::test::runMessageLoopUntil ([] { return false; }, 50);
    chain.window->setThemeForInspection (3, true);
    EXPECT_EQ (chain.record.calls.joinIntoString (", "),
               "tooltips off EQ, tooltips off Comp, tooltips off Limit, tooltips off Color, "
               "theme 3 muted EQ, theme 3 muted Comp, theme 3 muted Limit, theme 3 muted Color");

    // The EQ editor's dock and background choices are stored for every later window.
    eq.context.bandControlsDock = true;
    eq.context.analyzerBackground = "lighter";
    qn::test::runMessageLoopUntil ([] { return false; }, 50);
    VornPrefs stored (prefsFolder());
    EXPECT_TRUE (stored.eqBandControlsDock());
    EXPECT_EQ (stored.analyzerBackground(), "lighter");

    // A dock change refits the focused editor at once, without waiting for a tick.
    chain.module (eq1).first = { 1000, 700 };
    chain.content().bandDockSaver.onChange (false);
    EXPECT_EQ (eq.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
}

TEST (EmbeddedEditor, ClosingDeletesEachEditorWhileItsModuleLives)
{
    EmbedChain chain (true);
    for (const auto id : { color1, limit1, comp1, eq1 })
        chain.focus (id);
    chain.tellLeases();

    // The host replaces every instance and closes the editor before it ticks again: only the cache's pins
    // keep the old modules alive.
    juce::MemoryBlock state;
    chain.processor.getStateInformation (state);
    chain.processor.setStateInformation (state.getData(), (int) state.getSize());
    chain.window.reset();

    EXPECT_EQ (chain.record.deleted, 4);
    EXPECT_EQ (chain.record.deletedUnpinned, 0);
    EXPECT_EQ (chain.record.deletedAfterModule, 0);
}

} // namespace
} // namespace qn::vorn::ui::test
