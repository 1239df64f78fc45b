/*
 * Checks how a chain window hosts the Color module's editor. The processor's focus is moved
 * between two slots and the window is ticked after each move. The test then checks the focused
 * editor's embedding, visibility, timer, tooltip window and undo button, and that the window's
 * theme reaches it. It also checks that the timer stops while another slot has focus and that the
 * same editor object returns on refocus.
 */
#include "editor/VornV3Editor.h"
#include "engine/VornV3Processor.h"
#include "modules/color/ColorEditor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace qn::color
{
namespace
{
const qn::vorn::schema::Identity color1 { 5, 1 }, eq1 { 0, 1 };

juce::File vornPrefs()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

// The factory chain's Color slot, focused in a shown chain window: its editor is this module's own,
// embedded, themed by the window and live only while shown.
TEST (ColorEditorInChain, TheChainWindowEmbedsItThemesItAndStopsItWhileHidden)
{
    // The prefs file is deleted before and after the run, so the window neither reads settings
    // left from an earlier run nor leaves its own behind.
    vornPrefs().deleteFile();
    {
        qn::vorn::VornV3Processor processor;
        qn::vorn::ui::VornV3Editor window (processor);
        window.setVisible (true);

        ASSERT_TRUE (processor.setFocus (color1));
        // The test ticks the window after each setFocus before asking for the focused editor, so
        // the window has picked up the new focus.
        window.tick();
        auto* editor = dynamic_cast<ColorEditor*> (&window.focusedEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isEmbedded());
        EXPECT_TRUE (editor->isVisible());
        EXPECT_TRUE (editor->isTimerRunning());
        EXPECT_FALSE (editor->ownsTooltipWindow());
        EXPECT_FALSE (editor->button (ColorEditor::undoButton).isVisible());

        window.setThemeForInspection (3, true);
        EXPECT_EQ (editor->themeIndex(), 3);
        EXPECT_TRUE (editor->isMuted());

        ASSERT_TRUE (processor.setFocus (eq1));
        window.tick();
        EXPECT_FALSE (editor->isVisible());
        EXPECT_FALSE (editor->isTimerRunning());

        ASSERT_TRUE (processor.setFocus (color1));
        window.tick();
        // Refocusing returns the same editor object rather than a new one.
        EXPECT_EQ (&window.focusedEditor(), editor);
        EXPECT_TRUE (editor->isTimerRunning());
    }
    vornPrefs().deleteFile();
}

} // namespace
} // namespace qn::color
