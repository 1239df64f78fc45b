/*
 * Exercises AbCompareStrip through hooks the fixture plugs in: a settable clock, a side query, and
 * copy and flip callbacks that count their calls, with onFlip also toggling the reported side. The
 * copy button works in two steps. A first click arms and relabels it, and a second click copies
 * only if it comes late enough after the previous click and before the arm runs out. Button
 * handlers are called directly, so all timing comes from the fixture's clock. Other cases cover
 * disarming by the timer or by a side change, layout at several widths, tinting from the theme,
 * and the caption.
 */
#include "ui/AbCompareStrip.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "UiTestSupport.h"

#include "DesktopSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
struct StripFixture : ::testing::Test
{
    // The strip and look-and-feel are built from this member; a later test changes theme.clip and
    // sees it after refresh, so the strip follows this object rather than a copy taken at
    // construction.
    Theme theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf { theme };
    AbCompareStrip strip { theme };

    // Milliseconds returned by the strip's clock; tests set it before each click to control the
    // time between clicks.
    juce::uint32 now = 1000;
    bool sideA = true;
    int copies = 0;
    int flips = 0;

    StripFixture()
    {
        lf.applyThemeColours();
        strip.setLookAndFeel (&lf);
        strip.clock = [this] { return now; };
        // isA reads sideA on every call, so changing sideA models a switch made outside the strip.
        strip.isA = [this] { return sideA; };
        strip.onCopy = [this] { ++copies; };
        // Toggling the side here lets the strip see B active after a flip, as
        // FlipWhileArmedNeverCopies checks on the flip button.
        strip.onFlip = [this]
        {
            ++flips;
            sideA = ! sideA;
        };
        strip.setSize (146, 26);
        // refresh queries isA so the flip button shows the starting side before any test runs.
        strip.refresh();
    }

    // Detaches the look-and-feel so the strip holds no pointer to lf during teardown.
    ~StripFixture() override { strip.setLookAndFeel (nullptr); }

    // Sets the clock first, then calls the button's onClick directly with no mouse events or
    // message loop, so the strip sees exactly that time.
    void clickCopyAt (juce::uint32 time)
    {
        now = time;
        strip.getCopyButton().onClick();
    }

    juce::String copyText() { return strip.getCopyButton().getButtonText(); }
};

// Traced: arming at 1000; the click at 1100 is 100 ms later, too early, and leaves it armed; 1450
// is 350 ms after that rejected click and is still too early; 1850 is 400 ms after it and copies,
// then the label and toggle reset.
TEST_F (StripFixture, DoubleClickDoesNotCopyAndALaterConfirmDoes)
{
    clickCopyAt (1000);
    EXPECT_TRUE (strip.isCopyArmed());
    EXPECT_EQ (copyText(), "Copy to B?");
    EXPECT_TRUE (strip.getCopyButton().getToggleState());

    clickCopyAt (1100);
    EXPECT_EQ (copies, 0);
    EXPECT_TRUE (strip.isCopyArmed());

    // The wait restarts at the too-early click.
    clickCopyAt (1450);
    EXPECT_EQ (copies, 0);

    clickCopyAt (1450 + 400);
    EXPECT_EQ (copies, 1);
    EXPECT_FALSE (strip.isCopyArmed());
    EXPECT_EQ (copyText(), "Copy");
    EXPECT_FALSE (strip.getCopyButton().getToggleState());
}

// Each case rearms at 5000 and confirms after the given delay: 2900 and 3000 ms still copy, while
// 3100 ms does not copy and leaves the strip armed, so 3000 ms is the last accepted delay.
TEST_F (StripFixture, ConfirmationExpiresAfterThreeSeconds)
{
    struct Case
    {
        juce::uint32 confirmAfterMs;
        int expectedCopies;
        bool armedAfter;
    };

    for (const auto& c : { Case { 2900, 1, false }, Case { 3000, 1, false }, Case { 3100, 0, true } })
    {
        // Clears the count and the arm so every case starts from the same state.
        copies = 0;
        strip.disarmCopy();
        clickCopyAt (5000);
        clickCopyAt (5000 + c.confirmAfterMs);
        EXPECT_EQ (copies, c.expectedCopies) << c.confirmAfterMs;
        EXPECT_EQ (strip.isCopyArmed(), c.armedAfter) << c.confirmAfterMs;
    }
}

// 0xffffff00 is 256 short of the 32-bit limit, so adding 500 wraps to 244; the copy still happens,
// so elapsed time survives unsigned wrap-around instead of comparing raw times.
TEST_F (StripFixture, TimingSurvivesTheClockWrapping)
{
    clickCopyAt (0xffffff00u);
    clickCopyAt (0xffffff00u + 500u); // wraps past zero
    EXPECT_EQ (copies, 1);
}

// A flip 600 ms after arming disarms without copying; the click at 2200 only arms again, now
// offering to copy to A because B is active.
TEST_F (StripFixture, FlipWhileArmedNeverCopies)
{
    clickCopyAt (1000);
    now = 1600;
    strip.getFlipButton().onClick();

    EXPECT_EQ (flips, 1);
    EXPECT_FALSE (strip.isCopyArmed());
    EXPECT_FALSE (strip.getFlipButton().aShown);
    EXPECT_EQ (strip.getFlipButton().getDescription(), "B is active");

    clickCopyAt (2200);
    EXPECT_EQ (copies, 0);
    EXPECT_EQ (copyText(), "Copy to A?");
}

// Changing sideA without a flip and then calling refresh updates the shown side and drops the
// armed copy.
TEST_F (StripFixture, OutsideSwitchToBShowsAndCancelsAnArmedCopy)
{
    clickCopyAt (1000);
    sideA = false;
    now = 1050;
    strip.refresh();

    EXPECT_FALSE (strip.getFlipButton().aShown);
    EXPECT_FALSE (strip.isCopyArmed());
    EXPECT_EQ (copies, 0);
}

TEST_F (StripFixture, TimerFollowsTheSideAndDisarmsWhenHiddenOrExpired)
{
    // The strip must be showing on the desktop, so a real window is opened; tolerateBareXServer
    // lets that work on a display without a window manager.
    test::tolerateBareXServer();
    juce::Component window;
    window.setSize (200, 40);
    window.addAndMakeVisible (strip);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (strip.isShowing());

    clickCopyAt (1000);
    // 2900 ms after arming the timer keeps the arm; at 4001, 3001 ms after, it disarms.
    now = 3900;
    strip.timerCallback();
    EXPECT_TRUE (strip.isCopyArmed());

    now = 4001;
    strip.timerCallback();
    EXPECT_FALSE (strip.isCopyArmed());

    clickCopyAt (5000);
    // A side change noticed on a timer tick disarms as well as updating the flip button.
    sideA = false;
    strip.timerCallback();
    EXPECT_FALSE (strip.getFlipButton().aShown);
    EXPECT_FALSE (strip.isCopyArmed());

    clickCopyAt (6000);
    // Off the desktop the strip no longer shows, and the next tick disarms.
    window.removeFromDesktop();
    strip.timerCallback();
    EXPECT_FALSE (strip.isCopyArmed());

    clickCopyAt (7000);
    // Hiding disarms at once, with no timer tick.
    strip.setVisible (false);
    EXPECT_FALSE (strip.isCopyArmed());
    // Takes the strip out of the local window before that window is destroyed at the end of the
    // test.
    window.removeChildComponent (&strip);
}

// With no isA set, the strip treats A as active, arms toward B and starts its timer.
TEST_F (StripFixture, WithoutAnIsAQuerySideAIsActive)
{
    AbCompareStrip bare (theme);
    bare.clock = [this] { return now; };
    bare.refresh();
    EXPECT_TRUE (bare.getFlipButton().aShown);
    bare.getCopyButton().onClick();
    EXPECT_EQ (bare.getCopyButton().getButtonText(), "Copy to B?");
    EXPECT_TRUE (bare.isTimerRunning());
}

TEST_F (StripFixture, ArmedCopyIsTintedWithTheClipColour)
{
    clickCopyAt (1000);
    // Armed, the copy button's on-colour is the theme's clip colour at 0.2 alpha; after theme.clip
    // changes, refresh picks up the new colour.
    EXPECT_EQ (strip.getCopyButton().findColour (juce::TextButton::buttonOnColourId), theme.clip.withAlpha (0.2f));

    theme.clip = juce::Colour (0xff00ff00u);
    strip.refresh();
    EXPECT_EQ (strip.getCopyButton().findColour (juce::TextButton::buttonOnColourId), theme.clip.withAlpha (0.2f));
}

// Traced: the flip button takes up to 72 px, and the copy button starts 10 px after it and is up
// to 64 px wide. At 100 px it keeps 100 - 82 = 18 px, at 78 px it starts at 78 with no width, and
// at 50 px the flip button shrinks to 50.
TEST_F (StripFixture, LayoutGivesTheFlipButtonPriority)
{
    struct Case
    {
        int width, flip, copyX, copy;
    };

    for (const auto& c : { Case { 146, 72, 82, 64 }, Case { 200, 72, 82, 64 }, Case { 100, 72, 82, 18 }, Case { 78, 72, 78, 0 }, Case { 50, 50, 50, 0 } })
    {
        strip.setSize (c.width, 26);
        EXPECT_EQ (strip.getFlipButton().getBounds(), juce::Rectangle<int> (0, 0, c.flip, 26)) << c.width;
        EXPECT_EQ (strip.getCopyButton().getX(), c.copyX) << c.width;
        EXPECT_EQ (strip.getCopyButton().getWidth(), c.copy) << c.width;
    }
}

TEST_F (StripFixture, CaptionIsDrawnBeforeTheLetters)
{
    auto& flip = strip.getFlipButton();
    flip.setSize (72, 26);
    const auto plain = test::renderComponent (flip);

    // setCaption puts the caption before the letters in the flip label, so pixels near the left
    // edge gain bright ink.
    strip.setCaption ("Vorn");
    EXPECT_EQ (flip.getButtonText(), "Vorn A / B");
    const auto captioned = test::renderComponent (flip);

    // The caption comes first, so the left edge of the button gains ink.
    const auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Counts pixels whose perceived brightness exceeds 0.4 inside the area.
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getPerceivedBrightness() > 0.4f ? 1 : 0;
        return ink;
    };

    EXPECT_EQ (inkIn (plain, { 2, 4, 16, 18 }), 0);
    EXPECT_GT (inkIn (captioned, { 2, 4, 16, 18 }), 10);

    strip.setFlipTooltip ("Flip the whole chain.");
    EXPECT_EQ (flip.getTooltip(), "Flip the whole chain.");
}

} // namespace
} // namespace qn::ui
