// Renders the analyzer view in four scenes into analyzer-view.png beside the test executable, for a
// person to look at, and probes each scene's pixels for the parts it must show. Run: xvfb-run -a ctest
// -R AnalyzerViewPicture (in the build folder).

#include "tests/modules/eq/view/AnalyzerViewRig.h"
#include "tests/support/PixelProbe.h"
#include "tests/ui/UiTestSupport.h"

#include "ui/InterfaceFonts.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using test::AnalyzerViewRig;

constexpr int sceneWidth = 720, sceneHeight = 380, captionHeight = 24;

/** Feeds noise and a sine for a while, ticking as the timer would, so that the traces settle. */
void play (AnalyzerViewRig& rig)
{
    for (int i = 0; i < 90; ++i)
    {
        rig.feed (800, 1000.0, 0.25, 0.08);
        rig.tick();
    }
}

/** A bell on the EQ, so that the output differs from the input. */
void boostPresence (AnalyzerViewRig& rig)
{
    using qn::plugin::test::setPlain;
    setPlain (rig.eq, "b00_active", 1.0f);
    setPlain (rig.eq, "b00_freq", 4000.0f);
    setPlain (rig.eq, "b00_gain", 12.0f);
    setPlain (rig.eq, "b00_q", 0.8f);
    setPlain (rig.eq, "b01_active", 1.0f);
    setPlain (rig.eq, "b01_type", 3.0f);
    setPlain (rig.eq, "b01_freq", 80.0f);
}

/** What the analyzer's picture must show, where the view's own axes put it. */
struct Probe
{
    AnalyzerView& view;
    const juce::Image& image;
    const Theme& theme;

    /** A column five pixels wide at a frequency, from the top down to -110 dB. */
    juce::Rectangle<int> column (double hz) const
    {
        return { juce::roundToInt (view.xForFrequency (hz)) - 2, 0, 5, juce::roundToInt (view.yForLevel (-110.0f)) };
    }

    /** The topmost row of the output trace (the accent) at a frequency; the image's height where it
        does not show above -110 dB. */
    int outputTop (double hz) const
    {
        return orBottom (qn::ui::test::topRowWhere (image, column (hz), [this] (juce::Colour p) { return test::rgbDistance (p, theme.accent) <= 40; }));
    }

    /** The topmost row of the input trace: grey, and brighter than the grid lines. */
    int inputTop (double hz) const
    {
        return orBottom (qn::ui::test::topRowWhere (image, column (hz), [] (juce::Colour p) { return p.getSaturation() < 0.15f && p.getBrightness() > 0.3f; }));
    }

    int orBottom (int row) const { return row < 0 ? image.getHeight() : row; }

    /** A level difference in whole pixels. */
    int pixels (float db) const { return juce::roundToInt (view.yForLevel (-db) - view.yForLevel (0.0f)); }
};

TEST (AnalyzerViewPicture, RendersTheFourScenes)
{
    const char* names[] = { "no-signal", "pre-post-both", "lighter-ground", "popover-open" };
    juce::Image sheet (juce::Image::ARGB, sceneWidth, 4 * (sceneHeight + captionHeight), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101014));
    juce::Colour darkGround;

    for (int scene = 0; scene < 4; ++scene)
    {
        SCOPED_TRACE (names[scene]);
        AnalyzerViewRig rig (sceneWidth, sceneHeight);
        auto& view = *rig.view;
        view.setVisible (true);
        const auto signal = scene > 0;

        if (scene == 2)
            view.setGround (model::AnalyzerGround::lighter);

        // The ground alone, before any signal: what the spectrum is drawn over.
        const auto ground = test::renderComponent (rig.host);

        if (signal)
        {
            boostPresence (rig);
            rig.panel().traceBox.setSelectedId (scene == 1 ? 3 : 1, juce::sendNotificationSync);
            play (rig);
            EXPECT_TRUE (view.isFrameShown());
        }

        if (scene == 3)
            view.showSettings (true);

        const auto image = test::renderComponent (rig.host);
        const Probe probe { view, image, rig.theme };
        const auto& theme = rig.theme;
        const auto w = sceneWidth, h = sceneHeight;
        const auto popover = scene == 3 ? test::boundsWithin (rig.host, rig.panel()) : juce::Rectangle<int>();
        const auto shows = [&] (double hz) { return ! popover.intersects (probe.column (hz)); };

        // The grid's labels where the axes put them, 1 kHz at the bottom and -40 dB at the left, and
        // the gear at the top right.
        const auto x1k = juce::roundToInt (view.xForFrequency (1000.0)), y40 = juce::roundToInt (view.yForLevel (-40.0f));
        EXPECT_TRUE (qn::ui::test::standsOutOnItsRows (image, { x1k - 14, h - 14, 28, 14 }, x1k - 30, 35)) << "1 kHz label";
        EXPECT_TRUE (qn::ui::test::standsOutOnItsRows (image, { 3, y40 - 7, 36, 14 }, 60, 35)) << "-40 dB label";
        EXPECT_TRUE (qn::ui::test::standsOutOnItsRows (image, test::boundsWithin (rig.host, view.gearButton()), w - 40, 30)) << "gear";

        // "No signal" in the lower middle and no trace until a frame shows.
        const auto middle = h / 2 + (h - h / 2 - h / 6) / 2;
        const auto noSignal = qn::ui::test::standsOutOnItsRows (image, { w / 2 - 40, middle - 8, 80, 16 }, w / 2 - 60, 80);
        EXPECT_EQ ((bool) noSignal, ! signal) << "no signal text: " << noSignal.message();
        EXPECT_EQ ((bool) test::showsColour (image, image.getBounds(), theme.accent, 1, 40), signal) << "the output trace";

        if (signal)
        {
            // The sine at 1 kHz stands out of the noise beside it.
            EXPECT_LT (probe.outputTop (1000.0), probe.outputTop (700.0) - probe.pixels (10.0f));
            EXPECT_LT (probe.outputTop (1000.0), probe.outputTop (1400.0) - probe.pixels (10.0f));

            // The EQ's high pass drops the output out below 30 Hz, where the input still shows.
            EXPECT_GT (probe.outputTop (30.0), probe.outputTop (300.0) + probe.pixels (20.0f));
            EXPECT_GT (probe.outputTop (30.0), probe.inputTop (30.0) + probe.pixels (20.0f)) << "the input above the cut output";
        }

        if (signal && shows (4000.0))
        {
            // The EQ's presence boost lifts the output at 4 kHz.
            EXPECT_LT (probe.outputTop (4000.0), probe.outputTop (1500.0) - probe.pixels (5.0f));

            // The output's fill tints the column under its trace toward the accent, and nothing is
            // drawn well above the trace.
            const auto column = probe.column (2000.0);
            const auto under = column.withTop (probe.outputTop (2000.0) + 8).withBottom (juce::roundToInt (view.yForLevel (-100.0f)));
            const auto above = column.withTop (juce::roundToInt (view.yForLevel (-5.0f))).withBottom (juce::roundToInt (view.yForLevel (-30.0f)));
            int tinted = 0, drawnAbove = 0;

            for (int y = column.getY(); y < column.getBottom(); ++y)
            {
                for (int x = column.getX(); x < column.getRight(); ++x)
                {
                    const auto before = ground.getPixelAt (x, y), after = image.getPixelAt (x, y);
                    tinted += under.contains (x, y) && (int) after.getBlue() - (int) before.getBlue() >= 6 ? 1 : 0;
                    drawnAbove += above.contains (x, y) && test::rgbDistance (after, before) > 6 ? 1 : 0;
                }
            }

            EXPECT_GE (tinted, under.getWidth() * under.getHeight() * 9 / 10) << "fill under the trace in " << under.toString();
            EXPECT_EQ (drawnAbove, 0) << "above the trace in " << above.toString();
        }

        // The lighter ground is lighter.
        const auto groundAt = ground.getPixelAt (w / 4, juce::roundToInt (view.yForLevel (-10.0f)));

        if (scene == 0)
            darkGround = groundAt;

        if (scene == 2)
        {
            EXPECT_GT (groundAt.getPerceivedBrightness(), darkGround.getPerceivedBrightness() + 0.05f) << "lighter ground";
        }

        // The open settings show the ground and smoothing in use in the accent, and the others not.
        if (scene == 3)
        {
            auto& panel = rig.panel();

            for (auto* button : { &panel.darkButton, &panel.lighterButton, &panel.twelfthButton, &panel.thirdButton })
            {
                const auto accent = qn::ui::test::showsHue (image, test::boundsWithin (rig.host, *button), theme.accent, 100, 0.2f, 0.3f, 0.02f);
                EXPECT_EQ ((bool) accent, button->getToggleState()) << button->getButtonText() << ": " << accent.message();
            }

            EXPECT_TRUE (panel.darkButton.getToggleState());
            EXPECT_TRUE (panel.twelfthButton.getToggleState());
        }

        const auto top = scene * (sceneHeight + captionHeight);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (names[scene], 8, top, sceneWidth - 16, captionHeight, juce::Justification::centredLeft);
        g.drawImageAt (image, 0, top + captionHeight);
    }

    test::writeAndReportPicture (sheet, "analyzer-view.png", "analyzer view");
}

} // namespace
} // namespace qn::ui
