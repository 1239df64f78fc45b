/*
 * Tests paintReductionBar and the GrBar component by rendering into images and reading pixels
 * back. A well of 20 by 102 gives 100 inner rows, so each row is one percent of the scale.
 * paintedRows lists the inner rows of the middle column that differ from the well colour, and
 * rowRange builds the runs a test expects. The checks cover the empty well and its outline,
 * invalid input, and the bar's length and gradient. They also cover the two-row hold line, the
 * card's six-pixel well, tiny bounds and GrBar's defaults. A final test draws a labelled sheet
 * over 0 to 30 dB in two themes, checks it and writes it out as a picture.
 */
#include "editor/ReductionBar.h"
#include "ui/InterfaceFonts.h"
#include "tests/support/PixelProbe.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::vorn::ui
{
namespace
{
using qn::ui::Theme;
using qn::ui::ThemeId;
using qn::ui::test::renderImage;
using qn::ui::test::rgbDistance;

// Every single-well test is drawn in the Aqua theme, with the flag off.
const Theme theme = qn::ui::makeTheme (ThemeId::aqua, false);
// The hairline is translucent: the outline shows as the well with the hairline over it.
const juce::Colour outline = theme.raised.overlaidWith (theme.hairline);

// A well of 20 x 102 pixels: its inner area is 18 x 100, rows 1..100, so a row is one percent.
constexpr int wellWidth = 20;
// Two outline rows plus 100 inner rows.
constexpr int wellHeight = 102;

// Draws one well filling the whole image; the width can be narrowed to match the card's bar.
juce::Image drawWell (float reductionDb, float holdDb, float maximumDb, int width = wellWidth)
{
    return renderImage (width, wellHeight, [&] (juce::Graphics& g)
                        { paintReductionBar (g, { 0.0f, 0.0f, (float) width, (float) wellHeight }, theme, reductionDb, holdDb, maximumDb); });
}

/** Inner rows of the middle column that are no longer the well's colour. */
std::vector<int> paintedRows (const juce::Image& image)
{
    // The test here is more than 6 away from the well colour, so rows that differ only through
    // antialiasing are not counted.
    return qn::ui::test::rowsWhere (image, image.getWidth() / 2, 1, wellHeight - 1, [] (juce::Colour c) { return rgbDistance (c, theme.raised) > 6; });
}

// An inclusive run of rows, first to last; it is empty when first is greater than last.
std::vector<int> rowRange (int first, int last)
{
    std::vector<int> rows;
    for (int y = first; y <= last; ++y)
        rows.push_back (y);
    return rows;
}

TEST (ReductionBar, NoReductionOrNoScaleDrawsOnlyTheWellAndOutline)
{
    // Zero reduction on a 24 dB scale leaves every inner row the colour of the well.
    const auto empty = drawWell (0.0f, 0.0f, 24.0f);
    EXPECT_TRUE (paintedRows (empty).empty());
    EXPECT_LE (rgbDistance (empty.getPixelAt (10, 50), theme.raised), 2);
    EXPECT_LE (rgbDistance (empty.getPixelAt (0, 50), outline), 2);
    EXPECT_LE (rgbDistance (empty.getPixelAt (10, 0), outline), 2);
    // The outline must differ clearly from the well, or the two outline checks above would prove
    // nothing.
    EXPECT_GT (rgbDistance (outline, theme.raised), 6);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // A negative reduction, a zero, negative or NaN maximum, and a NaN reduction must each draw
    // exactly the empty well.
    for (const auto& [reduction, maximum] : std::vector<std::pair<float, float>> { { -3.0f, 24.0f }, { 12.0f, 0.0f }, { 12.0f, -24.0f }, { nan, 24.0f }, { 12.0f, nan } })
        EXPECT_TRUE (qn::ui::test::sameImage (drawWell (reduction, 0.0f, maximum), empty)) << reduction << " / " << maximum;
}

TEST (ReductionBar, TheBarHangsFromTheInnerTopInProportionToTheReduction)
{
    // The rows follow reduction / maximum of 100. For example 6/24 fills rows 1..25 and 12/24
    // fills rows 1..50. Values of 24 dB and above, infinity included, stop at row 100.
    for (const auto& [reduction, lastRow] : std::vector<std::pair<float, int>> { { 6.0f, 25 }, { 12.0f, 50 }, { 24.0f, 100 }, { 40.0f, 100 }, { std::numeric_limits<float>::infinity(), 100 } })
        EXPECT_EQ (paintedRows (drawWell (reduction, 0.0f, 24.0f)), rowRange (1, lastRow)) << reduction;
}

TEST (ReductionBar, TheGradientFollowsThePositionInTheWellNotTheBarsLength)
{
    // The gradient's two ends: the accent brightened at the inner top and darkened at the inner
    // bottom.
    const auto top = theme.accent.brighter (0.15f);
    const auto bottom = theme.accent.darker (0.2f);
    const auto half = drawWell (12.0f, 0.0f, 24.0f);
    const auto full = drawWell (24.0f, 0.0f, 24.0f);

    EXPECT_LE (rgbDistance (full.getPixelAt (10, 1), top), 2);
    EXPECT_LE (rgbDistance (half.getPixelAt (10, 1), top), 2);
    EXPECT_LE (rgbDistance (full.getPixelAt (10, 100), bottom), 2);

    // The half bar ends in the colour the full bar has at that height, half way to the bottom colour.
    EXPECT_LE (rgbDistance (half.getPixelAt (10, 50), full.getPixelAt (10, 50)), 1);
    EXPECT_LE (rgbDistance (half.getPixelAt (10, 50), top.interpolatedWith (bottom, 0.5f)), 3);
    // The half bar's last row must be clearly short of the bottom colour, which rules out a
    // gradient stretched over the bar alone.
    EXPECT_GT (rgbDistance (half.getPixelAt (10, 50), bottom), 10);
}

TEST (ReductionBar, TheHoldLineIsTwoPixelsKeptInsideTheWell)
{
    struct Case
    {
        float hold;
        float maximum;
        std::vector<int> rows;
    };

    // The line's top row is inner top + 100 * hold / maximum - 1, kept between row 1 and the inner
    // bottom minus 2. For 6 of 12 that is 1 + 50 - 1 = 50, giving rows 50 and 51. A hold of 0.05
    // dB is under half a row and draws nothing, and a NaN hold draws nothing either.
    const std::vector<Case> cases {
        { 0.05f, 12.0f, {} },
        { 0.06f, 12.0f, { 1, 2 } },     // 0.5 rows down, clamped to the inner top
        { 6.0f, 12.0f, { 50, 51 } },
        { 12.0f, 12.0f, { 99, 100 } },  // at the maximum: inner bottom minus 2
        { 30.0f, 12.0f, { 99, 100 } },
        { 6.0f, 0.0f, { 1, 2 } },       // no scale: the fraction is 0
        { std::numeric_limits<float>::quiet_NaN(), 12.0f, {} },
    };

    // The hold line uses the accent brightened further than the top of the gradient.
    const auto line = theme.accent.brighter (0.4f);
    for (const auto& c : cases)
    {
        // No reduction is drawn, so any painted row belongs to the hold line.
        const auto image = drawWell (0.0f, c.hold, c.maximum);
        EXPECT_EQ (paintedRows (image), c.rows) << c.hold << " / " << c.maximum;
        for (const auto row : c.rows)
            EXPECT_LE (rgbDistance (image.getPixelAt (10, row), line), 2) << c.hold;
    }
}

TEST (ReductionBar, TheCardsSixPixelWellHasFourInnerColumns)
{
    // With a width of 6, columns 0 and 5 are outline, and columns 1 to 4 must all show the same
    // bar colour.
    const auto image = drawWell (24.0f, 0.0f, 24.0f, 6);
    for (int x = 1; x <= 4; ++x)
        EXPECT_LE (rgbDistance (image.getPixelAt (x, 50), image.getPixelAt (1, 50)), 1) << x;
    EXPECT_GT (rgbDistance (image.getPixelAt (1, 50), theme.raised), 20);
    EXPECT_LE (rgbDistance (image.getPixelAt (0, 50), outline), 4);
    EXPECT_LE (rgbDistance (image.getPixelAt (5, 50), outline), 4);
}

TEST (ReductionBar, DegenerateBoundsDrawNothingOutsideThem)
{
    // Bounds of 0 to 3 pixels placed at (2, 2), so anything drawn outside them would land in the
    // top two rows or the left two columns.
    for (const auto size : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        const auto image = renderImage (8, 8, [&] (juce::Graphics& g)
                                        { paintReductionBar (g, { 2.0f, 2.0f, size, size }, theme, 30.0f, 30.0f, 24.0f); });
        // The two top rows of an 8-wide image are 16 pixels, all still fully transparent.
        EXPECT_EQ (qn::ui::test::countPixelsNear (image, { 0, 0, 8, 2 }, juce::Colours::transparentBlack, 0), 16) << size;
        EXPECT_EQ (qn::ui::test::countPixelsNear (image, { 0, 0, 2, 8 }, juce::Colours::transparentBlack, 0), 16) << size;
    }
}

TEST (GrBar, PaintsOnATwentyFourDbScaleWithoutHoldAndIgnoresTheMouse)
{
    // GrBar starts at 0 dB and lets every click pass through to the card beneath it.
    GrBar bar (theme);
    bar.setSize (6, wellHeight);
    EXPECT_EQ (bar.value, 0.0f);

    bool clicksSelf = true, clicksChildren = true;
    bar.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);

    for (const auto value : { 0.0f, 9.0f, 24.0f })
    {
        bar.value = value;
        // For each value the component draws exactly what the free function draws, with no hold
        // and a 24 dB maximum.
        EXPECT_TRUE (qn::ui::test::sameImage (qn::ui::test::renderComponent (bar), drawWell (value, 0.0f, 24.0f, 6))) << value;
    }
}

/** One well per dB from 0 to 30 on the card's 24 dB scale, without and with a hold line 4 dB further
    down, in Aqua and in muted Amber. Each bar hangs from its well's inner top over its share of the
    scale, each hold line lies where its 4 dB more put it, and every well and row has its caption. */
TEST (ReductionBarPicture, RendersTheStrip)
{
    // Each row of the sheet is 31 wells of 12 by 120, one per dB, with room below each for its
    // number.
    constexpr int columns = 31, cell = 26, well = 12, barHeight = 120, labelWidth = 150, rowHeight = barHeight + 34;
    const std::vector<std::pair<Theme, juce::String>> themes { { qn::ui::makeTheme (ThemeId::aqua, false), "Aqua" },
                                                               { qn::ui::makeTheme (ThemeId::amber, true), "Amber muted" } };

    // The sheet is transparent to start with; each row paints its own theme background.
    juce::Image sheet (juce::Image::ARGB, labelWidth + columns * cell + 10, (int) themes.size() * 2 * rowHeight + 10, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    auto y = 10;

    for (const auto& [rowTheme, name] : themes)
    {
        for (const auto withHold : { false, true })
        {
            g.setColour (rowTheme.background);
            g.fillRect (0, y - 10, sheet.getWidth(), rowHeight);
            g.setColour (rowTheme.text);
            g.setFont (qn::ui::makeUiFont (13.0f));
            g.drawFittedText (name + juce::String::fromUTF8 (withHold ? " \xc2\xb7 hold +4 dB" : " \xc2\xb7 no hold"), 8, y, labelWidth - 12, 40, juce::Justification::topLeft, 2);

            for (int db = 0; db < columns; ++db)
            {
                const auto x = labelWidth + db * cell;
                paintReductionBar (g, { (float) x, (float) y, (float) well, (float) barHeight }, rowTheme, (float) db, withHold ? (float) db + 4.0f : 0.0f, 24.0f);
                g.setColour (rowTheme.textDim);
                g.setFont (qn::ui::makeUiFont (10.0f));
                g.drawText (juce::String (db), x - 7, y + barHeight + 4, well + 14, 14, juce::Justification::centred);
            }
            y += rowHeight;
        }
    }

    // The second pass walks the same coordinates and checks what the first pass drew.
    y = 10;
    for (const auto& [rowTheme, name] : themes)
    {
        for (const auto withHold : { false, true })
        {
            const auto what = name + (withHold ? ", hold" : ", no hold");
            EXPECT_TRUE (qn::ui::test::showsColour (sheet, { 8, y, labelWidth - 12, 40 }, rowTheme.text, 20, 40)) << what << ": the row's caption";

            for (int db = 0; db < columns; ++db)
            {
                const auto x = labelWidth + db * cell;
                const juce::Rectangle<int> inside (x + 1, y + 1, well - 2, barHeight - 2);
                const auto where = what + ", " + juce::String (db) + " dB";
                EXPECT_TRUE (qn::ui::test::showsColour (sheet, { x - 7, y + barHeight + 4, well + 14, 14 }, rowTheme.textDim, 3, 40)) << where << ": its number";

                if (! withHold)
                {
                    // Without a hold line, the accent must fill db / 24 of the inner height, from
                    // the top.
                    EXPECT_TRUE (qn::ui::test::litOver (sheet, inside, rowTheme.accent, (float) db / 24.0f, true, 45, 1)) << where;
                    continue;
                }

                // The hold line, two rows high (on a fractional row it covers three in part): 4 dB below
                // the bar's end, kept inside the well.
                const auto line = rowTheme.accent.brighter (0.4f);
                const auto rows = qn::ui::test::rowsWhere (sheet, inside.getCentreX(), inside.getY(), inside.getBottom(), [&] (juce::Colour c) { return rgbDistance (c, line) <= 12; });
                // The expected top row follows the formula from the hold-line test, with the
                // well's inner height in place of 100. For example, 10 dB gives 14/24 of 118 =
                // 68.8 rows below the inner top, minus 1.
                const auto top = juce::jmin ((float) inside.getY() + (float) inside.getHeight() * juce::jmin ((float) db + 4.0f, 24.0f) / 24.0f - 1.0f,
                                             (float) inside.getBottom() - 2.0f);
                EXPECT_FALSE (rows.empty()) << where << ": the hold line";
                for (const auto row : rows)
                    EXPECT_TRUE (row >= (int) top - 1 && row <= (int) top + 2) << where << ": the hold line at row " << row << ", wanted from " << top;
            }
            y += rowHeight;
        }
    }

    // The sheet is saved as a picture so it can be inspected as well as checked.
    qn::ui::test::writeAndReportPicture (sheet, "reduction-bar-strip.png", "reduction bar strip");
}

} // namespace
} // namespace qn::vorn::ui
