/*
 * Checks AdvancedDrawer, the de-esser's row of attack, stereo link, mix and output knobs plus a
 * theme box. It fixes the layout at the editor's width and at a narrower one, the knobs' value
 * texts and tooltips, and how the theme box reports choices through onThemeChange. The box has a
 * muted-colours item that toggles a flag instead of staying selected. It also checks that the
 * knobs are plain sliders without a Ctrl+click reset, and that finishDrags closes an open
 * parameter gesture exactly once.
 */
#include "modules/deess/DeEssAdvancedDrawer.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"
#include "ui/LayoutHelpers.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
using qn::ui::ThemeChoice;
using qn::ui::ThemeId;
using test::LoggedDeEss;
using test::mouseAt;

TEST (DeEssAdvancedDrawer, LayoutAtTheEditorsWidth)
{
    LoggedDeEss d;
    AdvancedDrawer drawer (d.processor, test::aqua, {});
    drawer.setSize (760, 96);

    const std::array<juce::Slider*, 4> knobs { &drawer.attackKnob(), &drawer.stereoLinkKnob(), &drawer.mixKnob(), &drawer.outputKnob() };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (8 + 140 * i, 20, 130, 70)) << i;

    EXPECT_EQ (drawer.themeBox().getBounds(), juce::Rectangle<int> (568, 43, 130, 24));

    auto* themeCaption = dynamic_cast<juce::Label*> (drawer.getChildren().getLast());
    ASSERT_NE (themeCaption, nullptr);
    EXPECT_EQ (themeCaption->getText(), "Theme");
    EXPECT_EQ (themeCaption->getBounds(), juce::Rectangle<int> (568, 6, 130, 14));

    // Too narrow for a fifth column: the box is centred on what is left, shifted left.
    drawer.setSize (600, 96);
    // At 600 px the box moves left to x 515, while the caption keeps x 568 and narrows to 24 px.
    EXPECT_EQ (drawer.themeBox().getBounds(), juce::Rectangle<int> (515, 43, 130, 24));
    EXPECT_EQ (themeCaption->getBounds(), juce::Rectangle<int> (568, 6, 24, 14));
}

TEST (DeEssAdvancedDrawer, ValueTextsAndTooltips)
{
    LoggedDeEss d;
    AdvancedDrawer drawer (d.processor, test::aqua, {});

    const std::tuple<juce::Slider*, double, const char*> cases[] = {
        { &drawer.attackKnob(), 1.0, "1.00 ms" },
        { &drawer.attackKnob(), 12.346, "12.35 ms" },
        { &drawer.stereoLinkKnob(), 1.0, "100%" },
        { &drawer.mixKnob(), 0.5, "50%" },
        { &drawer.mixKnob(), 0.1234567, "12.3457%" },
        { &drawer.outputKnob(), 0.0, "0.0 dB" },
        { &drawer.outputKnob(), -3.26, "-3.3 dB" },
    };

    for (const auto& [knob, value, text] : cases)
        EXPECT_EQ (knob->getTextFromValue (value), text) << value;

    EXPECT_EQ (drawer.stereoLinkKnob().getTooltip(), "How tightly the left and right channels share one detection decision.");
    EXPECT_EQ (drawer.themeBox().getTooltip(), "Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
}

TEST (DeEssAdvancedDrawer, TheThemeBoxReportsEveryChoiceOnceAndNeverKeepsTheMutedItemSelected)
{
    LoggedDeEss d;
    AdvancedDrawer drawer (d.processor, test::aqua, { ThemeId::aqua, false });
    std::vector<std::pair<int, bool>> reported;
    drawer.onThemeChange = [&] (ThemeChoice c) { reported.emplace_back ((int) c.id, c.muted); };

    drawer.themeBox().setSelectedId (3, juce::sendNotificationSync);
    // Item id 3 is reported as theme id 2, the violet value that themeChoice() returns at the end.
    EXPECT_EQ (reported, (std::vector<std::pair<int, bool>> { { 2, false } })) << "Violet";

    // Picking the muted item reports the current theme with muted set, puts the selection back on
    // id 3, and relabels the last item to show the state.
    drawer.themeBox().setSelectedId (qn::ui::mutedColoursItemId, juce::sendNotificationSync);
    EXPECT_EQ (reported.back(), std::make_pair (2, true));
    EXPECT_EQ (reported.size(), 2u);
    EXPECT_EQ (drawer.themeBox().getSelectedId(), 3);
    EXPECT_EQ (drawer.themeBox().getItemText (drawer.themeBox().getNumItems() - 1), "Muted colors (on)");

    // A second pick of the muted item turns the flag off again and again reports only one change.
    drawer.themeBox().setSelectedId (qn::ui::mutedColoursItemId, juce::sendNotificationSync);
    EXPECT_EQ (reported.back(), std::make_pair (2, false));
    EXPECT_EQ (drawer.themeChoice().id, ThemeId::violet);
}

TEST (DeEssAdvancedDrawer, KnobsArePlainSlidersAndFinishDragsEndsTheirGestures)
{
    LoggedDeEss d;
    AdvancedDrawer drawer (d.processor, test::aqua, {});
    drawer.setSize (760, 96);
    auto& mix = drawer.mixKnob();

    d.set ("mix", 0.5f);
    const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };
    // The Ctrl+click leaves mix at 0.5, which shows the knob has no reset-to-default gesture.
    mix.mouseDown (mouseAt (mix, { 65.0f, 35.0f }, ctrlLeft));
    mix.mouseUp (mouseAt (mix, { 65.0f, 35.0f }, juce::ModifierKeys {}));
    EXPECT_EQ (d ("mix"), 0.5f) << "no Ctrl+click reset";

    d.log.events.clear();
    mix.mouseDown (mouseAt (mix, { 65.0f, 35.0f }));
    mix.mouseDrag (mouseAt (mix, { 65.0f, 5.0f }, { 65.0f, 35.0f }));
    drawer.finishDrags();
    // A second finishDrags finds no open drag and logs nothing, so the counts below stay at one.
    drawer.finishDrags();
    EXPECT_EQ (std::count (d.log.events.begin(), d.log.events.end(), d.event ("b", "mix")), 1);
    EXPECT_EQ (std::count (d.log.events.begin(), d.log.events.end(), d.event ("e", "mix")), 1);
    EXPECT_EQ (d.log.events.back(), d.event ("e", "mix"));
}

} // namespace
} // namespace deess::ui
