/*
 * Checks GlobalBar over a logged EQ. It covers pixel layout at fixed widths and which right-hand
 * controls move into the settings menu as the bar narrows. It also covers theme and muted-colour
 * switching from both the box and the menu, knob text and reset gestures, and the auto-gain
 * readout. Other tests retarget the bar to a second EQ, and check undo/redo state, including a
 * state loaded on a host thread. BarRig counts every callback the bar fires. Checks on enabled
 * state or readout text go through eventually, because the bar updates them on its timer. Menu
 * items are run through their action rather than clicked.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/GlobalBar.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/TestChain.h"
#include "tests/support/WorkerThread.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LayoutHelpers.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace qn::ui
{
namespace
{
using plugin::QuarnelEqAudioProcessor;
using plugin::test::readPlain;
using plugin::test::setPlain;
using R = juce::Rectangle<int>;

// Left button with the command modifier, which JUCE maps to Ctrl except on macOS, where it is Cmd;
// the knobs take this press as a reset.
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };

/** Lets the message loop run until the bar's timer has shown what is expected (or a few seconds pass). */
bool eventually (const std::function<bool()>& shown)
{
    // Gives up after 3000 ms and then returns false, so a test fails instead of hanging.
    return qn::test::runMessageLoopUntil (shown, 3000);
}

/** A folder that is never written: the bar's store is read-only. */
juce::File unusedFolder()
{
    // A unique name per call keeps runs from sharing a folder.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-bar-prefs-" + juce::Uuid().toString(), "", false);
}

/** A top bar over an own-mode EQ, counting its callbacks. */
struct BarRig : plugin::test::LoggedEq
{
    explicit BarRig (QuarnelEqAudioProcessor* shown = nullptr)
    {
        // Shows the processor passed in, or the fixture's own EQ when none is; the chain test
        // passes one that has no undo manager.
        bar = std::make_unique<GlobalBar> (shown != nullptr ? *shown : eq, theme, prefs);
        // Each callback only counts its calls or records its argument, so tests can check how
        // often the bar fired it and with what.
        bar->onAnalyzerSettings = [this] { ++analyzerSettings; };
        bar->onThemeChanged = [this] { ++themeChanges; };
        bar->onTooltipsToggled = [this] (bool on) { tooltips.push_back (on); };
        bar->onMetersToggled = [this] (bool on) { meters.push_back (on); };
    }

    /** The menu's items as "text", with " [x]" for a ticked one and ">" before a submenu's items. */
    [[nodiscard]] juce::StringArray menuTexts()
    {
        juce::StringArray texts;
        // Held in a std::function so the lambda can call itself for nested submenus, adding one
        // ">" per level; separators get no entry.
        const std::function<void (const juce::PopupMenu&, const juce::String&)> list = [&] (const juce::PopupMenu& menu, const juce::String& prefix)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();

                if (! item.isSeparator)
                    texts.add (prefix + item.text + (item.isTicked ? " [x]" : ""));

                if (item.subMenu != nullptr)
                    list (*item.subMenu, prefix + ">");
            }
        };

        // Starts at the top level with an empty prefix.
        list (bar->settingsMenu(), {});
        return texts;
    }

    /** Runs the action of the menu item with this text (searching submenus). */
    void choose (const juce::String& text)
    {
        const auto menu = bar->settingsMenu();

        // The true flag makes the iterator descend into submenus, so a theme under "Theme" is
        // found; the first item with this text and an action runs.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                return it.getItem().action();

        // Reached only when no item matched.
        ADD_FAILURE() << "no menu item " << text;
    }

    Theme theme = makeTheme (ThemeId::aqua, false);
    Prefs prefs { unusedFolder(), false };
    std::unique_ptr<GlobalBar> bar;
    // Filled in by the callbacks set in the constructor.
    int analyzerSettings = 0, themeChanges = 0;
    std::vector<bool> tooltips, meters;
};

TEST (GlobalBar, LayoutAt1100WithoutTheLockup)
{
    BarRig rig;
    auto& bar = *rig.bar;
    // Without the lockup the row starts at the left edge, with undo at x = 7.
    bar.setLockupAllowed (false);
    bar.setSize (1100, 64);

    // Exact rectangles at 1100 x 64, so any change to the layout's spacing shows up here.
    const std::vector<std::pair<juce::Component*, R>> expected {
        { &bar.undoButton, { 7, 22, 28, 20 } },      { &bar.redoButton, { 37, 22, 28, 20 } },
        { &bar.instancesButton, { 75, 22, 70, 20 } }, { &bar.abStrip, { 154, 22, 146, 20 } },
        { &bar.bypassButton, { 311, 22, 58, 20 } },  { &bar.deltaButton, { 381, 22, 58, 20 } },
        { &bar.scaleCaption, { 450, 4, 58, 12 } },   { &bar.scaleKnob, { 450, 16, 58, 44 } },
        { &bar.outGainKnob, { 510, 16, 58, 44 } },   { &bar.autoGainCaption, { 572, 4, 66, 12 } },
        { &bar.autoButton, { 577, 18, 56, 20 } },    { &bar.autoGainReadout, { 576, 46, 58, 14 } },
        { &bar.themeBox, { 806, 22, 112, 20 } },     { &bar.metersButton, { 929, 22, 58, 20 } },
        { &bar.settingsButton, { 999, 22, 58, 20 } }, { &bar.tooltipButton, { 1068, 22, 24, 20 } },
        { &bar.editingLabel, { 648, 22, 154, 20 } },
    };

    for (const auto& [component, bounds] : expected)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getTitle();
        EXPECT_TRUE (component->isVisible());
    }

    EXPECT_FALSE (bar.lockup.isVisible());
    // Each divider sits in a gap between groups, e.g. 70 lies between redo's right edge at 65 and
    // Instances at 75.
    EXPECT_EQ (bar.separatorPositions(), (std::vector<int> { 70, 149, 305, 375, 444, 509 }));

    // Every right-hand control shows, so Settings goes straight to the analyzer settings.
    bar.showSettings();
    EXPECT_EQ (rig.analyzerSettings, 1);
    // No popup opened; the analyzer callback ran in its place.
    EXPECT_EQ (test::findMenuWindow(), nullptr);
}

TEST (GlobalBar, TheLockupShowsFromItsWidthOnAndShiftsTheRow)
{
    BarRig rig;
    auto& bar = *rig.bar;
    // The lockup takes its preferred width at height 22 plus 14 px; the bounds check below
    // subtracts those 14 again.
    const auto slot = bar.lockup.preferredWidth (22) + 14;
    // The narrowest width at which the lockup fits; the test checks one pixel below it and exactly
    // at it.
    const auto needed = 436 + 312 + slot;

    bar.setSize (needed - 1, 64);
    EXPECT_FALSE (bar.lockup.isVisible());
    EXPECT_EQ (bar.undoButton.getX(), 7);

    bar.setSize (needed, 64);
    EXPECT_TRUE (bar.lockup.isVisible());
    // Placed at x = 6, one pixel above and one taller than the 22-high row controls, at its
    // preferred width.
    EXPECT_EQ (bar.lockup.getBounds(), R (6, 21, slot - 14, 22));
    // Everything after the lockup shifts right by the whole slot.
    EXPECT_EQ (bar.undoButton.getX(), 7 + slot);
    EXPECT_EQ (bar.scaleKnob.getX(), 450 + slot);
    EXPECT_EQ (bar.separatorPositions().front(), 70 + slot);
}

TEST (GlobalBar, ANarrowBarMovesMetersThemeAndTooltipsIntoTheSettingsMenu)
{
    BarRig rig;
    auto& bar = *rig.bar;
    // The bar sits in a desktop window so the settings menu can open as a real popup.
    test::DesktopWindow desktop (bar, 760, 64);
    bar.setSize (760, 64);

    // At the editor's narrowest the Meters toggle and the theme box have no room beside the Auto Gain
    // column; the small tooltip toggle still has.
    EXPECT_FALSE (bar.themeBox.isVisible());
    EXPECT_FALSE (bar.metersButton.isVisible());
    EXPECT_TRUE (bar.tooltipButton.isVisible());
    EXPECT_FALSE (bar.lockup.isVisible());

    const auto ellipsis = juce::String::fromUTF8 ("Analyzer Settings\xe2\x80\xa6");
    // The hidden controls reappear as menu items: "Hide Meters" while meters show, and a Theme
    // submenu with the current theme ticked and a muted item that names its state.
    EXPECT_EQ (rig.menuTexts().joinIntoString ("|"), ellipsis + "|Hide Meters|Theme|>Verdant|>Aqua [x]|>Violet|>Amber|>Neutral|>Muted colors (off)");

    bar.showSettings();
    EXPECT_TRUE (eventually ([] { return test::findMenuWindow() != nullptr; })) << "the menu, not the analyzer settings";
    EXPECT_EQ (rig.analyzerSettings, 0);
    // Closes the popup and lets the loop run so it is gone before items are run directly.
    juce::PopupMenu::dismissAllActiveMenus();
    test::pump (50);

    rig.choose ("Amber");
    // Amber is theme id 3 while the box selects id 4; box ids are theme ids plus one, as id 5
    // giving theme 4 shows below.
    EXPECT_EQ (rig.prefs.themeId(), 3);
    EXPECT_FALSE (rig.prefs.mutedColors());
    EXPECT_EQ (rig.theme, makeTheme (ThemeId::amber, false));
    EXPECT_EQ (rig.themeChanges, 1);
    EXPECT_EQ (bar.themeBox.getSelectedId(), 4);

    // The muted item names the current state, so choosing "(off)" turns muting on, and the item
    // then reads "(on)".
    rig.choose ("Muted colors (off)");
    EXPECT_TRUE (rig.prefs.mutedColors());
    EXPECT_EQ (rig.theme, makeTheme (ThemeId::amber, true));
    EXPECT_TRUE (rig.menuTexts().contains (">Muted colors (on) [x]"));

    rig.choose ("Hide Meters");
    EXPECT_FALSE (bar.metersButton.getToggleState());
    EXPECT_FALSE (rig.prefs.metersVisible());
    EXPECT_EQ (rig.meters, std::vector<bool> { false });

    // Narrower still, the tooltip toggle goes into the menu as well.
    bar.setSize (720, 64);
    EXPECT_FALSE (bar.tooltipButton.isVisible());
    EXPECT_TRUE (rig.menuTexts().contains ("Tooltips: On [x]"));
    rig.choose ("Tooltips: On");
    EXPECT_FALSE (bar.tooltipButton.getToggleState());
    EXPECT_FALSE (rig.prefs.tooltipsEnabled());
    EXPECT_EQ (rig.tooltips, std::vector<bool> { false });

    // The analyzer entry still works from the menu.
    rig.choose (ellipsis);
    EXPECT_EQ (rig.analyzerSettings, 1);
}

TEST (GlobalBar, TheRightGroupKeepsClearOfTheAutoGainColumnAtEveryWidth)
{
    // From the editor's narrowest width up, standalone and embedded: each right-hand control shown keeps a
    // gap from the Auto Gain column (its caption overhangs the column), and no two shown controls overlap.
    for (const auto embedded : { false, true })
    {
        BarRig rig;
        auto& bar = *rig.bar;

        if (embedded)
        {
            bar.setStandaloneControls (false);
            bar.setLockupAllowed (false);
            bar.setEditingLabel ("Vocal EQ 2");
        }

        juce::StringArray faults;

        // Every width from 760 to 1800 px; faults are collected and reported once, so a regression
        // yields one failure, not one per width.
        for (int width = 760; width <= 1800; ++width)
        {
            bar.setSize (width, 64);
            // The union covers the caption too because it overhangs: at 1100 px the caption spans
            // 572 to 638 while the toggle spans 577 to 633.
            const auto autoGain = bar.autoGainCaption.getBounds().getUnion (bar.autoButton.getBounds()).getUnion (bar.autoGainReadout.getBounds());

            for (auto* control : { (juce::Component*) &bar.themeBox, (juce::Component*) &bar.metersButton, (juce::Component*) &bar.settingsButton,
                                   (juce::Component*) &bar.tooltipButton })
                if (control->isVisible() && control->getX() - autoGain.getRight() < 6)
                    faults.add (juce::String (width) + ": " + control->getTitle() + control->getName() + " at " + control->getBounds().toString()
                                + ", Auto Gain to " + juce::String (autoGain.getRight()));

            std::vector<juce::Component*> shown;

            // Hidden and zero-size children, and labels with empty text, are left out of the
            // overlap check.
            for (auto* child : bar.getChildren())
                if (const auto* label = dynamic_cast<juce::Label*> (child);
                    child->isVisible() && ! child->getBounds().isEmpty() && (label == nullptr || label->getText().isNotEmpty()))
                    shown.push_back (child);

            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        faults.add (juce::String (width) + ": " + shown[i]->getBounds().toString() + " overlaps " + shown[j]->getBounds().toString());
        }

        // The fault text is cut to 600 characters to keep the report short.
        EXPECT_TRUE (faults.isEmpty()) << (embedded ? "embedded, " : "standalone, ") << faults.size() << " faults, first: "
                                       << faults.joinIntoString ("; ").substring (0, 600);
    }
}

TEST (GlobalBar, AnEmbeddedBarOffersNeitherTooltipsNorTheme)
{
    BarRig rig;
    auto& bar = *rig.bar;
    bar.setStandaloneControls (false);
    bar.setLockupAllowed (false);
    // 620 px, narrower than any width the sweep above tries.
    bar.setSize (620, 64);

    for (auto* c : { (juce::Component*) &bar.instancesButton, (juce::Component*) &bar.themeBox, (juce::Component*) &bar.tooltipButton,
                     (juce::Component*) &bar.lockup, (juce::Component*) &bar.metersButton })
        EXPECT_FALSE (c->isVisible());

    // Compare x = 154 in the 1100 px standalone layout.
    EXPECT_EQ (bar.abStrip.getX(), 72) << "the cluster closes up without the Instances toggle";
    EXPECT_EQ (bar.scaleKnob.getX(), 368);
    // One divider fewer than the six of the standalone layout.
    EXPECT_EQ (bar.separatorPositions().size(), 5u);
    // Only analyzer settings and the meters toggle are offered, so tooltips and theme cannot be
    // reached at all in this mode.
    EXPECT_EQ (rig.menuTexts().joinIntoString ("|"), juce::String::fromUTF8 ("Analyzer Settings\xe2\x80\xa6|Hide Meters"));

    rig.choose ("Hide Meters");
    EXPECT_FALSE (bar.metersButton.getToggleState());
    EXPECT_FALSE (rig.prefs.metersVisible());
    EXPECT_EQ (rig.meters, std::vector<bool> { false });
    // The meters item now offers the opposite action.
    EXPECT_EQ (rig.menuTexts()[1], "Show Meters");

    bar.setSize (1100, 64);
    EXPECT_FALSE (bar.themeBox.isVisible()) << "hidden for good";
    EXPECT_FALSE (bar.tooltipButton.isVisible());
    // At 1100 px the meters button fits again, while theme and tooltips stay hidden.
    EXPECT_TRUE (bar.metersButton.isVisible());
}

TEST (GlobalBar, ThemeBoxSwitchesThemeOrFlipsTheMutedColours)
{
    BarRig rig;
    auto& bar = *rig.bar;

    // The muted item flips muting but keeps the theme: aqua stays theme 1, the box reselects its
    // id 2, and the last item now reads "(on)".
    bar.themeBox.setSelectedId (mutedColoursItemId, juce::sendNotificationSync);
    EXPECT_EQ (rig.prefs.themeId(), 1);
    EXPECT_TRUE (rig.prefs.mutedColors());
    EXPECT_EQ (rig.theme, makeTheme (ThemeId::aqua, true));
    EXPECT_EQ (bar.themeBox.getSelectedId(), 2);
    EXPECT_EQ (bar.themeBox.getItemText (bar.themeBox.getNumItems() - 1), "Muted colors (on)");

    // Box id 5 picks theme 4, neutral, and muting stays on.
    bar.themeBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (rig.prefs.themeId(), 4);
    EXPECT_TRUE (rig.prefs.mutedColors());
    EXPECT_EQ (rig.theme, makeTheme (ThemeId::neutral, true));
    // One callback for each of the two changes.
    EXPECT_EQ (rig.themeChanges, 2);

    // The editor re-themes its children after the change: no control keeps the old colours.
    bar.sendLookAndFeelChange();
    EXPECT_EQ (bar.scaleCaption.findColour (juce::Label::textColourId), rig.theme.textDim);
    EXPECT_EQ (bar.outGainKnob.findColour (juce::Slider::rotarySliderFillColourId), rig.theme.accent);
    EXPECT_EQ (bar.autoGainReadout.findColour (juce::Label::backgroundColourId), rig.theme.raised);
    // Bypass's on colour is the theme's clip colour at 20% alpha.
    EXPECT_EQ (bar.bypassButton.findColour (juce::TextButton::buttonOnColourId), rig.theme.clip.withAlpha (0.2f));
}

TEST (GlobalBar, KnobsShowTheirValuesAndCtrlClickResetsInOneGesture)
{
    BarRig rig;
    auto& bar = *rig.bar;
    bar.setSize (1100, 64);

    // Each knob shows its value in a child label: a percentage for gain scale, dB for output gain.
    EXPECT_EQ (test::findChildOfType<juce::Label> (bar.scaleKnob)->getText(), "100.0 %");
    EXPECT_EQ (test::findChildOfType<juce::Label> (bar.outGainKnob)->getText(), "0.0 dB");
    EXPECT_EQ (bar.scaleKnob.resetValue, std::optional<double> (100.0));
    EXPECT_EQ (bar.outGainKnob.resetValue, std::optional<double> (0.0));

    // A parameter write shows on the knob at once: 40 reads "40.0 %".
    rig.set ({ { "gain_scale", 40.0f } });
    EXPECT_EQ (test::findChildOfType<juce::Label> (bar.scaleKnob)->getText(), "40.0 %");

    // The log names each event by a letter (b for begin, v for value, e for end) followed by the
    // parameter index.
    const auto index = juce::String (rig.eq.findParameter ("gain_scale")->getParameterIndex());
    // A press with the command modifier, then a release: the knob resets to 100 in one
    // begin/value/end triple.
    bar.scaleKnob.mouseDown (test::mouseAt (bar.scaleKnob, { 29.0f, 15.0f }, ctrlLeft));
    bar.scaleKnob.mouseUp (test::mouseAt (bar.scaleKnob, { 29.0f, 15.0f }, juce::ModifierKeys {}));
    EXPECT_EQ (readPlain (rig.eq, "gain_scale"), 100.0f);
    EXPECT_EQ (rig.log.events, (std::vector<juce::String> { "b" + index, "v" + index, "e" + index }));

    // Before an embedded editor stops the timer it closes open knob drags.
    rig.log.events.clear();
    // A press and a move open a gesture on gain_scale; endKnobDrags must close it exactly once and
    // leave the timer running.
    bar.scaleKnob.mouseDown (test::mouseAt (bar.scaleKnob, { 29.0f, 20.0f }));
    bar.scaleKnob.mouseDrag (test::mouseAt (bar.scaleKnob, { 29.0f, 5.0f }, { 29.0f, 20.0f }));
    bar.endKnobDrags();
    EXPECT_EQ (rig.log.events.front(), "b" + index);
    EXPECT_EQ (rig.log.events.back(), "e" + index);
    EXPECT_EQ (std::count (rig.log.events.begin(), rig.log.events.end(), "e" + index), 1);
    EXPECT_TRUE (bar.isTimerRunning());

    // Closing the editor mid-drag leaves no gesture open either.
    bar.outGainKnob.mouseDown (test::mouseAt (bar.outGainKnob, { 29.0f, 20.0f }));
    // Destroying the bar mid-press ends the out_gain gesture it began, giving one begin and one
    // end.
    rig.bar.reset();
    const auto outIndex = juce::String (rig.eq.findParameter ("out_gain")->getParameterIndex());
    EXPECT_EQ (std::count (rig.log.events.begin(), rig.log.events.end(), "b" + outIndex), 1);
    EXPECT_EQ (std::count (rig.log.events.begin(), rig.log.events.end(), "e" + outIndex), 1);
}

TEST (GlobalBar, ReadoutShowsTheAutoGainUnlessTheProcessingDisplayIsOff)
{
    BarRig rig;
    auto& eq = rig.eq;
    // Sets up a boost with auto gain; after the ticks and 8192 + 48000 samples of a 1 kHz sine at
    // 48 kHz, the reported gain must be below -1 dB.
    plugin::test::boostWithAutoGain (eq);
    eq.prepareToPlay (48000.0, 512);
    eq.runAutoGainTick();
    juce::ignoreUnused (plugin::test::renderSine (eq, 1000.0, 0.3, 8192));
    eq.runAutoGainTick();
    juce::ignoreUnused (plugin::test::renderSine (eq, 1000.0, 0.3, 48000));
    ASSERT_LT (eq.autoGainDb(), -1.0f);

    juce::Component card;
    // The bar is given a parent so the display flag can be set on an ancestor.
    card.addAndMakeVisible (*rig.bar);
    const auto shown = juce::String (eq.autoGainDb(), 1) + " dB";
    EXPECT_TRUE (eventually ([&] { return rig.bar->autoGainReadout.getText() == shown; })) << "no component carries the property";

    // With the flag false on the parent, the readout shows 0.0 dB instead of the gain.
    card.getProperties().set (styleFlags::processingDisplayEnabled, false);
    EXPECT_TRUE (eventually ([&] { return rig.bar->autoGainReadout.getText() == "0.0 dB"; })) << rig.bar->autoGainReadout.getText();

    // Setting the flag true again brings the gain text back.
    card.getProperties().set (styleFlags::processingDisplayEnabled, true);
    EXPECT_TRUE (eventually ([&] { return rig.bar->autoGainReadout.getText() == shown; })) << rig.bar->autoGainReadout.getText();
    // Detaches the bar from the local card, then releases the EQ that prepareToPlay set up.
    card.removeChildComponent (rig.bar.get());
    eq.releaseResources();
}

TEST (GlobalBar, SetTargetEndsTheOldDragRebindsAndDisarmsCopy)
{
    plugin::test::LoggedEq other;
    // Delta listening is on in the target EQ, so setTarget's read of it can be seen.
    other.eq.setDeltaListenAll (true);
    BarRig rig;
    auto& bar = *rig.bar;
    bar.setSize (1100, 64);
    EXPECT_FALSE (bar.deltaButton.getToggleState());

    const auto oldIndex = juce::String (rig.eq.findParameter ("gain_scale")->getParameterIndex());
    // Opens a drag on the first EQ's gain_scale and arms copy; setTarget must undo both.
    bar.scaleKnob.mouseDown (test::mouseAt (bar.scaleKnob, { 29.0f, 20.0f }));
    bar.scaleKnob.mouseDrag (test::mouseAt (bar.scaleKnob, { 29.0f, 5.0f }, { 29.0f, 20.0f }));
    bar.abStrip.getCopyButton().onClick();
    ASSERT_TRUE (bar.abStrip.isCopyArmed());

    // Retargeting ends the old drag once, disarms copy and restores its label, reads delta and
    // shows the new EQ's values.
    bar.setTarget (other.eq, false);
    EXPECT_EQ (std::count (rig.log.events.begin(), rig.log.events.end(), "e" + oldIndex), 1) << "the drag on the old EQ is closed";
    EXPECT_EQ (std::count (rig.log.events.begin(), rig.log.events.end(), "b" + oldIndex), 1);
    EXPECT_FALSE (bar.abStrip.isCopyArmed());
    EXPECT_EQ (bar.abStrip.getCopyButton().getButtonText(), "Copy");
    EXPECT_TRUE (bar.deltaButton.getToggleState()) << "Delta is read at setTarget";
    EXPECT_EQ (test::findChildOfType<juce::Label> (bar.outGainKnob)->getText(), "0.0 dB");

    const auto before = rig.allValues();
    // Knob edits now write only to the new target.
    bar.outGainKnob.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_EQ (readPlain (other.eq, "out_gain"), -6.0f);
    EXPECT_EQ (rig.allValues(), before) << "the old EQ is left alone";
    EXPECT_EQ (test::findChildOfType<juce::Label> (bar.outGainKnob)->getText(), "-6.0 dB");

    // Delta is not polled: a change made elsewhere shows only at the next setTarget.
    other.eq.setDeltaListenAll (false);
    // 150 ms of timer ticks pass, and the button does not follow the change.
    test::pump (150);
    EXPECT_TRUE (bar.deltaButton.getToggleState());
    // The click still writes through to the target, switching delta off there.
    bar.deltaButton.triggerClick();
    EXPECT_TRUE (eventually ([&] { return ! bar.deltaButton.getToggleState(); }));
    EXPECT_FALSE (other.eq.deltaListenAll());
}

TEST (GlobalBar, UndoAndRedoAreEnabledOnlyWithSomethingToUndoOrRedo)
{
    BarRig rig;
    auto& bar = *rig.bar;
    // Polls until both buttons match the expectation, since their enabled state follows the timer.
    const auto buttons = [&bar] (bool undo, bool redo)
    {
        return eventually ([&] { return bar.undoButton.isEnabled() == undo && bar.redoButton.isEnabled() == redo; });
    };
    EXPECT_TRUE (buttons (false, false));

    // The write is wrapped in a named transaction so it forms one undo step, and the state is
    // flushed before the buttons are read.
    rig.eq.undoManager()->beginNewTransaction ("Out");
    setPlain (rig.eq, "out_gain", 6.0f);
    rig.eq.flushParameterState();
    EXPECT_TRUE (buttons (true, false));

    // Undo restores 0 dB and leaves redo available.
    bar.undoButton.onClick();
    EXPECT_EQ (readPlain (rig.eq, "out_gain"), 0.0f);
    EXPECT_TRUE (buttons (false, true));

    bar.redoButton.onClick();
    EXPECT_EQ (readPlain (rig.eq, "out_gain"), 6.0f);

    // Inside the chain there is no undo manager at all.
    qn::test::TestChain chain;
    const auto source = chain.newestSource ({ 0, 1 });
    QuarnelEqAudioProcessor chained (false, source.get());
    BarRig inChain (&chained);
    // With nothing to act on, the clicks change nothing, and both buttons stay disabled.
    inChain.bar->undoButton.onClick();
    inChain.bar->redoButton.onClick();
    EXPECT_TRUE (eventually ([&] { return ! inChain.bar->undoButton.isEnabled() && ! inChain.bar->redoButton.isEnabled(); }));

    // Bypass still writes through to the chained EQ.
    inChain.bar->bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (readPlain (chained, "global_bypass"), 1.0f) << "the controls edit the chain's EQ";
}

/** A host loads a state on its own thread while the bar is open: the load clears the undo history, and
    every other thread, the message thread with its bar among them, keeps off the history meanwhile. A
    value listener probes it from inside the load's tree replacement. */
TEST (GlobalBar, UndoHistoryIsLeftAloneWhileAStateLoadsOnAHostThread)
{
    BarRig rig;
    auto& bar = *rig.bar;

    // A separate processor saves a state with out_gain at -3 dB, to be loaded later on a worker
    // thread.
    QuarnelEqAudioProcessor saved;
    setPlain (saved, "out_gain", -3.0f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // One undo step exists before the load, so its clearing can be seen.
    rig.eq.undoManager()->beginNewTransaction ("Out");
    setPlain (rig.eq, "out_gain", 6.0f);
    rig.eq.flushParameterState();
    ASSERT_TRUE (eventually ([&] { return bar.undoButton.isEnabled(); }));

    struct MidLoad final : juce::AudioProcessorParameter::Listener
    {
        explicit MidLoad (QuarnelEqAudioProcessor& e) : eq (e) {}

        void parameterValueChanged (int, float) override
        {
            // Acts only off the message thread, and exchange makes the first such call the only
            // probe.
            if (juce::MessageManager::existsAndIsCurrentThread() || probed.exchange (true))
                return;

            // Probes from a third thread, neither the loader nor the message thread; join makes
            // the result ready once the callback returns.
            std::thread probe ([this] { usedDuringLoad = eq.tryUseUndoManager ([] (juce::UndoManager&) {}); });
            probe.join();
        }

        void parameterGestureChanged (int, bool) override {}

        QuarnelEqAudioProcessor& eq;
        std::atomic<bool> probed { false };
        // Starts true, so only a refused probe clears it.
        bool usedDuringLoad = true;
    } midLoad (rig.eq);

    // The load moves out_gain from 6 to -3 dB, so this listener fires during the tree replacement.
    auto* outGain = rig.eq.findParameter ("out_gain");
    outGain->addListener (&midLoad);
    // The load runs on a worker thread, as a host's would.
    qn::test::runOnWorker ([&] { rig.eq.setStateInformation (state.getData(), (int) state.getSize()); });
    outGain->removeListener (&midLoad);

    // The probe must have run, been refused, and left the loaded value and an empty history
    // behind.
    ASSERT_TRUE (midLoad.probed.load());
    EXPECT_FALSE (midLoad.usedDuringLoad) << "the history was offered while the load cleared it";
    EXPECT_EQ (readPlain (rig.eq, "out_gain"), -3.0f);
    EXPECT_FALSE (rig.eq.undoManager()->canUndo());
    EXPECT_TRUE (eventually ([&] { return ! bar.undoButton.isEnabled() && ! bar.redoButton.isEnabled(); }));
    // Once the load is done, the history can be used again.
    EXPECT_TRUE (rig.eq.tryUseUndoManager ([] (juce::UndoManager&) {})) << "free again once the load is done";
}

} // namespace
} // namespace qn::ui
