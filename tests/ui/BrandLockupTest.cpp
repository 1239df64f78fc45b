#include "ui/BrandLockup.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"
#include "tests/support/MessageLoop.h"

#include "DesktopSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
juce::MouseEvent clickOn (juce::Component& c, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (5.0f, 5.0f);
    const auto time = juce::Time::getCurrentTime();
    return { source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, at, time, 1, dragged };
}

using test::findMenuWindow;

/** True while a menu window is left, open or closed: its callback has run once it is gone. */
bool anyMenuWindowLeft()
{
    return findMenuWindow (true) != nullptr;
}

// The framework closes an open menu at its next check (a timer) while no window of this process has the
// keyboard focus, and on the virtual display that parallel tests share any other test's window can take
// it. So nothing is dispatched while a menu must stay open: a click and what the test does with the menu
// run without the message loop, and the loop runs only to let a closed menu's callback arrive.
struct LockupFixture : ::testing::Test
{
    Theme theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf { theme };
    juce::Component window;
    BrandLockup lockup { theme, "EQ" };
    juce::uint32 now = 10000;
    std::vector<juce::String> opened;
    std::function<void (const juce::URL&)> savedOpener;

    LockupFixture()
    {
        test::tolerateBareXServer();
        lf.applyThemeColours();
        window.setLookAndFeel (&lf);
        window.setSize (300, 80);
        window.addAndMakeVisible (lockup);
        lockup.setBounds (10, 10, 200, 44);
        window.addToDesktop (0);
        window.setVisible (true);

        lockup.clock = [this] { return now; };
        savedOpener = BrandLockup::urlOpener();
        BrandLockup::urlOpener() = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
    }

    ~LockupFixture() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (qn::test::runMessageLoopUntil ([] { return ! anyMenuWindowLeft(); }));
        BrandLockup::urlOpener() = savedOpener;
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    /** A click at that time of the lockup's clock; a menu it closed is gone when this returns. */
    void clickAt (juce::uint32 time)
    {
        now = time;
        lockup.mouseUp (clickOn (lockup));

        if (! lockup.isMenuShown())
        {
            EXPECT_TRUE (qn::test::runMessageLoopUntil ([] { return ! anyMenuWindowLeft(); }));
        }
    }
};

TEST_F (LockupFixture, PreferredWidthAddsTileGapWordmarkAndProduct)
{
    const auto m = lockup.metrics (44.0f);
    EXPECT_NEAR (m.gap, 16.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (m.wordmarkFont.getHeight(), 44.0f * 0.66f);
    EXPECT_EQ (m.wordmarkFont.getTypefacePtr().get(), archivoExtraBold().get());
    EXPECT_EQ (m.productFont.getTypefacePtr().get(), archivoSemiBold().get());
    EXPECT_GT (m.wordmarkWidth, 60.0f);
    EXPECT_GT (m.productWidth, 10.0f);
    EXPECT_EQ (lockup.preferredWidth (44), (int) std::ceil (44.0f + 16.0f + m.wordmarkWidth + m.productWidth));

    // It scales with its height.
    EXPECT_NEAR ((float) lockup.preferredWidth (88), 2.0f * (float) lockup.preferredWidth (44), 3.0f);

    BrandLockup longer (theme, "Chain Editor");
    EXPECT_GT (longer.preferredWidth (44), lockup.preferredWidth (44));
}

TEST_F (LockupFixture, HeaderTextShowsTheVersionOnlyWhenSet)
{
    EXPECT_EQ (lockup.headerText(), "QUARNEL EQ");
    lockup.setVersion ("1.0.0");
    EXPECT_EQ (lockup.headerText(), "QUARNEL EQ   v1.0.0");
}

TEST_F (LockupFixture, TileIsASquareOfItsHeight)
{
    const auto image = test::renderComponent (lockup);
    // Rounded corners (radius about 11.6 at 44) stay clear; the tile edge midpoints are filled.
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 30);
    EXPECT_GT (image.getPixelAt (1, 22).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (42, 22).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (50, 3).getAlpha(), 10);
}

TEST_F (LockupFixture, ReclickClosesTheMenuAndAQuarterSecondGuardsReopening)
{
    clickAt (10000);
    EXPECT_TRUE (lockup.isMenuShown());
    EXPECT_NE (findMenuWindow(), nullptr);

    // A click on the lockup while the menu is open only closes it.
    clickAt (10400);
    EXPECT_FALSE (lockup.isMenuShown());
    EXPECT_EQ (findMenuWindow(), nullptr);

    // Within 250 ms of closing: still only closes.
    clickAt (10600);
    EXPECT_FALSE (lockup.isMenuShown());

    // The guard restarted at 10600; 300 ms later the menu opens again.
    clickAt (10900);
    EXPECT_TRUE (lockup.isMenuShown());
    EXPECT_TRUE (opened.empty());
}

TEST_F (LockupFixture, DragReleaseDoesNotOpenTheMenu)
{
    lockup.mouseUp (clickOn (lockup, true));
    EXPECT_FALSE (lockup.isMenuShown());
}

TEST_F (LockupFixture, ChoosingDownloadsOpensTheBrowserAndReadiesTheLockup)
{
    clickAt (10000);
    auto* menuWindow = findMenuWindow();
    ASSERT_NE (menuWindow, nullptr);

    // Keyboard choice: down to the only item, then Return.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([this] { return ! opened.empty(); }));

    EXPECT_EQ (opened, std::vector<juce::String> { downloadPageUrl });
    EXPECT_FALSE (lockup.isMenuShown());

    clickAt (now + 1000);
    EXPECT_TRUE (lockup.isMenuShown());
}

} // namespace
} // namespace qn::ui
