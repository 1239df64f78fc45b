/*
 * These tests cover the EQ editor: the layout split from computeEditorLayout, and how the
 * standalone editor reads and stores size, panel and dock in eq.xml through Prefs. They also cover
 * the size menu, the Escape key, and the embedded mode, where an EmbedContext supplies theme,
 * tooltips and shared juce::Value objects and no file is written. Further tests switch the shown
 * EQ among those in the instance directory, and one test runs audio and automation threads against
 * a live editor. The fixture removes eq.xml around each test, so storePrefs is the only way a test
 * seeds preferences.
 */
#include "modules/eq/QuarnelEqEditor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qn::ui
{
namespace
{
using model::AnalyzerGround;
using plugin::QuarnelEqAudioProcessor;
using R = juce::Rectangle<int>;

juce::File eqPrefsFile()
{
    return Prefs::defaultFolder().getChildFile ("eq.xml");
}

/** Leaves "eq.xml" as an editor on its own would have written it. */
void storePrefs (const std::function<void (Prefs&)>& change)
{
    Prefs prefs (Prefs::defaultFolder(), true);
    change (prefs);
}

std::pair<int, int> storedSize()
{
    // This opens the folder with false, as the editor tests only read back what a closed editor
    // stored.
    return Prefs (Prefs::defaultFolder(), false).editorSize();
}

/** Every test starts without "eq.xml" and leaves none behind. */
struct EqEditor : ::testing::Test
{
    void SetUp() override { eqPrefsFile().deleteFile(); }
    void TearDown() override { eqPrefsFile().deleteFile(); }

    // own.eq is the processor under test, and own.log.events records gesture events as "b" or "e"
    // followed by a parameter index.
    plugin::test::LoggedEq own;
};

// The Values are referred to, not copied, so a write by the editor is seen by the test's Value and
// the reverse.
EmbedContext embeddedContext (juce::Value ground, juce::Value docked)
{
    EmbedContext context;
    context.embedded = true;
    context.themeId = 3;
    context.mutedColors = true;
    context.tooltipsEnabled = false;
    context.analyzerBackground.referTo (ground);
    context.bandControlsDock.referTo (docked);
    return context;
}

int countEvents (const std::vector<juce::String>& events, const juce::String& event)
{
    // Counts only exact matches, so "b12" does not count toward "b1".
    return (int) std::count (events.begin(), events.end(), event);
}

//==============================================================================
TEST (EqEditorLayout, DividesTheAreaAmongBarPanelMetersDockAndContent)
{
    struct Case
    {
        const char* name;
        int w, h;
        bool meters;
        int panel, dock;
        EditorLayout expected;
    };

    // For example, in the second case the bar is 64 tall across 1320 and the panel takes 220 on
    // the left, and the meters take 77 on the right. That leaves content 1023 wide, and it is 664
    // - 64 - 64 = 536 high because the 64-high dock sits below it. The panel and meters span the
    // full 600 under the bar.
    const Case cases[] {
        { "panel and meters, meters raised to 56", 1000, 600, true, 220, 0,
          { R (0, 0, 1000, 64), R (220, 64, 724, 536), R (944, 64, 56, 536), R (0, 64, 220, 536), R() } },
        { "panel, meters and dock", 1320, 664, true, 220, 64,
          { R (0, 0, 1320, 64), R (220, 64, 1023, 536), R (1243, 64, 77, 600), R (0, 64, 220, 600), R (220, 600, 1023, 64) } },
        { "wide: meters capped at 84", 2000, 600, true, 0, 0, { R (0, 0, 2000, 64), R (0, 64, 1916, 536), R (1916, 64, 84, 536), R(), R() } },
        { "narrow: meters at 56", 700, 600, true, 0, 0, { R (0, 0, 700, 64), R (0, 64, 644, 536), R (644, 64, 56, 536), R(), R() } },
        { "no meters", 800, 500, false, 0, 0, { R (0, 0, 800, 64), R (0, 64, 800, 436), R(), R(), R() } },
        { "lower than the bar", 800, 40, false, 0, 64, { R (0, 0, 800, 40), R (0, 40, 800, 0), R(), R(), R (0, 40, 800, 0) } },
    };

    for (const auto& c : cases)
    {
        // The arguments are width, height, whether meters show, panel width and dock height.
        const auto l = computeEditorLayout (c.w, c.h, c.meters, c.panel, c.dock);
        EXPECT_EQ (l.bar, c.expected.bar) << c.name;
        EXPECT_EQ (l.content, c.expected.content) << c.name;
        EXPECT_EQ (l.meters, c.expected.meters) << c.name;
        EXPECT_EQ (l.panel, c.expected.panel) << c.name;
        EXPECT_EQ (l.dock, c.expected.dock) << c.name;
    }
}

//==============================================================================
TEST_F (EqEditor, OnItsOwnOpensWithTheDefaultsWhenNoPreferencesExist)
{
    // createEditor hands over ownership, and the unique_ptr deletes the editor at the end of the
    // test.
    const std::unique_ptr<juce::AudioProcessorEditor> created (own.eq.createEditor());
    auto* editor = dynamic_cast<QuarnelEqEditor*> (created.get());
    ASSERT_NE (editor, nullptr) << "the processor opens the EQ editor";

    EXPECT_EQ (editor->getBounds(), R (0, 0, 1100, 600));
    EXPECT_EQ (editor->currentTheme(), makeTheme (ThemeId::aqua, false));
    EXPECT_TRUE (editor->ownsTooltipWindow());
    EXPECT_EQ (editor->tooltipDelay(), 700);
    EXPECT_FALSE (editor->instanceList().isVisible());
    EXPECT_FALSE (editor->isDocked());
    EXPECT_TRUE (editor->curveView().pennantEnabled);
    EXPECT_EQ (editor->analyzerView().ground(), AnalyzerGround::dark);
    EXPECT_TRUE (editor->meterPanel().isVisible());
    // At the default 1100 width the meters take 77, leaving 1023 for the content, as in the layout
    // cases.
    EXPECT_EQ (editor->meterPanel().getBounds(), R (1023, 64, 77, 536));
    EXPECT_EQ (editor->sizeMenuButton().getBounds(), R (1082, 566, 16, 16)) << "above the corner resizer";
    EXPECT_FALSE (editor->standaloneControlsHidden());
    EXPECT_TRUE (editor->isLockupVisible());
    EXPECT_TRUE (editor->liveDisplayRunning());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 760);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 440);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 4000);
}

TEST_F (EqEditor, OpensAtTheSavedContentSizeWithinItsLimitsAndStoresItOnClose)
{
    struct Case
    {
        const char* name;
        int savedWidth, savedHeight;
        bool panel, dock;
        int width, height;
    };

    // The minimum 760×440 grows by the panel's 220 and the dock's 64 to 980×504. A hand-edited
    // size is clamped to 4000 both ways.
    const Case cases[] {
        { "below the minimum", 700, 400, false, false, 760, 440 },
        { "below the minimum, panel and dock", 700, 400, true, true, 980, 504 },
        { "a preset", 1300, 720, false, false, 1300, 720 },
        { "hand-edited past the maximum", 100000, 100000, true, true, 4000, 4000 },
    };

    for (const auto& c : cases)
    {
        storePrefs ([&] (Prefs& p)
                    {
                        p.setEditorSize (c.savedWidth, c.savedHeight);
                        p.setPanelVisible (c.panel);
                        p.setBandControlsDock (c.dock);
                    });
        QuarnelEqEditor editor (own.eq);
        EXPECT_EQ (editor.getWidth(), c.width) << c.name;
        EXPECT_EQ (editor.getHeight(), c.height) << c.name;
    }

    storePrefs ([] (Prefs& p)
                {
                    p.setPanelVisible (true);
                    p.setBandControlsDock (true);
                });
    {
        QuarnelEqEditor editor (own.eq);
        editor.setSize (1320, 664);
        EXPECT_EQ (editor.currentLayout().dock, R (220, 600, 1023, 64));
        EXPECT_EQ (editor.currentLayout().content, R (220, 64, 1023, 536));
    }
    // The stored size is the content only: 1320 - 220 = 1100 wide and 664 - 64 = 600 high.
    EXPECT_EQ (storedSize(), std::make_pair (1100, 600)) << "the content size, without panel and dock";
}

TEST_F (EqEditor, SizeMenuTicksTheMatchingPresetOrCustomAndAppliesAChoice)
{
    QuarnelEqEditor editor (own.eq);

    // This collects the text of every ticked item, with disabled ones marked, joined by commas.
    // One name back means exactly one item was ticked.
    const auto ticked = [&]
    {
        juce::StringArray names;
        const auto menu = editor.sizeMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)"));

        return names.joinIntoString (",");
    };

    EXPECT_EQ (ticked(), "Medium");
    // 1000×600 matches no preset, so the menu ticks Custom Size and shows it disabled.
    editor.setSize (1000, 600);
    EXPECT_EQ (ticked(), "Custom Size (disabled)");

    const auto menu = editor.sizeMenu();

    // The item's action is run directly instead of opening the menu. Choosing Large both resizes
    // the editor and stores the size.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Large")
            it.getItem().action();

    EXPECT_EQ (editor.getBounds(), R (0, 0, 1300, 720));
    EXPECT_EQ (storedSize(), std::make_pair (1300, 720));
}

TEST_F (EqEditor, EscapeInTheInstanceListHidesItElsewhereItEndsListening)
{
    storePrefs ([] (Prefs& p) { p.setPanelVisible (true); });
    QuarnelEqEditor editor (own.eq);
    // Showing the stored panel widens the default 1100 by 220.
    ASSERT_EQ (editor.getWidth(), 1320);
    test::DesktopWindow window (editor, 1320, 600);

    // Escape hides the list only while the list holds the keyboard focus.
    ASSERT_TRUE (test::holdKeyboardFocus (editor.instanceList()));
    ASSERT_TRUE (editor.topBar().instancesButton.getToggleState());

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.instanceList().isVisible());
    // Hiding the panel narrows the editor by 220 again and stores the panel as hidden.
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.currentLayout().panel, R());
    EXPECT_FALSE (editor.topBar().instancesButton.getToggleState());
    EXPECT_FALSE (Prefs (Prefs::defaultFolder(), false).panelVisible());

    // Outside the list, a key other than Escape is not taken and leaves delta listening alone.
    // Escape ends it, and deltaListenBand then reads -1.
    editor.curveView().toggleDeltaListening (3);
    ASSERT_EQ (own.eq.deltaListenBand(), 3);
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (own.eq.deltaListenBand(), 3);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (own.eq.deltaListenBand(), -1);
    EXPECT_EQ (editor.getWidth(), 1100) << "the hidden panel is not narrowed again";
}

TEST_F (EqEditor, TheInstancesToggleWidensAndNarrowsOnlyOnAChange)
{
    QuarnelEqEditor editor (own.eq);
    // Hiding a panel that is already hidden leaves the width unchanged.
    editor.setInstancePanelVisible (false);
    EXPECT_EQ (editor.getWidth(), 1100);

    editor.setInstancePanelVisible (true);
    EXPECT_EQ (editor.getWidth(), 1320);
    // The minimum width grows by the panel's 220 as well: 760 + 220 = 980. Showing the panel a
    // second time adds nothing.
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 980);
    editor.setInstancePanelVisible (true);
    EXPECT_EQ (editor.getWidth(), 1320);

    editor.setBandControlsDock (true);
    // The dock adds 64 to both the height (600 to 664) and the minimum height (440 to 504), and it
    // turns the pennant off.
    EXPECT_EQ (editor.getHeight(), 664);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 504);
    EXPECT_FALSE (editor.curveView().pennantEnabled);
    EXPECT_EQ (editor.bandDock().getBounds(), R (220, 600, 1023, 64));
}

TEST_F (EqEditor, ANarrowDockSlotShowsTheDockScaledDown)
{
    storePrefs ([] (Prefs& p)
                {
                    p.setBandControlsDock (true);
                    p.setMetersVisible (false);
                });
    QuarnelEqEditor editor (own.eq);
    // With no panel and no meters the dock slot is the full 466 wide, half the 932 the dock is
    // laid out at. The dock is therefore scaled by 0.5 and covers 466×32 at y 456 in the editor.
    editor.setSize (466, 504);

    auto& dock = editor.bandDock();
    EXPECT_EQ (dock.getBounds(), R (0, 912, 932, 64)) << "(440 + (64 - 32) / 2) / 0.5";
    EXPECT_EQ (dock.getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (editor.getLocalArea (&dock, dock.getLocalBounds()), R (0, 456, 466, 32));
}

//==============================================================================
TEST_F (EqEditor, EmbeddedTakesTheChainsSettingsSharesItsValuesAndWritesNothing)
{
    juce::Value ground ("lighter"), docked (true);
    auto editor = std::make_unique<QuarnelEqEditor> (own.eq, embeddedContext (ground, docked));

    EXPECT_EQ (editor->getBounds(), R (0, 0, 760, 504));
    EXPECT_FALSE (editor->ownsTooltipWindow());
    // The delay is the largest int, so tooltips never appear while they are off.
    EXPECT_EQ (editor->tooltipDelay(), 2147483647);
    EXPECT_FALSE (editor->topBar().tooltipButton.getToggleState());
    EXPECT_EQ (editor->currentTheme(), makeTheme (ThemeId::amber, true));
    EXPECT_TRUE (editor->standaloneControlsHidden());
    EXPECT_FALSE (editor->sizeMenuButton().isVisible());
    EXPECT_FALSE (editor->instanceList().isVisible());
    EXPECT_FALSE (editor->isLockupVisible());
    EXPECT_TRUE (editor->isDocked());
    EXPECT_FALSE (editor->curveView().pennantEnabled);
    EXPECT_FALSE (editor->pennantVisible());
    EXPECT_EQ (editor->analyzerView().ground(), AnalyzerGround::lighter);
    EXPECT_FALSE (editor->liveDisplayRunning()) << "hidden until the chain shows it";

    // The dock toggle writes the shared value. The editor undocks without changing its size, since
    // the chain sizes it.
    editor->analyzerView().onDockToggleRequest();
    EXPECT_FALSE ((bool) docked.getValue());
    EXPECT_FALSE (editor->isDocked());
    EXPECT_EQ (editor->getBounds(), R (0, 0, 760, 504)) << "the chain owns the size";
    editor->analyzerView().onDockToggleRequest();
    // The pump lets the change made through the shared value reach the editor before docking is
    // checked.
    test::pump (50);
    EXPECT_TRUE (editor->isDocked());
    EXPECT_EQ (editor->getBounds(), R (0, 0, 760, 504));

    // A ground chosen in the view is written to the shared value, and a write by the chain is
    // followed after a pump.
    editor->analyzerView().onGroundChosen (AnalyzerGround::dark);
    EXPECT_EQ (ground.toString(), "dark");
    ground = "lighter";
    test::pump (50);
    EXPECT_EQ (editor->analyzerView().ground(), AnalyzerGround::lighter) << "the chain's value is followed";

    docked = false;
    test::pump (50);
    EXPECT_FALSE (editor->isDocked());
    EXPECT_EQ (editor->getBounds(), R (0, 0, 760, 504));

    // Embedded, the chain's theme and tooltip calls take effect, unlike in the standalone test
    // below.
    editor->applyTheme ({ ThemeId::violet, false });
    EXPECT_EQ (editor->currentTheme(), makeTheme (ThemeId::violet, false));
    editor->setTooltipsEnabled (true);
    EXPECT_EQ (editor->tooltipDelay(), 700);
    EXPECT_TRUE (editor->topBar().tooltipButton.getToggleState());

    // Neither resizing nor destroying an embedded editor creates eq.xml.
    editor->setSize (1000, 600);
    editor.reset();
    EXPECT_FALSE (eqPrefsFile().exists());
}

TEST_F (EqEditor, OnItsOwnIgnoresTheChainsThemeAndTooltipCalls)
{
    QuarnelEqEditor editor (own.eq);
    editor.applyTheme ({ ThemeId::violet, true });
    editor.setTooltipsEnabled (false);
    EXPECT_EQ (editor.currentTheme(), makeTheme (ThemeId::aqua, false));
    EXPECT_EQ (editor.tooltipDelay(), 700);
}

TEST_F (EqEditor, EmbeddedRestsWhileHiddenAndEndsAnOpenScaleDragOnce)
{
    juce::Value ground ("dark"), docked (false);
    QuarnelEqEditor editor (own.eq, embeddedContext (ground, docked));
    // Showing the embedded editor starts the timers of all four displays.
    editor.setVisible (true);
    EXPECT_TRUE (editor.curveView().isLiveTimerRunning());
    EXPECT_TRUE (editor.topBar().isTimerRunning());
    EXPECT_TRUE (editor.meterPanel().isTimerRunning());
    EXPECT_TRUE (editor.analyzerView().isLiveTimerRunning());

    auto& knob = editor.topBar().scaleKnob;
    ASSERT_TRUE (knob.isVisible());
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // A 12-pixel drag upward on the scale knob begins a gesture on gain_scale, logged once as "b"
    // plus its index.
    knob.mouseDown (test::mouseAt (knob, centre));
    knob.mouseDrag (test::mouseAt (knob, centre.translated (0.0f, -12.0f), centre));
    const auto index = juce::String (own.eq.findParameter ("gain_scale")->getParameterIndex());
    ASSERT_EQ (countEvents (own.log.events, "b" + index), 1);

    // Hiding the editor ends the open gesture and stops the live displays. The mouse-up that
    // follows must not end the gesture a second time.
    editor.setVisible (false);
    EXPECT_EQ (countEvents (own.log.events, "e" + index), 1);
    EXPECT_FALSE (editor.liveDisplayRunning());
    knob.mouseUp (test::mouseAt (knob, centre, test::leftButton.withoutMouseButtons()));
    EXPECT_EQ (countEvents (own.log.events, "e" + index), 1) << "one gesture end";

    // Showing the editor again restarts all four timers.
    editor.setVisible (true);
    EXPECT_TRUE (editor.curveView().isLiveTimerRunning());
    EXPECT_TRUE (editor.topBar().isTimerRunning());
    EXPECT_TRUE (editor.meterPanel().isTimerRunning());
    EXPECT_TRUE (editor.analyzerView().isLiveTimerRunning());
}

TEST_F (EqEditor, EmbeddedWithoutASharedDockValueReadsTheFileButNeverWritesIt)
{
    storePrefs ([] (Prefs& p) { p.setBandControlsDock (true); });
    const auto before = eqPrefsFile().loadFileAsString();

    juce::Value ground ("dark");
    {
        // With an empty dock Value the editor takes the dock setting from eq.xml, so it opens
        // docked at 440 + 64 = 504 high.
        QuarnelEqEditor editor (own.eq, embeddedContext (ground, juce::Value()));
        EXPECT_TRUE (editor.isDocked());
        EXPECT_EQ (editor.getHeight(), 504);

        // Undocking drops the height back to 440 and changes the preference in memory only. The
        // file stays byte for byte as before, both now and after the editor is destroyed.
        editor.analyzerView().onDockToggleRequest();
        EXPECT_FALSE (editor.isDocked());
        EXPECT_EQ (editor.getHeight(), 440);
        EXPECT_FALSE (editor.preferences().bandControlsDock()) << "changed in memory";
        EXPECT_EQ (eqPrefsFile().loadFileAsString(), before);
    }
    EXPECT_EQ (eqPrefsFile().loadFileAsString(), before);
}

//==============================================================================
/** Two EQs in the EQ directory and one outside it. */
struct EqInstances : EqEditor
{
    // Returns the sequence number of the directory entry with this id, or -1 when the directory
    // has no such entry.
    static int sequenceOf (const juce::Uuid& id)
    {
        for (const auto& entry : plugin::eqInstanceDirectory().snapshot())
            if (entry.id == id)
                return entry.sequence;

        return -1;
    }

    static juce::String editingText (QuarnelEqEditor& editor) { return editor.topBar().editingLabel.getText(); }

    /** Band 0's gain as the curve reads it: tells which EQ the views show. */
    static double shownGain (QuarnelEqEditor& editor) { return editor.curveView().bandSummary (0).gainDb; }

    QuarnelEqAudioProcessor first { true };
    // second is held by pointer so a test can destroy it while editors still show it.
    std::unique_ptr<QuarnelEqAudioProcessor> second = std::make_unique<QuarnelEqAudioProcessor> (true);
    QuarnelEqAudioProcessor loose { false };
};

TEST_F (EqInstances, ListsShowsAndRenamesTheProcesssEqs)
{
    // Only second has 9 dB on band 0, so shownGain tells which EQ the views follow.
    plugin::test::setPlain (*second, "b00_gain", 9.0f);
    QuarnelEqEditor editor (first);
    auto& panel = editor.instanceList();
    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.getRow (0)->getId(), first.instanceId());
    EXPECT_TRUE (panel.getRow (0)->isCurrentInstance());
    // The label stays empty while the editor shows its own EQ.
    EXPECT_EQ (editingText (editor), "");

    panel.onSelect (second->instanceId());
    EXPECT_EQ (editor.shownInstanceId(), second->instanceId());
    // With no name, the label shows the directory's sequence number.
    EXPECT_EQ (editingText (editor), "EDITING: #" + juce::String (sequenceOf (second->instanceId())));
    EXPECT_TRUE (panel.getRow (1)->isCurrentInstance());
    EXPECT_EQ (shownGain (editor), 9.0);

    panel.onRename (second->instanceId(), "Vox");
    EXPECT_EQ (editingText (editor), "EDITING: Vox");
    EXPECT_EQ (panel.getRow (1)->getLabel(), "Vox");

    // Once the row's name is cleared, the label falls back to the host's track name.
    juce::AudioProcessor::TrackProperties track;
    track.name = "Bass";
    second->updateTrackProperties (track);
    panel.onRename (second->instanceId(), "");
    EXPECT_EQ (editingText (editor), "EDITING: Bass");

    panel.onRename (first.instanceId(), "Mine");
    EXPECT_EQ (editingText (editor), "EDITING: Bass") << "another row's name leaves the label";
    EXPECT_EQ (panel.getRow (0)->getLabel(), "Mine");

    // A null id is not in the directory, so the selection stays where it was.
    panel.onSelect (juce::Uuid());
    EXPECT_EQ (editor.shownInstanceId(), second->instanceId()) << "an id the directory does not hold changes nothing";

    panel.onSelect (first.instanceId());
    EXPECT_EQ (editingText (editor), "");
    EXPECT_EQ (shownGain (editor), 0.0);
}

TEST_F (EqInstances, DestroyingTheShownEqReturnsTheViewsToTheEditorsOwn)
{
    plugin::test::setPlain (first, "b00_gain", 3.0f);
    plugin::test::setPlain (loose, "b00_gain", -4.0f);
    QuarnelEqEditor registeredEditor (first), looseEditor (loose);
    // The loose EQ is not in the directory, so its editor lists only first and second and has no
    // shown id of its own.
    EXPECT_EQ (looseEditor.instanceList().getNumRows(), 2);
    EXPECT_TRUE (looseEditor.shownInstanceId().isNull());

    registeredEditor.instanceList().onSelect (second->instanceId());
    looseEditor.instanceList().onSelect (second->instanceId());
    ASSERT_EQ (shownGain (looseEditor), 0.0);

    // Destroying the shown EQ sends the registered editor back to its own EQ, while the loose
    // editor goes back to a null id.
    second.reset();
    EXPECT_EQ (registeredEditor.shownInstanceId(), first.instanceId());
    EXPECT_TRUE (looseEditor.shownInstanceId().isNull());

    for (auto* editor : { &registeredEditor, &looseEditor })
    {
        EXPECT_EQ (editingText (*editor), "");
        EXPECT_EQ (editor->instanceList().getNumRows(), 1);
        // Running every display timer and painting once exercises the views after the EQ they
        // showed is gone. shownGain then reads each editor's own band 0.
        editor->curveView().timerCallback();
        editor->analyzerView().timerCallback();
        static_cast<juce::Timer&> (editor->topBar()).timerCallback();
        editor->meterPanel().timerCallback();
        (void) test::renderComponent (*editor);
    }

    EXPECT_EQ (shownGain (registeredEditor), 3.0);
    EXPECT_EQ (shownGain (looseEditor), -4.0);
}

//==============================================================================
#if defined(VORN_SANITIZER_BUILD)
// Instrumented painting and analysis are many times slower: audio runs at an eighth of real time and the
// automation at a tenth of its pace, so that the displays still get rounds in.
constexpr auto audioBlockPause = std::chrono::milliseconds (40);
// Sanitizer builds pause 40 ms after each audio block and 100 ms between automation rounds.
constexpr auto automationPause = std::chrono::milliseconds (100);
#else
constexpr auto audioBlockPause = std::chrono::milliseconds (0);
// Normal builds run audio without pausing and automate every 10 ms.
constexpr auto automationPause = std::chrono::milliseconds (10);
#endif

/** Calls back once, on the message thread, after the given time. */
struct StopAfter final : juce::Timer
{
    // The timer starts on construction. The callback stops it before calling onTime, so onTime
    // runs once, and the destructor stops a timer that never fired.
    StopAfter (int ms, std::function<void()> fn) : onTime (std::move (fn)) { startTimer (ms); }
    ~StopAfter() override { stopTimer(); }

    void timerCallback() override
    {
        stopTimer();
        onTime();
    }

    std::function<void()> onTime;
};

TEST_F (EqEditor, StaysCleanWhileAudioRunsAndBandsAreAutomated)
{
    // The processor is prepared for the 256-sample blocks the audio thread sends.
    own.eq.prepareToPlay (48000.0, 256);
    QuarnelEqEditor editor (own.eq);
    test::DesktopWindow window (editor, editor.getWidth(), editor.getHeight());
    std::atomic<bool> running { true };

    // The audio thread writes white noise in [-0.25, 0.25) to both channels and processes it until
    // running is cleared.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

            own.eq.processBlock (buffer, midi);

            if (audioBlockPause.count() > 0)
                std::this_thread::sleep_for (audioBlockPause);
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (11);

        while (running.load())
        {
            // Each round picks one of the four bands and gives its active, freq, gain and q
            // parameters random normalised values, notifying the host from this non-message
            // thread.
            const auto band = random.nextInt (4);

            for (const auto* key : { "active", "freq", "gain", "q" })
                own.eq.findParameter (plugin::bandParameterId (band, key))->setValueNotifyingHost (random.nextFloat());

            std::this_thread::sleep_for (automationPause);
        }
    });

    // The run ends on the message thread. When painting is slower than the displays' timers, as on a busy
    // machine, they are always due again and the message loop returns only once they stop.
    bool stopped = false, liveAtTheEnd = false;
    // After 1500 ms this records whether the live displays still ran, then clears running and
    // stops every display timer, so the message loop can return.
    StopAfter stop (1500, [&]
    {
        liveAtTheEnd = editor.liveDisplayRunning();
        running = false;

        editor.curveView().setLiveDisplay (false);
        editor.analyzerView().setLiveDisplay (false);
        editor.topBar().stopTimer();
        editor.meterPanel().setActive (false);

        stopped = true;
    });

    // The message loop runs until the stop callback has run, for at most 300000 ms.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return stopped; }, 300000));
    // Cleared again in case the loop gave up before the callback ran, so the joins below cannot
    // wait forever.
    running = false;
    audio.join();
    automation.join();
    // Messages posted by the threads are delivered while the editor still exists.
    EXPECT_TRUE (qn::test::deliverPostedMessages());

    EXPECT_TRUE (liveAtTheEnd);
    own.eq.releaseResources();
}

} // namespace
} // namespace qn::ui
