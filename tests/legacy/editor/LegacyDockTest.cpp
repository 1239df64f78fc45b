/*
 * Tests the older editor's dock row of module tiles. It covers scrolling and centring when the row
 * is too narrow, tile tooltips, the EQ tile's knob following band selection, and reduction-bar
 * formatting. It also covers drag reordering with its cancel and refuse paths. Each fixture test
 * builds a processor and an editor on it, and deletes the preferences file before and after, so
 * stored settings cannot carry between tests. Animations are cancelled before tile positions are
 * checked.
 */
#include "legacy/VornEditor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

class LegacyDock : public ::testing::Test
{
protected:
    void SetUp() override { prefsFile().deleteFile(); }
    void TearDown() override
    {
        // Stops pending tile animations so none outlive the fixture's editor.
        DockRow::cancelAllAnimations();
        prefsFile().deleteFile();
    }

    static juce::File prefsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
    }

    DockRow& dock() { return window.getDock(); }

    VornProcessor processor;
    VornEditor window { processor, std::nullopt };
};

TEST_F (LegacyDock, FiveTilesInARowTooNarrowScrollAndFocusCentresTheLast)
{
    auto& row = dock();
    EXPECT_FALSE (row.viewport.isHorizontalScrollBarShown());
    // Five tiles 160 wide fill exactly 800, leaving nothing to scroll.
    EXPECT_EQ (row.content.getWidth(), 800);

    row.setSize (600, 136);
    EXPECT_TRUE (row.viewport.isHorizontalScrollBarShown());
    // At width 600 the scroll bar appears and each tile shrinks to 156 (5 × 156 = 780). The bar
    // also takes height, leaving 122 of 136.
    EXPECT_EQ (row.content.getBounds().getWidth(), 780);
    EXPECT_EQ (row.content.getHeight(), 122);
    EXPECT_EQ (row.cellAt (1)->getBounds(), juce::Rectangle<int> (156, 0, 156, 122));

    const auto last = processor.orderSnapshot().back();
    window.focusModule (last);
    EXPECT_EQ (row.viewport.getViewPositionX(), 180); // 780 - 600, since the centre 702 - 300 lies beyond the end
    EXPECT_TRUE (row.isCellVisible (last));
    EXPECT_TRUE (row.cell (last).isFocused());
}

TEST_F (LegacyDock, TilesNameTheirSlotAndFollowTheEqBand)
{
    auto& row = dock();
    const auto order = processor.orderSnapshot();
    ASSERT_EQ (order.size(), 5u);
    // Position of module 1, comp, in the current order; its tooltip reports it counted from 1.
    const auto compPosition = (int) (std::find (order.begin(), order.end(), 1) - order.begin());

    EXPECT_EQ (row.cell (1).getTooltip(),
               juce::String::fromUTF8 ("Comp \xe2\x80\x94 slot ") + juce::String (compPosition + 1)
                   + " of 5. Click to focus; drag the header to reorder.");
    EXPECT_EQ (row.cell (1).knob.getTooltip().fromFirstOccurrenceOf (" ", false, false).isNotEmpty(), true);
    EXPECT_TRUE (row.cell (1).knob.getTooltip().endsWith (juce::String::fromUTF8 ("\xe2\x80\x94 drag; \xe2\x8c\x98-click to reset")));
    EXPECT_TRUE (row.cell (1).reductionBar.isVisible());
    EXPECT_EQ (row.cell (4).powerDot.getTooltip(), "Power Limit on/off");

    // The EQ tile shows only its output gain until a band is selected.
    auto& eq = row.cell (0);
    EXPECT_FALSE (eq.chip.isVisible());
    EXPECT_TRUE (eq.knob.isVisible());
    EXPECT_EQ (eq.knob.getWidth(), 56);
    // The 56-wide knob is centred between 8-pixel margins: x = 8 + (width − 16 − 56) / 2.
    EXPECT_EQ (eq.knob.getX(), 8 + (eq.getWidth() - 16 - 56) / 2);
    const auto outputPair = eq.knobPair();

    auto* editor = window.getSlot().editor (0);
    ASSERT_NE (editor, nullptr);
    processor.modules[0]->focusBand (*editor, 0);
    // After one tick the EQ tile picks up the band selection: the knob shows that band's pair and
    // the chip appears.
    row.tickCells (1);
    EXPECT_NE (eq.knobPair().primaryId, outputPair.primaryId);
    EXPECT_FALSE (eq.knobPair().secondaryId.isEmpty());
    EXPECT_TRUE (eq.chip.isVisible());
}

TEST (LegacyDockReduction, FormatsAndLimitsTheReduction)
{
    // Each row gives the input, the value the bar keeps and its text. Here 30 is held at 24, while
    // -2 and NaN become 0. The text is negated with one decimal, so 0.04 shows as "0.0".
    const struct
    {
        float input;
        float shown;
        const char* text;
    } cases[] { { 0.0f, 0.0f, "0.0" }, { 30.0f, 24.0f, "-24.0" }, { 3.5f, 3.5f, "-3.5" },
                { -2.0f, 0.0f, "0.0" }, { std::numeric_limits<float>::quiet_NaN(), 0.0f, "0.0" }, { 0.04f, 0.04f, "0.0" } };

    auto theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);

    for (const auto& c : cases)
    {
        GrBar bar (theme);
        bar.setReductionDb (c.input);
        EXPECT_EQ (bar.value, c.shown) << c.input;
        EXPECT_EQ (formatReduction (bar.value), c.text) << c.input;
    }
}

TEST_F (LegacyDock, DraggingTheFirstTileOverTheThirdMovesItThirdAndFocusesIt)
{
    auto& row = dock();
    const auto before = processor.orderSnapshot();

    // Drags the tile in position 0 onto the centre of the third cell. It lands at index 2 and the
    // next two tiles shift left.
    ASSERT_TRUE (row.requestAndBeginDrag (0));
    const auto third = row.cellAt (2)->getBounds().getCentre();
    row.dragTo (third.x);
    row.dropAt (third);

    const auto after = processor.orderSnapshot();
    EXPECT_EQ (after, (std::vector<int> { before[1], before[2], before[0], before[3], before[4] }));
    EXPECT_EQ (window.focusedModule, before[0]);
    EXPECT_FALSE (row.dragging);

    DockRow::cancelAllAnimations();
    EXPECT_EQ (row.cell (before[1]).getX(), 0);
    // With the animations finished, tiles sit at multiples of 160: before[1] at 0, and the dragged
    // tile at slot 2, x = 320.
    EXPECT_EQ (row.cell (before[0]).getX(), 2 * 160);
}

TEST_F (LegacyDock, CancelledDragsRestoreTheLayout)
{
    auto& row = dock();
    const auto before = processor.orderSnapshot();
    const auto third = row.cellAt (2)->getBounds().getCentre();

    // Three ways a drag ends without a move: a drop far below the row, Escape, and the window
    // being shown then hidden.
    const std::function<void()> cancels[] {
        [&] { row.dropAt ({ third.x, 1000 }); },
        [&] { row.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [&] { window.setVisible (true); window.setVisible (false); }, // hiding the window
    };

    for (const auto& cancel : cancels)
    {
        ASSERT_TRUE (row.requestAndBeginDrag (0));
        row.dragTo (third.x);
        cancel();
        // Finishes the restoring animation at once so the positions below are final.
        DockRow::cancelAllAnimations();
        EXPECT_FALSE (row.dragging);
        EXPECT_EQ (processor.orderSnapshot(), before);
        EXPECT_EQ (row.cell (before[0]).getX(), 0);
        EXPECT_EQ (row.cell (before[1]).getX(), 160);
    }
}

TEST_F (LegacyDock, ALayoutChangeBetweenPressAndMoveOrDropRefusesTheDrag)
{
    auto& row = dock();
    const auto before = processor.orderSnapshot();

    // A state load between the press and the first move.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A nonzero result means the press was accepted. The state load that follows changes the
    // layout, so beginDrag must refuse.
    ASSERT_NE (row.requestDrag (before[0]), 0u);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (row.beginDrag());

    // A drop after the order changed elsewhere refreshes the tiles and keeps the other change.
    ASSERT_TRUE (row.requestAndBeginDrag (0));
    // Adding Color mid-drag changes the order, and the drop must not overwrite that change.
    ASSERT_TRUE (processor.addColorExtension());
    const auto changed = processor.orderSnapshot();
    const auto third = row.cellAt (2)->getBounds().getCentre();
    row.dragTo (third.x);
    row.dropAt (third);
    EXPECT_FALSE (row.dragging);
    EXPECT_EQ (processor.orderSnapshot(), changed);
    // The refreshed row now includes a visible Color tile.
    EXPECT_TRUE (row.cell (VornProcessor::colorIndex).isVisible());
}

} // namespace
} // namespace qn::vorn::ui::test
