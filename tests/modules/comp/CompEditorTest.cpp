/*
 * Tests the compressor editor in standalone and embedded use: window sizes and size presets, what
 * it stores in the comp.xml preferences file, theme choice, Escape and right-button delta
 * listening, ending gestures when hidden, following a selected instance, and the module adapter
 * that reports on and drives its editors. Each test starts and ends with no preferences file and
 * has an unregistered, prepared compressor from the rig. Size presets are chosen by walking the
 * menu from buildSizeMenu and calling an item's action directly, with no popup shown.
 */
#include "modules/comp/CompEditor.h"
#include "modules/comp/CompModule.h"
#include "modules/eq/Prefs.h"
#include "ui/LayoutHelpers.h"

#include "CompEditorRig.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/PlaceholderEditor.h"
#include "tests/support/TestChain.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::comp::ui
{
namespace
{
using qn::ui::test::mouseAt;

// The preferences file that the editor and CompPrefs share in the default preferences folder.
juce::File compXml()
{
    return qn::ui::Prefs::defaultFolder().getChildFile ("comp.xml");
}

/** Every test starts without a preferences file (the executable has a HOME of its own). */
struct CompEditorTest : ::testing::Test
{
    // Deleting on both construction and destruction means a file left by an earlier run cannot
    // change the first test, and a test's writes cannot reach the next one.
    CompEditorTest() { compXml().deleteFile(); }
    ~CompEditorTest() override { compXml().deleteFile(); }

    static CompPrefs storedPrefs() { return CompPrefs (qn::ui::Prefs::defaultFolder(), false); }

    // Built unregistered, so its compressor stays out of the instance directory and the instance
    // test sees only the two processors it makes.
    CompRig rig;
};

/** The size menu's items as (text, ticked), separators left out. */
std::vector<std::pair<juce::String, bool>> menuItems (const juce::PopupMenu& menu)
{
    // Separators are left out, so the list holds only named entries with their tick state.
    std::vector<std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.emplace_back (it.getItem().text, it.getItem().isTicked);
    return items;
}

juce::String tickedItem (CompEditor& editor)
{
    // Returns the first ticked item, or an empty string when none is ticked.
    for (const auto& [text, ticked] : menuItems (editor.buildSizeMenu()))
        if (ticked)
            return text;
    return {};
}

void chooseMenuItem (CompEditor& editor, const juce::String& name)
{
    const auto menu = editor.buildSizeMenu();
    // Calls the action of every item with that name; items without an action are skipped, since
    // calling an empty std::function throws.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().action)
            it.getItem().action();
}

// A fresh editor is 900 x 588 and ticks "Custom Size". Showing the instance panel raises the
// minimum width to 1020; the drawer leaves the width alone and sets the minimum height to 592. The
// "Medium" preset gives 1320 x 712.
TEST_F (CompEditorTest, StandaloneOpensAtItsDefaultSizeAndKeepsPresetsAndLimits)
{
    {
        CompEditor editor (rig.comp);
        EXPECT_EQ (editor.getWidth(), 900);
        EXPECT_EQ (editor.getHeight(), 588);
        EXPECT_FALSE (editor.isInstancePanelVisible());
        EXPECT_FALSE (editor.isDrawerOpen());
        EXPECT_EQ (tickedItem (editor), "Custom Size");
        EXPECT_TRUE (editor.ownsTooltipWindow());

        editor.getInstancesButton().triggerClick();
        // The click arrives through a posted message, so the loop is pumped before the panel is
        // checked.
        qn::ui::test::pump (20);
        ASSERT_TRUE (editor.isInstancePanelVisible());
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 1020);
        editor.setAdvancedOpen (true);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 1020) << "the drawer leaves the width limit alone";
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 592);

        chooseMenuItem (editor, "Medium");
        EXPECT_EQ (editor.getWidth(), 1320);
        EXPECT_EQ (editor.getHeight(), 712);
        EXPECT_EQ (tickedItem (editor), "Medium");

        // The same preset again: the mended drawer call keeps the height.
        editor.setAdvancedOpen (true);
        // Opening the drawer again while it is already open must not add its height a second time.
        EXPECT_EQ (editor.getHeight(), 712);
    }

    // Read once the editor is gone. The file holds an open panel, an open drawer and a stored size
    // of 1100 x 600, and an editor opened from it comes back at 1320 x 712.
    const auto stored = storedPrefs();
    EXPECT_EQ (stored.editorSize(), std::make_pair (1100, 600));
    EXPECT_TRUE (stored.panelVisible());
    EXPECT_TRUE (stored.drawerOpen());

    CompEditor reopened (rig.comp);
    EXPECT_EQ (reopened.getWidth(), 1320);
    EXPECT_EQ (reopened.getHeight(), 712);
}

// A stored theme id of 7 falls back to unmuted aqua. The muted item sets only the muted flag, so
// theme 1 is kept and both keys are written. Picking id 4 afterwards switches to amber and keeps
// muted colours on.
TEST_F (CompEditorTest, StoredThemeOutsideTheRangeOpensAquaAndTheMutedItemFlipsOnlyTheMutedFlag)
{
    {
        // Scoped so that the writer is destroyed before the editor reads the file.
        CompPrefs writer (qn::ui::Prefs::defaultFolder(), true);
        writer.setThemeId (7);
    }

    CompEditor editor (rig.comp);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::aqua, false));

    editor.getThemeBox().setSelectedId (qn::ui::mutedColoursItemId, juce::sendNotificationSync);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::aqua, true));
    const auto stored = storedPrefs();
    EXPECT_EQ (stored.themeId(), 1);
    EXPECT_TRUE (stored.mutedColors());
    // Checks the raw text, because a theme id left unchanged must still be written alongside the
    // muted flag.
    EXPECT_TRUE (compXml().loadFileAsString().contains ("\"themeId\"")) << "both keys written";

    editor.getThemeBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, true));
}

// With keyboard focus in the instance panel, Escape hides it: the width drops from 1120 back to
// 900 and the hidden panel is stored. With no panel shown, Escape is still consumed and ends delta
// listening, and any other key is not consumed.
TEST_F (CompEditorTest, EscapeHidesTheFocusedInstancePanelElseEndsDeltaListening)
{
    CompEditor editor (rig.comp);
    qn::ui::test::DesktopWindow window (editor, editor.getWidth(), editor.getHeight());
    editor.getInstancesButton().triggerClick();
    qn::ui::test::pump (20);
    ASSERT_TRUE (editor.isInstancePanelVisible());
    ASSERT_EQ (editor.getWidth(), 1120);
    // The panel must hold focus; otherwise Escape goes to ending delta listening rather than
    // hiding the panel.
    ASSERT_TRUE (qn::ui::test::holdKeyboardFocus (editor.getInstancePanel()));

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.isInstancePanelVisible());
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_FALSE (storedPrefs().panelVisible());

    rig.comp.setDeltaListen (true);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "consumed even without a panel";
    EXPECT_FALSE (rig.comp.isDeltaListening());
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a')));
}

TEST_F (CompEditorTest, RightPressOnTheBackgroundListensToTheDeltaUntilAnyRelease)
{
    CompEditor editor (rig.comp);
    // mouseDown is called on the editor itself, so the event reaches the editor whatever child
    // sits near that point.
    const juce::Point<float> background (4.0f, (float) editor.getHeight() - 2.0f);
    editor.mouseDown (mouseAt (editor, background, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE (rig.comp.isDeltaListening());
    EXPECT_TRUE (editor.isDeltaHeld());

    const auto image = qn::ui::test::renderComponent (editor);
    // The frame ring lies two pixels outside the history view, and its top centre is drawn in the
    // accent while the delta is held.
    const auto frame = editor.getHistoryView().getBounds().expanded (2);
    EXPECT_EQ (image.getPixelAt (frame.getCentreX(), frame.getY()), editor.currentTheme().accent);

    // The release carries no right-button modifier, so any release ends the delta.
    editor.mouseUp (mouseAt (editor, background));
    EXPECT_FALSE (rig.comp.isDeltaListening());
    EXPECT_FALSE (editor.isDeltaHeld());

    editor.mouseDown (mouseAt (editor, background));
    EXPECT_FALSE (rig.comp.isDeltaListening()) << "the left button does nothing";
}

// An embedded editor uses the context, not the file: it opens at 800 x 480 instead of the stored
// 1300 x 720, takes violet from theme id 2, owns no tooltip window and cannot be resized. The
// file's text is compared byte for byte at the end.
TEST_F (CompEditorTest, EmbeddedIgnoresThePreferencesFileAndWritesNothing)
{
    {
        CompPrefs writer (qn::ui::Prefs::defaultFolder(), true);
        writer.setEditorSize (1300, 720);
        writer.setPanelVisible (true);
        writer.setThemeId (3);
    }
    const auto before = compXml().loadFileAsString();
    qn::ui::EmbedContext context;
    context.embedded = true;
    context.themeId = 2;

    {
        CompEditor editor (rig.comp, context);
        EXPECT_EQ (editor.getWidth(), 800);
        EXPECT_EQ (editor.getHeight(), 480);
        EXPECT_FALSE (editor.ownsTooltipWindow());
        EXPECT_TRUE (editor.standaloneControlsHidden());
        EXPECT_FALSE (editor.isLockupVisible());
        EXPECT_FALSE (editor.isInstancePanelVisible());
        EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::violet, false));
        EXPECT_FALSE (editor.isResizable());

        // Hidden header controls keep their slots: the A/B strip and the HQ box sit where a standalone
        // editor of the same width would put them, bar the lockup and instances button on the left.
        EXPECT_FALSE (editor.getSizeButton().getBounds().isEmpty());
        // At a width of 800 this puts the HQ box's right edge at 570, because the hidden header
        // controls keep their slots.
        EXPECT_EQ (editor.getHqBox().getRight(), editor.getWidth() - 22 - 24 - 88 - 4 - 90 - 2);

        editor.setAdvancedOpen (true);
        // The drawer adds 112 to the 480 height; closing and reopening it returns to 592 rather
        // than adding the height again.
        EXPECT_EQ (editor.getHeight(), 592);
        editor.setAdvancedOpen (false);
        editor.setAdvancedOpen (true);
        EXPECT_EQ (editor.getHeight(), 592);

        editor.getInstancesButton().triggerClick();
        EXPECT_FALSE (editor.isInstancePanelVisible()) << "asking for the panel does nothing";
    }
    EXPECT_EQ (compXml().loadFileAsString(), before);
}

// A hidden embedded editor keeps its displays stopped. Hiding it ends a knob drag and a threshold
// drag exactly once each, the knob stays bound to its parameter, and showing the editor again
// restarts the history and meter timers.
TEST_F (CompEditorTest, HidingAnEmbeddedEditorEndsOpenGesturesOnceAndShowingRestartsTheDisplays)
{
    qn::ui::EmbedContext context;
    context.embedded = true;
    CompEditor editor (rig.comp, context);
    EXPECT_FALSE (editor.liveDisplayRunning()) << "a hidden embedded editor keeps its displays still";

    editor.setVisible (true);
    EXPECT_TRUE (editor.liveDisplayRunning());

    GestureCounter knobGestures (*rig.comp.findParameter ("attack_ms"));
    GestureCounter thresholdGestures (*rig.comp.findParameter ("threshold_db"));
    auto& knob = editor.getControlStrip().knobAt (ControlStrip::attack);
    knob.mouseDown (mouseAt (knob, knob.getLocalBounds().getCentre().toFloat()));
    auto& view = editor.getHistoryView();
    // A press at the threshold line's height starts a gesture on threshold_db.
    view.mouseDown (mouseAt (view, { 30.0f, view.thresholdY() }));
    ASSERT_EQ (knobGestures.begins, 1);
    ASSERT_EQ (thresholdGestures.begins, 1);

    editor.setVisible (false);
    EXPECT_EQ (knobGestures.ends, 1);
    EXPECT_EQ (thresholdGestures.ends, 1);
    EXPECT_FALSE (editor.liveDisplayRunning());

    // This release comes after hiding has already ended the gesture, so it must not send a second
    // end.
    knob.mouseUp (mouseAt (knob, knob.getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (knobGestures.ends, 1) << "ended once";

    knob.setValue (50.0, juce::sendNotificationSync);
    EXPECT_NEAR (rig.comp.rawParameter ("attack_ms")(), 50.0f, 1.0e-3f) << "the knob stays bound";

    editor.setVisible (true);
    EXPECT_TRUE (editor.getHistoryView().isTimerRunning());
    EXPECT_TRUE (editor.getMeterPanel().isTimerRunning());
}

TEST_F (CompEditorTest, InstancesListByNumberAndTheEditorFollowsTheOneSelected)
{
    auto own = std::make_unique<QuarnelCompAudioProcessor> (true);
    auto other = std::make_unique<QuarnelCompAudioProcessor> (true);
    int ownNumber = 0;
    // Finds this processor's sequence number by matching its id, since other tests may already
    // have used lower numbers.
    for (const auto& entry : compInstanceDirectory().snapshot())
        if (entry.id == own->instanceId())
            ownNumber = entry.sequence;

    CompEditor editor (*own);
    auto& panel = editor.getInstancePanel();
    std::vector<juce::String> labels;
    for (const auto& entry : compInstanceDirectory().snapshot())
        labels.push_back (qn::directory::InstanceDirectory::rowLabel (entry));
    ASSERT_EQ (labels.size(), 2u);
    // Entries are labelled by sequence and listed in that order, so the second processor's label
    // is one higher.
    EXPECT_EQ (labels[0], "#" + juce::String (ownNumber));
    EXPECT_EQ (labels[1], "#" + juce::String (ownNumber + 1));

    // After selection the controls, HQ box, drawer and delta listening all act on the other
    // processor, while the editor's own processor keeps its mix of 100.
    panel.onSelect (other->instanceId());
    EXPECT_EQ (editor.getEditingLabel().getText(), "EDITING: #" + juce::String (ownNumber + 1));

    editor.getControlStrip().knobAt (ControlStrip::mix).setValue (30.0, juce::sendNotificationSync);
    editor.getHqBox().setSelectedId (3, juce::sendNotificationSync);
    editor.getDrawer().rangeKnob.setValue (20.0, juce::sendNotificationSync);
    EXPECT_NEAR (other->rawParameter ("mix")(), 30.0f, 1.0e-3f);
    // HQ item id 3 stores 2 in the hq parameter: the item ids run one above the parameter's
    // values.
    EXPECT_NEAR (other->rawParameter ("hq")(), 2.0f, 1.0e-3f);
    EXPECT_NEAR (other->rawParameter ("range_db")(), 20.0f, 1.0e-3f);
    EXPECT_NEAR (own->rawParameter ("mix")(), 100.0f, 1.0e-3f);

    editor.mouseDown (mouseAt (editor, { 2.0f, (float) editor.getHeight() - 2.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE (other->isDeltaListening()) << "delta listening goes to the edited instance";
    editor.mouseUp (mouseAt (editor, { 2.0f, (float) editor.getHeight() - 2.0f }));

    // Destroying the edited processor clears the editing label and sends the controls back to the
    // editor's own processor.
    other.reset();
    EXPECT_TRUE (editor.getEditingLabel().getText().isEmpty());
    editor.getControlStrip().knobAt (ControlStrip::mix).setValue (40.0, juce::sendNotificationSync);
    EXPECT_NEAR (own->rawParameter ("mix")(), 40.0f, 1.0e-3f) << "back on its own processor";
}

//==============================================================================
struct CompAdapterRig
{
    // Declared in this order so that the source is taken from the chain and the module built from
    // the source's raw pointer; members are destroyed in reverse, so the module goes before the
    // source it points to.
    qn::test::TestChain chain;
    std::shared_ptr<qn::vorn::runtime::ParameterAuthority::BankSource> source = chain.newestSource ({ 1, 1 });
    std::unique_ptr<qn::vorn::Module> module = qn::vorn::makeCompModule (source.get());
};

TEST_F (CompEditorTest, AdapterReportsAndDrivesItsEditors)
{
    CompAdapterRig adapter;
    qn::ui::EmbedContext embeddedContext;
    embeddedContext.embedded = true;
    embeddedContext.themeId = 3;
    embeddedContext.tooltipsEnabled = false;
    const std::unique_ptr<juce::AudioProcessorEditor> embedded (adapter.module->createEditor (embeddedContext));
    const std::unique_ptr<juce::AudioProcessorEditor> standalone (adapter.module->createEditor ({}));

    struct Row
    {
        juce::AudioProcessorEditor* editor;
        bool live, tooltipWindow;
        int delay, themeIndex;
        bool hidden, brand;
    };

    // Each row gives the expected status. The embedded context has tooltips off and reports a
    // delay of 2147483647, the largest int, and theme 3; the standalone editor reports 700 ms,
    // theme 1, and a visible header.
    for (const auto& r : { Row { embedded.get(), false, false, 2147483647, 3, true, false }, Row { standalone.get(), true, true, 700, 1, false, true } })
    {
        const auto status = adapter.module->editorStatus (*r.editor);
        EXPECT_EQ (status.liveDisplayRunning, r.live);
        EXPECT_EQ (status.ownsTooltipWindow, r.tooltipWindow);
        EXPECT_EQ (status.tooltipDelayMs, r.delay);
        EXPECT_EQ (status.themeIndex, r.themeIndex);
        EXPECT_FALSE (status.mutedColors);
        EXPECT_EQ (status.standaloneControlsHidden, r.hidden);
        EXPECT_EQ (status.headerVisible, r.brand);
        EXPECT_EQ (status.selectedBand, -1);
        EXPECT_TRUE (status.hasDrawer);
        EXPECT_FALSE (status.drawerOpen);
        EXPECT_FALSE (status.secondaryPanelVisible);
    }

    // Theme and tooltips act on embedded editors only.
    adapter.module->applyTheme (*embedded, 4, true);
    // Both calls on the standalone editor leave it at theme 1 with a 700 ms delay.
    adapter.module->applyTheme (*standalone, 4, true);
    adapter.module->setEditorTooltips (*embedded, true);
    adapter.module->setEditorTooltips (*standalone, false);
    EXPECT_EQ (adapter.module->editorStatus (*embedded).themeIndex, 4);
    EXPECT_TRUE (adapter.module->editorStatus (*embedded).mutedColors);
    EXPECT_EQ (adapter.module->editorStatus (*embedded).tooltipDelayMs, 700);
    EXPECT_EQ (adapter.module->editorStatus (*standalone).themeIndex, 1);
    EXPECT_EQ (adapter.module->editorStatus (*standalone).tooltipDelayMs, 700);

    EXPECT_EQ (adapter.module->drawerExtraHeight (*embedded), 0);
    adapter.module->setDrawerOpen (*embedded, true);
    const auto height = embedded->getHeight();
    // A second open leaves the height unchanged, and the extra height reported is 112.
    adapter.module->setDrawerOpen (*embedded, true);
    EXPECT_EQ (embedded->getHeight(), height);
    EXPECT_EQ (adapter.module->drawerExtraHeight (*embedded), 112);
    EXPECT_TRUE (adapter.module->editorStatus (*embedded).drawerOpen);

    qn::vorn::PlaceholderEditor other (rig.comp, "EQ");
    // An editor of any other type makes the adapter's downcast fail with std::bad_cast.
    EXPECT_THROW ((void) adapter.module->editorStatus (other), std::bad_cast);
    EXPECT_THROW (adapter.module->settleEditor (other), std::bad_cast);
    EXPECT_THROW ((void) adapter.module->drawerExtraHeight (other), std::bad_cast);
}

// After 20 blocks of a sine, settling puts the history's level marker at the detector level and
// the input meter at the input level, with no timer run in between.
TEST_F (CompEditorTest, SettleBringsMarkerAndMetersToTheCurrentLevels)
{
    CompAdapterRig adapter;
    auto& comp = dynamic_cast<QuarnelCompAudioProcessor&> (adapter.module->processor());
    // The module's processor is prepared here at 48 kHz with 480-sample blocks before any audio
    // runs through it.
    comp.setRateAndBufferSizeDetails (48000.0, 480);
    comp.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 480; ++s)
                buffer.setSample (ch, s, 0.25f * (float) std::sin (0.13 * (double) (i * 480 + s)));
        comp.processBlock (buffer, midi);
    }

    qn::ui::EmbedContext context;
    context.embedded = true;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (adapter.module->createEditor (context));
    adapter.module->settleEditor (*editor);

    auto& e = dynamic_cast<CompEditor&> (*editor);
    // The marker is limited to the history's range of -60 to 0 dB, so the detector level is
    // clamped the same way before comparing.
    EXPECT_NEAR (e.getHistoryView().markerLevelDb, juce::jlimit (-60.0f, 0.0f, comp.detectorLevelDb()), 0.01f);
    EXPECT_NEAR (e.getMeterPanel().shownDb (MeterPanel::inBarIndex), comp.inputLevelDb(), 1.0e-3f);
}

} // namespace
} // namespace qn::comp::ui
