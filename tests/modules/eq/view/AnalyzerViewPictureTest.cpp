// Renders the analyzer view in four scenes into analyzer-view.png beside the test executable, for a
// person to look at. Run: xvfb-run -a ctest -R AnalyzerViewPicture (in the build folder).

#include "tests/modules/eq/view/AnalyzerViewRig.h"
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

TEST (AnalyzerViewPicture, RendersTheFourScenes)
{
    const char* names[] = { "no-signal", "pre-post-both", "lighter-ground", "popover-open" };
    juce::Image sheet (juce::Image::ARGB, sceneWidth, 4 * (sceneHeight + captionHeight), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101014));

    for (int scene = 0; scene < 4; ++scene)
    {
        AnalyzerViewRig rig (sceneWidth, sceneHeight);
        auto& view = *rig.view;
        view.setVisible (true);

        if (scene > 0)
        {
            boostPresence (rig);
            rig.panel().traceBox.setSelectedId (scene == 1 ? 3 : 1, juce::sendNotificationSync);
            play (rig);
            EXPECT_TRUE (view.isFrameShown()) << names[scene];
        }

        if (scene == 2)
            view.setGround (model::AnalyzerGround::lighter);

        if (scene == 3)
            view.showSettings (true);

        const auto top = scene * (sceneHeight + captionHeight);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (names[scene], 8, top, sceneWidth - 16, captionHeight, juce::Justification::centredLeft);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, top + captionHeight, sceneWidth, sceneHeight);
        g.setOrigin (0, top + captionHeight);
        rig.host.paintEntireComponent (g, true);
    }

    test::writeAndReportPicture (sheet, "analyzer-view.png", "analyzer view");
}

} // namespace
} // namespace qn::ui
