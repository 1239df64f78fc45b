#include "editor/VornPrefs.h"
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/VornV3Processor.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

/** Renders a window as it paints itself after a few ticks; the header's brand, the empty-chain text and
    the focused module's editor must land where the geometry says.
*/
juce::Image render (VornV3Editor& window)
{
    for (int i = 0; i < 3; ++i)
        window.tick();

    return qn::ui::test::renderComponent (window);
}

TEST (ChainEditorPicture, RendersTheWindowStates)
{
    prefsFile().deleteFile();

    struct Case
    {
        const char* file;
        std::function<void (VornV3Processor&, VornV3Editor&)> prepare;
        bool shown = false; ///< on screen, so the focused module's editor shows
    };

    const Case cases[] {
        { "window-factory.png", [] (VornV3Processor&, VornV3Editor&) {} },
        { "window-amber-muted.png", [] (VornV3Processor&, VornV3Editor& w) { w.setThemeForInspection (3, true); } },
        { "window-empty.png",
          [] (VornV3Processor& p, VornV3Editor&)
          {
              for (const auto& id : p.liveModules())
                  p.removeModule (id);
          } },
        { "window-five-cards.png", [] (VornV3Processor& p, VornV3Editor&) { p.addModule (3); } },
        { "window-bypassed.png",
          [] (VornV3Processor& p, VornV3Editor&) { p.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (1.0f); } },
        { "embedded-eq.png", [] (VornV3Processor&, VornV3Editor&) {}, true },
        { "embedded-eq-bypassed.png",
          [] (VornV3Processor& p, VornV3Editor&) { p.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (1.0f); }, true },
        { "embedded-limit-large.png",
          [] (VornV3Processor& p, VornV3Editor& w)
          {
              w.content().sizeBox.setSelectedId (3, juce::sendNotificationSync);
              p.setFocus ({ 4, 1 });
          },
          true },
    };

    for (const auto& c : cases)
    {
        VornV3Processor chain;
        VornV3Editor window (chain);
        window.setVisible (c.shown);
        c.prepare (chain, window);
        const auto image = render (window);
        const auto& theme = window.content().theme;

        // The hairline under the header and the background below it.
        EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (400, 47), theme.background.overlaidWith (theme.hairline)), 8) << c.file;
        EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (5, 300), theme.background), 8) << c.file;

        if (c.shown)
        {
            // The focused module's editor fills the editor area, or for a limiter keeps its proportion.
            auto& editor = window.focusedEditor();
            EXPECT_TRUE (editor.isVisible()) << c.file;
            EXPECT_EQ (editor.getHeight(), window.editorAreaBounds().getHeight()) << c.file;
            EXPECT_EQ (editor.getX() * 2 + editor.getWidth(), window.editorAreaBounds().getWidth()) << c.file;
        }
        else
        {
            // The empty chain's note is drawn in the middle of the editor area, and only there.
            const auto note = qn::ui::test::countPixelsNear (image, { 200, 280, 420, 30 }, theme.textDim, 40);
            EXPECT_EQ (note > 50, window.numCards() == 0) << c.file;
        }

        qn::ui::test::writeAndReportPicture (image, c.file, c.file);
    }

    prefsFile().deleteFile();
}

} // namespace
} // namespace qn::vorn::ui::test
