/*
 * Tests three colour-module editor widgets: the ColorRibbon's glow ballistics and its glowTarget
 * mapping, the ColorKnobLookAndFeel's activity ring, and the StableResizeCorner's drag resizing.
 * Each test builds its widget from the aqua theme (or from a bare window and constrainer) and
 * drives it directly. It then compares numeric state, or rendered images against baselines.
 * Rendering and synthetic mouse events come from the shared UI test support.
 */
#include "modules/color/ColorKnobLookAndFeel.h"
#include "modules/color/ColorRibbon.h"
#include "modules/color/StableResizeCorner.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::color
{
namespace
{
// 10^(-42/20) ≈ 0.00794, the linear amplitude of -42 dB, where glowTarget reaches 1 at full
// saturation.
const double minus42Db = std::pow (10.0, -42.0 / 20.0);
// 20·log10(0.001) = -60 dB, the level at which glowTarget gives 0.
const double minus60Db = 0.001;

TEST (ColorRibbonBallistics, FollowsTheSaturationInsideTheInputWindow)
{
    // Each case runs one advance step from a start value and names the glow expected afterwards.
    struct Case
    {
        const char* name;
        double start, saturation, dt;
        bool animating, idle;
        double mix;
        bool hasSequence;
        double inputLevel;
        double glow;
    };

    // 1 - e^-1 ≈ 0.632 is the share an exponential approach covers in one time constant. The -42
    // dB case expects glow to rise from 0 to this after a 0.09 s step toward target 1.
    const auto rise = 1.0 - std::exp (-1.0);

    // Animation off, idle and mix 0 each drop glow from 0.5 to 0. Zero dt holds it at 0.5. A 40 s
    // gap settles it fully at 1.
    for (const auto& c : { Case { "animation off", 0.5, 1.0, 1.0 / 60.0, false, false, 1.0, true, minus42Db, 0.0 },
                           Case { "idle", 0.5, 1.0, 1.0 / 60.0, true, true, 1.0, true, minus42Db, 0.0 },
                           Case { "mix at 0", 0.5, 1.0, 1.0 / 60.0, true, false, 0.0, true, minus42Db, 0.0 },
                           Case { "no dt", 0.5, 1.0, 0.0, true, false, 1.0, true, minus42Db, 0.5 },
                           Case { "input at -60 dB", 0.0, 1.0, 0.09, true, false, 1.0, true, minus60Db, 0.0 },
                           Case { "no record yet", 0.0, 1.0, 0.09, true, false, 1.0, false, minus42Db, 0.0 },
                           Case { "full saturation at -42 dB", 0.0, 1.0, 0.09, true, false, 1.0, true, minus42Db, rise },
                           Case { "40 s gap", 0.0, 1.0, 40.0, true, false, 1.0, true, minus42Db, 1.0 } })
    {
        const auto theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
        ColorRibbon ribbon (theme);
        // All three values are set so that advance starts from one known state.
        ribbon.glow = ribbon.pulse = ribbon.knobGlow = c.start;
        ribbon.advance (c.saturation, c.dt, c.animating, c.idle, c.mix, c.hasSequence, c.inputLevel);
        EXPECT_NEAR (ribbon.glow, c.glow, 1.0e-6) << c.name;
    }

    // Below the input window the target is 0; from -42 dB up, full saturation maps to 1. A
    // saturation of 0.01 keeps it under 0.5 even at a loud level.
    EXPECT_EQ (ColorRibbon::glowTarget (1.0, minus60Db), 0.0);
    EXPECT_NEAR (ColorRibbon::glowTarget (1.0, minus42Db), 1.0, 1.0e-9);
    EXPECT_NEAR (ColorRibbon::glowTarget (1.0, 0.5), 1.0, 1.0e-12);
    EXPECT_LT (ColorRibbon::glowTarget (0.01, 0.5), 0.5);
}

TEST (ColorKnobLookAndFeel, DrawsTheActivityRingOnlyOnAnEnabledKnobWithActivity)
{
    const auto theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    ColorKnobLookAndFeel look (theme);
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.8);
    knob.setBounds (0, 0, 120, 120);

    // Sets the activity property and the enabled state, then renders, so each image differs from
    // its baseline only by these two.
    const auto render = [&] (juce::var activity, bool enabled)
    {
        knob.getProperties().set (colorActivityProperty, activity);
        knob.setEnabled (enabled);
        return qn::ui::test::renderComponent (knob);
    };

    knob.getProperties().remove (colorActivityProperty);
    const auto plain = qn::ui::test::renderComponent (knob);
    knob.setEnabled (false);
    const auto plainDisabled = qn::ui::test::renderComponent (knob);

    // Activity of 0.0005 or NaN draws no ring, a disabled knob draws none even at 1.0, and 0.5 on
    // an enabled knob changes the image.
    EXPECT_TRUE (qn::ui::test::sameImage (render (0.0005, true), plain));
    EXPECT_TRUE (qn::ui::test::sameImage (render (std::nan (""), true), plain));
    EXPECT_TRUE (qn::ui::test::sameImage (render (1.0, false), plainDisabled));
    EXPECT_FALSE (qn::ui::test::sameImage (render (0.5, true), plain));

    // With the knob at 0, even full activity leaves the image unchanged.
    knob.setValue (0.0);
    knob.getProperties().remove (colorActivityProperty);
    knob.setEnabled (true);
    const auto plainAtZero = qn::ui::test::renderComponent (knob);
    EXPECT_TRUE (qn::ui::test::sameImage (render (1.0, true), plainAtZero));
    knob.setLookAndFeel (nullptr);
}

TEST (StableResizeCorner, FollowsThePointerInScreenSpaceWhileTheCornerMovesWithTheWindow)
{
    juce::Component window;
    window.setBounds (0, 0, 800, 480);
    juce::ComponentBoundsConstrainer limits;
    limits.setSizeLimits (800, 480, 2000, 1200);
    StableResizeCorner corner (&window, &limits);
    window.addAndMakeVisible (corner);
    corner.setBounds (782, 462, 18, 18);

    const juce::Point<float> pressed (9.0f, 9.0f);
    // Pressed at the grip's centre and dragged 100 px right and 20 px down, the window grows from
    // 800x480 to 900x500.
    corner.mouseDown (qn::ui::test::mouseAt (corner, pressed));
    corner.mouseDrag (qn::ui::test::mouseAt (corner, { 109.0f, 29.0f }, pressed));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 900, 500));

    // The corner follows the window; the pointer, still on the same screen point, is now at its grip.
    corner.setBounds (882, 482, 18, 18);
    corner.mouseDrag (qn::ui::test::mouseAt (corner, pressed, pressed));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 900, 500));

    // 50 px right of the press point in the moved corner adds 50 to the width only, giving
    // 950x500.
    corner.mouseDrag (qn::ui::test::mouseAt (corner, { 59.0f, 9.0f }, pressed));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 950, 500));
}

} // namespace
} // namespace qn::color
