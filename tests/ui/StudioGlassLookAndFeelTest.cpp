/*
 * Tests StudioGlassLookAndFeel directly on offscreen renders. It covers the colour table,
 * style-flag reading, popup menu and tooltip sizing, and the painting of buttons, pills, sliders
 * and combo boxes. The fixture's theme is the one the look-and-feel was built from. One test
 * reassigns it and calls applyThemeColours again, expecting the new colours to appear.
 */
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::channelDistance;
using test::renderImage;
using test::rgbDistance;

struct LookFixture : ::testing::Test
{
    Theme theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf { theme };

    LookFixture() { lf.applyThemeColours(); }

    // Paints the background and then the text, so probes see the finished button.
    juce::Image drawButton (juce::TextButton& button, bool highlighted, bool down)
    {
        return renderImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
                            {
                                lf.drawButtonBackground (g, button, {}, highlighted, down);
                                lf.drawButtonText (g, button, highlighted, down); });
    }
};

TEST_F (LookFixture, ApplyThemeColoursWritesTheColourIdTable)
{
    for (auto id : { ThemeId::aqua, ThemeId::amber })
    {
        // Rebuilding the theme and reapplying must rewrite every listed colour id, checked for two
        // themes.
        theme = makeTheme (id, id == ThemeId::amber);
        lf.applyThemeColours();

        const std::vector<std::pair<int, juce::Colour>> table {
            { 0x1000A00, theme.text },
            { 0x1000E00, theme.textDim },
            { 0x1000700, theme.raised.withAlpha (0.99f) },
            { 0x1000600, theme.text },
            { 0x1000601, theme.textDim },
            { 0x1000900, theme.accent.withAlpha (0.16f) },
            { 0x1000800, theme.text },
            { 0x1000281, theme.text },
            { 0x514ECA01, theme.textDim },
            { 0x1001310, theme.accent },
            { 0x1001B00, theme.raised },
            { 0x1001C00, theme.text },
            { 0x1001C10, theme.text.withAlpha (0.14f) },
            { 0x1000400, theme.textDim.withAlpha (0.32f) },
        };

        for (const auto& [colourId, expected] : table)
        {
            // isColourSpecified checks that the id was set by applyThemeColours, so a matching
            // default alone would not pass.
            EXPECT_TRUE (lf.isColourSpecified (colourId)) << std::hex << colourId;
            EXPECT_EQ (lf.findColour (colourId), expected) << std::hex << colourId;
        }
    }
}

// A missing property or a false value leaves the flag off. Both true and the integer 1 turn it on.
TEST_F (LookFixture, StyleFlagsAreOnOnlyWhenTrue)
{
    juce::Component c;
    EXPECT_FALSE (hasTrueProperty (c, styleFlags::toggle));
    c.getProperties().set (styleFlags::toggle, false);
    EXPECT_FALSE (hasTrueProperty (c, styleFlags::toggle));
    c.getProperties().set (styleFlags::toggle, true);
    EXPECT_TRUE (hasTrueProperty (c, styleFlags::toggle));
    c.getProperties().set (styleFlags::quiet, 1);
    EXPECT_TRUE (hasTrueProperty (c, styleFlags::quiet));
}

TEST_F (LookFixture, PopupMenuIdealSizes)
{
    const juce::PopupMenu::Options options;
    // Item heights of zero or below become 26, values under 24 are raised to 24, and larger values
    // are kept.
    const std::vector<std::pair<int, int>> heights { { 0, 26 }, { -4, 26 }, { 20, 24 }, { 24, 24 }, { 30, 30 } };

    for (const auto& [standard, expected] : heights)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSizeWithOptions ("Rename", false, standard, w, h, options);
        EXPECT_EQ (h, expected) << "standard height " << standard;
    }

    int w = 0, h = 0;
    // A separator (true) measures 40 by 9 whatever its text and standard height.
    lf.getIdealPopupMenuItemSizeWithOptions ("Anything", true, 30, w, h, options);
    EXPECT_EQ (w, 40);
    EXPECT_EQ (h, 9);

    // An empty item is 58 wide. A long caption must add more than 60 pixels to that.
    lf.getIdealPopupMenuItemSizeWithOptions ({}, false, 0, w, h, options);
    EXPECT_EQ (w, 58);
    int wide = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("Muted colors (off)", false, 0, wide, h, options);
    EXPECT_GT (wide, 58 + 60);

    lf.getIdealPopupMenuSectionHeaderSizeWithOptions ({}, 0, w, h, options);
    EXPECT_EQ (h, 22);
    EXPECT_EQ (w, 30);

    // The popup menu border is 5 and scrollbars are 8 wide.
    EXPECT_EQ (lf.getPopupMenuBorderSizeWithOptions (options), 5);
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 8);
}

TEST_F (LookFixture, TooltipsOpenAwayFromTheNearerScreenEdges)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const auto size = lf.getTooltipBounds ("Flip between A and B.", { 500, 300 }, screen);

    struct Case
    {
        juce::Point<int> pointer;
        juce::Point<int> expectedTopLeft;
    };

    // In the top-left half the tip sits 24 right of and 6 below the pointer, so (500, 300) gives
    // (524, 306). In the right or bottom half it moves left by its width plus 12 or up by its
    // height plus 6, keeping its width.
    const std::vector<Case> cases {
        { { 500, 300 }, { 524, 306 } },
        { { 1800, 1000 }, { 1800 - size.getWidth() - 12, 1000 - size.getHeight() - 6 } },
        { { 1800, 300 }, { 1800 - size.getWidth() - 12, 306 } },
        { { 500, 1000 }, { 524, 1000 - size.getHeight() - 6 } },
        { { 960, 540 }, { 984, 546 } }, // on the centre counts as left and above
    };

    for (const auto& c : cases)
    {
        const auto bounds = lf.getTooltipBounds ("Flip between A and B.", c.pointer, screen);
        EXPECT_EQ (bounds.getPosition(), c.expectedTopLeft) << c.pointer.toString();
        EXPECT_EQ (bounds.getWidth(), size.getWidth());
    }

    // A tip near the top-left corner of a small area is kept inside it.
    const juce::Rectangle<int> small (100, 100, 200, 40);
    const auto kept = lf.getTooltipBounds ("A long tooltip sentence that needs more room than the area offers.", { 110, 105 }, small);
    EXPECT_TRUE (small.contains (kept)) << kept.toString();

    // Long text wraps at 260 pixels of text plus the 24-pixel margin.
    const auto wrapped = lf.getTooltipBounds (juce::String::repeatedString ("word ", 60), { 10, 10 }, screen);
    EXPECT_LE (wrapped.getWidth(), 260 + 24);
    // More than 36 pixels of height shows the text wrapped onto several lines.
    EXPECT_GT (wrapped.getHeight(), 3 * 12);
}

// A quiet button is fully transparent at rest and opaque surface brightened by 0.18 when hovered.
// When toggled on it is filled in the accent colour at about 0.22 alpha.
TEST_F (LookFixture, QuietButtonIsTransparentUntilHoveredAndKeepsItsOnFill)
{
    juce::TextButton button;
    button.setSize (80, 24);
    button.getProperties().set (styleFlags::quiet, true);

    const juce::Point<int> centre (40, 12);
    EXPECT_EQ (drawButton (button, false, false).getPixelAt (centre.x, centre.y).getAlpha(), 0);

    const auto hovered = drawButton (button, true, false).getPixelAt (centre.x, centre.y);
    EXPECT_EQ (hovered.getAlpha(), 255);
    EXPECT_LE (rgbDistance (hovered, theme.surface.brighter (0.18f)), 3);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = drawButton (button, false, false).getPixelAt (centre.x, centre.y);
    EXPECT_NEAR (on.getFloatAlpha(), 0.22f, 0.02f);
    EXPECT_LE (rgbDistance (on, theme.accent), 10);
}

// Disabling a plain button halves its fill alpha, from 255 to about 0.5.
TEST_F (LookFixture, DisabledPlainButtonHasHalfTheFillAlpha)
{
    juce::TextButton button;
    button.setSize (80, 24);
    EXPECT_EQ (drawButton (button, false, false).getPixelAt (40, 12).getAlpha(), 255);

    button.setEnabled (false);
    EXPECT_NEAR (drawButton (button, false, false).getPixelAt (40, 12).getFloatAlpha(), 0.5f, 0.02f);
}

// Pixel (1, 1) lies in a rounded corner, so it stays nearly clear. ConnectedOnLeft squares only
// the left corners, while the right corner stays rounded.
TEST_F (LookFixture, ConnectedEdgesGetSquareCorners)
{
    juce::TextButton button;
    button.setSize (60, 24);

    const auto plain = drawButton (button, false, false);
    EXPECT_LT (plain.getPixelAt (1, 1).getAlpha(), 40);
    EXPECT_LT (plain.getPixelAt (58, 1).getAlpha(), 40);

    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto connected = drawButton (button, false, false);
    EXPECT_GT (connected.getPixelAt (1, 1).getAlpha(), 200);
    EXPECT_GT (connected.getPixelAt (1, 22).getAlpha(), 200);
    EXPECT_LT (connected.getPixelAt (58, 1).getAlpha(), 40);
}

// The button's own on-colour alpha of 0.2 is used as its fill. Its top edge gets an outline in the
// same clip colour, and hovering lifts the fill to about 0.26.
TEST_F (LookFixture, OwnButtonOnColourFillsAndOutlinesAnOnButton)
{
    juce::TextButton button;
    button.setSize (80, 24);
    button.setColour (juce::TextButton::buttonOnColourId, theme.clip.withAlpha (0.2f));
    button.setToggleState (true, juce::dontSendNotification);

    const auto image = drawButton (button, false, false);
    const auto fill = image.getPixelAt (40, 6);
    EXPECT_NEAR (fill.getFloatAlpha(), 0.2f, 0.02f);
    EXPECT_LE (rgbDistance (fill, theme.clip), 8);

    const auto outline = image.getPixelAt (40, 0);
    EXPECT_LE (rgbDistance (outline, theme.clip), 12);
    EXPECT_GT (outline.getFloatAlpha(), 0.3f);

    const auto hovered = drawButton (button, true, false).getPixelAt (40, 6);
    EXPECT_NEAR (hovered.getFloatAlpha(), 0.26f, 0.02f);
}

TEST_F (LookFixture, PillShowsItsDotOnlyWhenTheCaptionFits)
{
    constexpr int height = 22;
    const juce::String caption = "Dynamics";
    const auto needed = toggleButtonWidth (caption, (float) height);

    juce::TextButton button (caption);
    button.getProperties().set (styleFlags::toggle, true);

    // For height 22: max(0.36 * 22, 7) = 7.92, plus 0.5 and 3 gives 11.42, which rounds to 11. The
    // dot probe is therefore the centre (11, 11) of a 3x3 area.
    const auto dotX = (int) std::round (juce::jmax (0.36f * (float) height, 7.0f) + 0.5f + 3.0f);
    const auto dotArea = juce::Rectangle<int> (dotX - 1, height / 2 - 1, 3, 3);
    const auto dotColour = theme.textDim.withAlpha (0.45f);

    // At the needed width rounded up the dot is drawn, and 2 pixels narrower it is left out.
    // pillFitsCaption must agree, given the rectangle inset by half a pixel.
    for (const auto& [width, expectDot] : std::vector<std::pair<int, bool>> { { (int) std::ceil (needed), true }, { (int) std::ceil (needed) - 2, false } })
    {
        button.setSize (width, height);
        const auto r = juce::Rectangle<float> (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
        EXPECT_EQ (pillFitsCaption (r, caption), expectDot) << width;

        const auto image = renderImage (width, height, [&] (juce::Graphics& g)
                                        { lf.drawButtonBackground (g, button, {}, false, false); });
        const auto dotPixel = image.getPixelAt (dotArea.getCentreX(), dotArea.getCentreY());
        EXPECT_EQ (rgbDistance (dotPixel, theme.surface.overlaidWith (dotColour)) <= 6, expectDot) << width;
    }
}

TEST_F (LookFixture, DisabledPillKeepsItsFillAndDimsItsCaption)
{
    juce::TextButton button ("Auto");
    button.getProperties().set (styleFlags::toggle, true);
    button.setSize (90, 24);

    const auto enabled = drawButton (button, false, false);
    button.setEnabled (false);
    const auto disabled = drawButton (button, false, false);

    // Pixel (86, 12) lies in the fill away from the caption, so it must be identical whether
    // enabled or disabled.
    EXPECT_EQ (enabled.getPixelAt (86, 12), disabled.getPixelAt (86, 12));

    const auto textArea = juce::Rectangle<int> (20, 4, 60, 16);
    const auto brightest = [&] (const juce::Image& image)
    {
        float best = 0.0f;
        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getPerceivedBrightness());
        return best;
    };

    // Disabling must lower the caption's brightest pixel by more than 0.1.
    EXPECT_LT (brightest (disabled), brightest (enabled) - 0.1f);
}

TEST_F (LookFixture, HorizontalSliderDrawsAValueBarOnlyAwayFromItsMinimum)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 20);
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 1.0);

    const auto barPixel = [&] (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        return test::renderComponent (slider).getPixelAt (100, 10);
    };

    // At the minimum the middle pixel is not accent-coloured. At 0.9 the bar covers it in the
    // accent colour.
    EXPECT_GT (rgbDistance (barPixel (0.0), theme.accent), 60);
    EXPECT_LE (rgbDistance (barPixel (0.9), theme.accent), 30);

    // Detaches the look-and-feel before the slider is destroyed.
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, QuietComboBoxIsTransparentAtRest)
{
    juce::ComboBox box;
    box.setSize (120, 24);

    const auto draw = [&]
    {
        return renderImage (120, 24, [&] (juce::Graphics& g)
                            { lf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
    };

    // A plain combo box is filled opaquely, and the quiet flag leaves the same pixel fully
    // transparent.
    EXPECT_EQ (draw().getPixelAt (40, 12).getAlpha(), 255);
    box.getProperties().set (styleFlags::quiet, true);
    EXPECT_EQ (draw().getPixelAt (40, 12).getAlpha(), 0);
}

} // namespace
} // namespace qn::ui
