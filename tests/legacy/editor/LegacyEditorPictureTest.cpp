/*
 * Renders the legacy editor in five named states and saves each render as a picture. Before
 * saving, it checks two pixels against the theme the window ends with. Each scene deletes the
 * preferences file and builds a fresh processor and window, so size, theme or mute stored by an
 * earlier scene cannot carry over. The scene's prepare step then sets the window's state before
 * rendering. Drags and animations are stopped after rendering, before the picture is written.
 */
#include "legacy/VornEditor.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

// The preferences file the editor reads and writes; deleting it makes the next window start from
// defaults.
juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

TEST (LegacyEditorPicture, NamedScenes)
{
    // Each scene pairs a picture file name with the steps that put the window into its state; the
    // first scene's empty lambda keeps the default window.
    const struct
    {
        const char* file;
        std::function<void (VornProcessor&, VornEditor&)> prepare;
    } scenes[] {
        { "legacy-small-default.png", [] (VornProcessor&, VornEditor&) {} },
        { "legacy-color-added.png", [] (VornProcessor&, VornEditor& w) { w.toggleColor(); } },
        { "legacy-bypassed.png",
          [] (VornProcessor& p, VornEditor& w)
          {
              p.bypassParameter->setValueNotifyingHost (1.0f);
              w.refreshBypass();
              // The button follows the parameter through the message loop, so the loop runs for up
              // to 2000 ms until the toggle shows.
              EXPECT_TRUE (qn::test::runMessageLoopUntil ([&w] { return w.getHeader().bypassButton.getToggleState(); }, 2000));
          } },
        { "legacy-drag-in-progress.png",
          [] (VornProcessor&, VornEditor& w)
          {
              auto& dock = w.getDock();
              // A failed ASSERT here returns only from the lambda, so the scene is still rendered
              // and checked.
              ASSERT_TRUE (dock.requestAndBeginDrag (0));
              dock.dragTo (dock.cellAt (2)->getBounds().getCentreX());
              DockRow::cancelAllAnimations();
          } },
        { "legacy-large-violet-muted.png",
          [] (VornProcessor&, VornEditor& w)
          {
              w.applySizePreset (2);
              w.setThemeId (qn::ui::ThemeId::violet);
              w.setMutedColors (true);
          } },
    };

    for (const auto& scene : scenes)
    {
        prefsFile().deleteFile();
        VornProcessor processor;
        VornEditor window (processor, std::nullopt);
        window.setVisible (true);
        scene.prepare (processor, window);
        const auto image = qn::ui::test::renderComponent (window);
        // The theme is rebuilt from the window's final theme id and mute flag, so the pixel checks
        // also fit scenes that change them.
        const auto theme = qn::ui::makeTheme ((qn::ui::ThemeId) window.currentThemeId(), window.isMuted());

        // The header's hairline is never veiled; the veil darkens only what lies between header and footer.
        EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (300, 47), theme.background.overlaidWith (theme.hairline)), 8) << scene.file;
        // Two pixels in from the left at the footer's vertical centre, the plain background must
        // show within a distance of 8.
        EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (2, window.footerArea.getCentreY()), theme.background), 8) << scene.file;

        window.getDock().cancelDrag();
        DockRow::cancelAllAnimations();
        qn::ui::test::writeAndReportPicture (image, scene.file, scene.file);
    }

    // Removes the file the last scene's window wrote.
    prefsFile().deleteFile();
}

} // namespace
} // namespace qn::vorn::ui::test
