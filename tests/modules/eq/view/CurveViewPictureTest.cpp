// Renders the curve view over the analyzer view in nine scenes into curve-view.png beside the test
// executable, for a person to look at. Run: xvfb-run -a ctest -R CurveViewPicture (in the build folder).

#include "modules/eq/view/CurveView.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/view/AnalyzerViewRig.h"
#include "tests/ui/UiTestSupport.h"

#include "ui/InterfaceFonts.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using qn::plugin::bandParameterId;
using qn::plugin::test::setPlain;
using Mods = juce::ModifierKeys;

constexpr int sceneWidth = 720, sceneHeight = 380, captionHeight = 24, columns = 3;

/** The analyzer rig with a curve view stacked over the analyzer, wired as the editor wires them. */
struct CurveScene : test::AnalyzerViewRig
{
    CurveScene() : AnalyzerViewRig (sceneWidth, sceneHeight)
    {
        view->setVisible (true);
        curve = std::make_unique<CurveView> (eq, theme);
        curve->liveDisplay = false;
        curve->setClock ([this] { return now; });
        curve->hitFilter = [this] (juce::Point<int> p) { return view->ownsPoint (p); };
        curve->readoutProvider = [this] (float x) { return view->readoutAt (x); };
        curve->setBounds (host.getLocalBounds());
        host.addAndMakeVisible (*curve);
    }

    ~CurveScene() { host.removeChildComponent (curve.get()); }

    void band (int b, int type, double hz, double db, int placement = 0, double q = 0.7071)
    {
        setPlain (eq, bandParameterId (b, "active"), 1.0f);
        setPlain (eq, bandParameterId (b, "type"), (float) type);
        setPlain (eq, bandParameterId (b, "freq"), (float) hz);
        setPlain (eq, bandParameterId (b, "gain"), (float) db);
        setPlain (eq, bandParameterId (b, "q"), (float) q);
        setPlain (eq, bandParameterId (b, "placement"), (float) placement);
    }

    /** A mix of band types and placements, one band with dynamics, and a signal for the traces. */
    void populate()
    {
        band (0, 0, 120.0, 5.0, 1);
        band (1, 0, 900.0, -4.0, 0, 1.6);
        band (2, 2, 6000.0, 3.0, 2);
        band (3, 3, 30.0, 0.0);
        band (4, 0, 3000.0, 2.0, 3);
        setPlain (eq, bandParameterId (4, "dyn_active"), 1.0f);
        setPlain (eq, bandParameterId (4, "dyn_range"), -6.0f);
        band (5, 5, 11000.0, 0.0, 4, 4.0);
        panel().traceBox.setSelectedId (3, juce::sendNotificationSync);

        for (int i = 0; i < 60; ++i)
        {
            feed (800, 1000.0, 0.2, 0.08);
            AnalyzerViewRig::tick();
        }

        curve->refreshFromParameters();
    }

    juce::MouseEvent at (juce::Point<float> p, Mods mods = {}) { return test::mouseAt (*curve, p, p, mods); }

    std::unique_ptr<CurveView> curve;
};

TEST (CurveViewPicture, RendersTheNineScenes)
{
    const char* names[] = { "idle", "hover-left-pennant", "multi-select", "band-solo", "true-delta",
                            "dynamic-range", "docked-value-tag", "grid-30", "bypassed" };
    constexpr int rows = 3;
    juce::Image sheet (juce::Image::ARGB, columns * sceneWidth, rows * (sceneHeight + captionHeight), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101014));

    for (int scene = 0; scene < 9; ++scene)
    {
        CurveScene s;
        s.populate();
        auto& curve = *s.curve;
        const juce::String name = names[scene];

        if (name == "hover-left-pennant")
        {
            curve.mouseMove (s.at (curve.handlePosition (0)));
            EXPECT_TRUE (curve.getPennant().isVisible());
        }
        else if (name == "multi-select")
        {
            curve.mouseDown (s.at ({ 300.0f, 40.0f }, Mods (Mods::leftButtonModifier)));
            curve.mouseDrag (test::mouseAt (*s.curve, { 690.0f, 330.0f }, { 300.0f, 40.0f }, Mods (Mods::leftButtonModifier)));
            curve.mouseUp (test::mouseAt (*s.curve, { 690.0f, 330.0f }, { 300.0f, 40.0f }, Mods (Mods::leftButtonModifier)));
            EXPECT_TRUE (curve.getDeleteButton().isVisible());
        }
        else if (name == "band-solo")
        {
            curve.mouseDown (s.at (curve.handlePosition (1), Mods (Mods::rightButtonModifier | Mods::shiftModifier)));
            s.curve->timerCallback();
            EXPECT_EQ (curve.getShownSoloBand(), 1);
        }
        else if (name == "true-delta")
        {
            curve.selectBand (2);
            curve.toggleDeltaListening (2);
            curve.timerCallback();
            EXPECT_EQ (curve.getShownDeltaBand(), 2);
        }
        else if (name == "dynamic-range")
        {
            curve.mouseMove (s.at (curve.handlePosition (4)));
            const auto range = curve.dynamicHandlePosition (4);
            curve.mouseDown (s.at (range, Mods (Mods::leftButtonModifier)));
            curve.mouseDrag (test::mouseAt (*s.curve, range.translated (0.0f, 20.0f), range, Mods (Mods::leftButtonModifier)));
        }
        else if (name == "docked-value-tag")
        {
            curve.pennantEnabled = false;
            const auto h = curve.handlePosition (2);
            curve.mouseDown (s.at (h, Mods (Mods::leftButtonModifier)));
            curve.mouseDrag (test::mouseAt (*s.curve, h.translated (-40.0f, -15.0f), h, Mods (Mods::leftButtonModifier)));
            curve.syncPennant();
            EXPECT_FALSE (curve.getPennant().isVisible());
        }
        else if (name == "grid-30")
        {
            curve.setDisplayRange (30.0);
        }
        else if (name == "bypassed")
        {
            setPlain (s.eq, "global_bypass", 1.0f);
            curve.timerCallback();
        }

        const auto left = (scene % columns) * sceneWidth;
        const auto top = (scene / columns) * (sceneHeight + captionHeight);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (names[scene], left + 8, top, sceneWidth - 16, captionHeight, juce::Justification::centredLeft);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (left, top + captionHeight, sceneWidth, sceneHeight);
        g.setOrigin (left, top + captionHeight);
        s.host.paintEntireComponent (g, true);
    }

    test::writeAndReportPicture (sheet, "curve-view.png", "curve view");
}

} // namespace
} // namespace qn::ui
