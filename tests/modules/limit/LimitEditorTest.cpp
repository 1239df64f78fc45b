/*
 * Tests for the limiter editor: its sizes and scaling, delta solo on the right button, parameter
 * gestures, readouts, theme and tooltip sources, the Link rule, stored window size, and the
 * instance list that lets one editor drive another limiter. EditorRig builds a logged limiter,
 * then an editor for it, inside a temporary home, and clears the log so each test counts only the
 * begin ('b') and end ('e') gesture events its own actions cause. TwoInstances adds a second
 * registered limiter so the tests can switch the shown instance. Controls are driven through mouse
 * events or notifying setters. Results are read back through plain(), the gesture counts, and the
 * preferences written into the temporary home.
 */
#include "modules/limit/LimitEditor.h"
#include "tests/modules/limit/LimitEditorFixtures.h"
#include "ui/LayoutHelpers.h"

#include <gtest/gtest.h>

namespace qn::limit::ui::test
{
namespace
{
using qn::ui::test::leftButton;
using qn::ui::test::mouseAt;

// The support header provides only the left button; the right button is what starts delta solo.
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Embedded editors take their theme and tooltips from the chain, open at 480 x 400, and never
// write a size to the preferences.
qn::ui::EmbedContext embeddedContext()
{
    qn::ui::EmbedContext context;
    context.embedded = true;
    return context;
}

/** An editor of a logged limiter with its preferences in a temporary home. */
struct EditorRig
{
    // The editor is built after the rig, so its limiter already exists, and the log is cleared
    // afterwards so setup events are never counted as part of a test.
    explicit EditorRig (bool embedded = false, bool registered = false)
        : rig (registered),
          editor (std::make_unique<LimitEditor> (rig.limiter, embedded ? embeddedContext() : qn::ui::EmbedContext {}))
    {
        rig.log.events.clear();
    }

    /** A press of a button on the editor itself, as the deep mouse listener hears it from any child. */
    void press (juce::ModifierKeys mods) { editor->mouseDown (mouseAt (*editor, { 300.0f, 200.0f }, mods)); }
    // Releases at the press point with no buttons held, which is what ends a delta started by
    // press().
    void release() { editor->mouseUp (mouseAt (*editor, { 300.0f, 200.0f }, juce::ModifierKeys())); }

    // Reads only the rig's own limiter; when another instance is shown, its delta flag must be
    // checked on that limiter instead.
    [[nodiscard]] bool delta() const { return rig.limiter.deltaSolo.load(); }

    // Members are destroyed in reverse order, so the editor goes first while its limiter and the
    // temporary home still exist; the size test relies on the editor writing its size into this
    // home when it is reset.
    TemporaryHome home;
    LoggedLimiter rig;
    // Held by pointer so a test can destroy the editor early with reset().
    std::unique_ptr<LimitEditor> editor;
};

// The standalone editor opens at the 560 x 466 design size at scale 1, owns its tooltip window,
// and shows a fixed help line.
TEST (LimitEditor, TheProcessorOpensTheStandaloneEditorAtTheDesignSize)
{
    TemporaryHome home;
    QuarnelLimitAudioProcessor limiter;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (limiter.createEditor());
    auto* limitEditor = dynamic_cast<LimitEditor*> (editor.get());
    ASSERT_NE (limitEditor, nullptr);
    EXPECT_FALSE (limitEditor->isEmbedded());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 560, 466));
    EXPECT_FLOAT_EQ (limitEditor->contentScale(), 1.0f);
    EXPECT_TRUE (limitEditor->ownsTooltipWindow());
    EXPECT_EQ (limitEditor->sizeButton.getButtonText(), juce::String::charToString (0x2922));
    EXPECT_EQ (limitEditor->helpLine(), juce::String::fromUTF8 ("Right click: delta solo \xc2\xb7 Ctrl + click or double click: reset to default \xc2\xb7 With Link on, Threshold and Out move together"));
}

// Both buses get the same layout before the editor is built, so the editor sees that layout when
// it first lays itself out.
TEST (LimitEditor, StereoLinkShowsOnlyForAStereoInput)
{
    TemporaryHome home;

    for (const auto& [set, shown] : { std::pair { juce::AudioChannelSet::mono(), false }, std::pair { juce::AudioChannelSet::stereo(), true } })
    {
        QuarnelLimitAudioProcessor limiter;
        ASSERT_TRUE (limiter.setChannelLayoutOfBus (true, 0, set));
        ASSERT_TRUE (limiter.setChannelLayoutOfBus (false, 0, set));
        const LimitEditor editor (limiter, embeddedContext());

        for (const auto* c : std::initializer_list<const juce::Component*> { &editor.cluster.stereoLinkCaption, &editor.cluster.stereoLinkSlider, &editor.cluster.stereoLinkReadout })
            EXPECT_EQ (c->isVisible(), shown) << set.getDescription();
    }
}

// A size of 280 x 233 is half of 560 x 466, so the content is scaled by 0.5. With the list open
// standalone, the content shifts right by the list's width of 220 instead of scaling.
TEST (LimitEditor, ScalesTheDesignToTheHeightAfterTheList)
{
    EditorRig rig (true);
    rig.editor->setBounds (0, 0, 280, 233);
    EXPECT_FLOAT_EQ (rig.editor->contentScale(), 0.5f);
    EXPECT_EQ (rig.editor->content.getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (rig.editor->abStrip.getY(), 2) << "embedded, the A/B strip moves up";

    EditorRig standalone;
    standalone.editor->setInstancePanelVisible (true);
    EXPECT_EQ (standalone.editor->content.getTransform(), juce::AffineTransform::translation (220.0f, 0.0f));
    EXPECT_EQ (standalone.editor->instancePanel.getBounds(), juce::Rectangle<int> (0, 0, 220, 466));
    EXPECT_EQ (standalone.editor->abStrip.getY(), 30);
}

TEST (LimitEditor, RightClickOnAFaderPlaysTheDeltaUntilAnyButtonIsReleased)
{
    EditorRig rig;
    qn::ui::test::DesktopWindow window (*rig.editor, 560, 466);
    // Each press is a second after the last, so the presses are not paired into a double click,
    // which would reset the value.
    auto time = juce::Time::currentTimeMillis();
    // 36 units into the column that starts at x 144 of the content.
    const juce::Point<float> onThreshold { 144.0f + 36.0f, 200.0f };
    const auto before = plain (rig.rig.limiter, "threshold");

    peerMouse (*rig.editor, onThreshold, rightButton, time += 1000);
    EXPECT_TRUE (rig.delta());
    EXPECT_TRUE (rig.editor->isDeltaListening());
    // Dragging with the right button held must neither move the threshold nor open a gesture, as
    // the log check below confirms.
    peerMouse (*rig.editor, onThreshold.translated (0.0f, 60.0f), rightButton, time += 20);
    peerMouse (*rig.editor, onThreshold.translated (0.0f, 60.0f), {}, time += 20);
    EXPECT_FALSE (rig.delta());
    EXPECT_FALSE (rig.editor->isDeltaListening());
    EXPECT_EQ (plain (rig.rig.limiter, "threshold"), before) << "the column ignores the right button";
    EXPECT_TRUE (rig.rig.log.events.empty());

    // A left drag on the same column moves it, in one gesture, and plays no delta.
    peerMouse (*rig.editor, onThreshold, leftButton, time += 1000);
    EXPECT_FALSE (rig.delta());
    peerMouse (*rig.editor, { onThreshold.x, 224.0f }, leftButton, time += 20);
    peerMouse (*rig.editor, { onThreshold.x, 224.0f }, {}, time += 20);
    // The left drag from y 200 to y 224 moves the threshold inside a single begin/end pair.
    EXPECT_FLOAT_EQ (plain (rig.rig.limiter, "threshold"), -15.0f);
    EXPECT_EQ (rig.rig.count ('b', "threshold"), 1);
    EXPECT_EQ (rig.rig.count ('e', "threshold"), 1);
}

// Escape goes to the focused component: with the list focused it only closes the list and leaves
// the delta playing; otherwise it ends the delta. In both cases the list stays closed in the
// preferences.
TEST (LimitEditor, EscapeClosesAFocusedInstanceListElseEndsTheDelta)
{
    for (const bool listFocused : { true, false })
    {
        EditorRig rig;
        // The window is 780 wide, the 560 design width plus the 220 list.
        qn::ui::test::DesktopWindow window (*rig.editor, 780, 466);

        if (listFocused)
        {
            // Showing the list is what focuses it; shown again until the display's focus holds.
            ASSERT_TRUE (qn::ui::test::holdKeyboardFocus (rig.editor->instancePanel, [&]
            {
                // Showing the list is what gives it focus, so a retry hides it first to make the
                // next show count.
                if (rig.editor->instancePanel.isVisible())
                    rig.editor->setInstancePanelVisible (false);

                rig.editor->setInstancePanelVisible (true);
            }));
        }
        else
        {
            ASSERT_TRUE (qn::ui::test::holdKeyboardFocus (*rig.editor));
        }

        rig.press (rightButton);
        ASSERT_TRUE (rig.delta());
        // Sent through the peer so the key reaches whichever component holds focus.
        rig.editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));

        EXPECT_EQ (rig.delta(), listFocused) << listFocused;
        EXPECT_FALSE (rig.editor->instancePanel.isVisible()) << listFocused;
        EXPECT_FALSE (rig.editor->preferences().panelVisible()) << listFocused;
    }
}

// Each way the editor can stop showing (destruction, hiding inside the chain, or stopping its live
// display) ends a delta that the editor itself started.
TEST (LimitEditor, DeltaStartedByTheEditorNeverOutlivesIt)
{
    struct Case
    {
        const char* name;
        bool embedded;
        std::function<void (EditorRig&)> end;
    };

    const Case cases[] {
        { "destroyed", false, [] (EditorRig& r) { r.editor.reset(); } },
        { "hidden inside the chain", true, [] (EditorRig& r) { r.editor->setVisible (false); } },
        { "its live display stopped", true, [] (EditorRig& r) { r.editor->setProcessingDisplayActive (false); } },
    };

    for (const auto& c : cases)
    {
        EditorRig rig (c.embedded);
        rig.editor->setVisible (true);
        rig.press (rightButton);
        ASSERT_TRUE (rig.delta()) << c.name;
        c.end (rig);
        EXPECT_FALSE (rig.delta()) << c.name;

        // Listening switched on by the chain is not the editor's to end.
        EditorRig chain (c.embedded);
        chain.editor->setVisible (true);
        // Set directly, as the chain would, so the editor never saw it begin and must leave it on.
        chain.rig.limiter.deltaSolo = true;
        c.end (chain);
        EXPECT_TRUE (chain.delta()) << c.name;
    }
}

// Hiding an embedded editor closes the gestures its drags left open and stops the live display;
// showing it again restarts the display.
TEST (LimitEditor, HidingAnEmbeddedEditorMidDragEndsEveryOpenGesture)
{
    EditorRig rig (true);
    rig.editor->setBounds (0, 0, 560, 466);
    rig.editor->setVisible (true);
    EXPECT_TRUE (rig.editor->liveDisplayRunning());

    auto& threshold = rig.editor->thresholdColumn;
    threshold.mouseDown (mouseAt (threshold, { 36.0f, 100.0f }));
    threshold.mouseDrag (mouseAt (threshold, { 36.0f, 200.0f }, { 36.0f, 100.0f }));
    auto& knob = rig.editor->cluster.releaseKnob;
    knob.mouseDown (mouseAt (knob, { 26.0f, 26.0f }));
    knob.mouseDrag (mouseAt (knob, { 26.0f, 10.0f }, { 26.0f, 26.0f }));

    // The threshold drag also opens a gesture on out_ceiling, so three gestures are open before
    // the hide.
    for (const auto* id : { "threshold", "out_ceiling", "release" })
        ASSERT_EQ (rig.rig.count ('b', id), 1) << id;

    rig.editor->setVisible (false);
    EXPECT_FALSE (rig.editor->liveDisplayRunning());

    for (const auto* id : { "threshold", "out_ceiling", "release" })
        EXPECT_EQ (rig.rig.count ('e', id), 1) << id;

    rig.editor->setVisible (true);
    EXPECT_TRUE (rig.editor->liveDisplayRunning());
}

TEST (LimitEditor, EachChoiceAndSwitchIsOneCompleteGesture)
{
    EditorRig rig;
    auto& e = *rig.editor;
    setPlain (rig.rig.limiter, "hq", 2.0f);
    setPlain (rig.rig.limiter, "style", 1.0f);
    qn::ui::test::pump (50);
    // The combo box ids are one above the parameter's plain value: hq 2 shows id 3 and style 1
    // shows id 2. pump lets the boxes catch up with the parameter changes.
    EXPECT_EQ (e.hqBox.getSelectedId(), 3);
    EXPECT_EQ (e.cluster.styleBox.getSelectedId(), 2);
    // Cleared so that the setPlain calls above are not counted with the cases.
    rig.rig.log.events.clear();

    struct Case
    {
        const char* id;
        std::function<void()> act;
        float value;
    };

    // Each case picks id 1 or id 3, which maps back to the plain values 0 and 2.
    const Case cases[] {
        { "hq", [&] { e.hqBox.setSelectedId (1, juce::sendNotificationSync); }, 0.0f },
        { "style", [&] { e.cluster.styleBox.setSelectedId (3, juce::sendNotificationSync); }, 2.0f },
        { "link", [&] { e.linkButton.setToggleState (false, juce::sendNotificationSync); }, 0.0f },
        { "auto_release", [&] { e.cluster.autoButton.setToggleState (false, juce::sendNotificationSync); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_FLOAT_EQ (plain (rig.rig.limiter, c.id), c.value) << c.id;
        EXPECT_EQ (rig.rig.count ('b', c.id), 1) << c.id;
        EXPECT_EQ (rig.rig.count ('e', c.id), 1) << c.id;
    }
}

TEST (LimitEditor, ReadoutsFollowTheParametersWithinOneTick)
{
    EditorRig rig;
    auto& cluster = rig.editor->cluster;
    const auto dot = juce::String::charToString (0x00b7);
    // While auto release is on, the readout adds AUTO and a middle dot before the time.
    EXPECT_EQ (cluster.releaseReadout.getText(), "AUTO " + dot + " 100 ms");

    setPlain (rig.rig.limiter, "auto_release", 0.0f);
    // Called directly so the refresh does not wait for the timer.
    cluster.timerCallback();
    EXPECT_EQ (cluster.releaseReadout.getText(), "100 ms");

    setPlain (rig.rig.limiter, "stereo_link", 37.6f);
    qn::ui::test::pump (50);
    // 37.6 is rounded to the nearest whole percent, giving 38.
    EXPECT_EQ (cluster.stereoLinkReadout.getText(), "38 %");

    // Double click (and Alt-click) returns both sliders to 100.
    for (auto* slider : { &cluster.releaseKnob, &cluster.stereoLinkSlider })
    {
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
        EXPECT_EQ (slider->getDoubleClickReturnValue(), 100.0);
    }
}

// Standalone, the editor ignores setTheme and setTooltipsEnabled and keeps aqua with a 700 ms
// delay; embedded, it takes both values, and the maximum int delay means tooltips never appear.
// The standalone controls change the theme and tooltips and write them to the preferences at once.
TEST (LimitEditor, StandaloneThemeAndTooltipsComeFromItsControlsEmbeddedOnesFromTheChain)
{
    for (const bool embedded : { false, true })
    {
        EditorRig rig (embedded);
        auto& e = *rig.editor;
        const auto aqua = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);

        e.setTheme ({ qn::ui::ThemeId::amber, false });
        e.setTooltipsEnabled (false);
        EXPECT_EQ (e.currentTheme() == qn::ui::makeTheme (qn::ui::ThemeId::amber, false), embedded);
        EXPECT_EQ (e.tooltipDelay(), embedded ? std::numeric_limits<int>::max() : 700);
        EXPECT_EQ (e.standaloneControlsHidden(), embedded);
        EXPECT_EQ (e.isLockupVisible(), ! embedded);

        if (embedded)
            continue;

        EXPECT_EQ (e.currentTheme(), aqua);
        e.themeBox.setSelectedId (qn::ui::mutedColoursItemId, juce::sendNotificationSync);
        // The muted item keeps the theme id (1, aqua) and sets only the muted flag; the box then
        // shows id 2.
        EXPECT_EQ (e.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::aqua, true)) << "only the muted flag flips";
        EXPECT_EQ (e.preferences().themeId(), 1);
        EXPECT_TRUE (e.preferences().mutedColors());
        EXPECT_EQ (e.themeBox.getSelectedId(), 2);

        e.tooltipButton.setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (e.tooltipDelay(), std::numeric_limits<int>::max());
        EXPECT_FALSE (e.preferences().tooltipsEnabled());
        // A fresh LimitPrefs read from the folder proves the value already reached the file.
        EXPECT_FALSE (LimitPrefs (rig.home.quarnelFolder(), false).tooltipsEnabled()) << "written at once";
    }
}

// Dragging Out from -0.3 dB to -10.3 dB moves it by -10 dB. With Link on, threshold follows from
// -3 dB to -13 dB; with Link off it stays at -3 dB.
TEST (LimitEditor, ThresholdAndOutMoveTogetherOnlyWhileLinked)
{
    for (const bool link : { true, false })
    {
        EditorRig rig;
        setPlain (rig.rig.limiter, "link", link ? 1.0f : 0.0f);
        setPlain (rig.rig.limiter, "threshold", -3.0f);
        auto& out = rig.editor->outColumn;
        out.mouseDown (mouseAt (out, { 36.0f, FaderAxis::yOf (-0.3f, false) }));
        out.mouseDrag (mouseAt (out, { 36.0f, FaderAxis::yOf (-10.3f, false) }, { 36.0f, 100.0f }));
        out.mouseUp (mouseAt (out, { 36.0f, 100.0f }, juce::ModifierKeys()));
        EXPECT_NEAR (plain (rig.rig.limiter, "out_ceiling"), -10.3f, 1.0e-3f) << link;
        EXPECT_NEAR (plain (rig.rig.limiter, "threshold"), link ? -13.0f : -3.0f, 1.0e-3f) << link;
    }
}

TEST (LimitEditor, TheSizeStoredByAWindowComesBackAndTheEmbeddedOneNeverWrites)
{
    EditorRig rig;
    rig.editor->setSize (700, 582);
    // Destroying the standalone editor writes its size, 700 x 582, which the next editor opens at.
    rig.editor.reset();
    EXPECT_EQ (LimitPrefs (rig.home.quarnelFolder(), false).editorSize(), std::make_pair (700, 582));

    const LimitEditor again (rig.rig.limiter);
    EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (0, 0, 700, 582));
    // -1 because 700 x 582 matches no size preset.
    EXPECT_EQ (again.currentSizePreset(), -1);

    EditorRig embedded (true);
    EXPECT_EQ (embedded.editor->getBounds(), juce::Rectangle<int> (0, 0, 480, 400));
    embedded.editor->setSize (672, 559);
    embedded.editor.reset();
    // The embedded editor was resized and destroyed, yet no preferences file exists.
    EXPECT_FALSE (embedded.home.prefsFile().exists());
}

//==============================================================================
juce::String rowLabelOf (const QuarnelLimitAudioProcessor& limiter)
{
    // Matches by processor pointer in the directory snapshot and returns an empty label when the
    // limiter is not registered.
    for (const auto& entry : limitInstanceDirectory().snapshot())
        if (entry.processor == &limiter)
            return qn::directory::InstanceDirectory::rowLabel (entry);

    return {};
}

/** An editor of a registered limiter with a second registered limiter beside it. */
struct TwoInstances
{
    TwoInstances()
    {
        // Members are built before this body runs, so the refresh lists both registered limiters;
        // clearing both logs drops the events from setup.
        own.editor->instancePanel.refresh();
        own.rig.log.events.clear();
        other.log.events.clear();
    }

    EditorRig own { false, true };
    LoggedLimiter other { true };
};

TEST (LimitEditorInstances, TheListWidensTheWindowAndKeepsThePresetTicked)
{
    TwoInstances two;
    auto& e = *two.own.editor;
    // Preset 1 is 560 x 466 and preset 0 is 480 x 400. Opening the list adds 220 to the width,
    // making 700 and 780, and the preset check ignores the list's width.
    EXPECT_EQ (e.currentSizePreset(), 1);

    e.setSize (480, 400);
    e.setInstancePanelVisible (true);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 700, 400));
    EXPECT_EQ (e.instancePanel.getNumRows(), 2);
    EXPECT_TRUE (e.instancesButton.getToggleState());

    e.setInstancePanelVisible (false);
    EXPECT_EQ (e.getWidth(), 480);
    EXPECT_EQ (e.currentSizePreset(), 0);

    e.setSize (560, 466);
    e.setInstancePanelVisible (true);
    EXPECT_EQ (e.getWidth(), 780);
    EXPECT_EQ (e.currentSizePreset(), 1) << "Medium stays ticked with the list open";
}

TEST (LimitEditorInstances, ShowingAnotherInstanceMovesEveryControlToIt)
{
    TwoInstances two;
    auto& e = *two.own.editor;
    e.setBounds (0, 0, 560, 466);
    // Selecting a row shows that limiter: the title then names its row, and every control, the A/B
    // strip and the right button act on it.
    e.instancePanel.onSelect (two.other.limiter.instanceId());

    EXPECT_EQ (&e.shownProcessor(), &two.other.limiter);
    EXPECT_EQ (e.titleLabel.getText(), "EDITING: " + rowLabelOf (two.other.limiter));
    EXPECT_FALSE (e.titleLabel.getBounds().isEmpty());

    const auto drag = [] (FaderColumn& column)
    {
        column.mouseDown (mouseAt (column, { 36.0f, 100.0f }));
        column.mouseDrag (mouseAt (column, { 36.0f, 300.0f }, { 36.0f, 100.0f }));
        column.mouseUp (mouseAt (column, { 36.0f, 300.0f }, juce::ModifierKeys()));
    };

    struct Case
    {
        const char* id;
        std::function<void()> act;
    };

    const Case cases[] {
        { "in_gain", [&] { drag (e.inColumn); } },
        { "threshold", [&] { drag (e.thresholdColumn); } },
        { "out_ceiling", [&] { drag (e.outColumn); } },
        { "release", [&] { e.cluster.releaseKnob.setValue (300.0, juce::sendNotificationSync); } },
        { "stereo_link", [&] { e.cluster.stereoLinkSlider.setValue (20.0, juce::sendNotificationSync); } },
        { "auto_release", [&] { e.cluster.autoButton.setToggleState (false, juce::sendNotificationSync); } },
        { "style", [&] { e.cluster.styleBox.setSelectedId (2, juce::sendNotificationSync); } },
        { "link", [&] { e.linkButton.setToggleState (false, juce::sendNotificationSync); } },
        { "hq", [&] { e.hqBox.setSelectedId (2, juce::sendNotificationSync); } },
    };

    for (const auto& c : cases)
    {
        const auto before = plain (two.other.limiter, c.id);
        c.act();
        EXPECT_NE (plain (two.other.limiter, c.id), before) << c.id;
    }

    // The editor's own limiter logs nothing while another instance is shown.
    EXPECT_TRUE (two.own.rig.log.events.empty()) << "nothing lands in the editor's own limiter";

    // The A/B strip and the right button act on the shown instance too.
    e.abStrip.onFlip();
    EXPECT_FALSE (two.other.limiter.isAActive());
    EXPECT_TRUE (two.own.rig.limiter.isAActive());
    two.own.press (rightButton);
    EXPECT_TRUE (two.other.limiter.deltaSolo.load());
    EXPECT_FALSE (two.own.delta());
    // Releases the right button so the other limiter's delta is not left on.
    two.own.release();
}

TEST (LimitEditorInstances, RemovingTheShownInstanceReturnsToTheOwnAndSwitchingReleasesItsDelta)
{
    EditorRig own (false, true);
    auto first = std::make_unique<LoggedLimiter> (true);
    auto second = std::make_unique<LoggedLimiter> (true);
    auto& e = *own.editor;
    e.showInstance (first->limiter.instanceId());
    ASSERT_EQ (&e.shownProcessor(), &first->limiter);

    // Switching while the right button holds the delta releases it on the instance being left.
    own.press (rightButton);
    ASSERT_TRUE (first->limiter.deltaSolo.load());
    e.showInstance (second->limiter.instanceId());
    EXPECT_FALSE (first->limiter.deltaSolo.load());
    EXPECT_FALSE (second->limiter.deltaSolo.load());
    EXPECT_FALSE (e.isDeltaListening());
    EXPECT_EQ (e.titleLabel.getText(), "EDITING: " + rowLabelOf (second->limiter));

    // Destroying the shown limiter sends the editor back to its own limiter, clears the title and
    // gives it empty bounds. The list keeps the two remaining rows, and the columns follow the own
    // limiter again.
    second.reset();
    EXPECT_EQ (&e.shownProcessor(), &own.rig.limiter);
    EXPECT_EQ (e.shownInstanceId(), own.rig.limiter.instanceId());
    EXPECT_TRUE (e.titleLabel.getText().isEmpty());
    EXPECT_TRUE (e.titleLabel.getBounds().isEmpty());
    EXPECT_EQ (e.instancePanel.getNumRows(), 2);

    setPlain (own.rig.limiter, "threshold", -9.0f);
    EXPECT_FLOAT_EQ (e.thresholdColumn.currentValue(), -9.0f);
}

TEST (LimitEditorInstances, RenamingTheOwnInstanceShowsNoTitleButRenamingTheShownOneDoes)
{
    TwoInstances two;
    auto& e = *two.own.editor;

    // The own instance is row 0, and renaming it changes only the row's label, never the title.
    e.renameInstance (two.own.rig.limiter.instanceId(), "Bus");
    EXPECT_TRUE (e.titleLabel.getText().isEmpty());
    EXPECT_EQ (e.instancePanel.getRow (0)->getLabel(), "Bus");

    e.showInstance (two.other.limiter.instanceId());
    e.renameInstance (two.other.limiter.instanceId(), "Vocal");
    EXPECT_EQ (e.titleLabel.getText(), "EDITING: Vocal");

    // A new Uuid matches no registered processor, so the shown instance stays as it was.
    e.showInstance (juce::Uuid());
    EXPECT_EQ (&e.shownProcessor(), &two.other.limiter) << "an id without a processor changes nothing";
}

} // namespace
} // namespace qn::limit::ui::test
