/*
 * Tests InstancePanel inside a real desktop window. The fixture builds a themed window and
 * attaches the panel, records the onSelect and onRename callbacks into vectors, and supplies rows
 * through a provider that returns the fixture's rows vector. Each test calls setRows, which
 * replaces that vector and calls refresh. It then drives the panel with direct keyPressed calls,
 * row methods and synthetic mouse events, and checks the selection, the rename fields and the
 * layout. Rename commits finish asynchronously, so those tests pump the message loop until the
 * field closes or a rename is recorded.
 */
#include "ui/InstancePanel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "tests/support/MessageLoop.h"

#include "DesktopSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using qn::directory::InstanceRow;

// Builds a left-button event aimed at c, at local point (10, 5). It uses the desktop's main mouse
// source and the current time as both the event time and the mouse-down time, with one click and
// no drag.
juce::MouseEvent leftClickOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (10.0f, 5.0f);
    const auto time = juce::Time::getCurrentTime();
    return { source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, at, time, 1, false };
}

// Members are built in declaration order, so theme exists before the look-and-feel and the panel
// that both take it.
struct InstancePanelFixture : ::testing::Test
{
    Theme theme = makeTheme (ThemeId::violet, false);
    StudioGlassLookAndFeel lf { theme };
    juce::Component window;
    InstancePanel panel { theme };
    std::vector<InstanceRow> rows;
    std::vector<juce::Uuid> selections;
    std::vector<std::pair<juce::Uuid, juce::String>> renames;

    InstancePanelFixture()
    {
        test::tolerateBareXServer();
        lf.applyThemeColours();
        window.setLookAndFeel (&lf);
        window.setSize (200, 200);
        window.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 180, 200);
        // A zero style-flag desktop peer places the panel in a real native window for the tests.
        // The destructor removes the peer again.
        window.addToDesktop (0);
        window.setVisible (true);

        panel.onSelect = [this] (juce::Uuid id) { selections.push_back (id); };
        panel.onRename = [this] (juce::Uuid id, juce::String text) { renames.emplace_back (id, text); };
        // The provider returns the rows vector by value on every call, so each refresh sees
        // whatever the test last stored there.
        panel.setRowsProvider ([this] { return rows; });
    }

    // Undoes the constructor's desktop and look-and-feel hookups in the destructor body, which
    // runs before any member is destroyed.
    ~InstancePanelFixture() override
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    // Each row gets a fresh Uuid and a label numbered from 1, so a count of 3 gives "#1", "#2" and
    // "#3". Only the first row has its final flag set.
    void setRows (int count)
    {
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows.push_back ({ juce::Uuid(), "#" + juce::String (i + 1), 0, i == 0 });
        panel.refresh();
    }

    // Calls keyPressed directly, so no keyboard focus is needed. The return value is whether the
    // panel consumed the key.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return panel.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }
};

// With zero rows no navigation key is consumed, and the selection stays at -1.
TEST_F (InstancePanelFixture, KeysDoNothingWithoutRows)
{
    setRows (0);
    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey, juce::KeyPress::F2Key })
        EXPECT_FALSE (press (key)) << key;
    EXPECT_EQ (panel.getSelectedRow(), -1);
}

TEST_F (InstancePanelFixture, ArrowKeysWrapAroundTheRows)
{
    setRows (3);

    struct Step
    {
        int startSelected;
        int key;
        int expected;
    };

    // Starting from no selection (-1), up goes to the last row and down to the first. At either
    // end the index wraps, so up from 0 gives 2 and down from 2 gives 0.
    const std::vector<Step> steps {
        { -1, juce::KeyPress::upKey, 2 },
        { -1, juce::KeyPress::downKey, 0 },
        { 0, juce::KeyPress::upKey, 2 },
        { 2, juce::KeyPress::downKey, 0 },
        { 1, juce::KeyPress::downKey, 2 },
        { 1, juce::KeyPress::upKey, 0 },
    };

    for (const auto& s : steps)
    {
        panel.setSelectedRow (s.startSelected);
        EXPECT_TRUE (press (s.key));
        EXPECT_EQ (panel.getSelectedRow(), s.expected) << s.startSelected << " key " << s.key;

        // Each row component's own selected flag must agree, so exactly one row shows as selected.
        for (int i = 0; i < panel.getNumRows(); ++i)
            EXPECT_EQ (panel.getRow (i)->isSelected(), i == s.expected);
    }

    // With a modifier the arrows are left to others.
    panel.setSelectedRow (1);
    EXPECT_FALSE (press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (press (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier));
    EXPECT_EQ (panel.getSelectedRow(), 1);
    // A plain letter is never consumed by the panel.
    EXPECT_FALSE (press ('a'));
}

TEST_F (InstancePanelFixture, ReturnSelectsAndF2RenamesTheSelectedRow)
{
    setRows (3);

    // Right after setRows no row is selected. Return is still reported as handled but fires no
    // onSelect, and F2 opens no rename field.
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (selections.empty());
    EXPECT_TRUE (press (juce::KeyPress::F2Key));
    EXPECT_EQ (panel.getRow (0)->getRenameField(), nullptr);

    panel.setSelectedRow (1);
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (selections[0], rows[1].id);

    // A Ctrl-modified F2 still renames. The field opens on the selected row preloaded with its
    // label "#2", with the whole two-character text highlighted.
    EXPECT_TRUE (press (juce::KeyPress::F2Key, juce::ModifierKeys::ctrlModifier));
    auto* field = panel.getRow (1)->getRenameField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "#2");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 2));
}

// Refresh matches rows by id. After the first row is dropped, the component that showed the second
// row moves to index 0 and takes the new label "Vox". Its open rename field and the text typed
// into it survive, and no rename is emitted.
TEST_F (InstancePanelFixture, RefreshReusesRowsAndKeepsAnOpenRenameField)
{
    setRows (3);
    auto* second = panel.getRow (1);
    second->startRenaming();
    auto* field = second->getRenameField();
    ASSERT_NE (field, nullptr);
    field->setText ("Lead vox", juce::dontSendNotification);

    rows.erase (rows.begin());
    rows[0].label = "Vox";
    panel.refresh();

    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.getRow (0), second);
    EXPECT_EQ (panel.getRow (0)->getLabel(), "Vox");
    EXPECT_EQ (second->getRenameField(), field);
    EXPECT_EQ (field->getText(), "Lead vox");
    EXPECT_TRUE (renames.empty());
}

// When the selected index 2 no longer exists after a refresh, the selection becomes -1 rather than
// being clamped to the new last row.
TEST_F (InstancePanelFixture, RefreshThatDropsTheSelectedLastRowClearsTheSelection)
{
    setRows (3);
    panel.setSelectedRow (2);
    rows.pop_back();
    panel.refresh();
    EXPECT_EQ (panel.getSelectedRow(), -1);
}

TEST_F (InstancePanelFixture, RenameCommitsTrimmedTextAndCancelsSilently)
{
    setRows (2);

    struct Case
    {
        juce::String typed;
        int key;
        bool committed;
        juce::String expected;
    };

    // Padded text commits trimmed, and whitespace-only text commits an empty string. Escape closes
    // the field without calling onRename.
    for (const auto& c : { Case { "  Drums  ", juce::KeyPress::returnKey, true, "Drums" },
                           Case { "   ", juce::KeyPress::returnKey, true, "" },
                           Case { "Bass", juce::KeyPress::escapeKey, false, "" } })
    {
        renames.clear();
        auto* row = panel.getRow (1);
        row->startRenaming();
        auto* field = row->getRenameField();
        ASSERT_NE (field, nullptr);
        field->setText (c.typed, juce::dontSendNotification);
        field->keyPressed (juce::KeyPress (c.key));
        // The field closes asynchronously, so the loop runs until it is gone or the 1000 limit
        // passes.
        qn::test::runMessageLoopUntil ([row] { return row->getRenameField() == nullptr; }, 1000);

        EXPECT_EQ (row->getRenameField(), nullptr) << c.typed;
        ASSERT_EQ (renames.size(), c.committed ? 1u : 0u) << c.typed;

        if (c.committed)
        {
            EXPECT_EQ (renames[0].first, rows[1].id);
            EXPECT_EQ (renames[0].second, c.expected);
        }
    }
}

// A focus loss alone commits the typed text through onRename.
TEST_F (InstancePanelFixture, FocusLossCommitsTheRename)
{
    setRows (1);
    auto* row = panel.getRow (0);
    row->startRenaming();
    row->getRenameField()->setText ("Keys", juce::dontSendNotification);

    // Focus moving elsewhere, as the framework reports it to the field.
    row->getRenameField()->focusLost (juce::Component::focusChangedByMouseClick);
    qn::test::runMessageLoopUntil ([this] { return ! renames.empty(); }, 1000);

    ASSERT_EQ (renames.size(), 1u);
    EXPECT_EQ (renames[0].second, "Keys");
}

// One mouseDown selects the row without opening a rename field. A double click then opens the
// field, and while it is open further clicks add no selection.
TEST_F (InstancePanelFixture, DoubleClickSelectsThenRenames)
{
    setRows (2);
    auto* row = panel.getRow (1);
    row->mouseDown (leftClickOn (*row));
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (row->getRenameField(), nullptr);

    row->mouseDoubleClick (leftClickOn (*row));
    EXPECT_NE (row->getRenameField(), nullptr);

    // Clicks on a row that is being renamed are ignored.
    row->mouseDown (leftClickOn (*row));
    EXPECT_EQ (selections.size(), 1u);
}

TEST_F (InstancePanelFixture, CurrentInstanceAndRowLayout)
{
    setRows (4);
    // Only the row whose id matches the current instance reports isCurrentInstance.
    panel.setCurrentInstance (rows[2].id);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getRow (i)->isCurrentInstance(), i == 2);

    panel.setSize (180, 100);
    // In a 180x100 panel the rows sit at x 2 and are 176 wide, starting at y 25 with a 2-pixel
    // gap: 25 + 26 + 2 = 53, and 53 + 26 + 2 = 81. The third row is cut to 18 so it ends at 99,
    // and the fourth starts at 101 with zero height.
    const std::vector<juce::Rectangle<int>> expected { { 2, 25, 176, 26 }, { 2, 53, 176, 26 }, { 2, 81, 176, 18 }, { 2, 101, 176, 0 } };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getRow (i)->getBounds(), expected[(size_t) i]) << i;
}

} // namespace
} // namespace qn::ui
