/*
 * Checks DeEssEditor in its two modes. Standalone, it reads and writes the DeEssPrefs file for
 * theme, tooltips, core size and drawer state, owns a tooltip window, and offers size presets.
 * Embedded, it takes its theme and tooltips from an EmbedContext and the chain's setters, hides
 * the standalone controls, and never writes the file. The file also covers the listen latch shared
 * by the Listen button, Escape and a right press on the band, along with parameter lookup. Each
 * test first sets the file's contents with storePrefs, and most delete it at the end, so results
 * do not depend on an earlier run.
 */
#include "modules/deess/DeEssEditor.h"
#include "modules/deess/DeEssPrefs.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace deess::ui
{
namespace
{
using test::LoggedDeEss;
using test::mouseAt;

const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// The file DeEssPrefs keeps in its default folder; deleting it makes the editor start from its
// defaults.
juce::File prefsFile() { return DeEssPrefs::defaultFolder().getChildFile ("deess.xml"); }

/** Starts from no preference file, or from one with a theme id and the drawer open. */
void storePrefs (std::optional<int> themeId = {}, bool drawerOpen = false)
{
    prefsFile().deleteFile();
    // The file is deleted first, so only the keys written below are present.
    DeEssPrefs prefs (DeEssPrefs::defaultFolder(), true);

    if (themeId.has_value())
        prefs.setThemeId (*themeId);

    if (drawerOpen)
        prefs.setDrawerOpen (true);
}

/** The ticked item of the size menu, "" for none; "Custom Size" must stay disabled. */
juce::String tickedSize (DeEssEditor& editor)
{
    juce::String ticked;
    const auto menu = editor.sizeMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.text == "Custom Size")
        {
            // Custom Size may be ticked but can never be picked.
            EXPECT_FALSE (item.isEnabled);
        }

        if (item.isTicked)
            ticked = item.text;
    }

    return ticked;
}

/** Picks a preset from the size menu as a click would. */
void pickSize (DeEssEditor& editor, const juce::String& name)
{
    const auto menu = editor.sizeMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            it.getItem().action();
}

qn::ui::EmbedContext embedded (int themeId = 3, bool muted = true, bool tooltips = false)
{
    // The defaults give theme id 3, muted, with tooltips off; the embedded tests below expect
    // amber with muted set from this.
    qn::ui::EmbedContext context;
    context.embedded = true;
    context.themeId = themeId;
    context.mutedColors = muted;
    context.tooltipsEnabled = tooltips;
    return context;
}

TEST (DeEssEditor, StandaloneSizesPresetsAndDrawer)
{
    storePrefs();
    LoggedDeEss d;
    {
        DeEssEditor editor (d.processor);
        // Medium is 900 by 588, and an open drawer adds 96 px of height, so 588 becomes 684 and
        // the minimum height 480 becomes 576.
        EXPECT_EQ (editor.getWidth(), 900);
        EXPECT_EQ (editor.getHeight(), 588);
        EXPECT_FALSE (editor.isDrawerOpen());
        EXPECT_EQ (tickedSize (editor), "Medium");
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 480);
        EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 4000);

        editor.setAdvancedOpen (true);
        EXPECT_EQ (editor.getHeight(), 684);
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 576);
        EXPECT_EQ (editor.advancedToggle().getButtonText(), juce::String::fromUTF8 ("Advanced \xe2\x96\xb4"));
        editor.setAdvancedOpen (true);
        EXPECT_EQ (editor.getHeight(), 684) << "asking for the open drawer again changes nothing";
        editor.setAdvancedOpen (false);
        EXPECT_EQ (editor.getHeight(), 588);
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 480);

        editor.setAdvancedOpen (true);
        pickSize (editor, "Large");
        // Large with the drawer open is 1100 by 776: a core of 1100 by 680 plus the 96-px drawer.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1100, 776));
        EXPECT_EQ (tickedSize (editor), "Large");
        // Only the core size is stored, without the drawer's height, and it is written when the
        // preset is picked.
        EXPECT_EQ (DeEssPrefs (DeEssPrefs::defaultFolder(), false).editorSize(), std::make_pair (1100, 680)) << "stored at once";

        editor.setSize (800, 596);
        // 800 by 596 with the drawer open is a core of 800 by 500, which matches no preset, so
        // Custom Size is ticked.
        EXPECT_EQ (tickedSize (editor), "Custom Size") << "a core of 800 x 500";
    }

    // Destroyed, it stores its core size; the next editor opens there, drawer and all.
    const DeEssPrefs stored (DeEssPrefs::defaultFolder(), false);
    EXPECT_EQ (stored.editorSize(), std::make_pair (800, 500));
    DeEssEditor next (d.processor);
    // The next editor reopens the drawer from the file and adds its 96 px to the stored 800 by 500
    // core.
    EXPECT_EQ (next.getBounds(), juce::Rectangle<int> (0, 0, 800, 596));
    EXPECT_TRUE (next.isDrawerOpen());
}

TEST (DeEssEditor, StandaloneThemeTooltipsAndHeader)
{
    // A stored theme id of 7 still gives the aqua theme, unmuted.
    storePrefs (7);
    LoggedDeEss d;
    DeEssEditor editor (d.processor);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::aqua, false));
    EXPECT_TRUE (editor.ownsTooltipWindow());
    EXPECT_EQ (editor.tooltipDelay(), 700);
    EXPECT_TRUE (editor.isLockupVisible());
    EXPECT_FALSE (editor.standaloneControlsHidden());
    EXPECT_TRUE (editor.liveDisplayRunning());

    // The theme box writes both keys and recolours the editor.
    editor.advancedDrawer().themeBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, false));
    EXPECT_EQ (DeEssPrefs (DeEssPrefs::defaultFolder(), false).themeId(), 3);

    editor.tooltipsToggle().triggerClick();
    // Pumping the message loop lets the click's follow-up work finish before the checks.
    qn::ui::test::pump (30);
    // Turning tooltips off sets the delay to the largest int, so tooltips never appear.
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());
    EXPECT_FALSE (DeEssPrefs (DeEssPrefs::defaultFolder(), false).tooltipsEnabled());

    // Only an embedded editor follows the chain's theme and tooltips.
    editor.setTheme ({ qn::ui::ThemeId::violet, true });
    editor.setTooltipsEnabled (true);
    EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, false));
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());

    // Header at 900 px: lockup slot, "Advanced", a 4-px gap, A/B; size and tooltip buttons at the right.
    const auto lockupSlot = editor.brand().preferredWidth (20) + 12;
    EXPECT_EQ (editor.advancedToggle().getBounds(), juce::Rectangle<int> (lockupSlot + 4, 2, 102, 24));
    // The size button sits 2 px from the right edge (900 - 2 - 20 = 878), and the tooltip toggle 4
    // px further left (878 - 4 - 20 = 854).
    EXPECT_EQ (editor.sizeMenuButton().getBounds(), juce::Rectangle<int> (878, 2, 20, 24));
    EXPECT_EQ (editor.tooltipsToggle().getBounds(), juce::Rectangle<int> (854, 2, 20, 24));
    prefsFile().deleteFile();
}

TEST (DeEssEditor, ListenLatchTable)
{
    storePrefs();
    LoggedDeEss d;
    DeEssEditor editor (d.processor);
    auto& band = editor.band();
    const auto middle = 0.5f * (band.geometry().xOf (band.bandLowHz()) + band.geometry().xOf (band.bandHighHz()));
    // A sentinel set before each step, so a step that hands nothing leaves it in place.
    constexpr int nothing = 99;

    struct Step
    {
        const char* what;
        std::function<bool()> act; ///< returns whether a key was consumed (true for other steps)
        int handed;
        bool buttonOn;
    };

    const auto click = [&] { editor.listenToggle().triggerClick(); qn::ui::test::pump (30); return true; };
    const auto escape = [&] { return editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
    const auto rightPress = [&] { band.mouseDown (mouseAt (band, { middle, 10.0f }, right)); return true; };
    const auto rightRelease = [&] { band.mouseUp (mouseAt (band, { middle, 10.0f }, right)); return true; };

    // handed is the mode the processor receives: 1 from the Listen button, 0 from a right press on
    // the band, -1 when listening ends.
    const Step steps[] = {
        { "Listen", click, 1, true },
        { "Listen again", click, -1, false },
        { "Escape with nothing listening", escape, nothing, false },
        { "Listen", click, 1, true },
        { "Escape", escape, -1, false },
        { "Escape again", escape, nothing, false },
        { "Listen", click, 1, true },
        { "right press on the band", rightPress, 0, false },
        { "right release", rightRelease, -1, false },
        { "right press alone", rightPress, 0, false },
        { "Listen while the band listens", click, 1, true },
        { "right release ends the latch too", rightRelease, -1, false },
    };

    for (const auto& step : steps)
    {
        // The processor's mode is reset to the sentinel before each step, so a step that hands
        // nothing is told apart from one that hands a mode again.
        d.processor.setListenMode (nothing);
        EXPECT_TRUE (step.act()) << step.what << ": consumed";
        EXPECT_EQ (d.processor.listenMode(), step.handed) << step.what;
        EXPECT_EQ (editor.listenToggle().getToggleState(), step.buttonOn) << step.what;
        // The button is on exactly when the latch is owned by owner 2.
        EXPECT_EQ (editor.listenToggle().getToggleState(), editor.listenLatch().owner == 2) << step.what;
    }

    d.processor.setListenMode (nothing);
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a'))) << "other keys are not consumed";
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The keys that were not consumed left the listen mode alone.
    EXPECT_EQ (d.processor.listenMode(), nothing);
    prefsFile().deleteFile();
}

TEST (DeEssEditor, EmbeddedSizesHiddenControlsAndNoPreferenceWrites)
{
    // A stored theme id of 0 with the drawer open: the embedded editor takes the drawer from the
    // file but its theme from the context.
    storePrefs (0, true);
    const auto before = prefsFile().loadFileAsString();
    LoggedDeEss d;
    {
        DeEssEditor editor (d.processor, embedded());
        // The embedded core is 760 by 480, and the stored open drawer adds 96 px.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 760, 576)) << "the stored drawer opens it";
        EXPECT_FALSE (editor.ownsTooltipWindow());
        EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());
        EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, true));
        EXPECT_FALSE (editor.isLockupVisible());
        EXPECT_TRUE (editor.standaloneControlsHidden());
        EXPECT_FALSE (editor.isResizable());

        // Hidden controls keep their gaps: "Advanced" after an 8-px margin, size and tooltip slots at the right.
        EXPECT_EQ (editor.advancedToggle().getBounds(), juce::Rectangle<int> (12, 2, 102, 24));
        // The size slot keeps the standalone right margin: 760 - 2 - 20 = 738.
        EXPECT_EQ (editor.sizeMenuButton().getBounds(), juce::Rectangle<int> (738, 2, 20, 24));

        editor.setAdvancedOpen (false);
        EXPECT_EQ (editor.getHeight(), 480);
        editor.setAdvancedOpen (true);
        editor.setAdvancedOpen (false);
        editor.setTheme ({ qn::ui::ThemeId::violet, false });
        EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::violet, false));
        editor.setTooltipsEnabled (true);
        EXPECT_EQ (editor.tooltipDelay(), 700);
    }
    // The file is compared byte for byte, so any write, even of the same values, would fail here.
    EXPECT_EQ (prefsFile().loadFileAsString(), before) << "unchanged after drawer toggles and destruction";
    prefsFile().deleteFile();
}

TEST (DeEssEditor, EmbeddedHidingEndsDragsAndRestsTheDisplays)
{
    storePrefs();
    LoggedDeEss d;
    DeEssEditor editor (d.processor, embedded());
    // Built hidden, the editor runs no display timers until it is shown.
    EXPECT_FALSE (editor.liveDisplayRunning()) << "built hidden";

    editor.setVisible (true);
    EXPECT_TRUE (editor.liveDisplayRunning());
    EXPECT_TRUE (editor.waveform().isTimerRunning() && editor.band().isTimerRunning() && editor.controls().isTimerRunning());

    auto& knob = editor.controls().rangeKnob();
    knob.mouseDown (mouseAt (knob, { 20.0f, 40.0f }));
    knob.mouseDrag (mouseAt (knob, { 20.0f, 10.0f }, { 20.0f, 40.0f }));
    // Hiding in the middle of a drag ends its gesture once.
    editor.setVisible (false);

    const auto count = [&] (const char* kind) { return std::count (d.log.events.begin(), d.log.events.end(), d.event (kind, "range_db")); };
    EXPECT_EQ (count ("b"), 1);
    EXPECT_EQ (count ("e"), 1);
    EXPECT_FALSE (editor.liveDisplayRunning());

    editor.setVisible (true);
    EXPECT_TRUE (editor.liveDisplayRunning());
    // Showing the editor again restarts the displays without logging a second end.
    EXPECT_EQ (count ("e"), 1);
    d.set ("range_db", 5.0f);
    EXPECT_EQ (knob.getValue(), 5.0) << "still bound";

    // Closing the drawer ends its knob's drag before the drawer hides.
    editor.setAdvancedOpen (true);
    auto& mix = editor.advancedDrawer().mixKnob();
    mix.mouseDown (mouseAt (mix, { 20.0f, 40.0f }));
    mix.mouseDrag (mouseAt (mix, { 20.0f, 10.0f }, { 20.0f, 40.0f }));
    // Closing the drawer ends the mix drag, and that end is the last event logged.
    editor.setAdvancedOpen (false);
    EXPECT_EQ (d.log.events.back(), d.event ("e", "mix"));
    EXPECT_FALSE (editor.isDrawerOpen());
}

TEST (DeEssEditor, DestroyedWhileListeningHandsBackNormalOutput)
{
    storePrefs();
    LoggedDeEss d;
    {
        DeEssEditor editor (d.processor, embedded());
        editor.listenToggle().triggerClick();
        qn::ui::test::pump (30);
        EXPECT_EQ (d.processor.listenMode(), 1);

        // Hiding (another module focused) keeps listening.
        editor.setVisible (true);
        editor.setVisible (false);
        EXPECT_EQ (d.processor.listenMode(), 1);
    }
    // The destructor hands -1, so a processor left listening by its editor goes back to normal
    // output.
    EXPECT_EQ (d.processor.listenMode(), -1);

    // And the output is what a de-esser that never listened gives.
    LoggedDeEss never;
    // A 6 kHz and a 300 Hz tone, run through the de-esser that listened and one that never did,
    // must give exactly the same samples, checked every 7th sample of channel 0.
    auto signal = test::makeSignal (2, 9600, [] (int n, int) { return test::sine (6000.0, 0.3, n, 48000.0) + test::sine (300.0, 0.3, n, 48000.0); });
    auto reference = signal;
    d.run (signal);
    never.run (reference);

    for (int i = 0; i < signal.getNumSamples(); i += 7)
        ASSERT_EQ (signal.getSample (0, i), reference.getSample (0, i)) << i;
}

TEST (DeEssEditor, ControlForParameter)
{
    storePrefs();
    LoggedDeEss d;
    DeEssEditor editor (d.processor);

    EXPECT_EQ (editor.controlForParameter ("threshold_db"), &editor.controls().thresholdKnob());
    EXPECT_EQ (editor.controlForParameter ("band_hi_hz"), &editor.band());
    EXPECT_EQ (editor.controlForParameter ("channel_mode"), &editor.controls().channelControl().button (0));
    EXPECT_EQ (editor.controlForParameter ("output_db"), &editor.advancedDrawer().outputKnob());
    // Lookup is case sensitive, and an id that matches no control gives nullptr.
    EXPECT_EQ (editor.controlForParameter ("Threshold_db"), nullptr);

    const std::unique_ptr<juce::AudioProcessorEditor> own (d.processor.createEditor());
    // The processor's createEditor builds a standalone DeEssEditor, not an embedded one.
    auto* made = dynamic_cast<DeEssEditor*> (own.get());
    ASSERT_NE (made, nullptr) << "the processor's own editor";
    EXPECT_FALSE (made->isEmbedded());
    prefsFile().deleteFile();
}

} // namespace
} // namespace deess::ui
