/*
 * Checks CaptionLabel, the toggleButtonWidth helper together with pillFitsCaption, and
 * fillThemeCombo. Caption tests render a label in a large font through StudioGlassLookAndFeel and
 * read its text colour back from the most opaque pixel. This shows whether the colour follows the
 * theme, the label's own colour or the disabled state. Width tests pin the padding the helper adds
 * and show that the result is the least width a pill accepts. The combo test checks item ids,
 * texts, the separator and the selection across refills, and that filling sends no change
 * notification.
 */
#include "ui/CaptionLabel.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::mostOpaquePixel;
using test::renderComponent;
using test::rgbDistance;

struct CaptionFixture : ::testing::Test
{
    // lf reads this member; reassigning it and calling applyThemeColours switches the caption
    // colour, as the first test does.
    Theme theme = makeTheme (ThemeId::verdant, false);
    StudioGlassLookAndFeel lf { theme };
    CaptionLabel label { "caption", "Attack" };

    CaptionFixture()
    {
        lf.applyThemeColours();
        label.setLookAndFeel (&lf);
        // Large glyphs have fully covered pixels that carry the exact text colour.
        label.setFont (makeUiFont (30.0f));
        label.setSize (200, 40);
    }

    ~CaptionFixture() override { label.setLookAndFeel (nullptr); }

    // The most opaque pixel of the rendering; with 30 px glyphs it is fully covered and carries
    // the label's exact text colour.
    juce::Colour textColour() { return mostOpaquePixel (renderComponent (label), label.getLocalBounds()); }
};

TEST_F (CaptionFixture, FollowsTheCaptionColourOfTheTheme)
{
    EXPECT_LE (rgbDistance (textColour(), theme.textDim), 2);
    EXPECT_GT (textColour().getAlpha(), 250);

    theme = makeTheme (ThemeId::amber, false);
    lf.applyThemeColours();
    EXPECT_LE (rgbDistance (textColour(), theme.textDim), 2);

    label.setEnabled (false);
    // A disabled caption draws at about half alpha.
    EXPECT_NEAR (textColour().getFloatAlpha(), 0.5f, 0.02f);
}

TEST_F (CaptionFixture, AnOwnTextColourWins)
{
    label.setColour (juce::Label::textColourId, juce::Colour (0xffff00ffu));
    EXPECT_LE (rgbDistance (textColour(), juce::Colour (0xffff00ffu)), 2);
}

TEST_F (CaptionFixture, DrawsCapitalsAndKeepsItsText)
{
    // A label given the capitals renders pixel-identical, so CaptionLabel upper-cases only when
    // drawing; getText still returns the mixed-case text.
    CaptionLabel capitals ("caption", "ATTACK");
    capitals.setLookAndFeel (&lf);
    capitals.setFont (label.getFont());
    capitals.setSize (label.getWidth(), label.getHeight());

    EXPECT_TRUE (test::sameImage (renderComponent (label), renderComponent (capitals)));
    EXPECT_EQ (label.getText(), "Attack");

    // A plain juce::Label with the same text, font, size and colour must render differently from
    // the caption.
    juce::Label plain ("plain", "Attack");
    plain.setFont (label.getFont());
    plain.setSize (label.getWidth(), label.getHeight());
    plain.setColour (juce::Label::textColourId, theme.textDim);
    EXPECT_FALSE (test::sameImage (renderComponent (label), renderComponent (plain)));

    capitals.setLookAndFeel (nullptr);
}

TEST_F (CaptionFixture, DefaultsToTheCaptionFontAndBorder)
{
    CaptionLabel fresh ("caption", "Release");
    EXPECT_FLOAT_EQ (fresh.getFont().getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (fresh.getFont().getExtraKerningFactor(), 0.06f);
    EXPECT_EQ (fresh.getBorderSize(), juce::BorderSize<int> (1, 0, 1, 0));
}

TEST (ToggleButtonWidth, AddsDotPadAndGapToTheCaption)
{
    // Extra width with no caption, per height: 20 gives 25.2 and 30 gives 31.8, a slope of 0.66;
    // at 10 it is 25.0, not the 18.6 that slope would give.
    const std::vector<std::pair<float, float>> cases { { 20.0f, 25.2f }, { 30.0f, 31.8f }, { 10.0f, 25.0f } };

    for (const auto& [height, extra] : cases)
    {
        EXPECT_NEAR (toggleButtonWidth ({}, height), extra, 1.0e-4f) << height;

        // The expected width measures ATTACK in the caption font, so the helper measures a
        // mixed-case caption in capitals.
        const auto caption = juce::GlyphArrangement::getStringWidth (makeCaptionFont(), "ATTACK");
        EXPECT_NEAR (toggleButtonWidth ("Attack", height), caption + extra, 1.0e-3f) << height;
    }
}

TEST (ToggleButtonWidth, IsExactlyWhatAPillNeedsForItsDot)
{
    for (const juce::String caption : { "Auto", "Dynamics", "Link" })
    {
        // Width is the tight bound: a pill inset by half a pixel fits at width minus 0.5 and fails
        // at width minus 0.6.
        const auto width = toggleButtonWidth (caption, 22.0f);
        const auto inset = [] (float w) { return juce::Rectangle<float> (0.5f, 0.5f, w - 1.0f, 21.0f); };
        EXPECT_TRUE (pillFitsCaption (inset (width - 0.5f), caption)) << caption;
        EXPECT_FALSE (pillFitsCaption (inset (width - 0.6f), caption)) << caption;
    }
}

TEST (FillThemeCombo, ListsTheThemesAndTheMutedSwitch)
{
    juce::ComboBox box;
    int changes = 0;
    box.onChange = [&] { ++changes; };

    for (const auto& [choice, mutedText] : std::vector<std::pair<ThemeChoice, juce::String>> {
             { { ThemeId::amber, true }, "Muted colors (on)" },
             { { ThemeId::verdant, false }, "Muted colors (off)" } })
    {
        // Each refill must give five theme items with ids 1 to 5, one separator, and the muted
        // switch at id 100 whose text shows its state; the selected id is the theme id plus one.
        fillThemeCombo (box, choice);

        ASSERT_EQ (box.getNumItems(), 6);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (box.getItemText (i), themeNames[(size_t) i]);
            EXPECT_EQ (box.getItemId (i), i + 1);
        }

        EXPECT_EQ (box.getItemText (5), mutedText);
        EXPECT_EQ (box.getItemId (5), 100);
        EXPECT_EQ (box.getSelectedId(), (int) choice.id + 1);

        int separators = 0;
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            separators += it.getItem().isSeparator ? 1 : 0;
        EXPECT_EQ (separators, 1);
    }

    // Picking the muted item and filling again keeps the theme selected.
    fillThemeCombo (box, { ThemeId::amber, false });
    // After id 100 is selected, a refill reselects the theme, so the switch item does not stay
    // selected.
    box.setSelectedId (100, juce::dontSendNotification);
    fillThemeCombo (box, { ThemeId::amber, true });
    EXPECT_EQ (box.getSelectedId(), (int) ThemeId::amber + 1);

    // Runs the message loop briefly so any asynchronous onChange could arrive; none does, so
    // filling never notifies.
    qn::test::runMessageLoopUntil ([] { return false; }, 20);
    EXPECT_EQ (changes, 0);
}

} // namespace
} // namespace qn::ui
