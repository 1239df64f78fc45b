/*
 * Tests the gate editor's stored preferences and window behaviour. GatePrefs reads, rejects and
 * writes gate.xml. The editor sizes against a 760 x 480 minimum and a 60-pixel drawer, and has a
 * size-preset menu and theme and help pickers. The chain's module table builds an embedded editor
 * that ChainGate reads back through the module's editorStatus hooks. FreshPrefs deletes gate.xml
 * in the default folder around each test, so sizes stored by one test never reach the next.
 */
#include "engine/ModuleTypeTable.h"
#include "ui/ModulePrefs.h"
#include "modules/gate/GateEditor.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestChain.h"
#include "ui/LayoutHelpers.h"

#include <gtest/gtest.h>

namespace gate::ui
{
namespace
{
using namespace gate::test;

juce::File prefsFile()
{
    // The file GatePrefs writes under the default folder; tests delete it or check that it exists.
    return qn::ui::ModulePrefs::defaultFolder().getChildFile ("gate.xml");
}

/** Starts every test from a missing "gate.xml" and removes what it left. */
struct FreshPrefs
{
    FreshPrefs() { prefsFile().deleteFile(); }
    ~FreshPrefs() { prefsFile().deleteFile(); }
};

juce::Array<juce::PopupMenu::Item> menuItems (const juce::PopupMenu& menu)
{
    // Only top-level items are visited and separators are skipped, so indexes count real entries.
    juce::Array<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem());
    return items;
}

juce::String tickedItem (GateEditor& editor)
{
    // Returns the first ticked item's text, or an empty string when none is ticked.
    for (const auto& item : menuItems (editor.buildSizeMenu()))
        if (item.isTicked)
            return item.text;
    return {};
}

TEST (GatePrefs, ReadsDefaultsClampsTheThemeAndWritesOnlyWhenWritable)
{
    // A unique path that does not exist yet; createDirectory turns it into the test's folder.
    const auto folder = juce::File::createTempFile ("gate-prefs");
    ASSERT_TRUE (folder.createDirectory());

    {
        GatePrefs prefs (folder, true);
        EXPECT_EQ (prefs.editorSize(), (std::pair<int, int> { 900, 588 }));
        EXPECT_FALSE (prefs.drawerOpen());
        EXPECT_EQ (prefs.themeId(), 1);
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_FALSE (prefs.mutedColors());

        // Id 7 is not accepted and the theme stays at 1.
        prefs.setThemeId (7);
        EXPECT_EQ (prefs.themeId(), 1) << "out of range";
        prefs.setThemeId (3);
        prefs.setDrawerOpen (true);
        prefs.setEditorSize (1000, 540);
        // A writable store writes as the setters run, so the file exists before the store is
        // destroyed.
        EXPECT_TRUE (folder.getChildFile ("gate.xml").existsAsFile());
    }

    {
        GatePrefs reread (folder, false);
        EXPECT_EQ (reread.themeId(), 3);
        EXPECT_TRUE (reread.drawerOpen());
        EXPECT_EQ (reread.editorSize(), (std::pair<int, int> { 1000, 540 }));

        // A store that may not write changes its memory only.
        const auto before = folder.getChildFile ("gate.xml").loadFileAsString();
        reread.setThemeId (0);
        reread.setMutedColors (true);
        // The new theme is visible in memory even though the file keeps the old text.
        EXPECT_EQ (reread.themeId(), 0);
        EXPECT_EQ (folder.getChildFile ("gate.xml").loadFileAsString(), before);
    }

    const auto elsewhere = folder.getChildFile ("embedded");
    {
        // The folder here was never created, and a store that may not write creates neither it nor
        // gate.xml.
        GatePrefs embedded (elsewhere, false);
        embedded.setEditorSize (1200, 700);
    }
    EXPECT_FALSE (elsewhere.getChildFile ("gate.xml").exists());
    folder.deleteRecursively();
}

TEST (GateEditor, OpensAtTheStoredSizeRaisedToTheMinimum)
{
    FreshPrefs fresh;
    GateProcessor processor;

    {
        GatePrefs prefs (qn::ui::ModulePrefs::defaultFolder(), true);
        // A stored 500 x 300 is raised on open to the 760 x 480 minimum.
        prefs.setEditorSize (500, 300);
    }

    GateEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 760);
    EXPECT_EQ (editor.getHeight(), 480);
    EXPECT_FALSE (editor.isDrawerOpen());
}

TEST (GateEditor, StoresItsSizeWithoutTheDrawerAndAlwaysOpensClosed)
{
    FreshPrefs fresh;
    GateProcessor processor;

    {
        GateEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 900) << "the default size";
        EXPECT_EQ (editor.getHeight(), 588);
        editor.setDrawerOpen (true);
        editor.setSize (1000, 600);
    }

    GatePrefs prefs (qn::ui::ModulePrefs::defaultFolder(), false);
    // The stored height is 600 less the 60-pixel drawer, 540.
    EXPECT_EQ (prefs.editorSize(), (std::pair<int, int> { 1000, 540 }));
    // The drawer state is still stored, but the editor opened below starts closed.
    EXPECT_TRUE (prefs.drawerOpen()) << "written, never read";

    GateEditor reopened (processor);
    EXPECT_FALSE (reopened.isDrawerOpen());
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 540);
}

TEST (GateEditor, TheSizeMenuTicksThePresetTheSizeMatches)
{
    FreshPrefs fresh;
    GateProcessor processor;
    GateEditor editor (processor);

    const auto items = menuItems (editor.buildSizeMenu());
    ASSERT_EQ (items.size(), 4);
    EXPECT_EQ (items[0].text, "Custom Size");
    // The first entry is a disabled label that gets ticked only when no preset matches.
    EXPECT_FALSE (items[0].isEnabled);
    EXPECT_EQ (items[1].text, "Small");
    EXPECT_EQ (items[3].text, "Large");

    EXPECT_EQ (tickedItem (editor), "Medium") << "900 x 588";
    editor.setDrawerOpen (true);
    EXPECT_EQ (editor.getHeight(), 648);
    // 648 less the drawer's 60 is 588, so the match ignores the drawer.
    EXPECT_EQ (tickedItem (editor), "Medium") << "900 x 648 with the drawer";
    editor.setDrawerOpen (false);
    editor.setSize (800, 500);
    EXPECT_EQ (tickedItem (editor), "Custom Size");

    // Picking a preset stores it and adds the open drawer on top.
    editor.setDrawerOpen (true);
    // Preset 0 is Small, 760 x 480. The open drawer lifts the window to 540, while the stored
    // height stays at 480.
    editor.choosePreset (0);
    EXPECT_EQ (editor.getWidth(), 760);
    EXPECT_EQ (editor.getHeight(), 540);
    EXPECT_EQ (GatePrefs (qn::ui::ModulePrefs::defaultFolder(), false).editorSize(), (std::pair<int, int> { 760, 480 }));
}

TEST (GateEditor, TheDrawerAddsSixtyPixelsAndNeverShrinksBelowTheMinimum)
{
    FreshPrefs fresh;
    GateProcessor processor;
    GateEditor editor (processor);
    editor.choosePreset (0);
    ASSERT_EQ (editor.getHeight(), 480);

    editor.setDrawerOpen (true);
    EXPECT_EQ (editor.getHeight(), 540);
    // The constrainer's minimum rises with the drawer, from 480 to 540.
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 540);
    editor.setDrawerOpen (false);
    EXPECT_EQ (editor.getHeight(), 480);
    editor.setSize (900, 520);
    editor.setDrawerOpen (false);
    EXPECT_EQ (editor.getHeight(), 520) << "closing a closed drawer changes nothing";
    editor.setDrawerOpen (true);
    editor.setSize (900, 500);
    editor.setDrawerOpen (false);
    // Whatever the drawer removes, the closed height stops at 480 and the minimum drops back with
    // it.
    EXPECT_EQ (editor.getHeight(), 480) << "never below the minimum";
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 480);
}

TEST (GateEditor, ThePickersRethemeAndStoreTheirKeysTheMutedEntryFlippingOnlyMuted)
{
    FreshPrefs fresh;
    GateProcessor processor;
    GateEditor editor (processor);

    editor.themePicker().setSelectedId (4, juce::sendNotificationSync); // Amber
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, false));
    // The muted entry keeps Amber and only flips muted; the picker then returns to Amber's id 4.
    editor.themePicker().setSelectedId (qn::ui::mutedColoursItemId, juce::sendNotificationSync);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, true));
    EXPECT_EQ (editor.themePicker().getSelectedId(), 4);

    EXPECT_EQ (editor.controlStrip().knob (0).findColour (juce::Slider::rotarySliderFillColourId), editor.currentTheme().accent)
        << "the knobs follow the new theme";

    // The help toggle turns tooltips off by pushing the delay to the int maximum. pump runs the
    // queued click.
    editor.helpToggle().triggerClick();
    qn::ui::test::pump (50);
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());

    GatePrefs prefs (qn::ui::ModulePrefs::defaultFolder(), false);
    // Picker id 4 is stored as theme id 3, one below the picker's id.
    EXPECT_EQ (prefs.themeId(), 3);
    EXPECT_TRUE (prefs.mutedColors());
    EXPECT_FALSE (prefs.tooltipsEnabled());

    // The chain's hooks are not for an editor of its own.
    editor.setTheme ({ qn::ui::ThemeId::violet, false });
    editor.setTooltips (true);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, true));
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());
    EXPECT_TRUE (editor.ownsTooltipWindow());
}

/** A gate built by the chain's module table on a slot of a test chain, as the chain editor uses it. */
struct ChainGate
{
    ChainGate()
    {
        // The first gate added to the chain is expected at slot { 3, 1 }.
        EXPECT_EQ (chain.addModule (3), slot);
        // The module is built from the slot's newest source, as the chain editor builds it.
        module = qn::vorn::ModuleTypeTable::create (3, chain.newestSource (slot).get());
        // The reference cast throws if the module's processor is not a GateProcessor; the pointer
        // does not own it.
        processor = &dynamic_cast<GateProcessor&> (module->processor());
        prepare (*processor);
    }

    std::unique_ptr<GateEditor> embed (int themeId = 1, bool muted = false)
    {
        // The context carries the chain's theme and muted choice into the editor in place of
        // stored prefs.
        qn::ui::EmbedContext context;
        context.embedded = true;
        context.themeId = themeId;
        context.mutedColors = muted;
        auto* editor = module->createEditor (context);
        auto* gate = dynamic_cast<GateEditor*> (editor);
        EXPECT_NE (gate, nullptr);
        // The caller owns the editor; it gets null when the cast fails, after EXPECT_NE has
        // recorded it.
        return std::unique_ptr<GateEditor> (gate);
    }

    const qn::vorn::schema::Identity slot { 3, 1 };
    qn::test::TestChain chain;
    std::unique_ptr<qn::vorn::Module> module;
    GateProcessor* processor = nullptr;
};

TEST (GateEditor, EmbeddedItShowsOnlyTheAbStripAndWritesNothing)
{
    FreshPrefs fresh;
    ChainGate gate;
    auto editor = gate.embed (3, true);
    juce::Component host;
    // Added as a hidden child, so the live display has not started yet.
    host.addChildComponent (*editor);

    auto status = gate.module->editorStatus (*editor);
    EXPECT_FALSE (status.liveDisplayRunning) << "hidden until the chain shows it";
    EXPECT_FALSE (status.ownsTooltipWindow);
    EXPECT_EQ (status.tooltipDelayMs, 700);
    EXPECT_EQ (status.themeIndex, 3);
    EXPECT_TRUE (status.mutedColors);
    EXPECT_TRUE (status.standaloneControlsHidden);
    EXPECT_FALSE (status.headerVisible);
    EXPECT_EQ (status.selectedBand, -1);
    EXPECT_TRUE (status.hasDrawer);
    EXPECT_FALSE (status.drawerOpen);
    EXPECT_FALSE (status.secondaryPanelVisible);
    // Embedded, it opens at 760 x 480, not the standalone default of 900 x 588.
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 480);
    EXPECT_TRUE (editor->abCompare().isVisible());
    EXPECT_EQ (editor->abCompare().getX(), 8);

    // Showing the editor starts its live display.
    editor->setVisible (true);
    EXPECT_TRUE (gate.module->editorStatus (*editor).liveDisplayRunning);
    gate.module->applyTheme (*editor, 0, false);
    gate.module->setEditorTooltips (*editor, false);
    gate.module->setDrawerOpen (*editor, true);
    status = gate.module->editorStatus (*editor);
    EXPECT_EQ (status.themeIndex, 0);
    EXPECT_FALSE (status.mutedColors);
    EXPECT_EQ (status.tooltipDelayMs, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE (status.drawerOpen);
    // The module reports the drawer's 60 pixels only while the drawer is open.
    EXPECT_EQ (gate.module->drawerExtraHeight (*editor), 60);
    gate.module->setDrawerOpen (*editor, false);
    EXPECT_EQ (gate.module->drawerExtraHeight (*editor), 0);

    editor->setSize (1000, 600);
    host.removeChildComponent (editor.get());
    // Neither the resize nor destruction writes gate.xml, unlike a standalone editor.
    editor.reset();
    EXPECT_FALSE (prefsFile().exists());
}

TEST (GateEditor, HidingAnEmbeddedEditorMidDragEndsTheKnobGestureOnce)
{
    FreshPrefs fresh;
    ChainGate gate;
    auto editor = gate.embed();
    juce::Component host;
    host.addChildComponent (*editor);
    editor->setVisible (true);

    auto& parameter = *gate.module->findParameter ("attack_ms");
    GestureLog log (parameter);
    // Knob 4 is attack, matching the attack_ms parameter logged above.
    auto& knob = editor->controlStrip().knob (4);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, centre));
    knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, -25.0f), centre));
    ASSERT_EQ (log.begins, 1);

    // Hiding alone ends the open attack gesture and stops the live display.
    editor->setVisible (false);
    EXPECT_EQ (log.ends, 1);
    EXPECT_FALSE (gate.module->editorStatus (*editor).liveDisplayRunning);

    host.removeChildComponent (editor.get());
    editor.reset();
    EXPECT_EQ (log.ends, 1) << "the destroyed editor ends nothing more";
}

TEST (GateEditor, InsideTheChainEditsReachNoUndoManagerButOnItsOwnTheyDo)
{
    FreshPrefs fresh;
    ChainGate gate;
    // The chain's processor has no undo manager, so edits only reach the chain's parameter.
    ASSERT_EQ (gate.processor->undoManager(), nullptr);
    auto editor = gate.embed();

    auto& knob = editor->controlStrip().knob (1);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    GestureLog ratio (*gate.module->findParameter ("ratio"));
    knob.mouseDown (mouseAt (knob, centre));
    knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, 40.0f), centre));
    knob.mouseUp (mouseAt (knob, centre + juce::Point<float> (0.0f, 40.0f), centre));
    EXPECT_EQ (ratio.begins, 1);
    EXPECT_EQ (ratio.ends, 1);
    // The 40-pixel downward drag lowered the ratio below 100.
    EXPECT_LT (plainValue (*gate.module->findParameter ("ratio")), 100.0f) << "the edit went through the chain's parameter";

    // The same drag on a processor of its own is one undoable step.
    GateProcessor own;
    // A standalone editor over its own processor, which has an undo manager.
    GateEditor standalone (own);
    auto& ownKnob = standalone.controlStrip().knob (1);
    ownKnob.mouseDown (mouseAt (ownKnob, centre));
    ownKnob.mouseDrag (mouseAt (ownKnob, centre + juce::Point<float> (0.0f, 40.0f), centre));
    ownKnob.mouseUp (mouseAt (ownKnob, centre + juce::Point<float> (0.0f, 40.0f), centre));
    ASSERT_NE (own.undoManager(), nullptr);
    // The parameter tree records values on its own timer.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return own.undoManager()->canUndo(); }));
}

TEST (GateEditor, SettlingBringsTheDotAndArcToTheirTargets)
{
    FreshPrefs fresh;
    ChainGate gate;
    auto editor = gate.embed();
    // Two 1600-sample blocks of a 0.1-peak tone, with no ticks afterwards.
    feedTone (*gate.processor, 3200, 0.1f);

    // settleEditor moves the dot and the arc to their targets without any timer ticks.
    gate.module->settleEditor (*editor);
    const auto level = gate.processor->detectorLevelDb.load();
    EXPECT_NEAR (editor->curveView().dotLevelDb(), level, 0.2f) << "40 steps of the 0.25 s fall from 0 dB";
    const auto& threshold = *gate.module->findParameter ("threshold_db");
    // The arc is the detector level on the threshold's 0..1 scale, within 1e-6.
    EXPECT_NEAR ((double) editor->controlStrip().knob (0).getProperties()[qn::ui::detectionLevelNormProperty],
                 threshold.convertTo0to1 (level), 1e-6);
}

TEST (GateEditor, TheProcessorOpensTheEditorOfItsOwn)
{
    FreshPrefs fresh;
    GateProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* gate = dynamic_cast<GateEditor*> (editor.get());
    ASSERT_NE (gate, nullptr);
    EXPECT_FALSE (gate->isEmbedded());
    EXPECT_TRUE (gate->isLockupVisible());
    EXPECT_FALSE (gate->standaloneControlsHidden());
    // Created by the processor, the editor runs its live display straight away, though no parent
    // shows it.
    EXPECT_TRUE (gate->liveDisplayRunning());
}

} // namespace
} // namespace gate::ui
