// Renders the curve view over the analyzer view in nine scenes into curve-view.png beside the test
// executable, for a person to look at, and probes each scene's pixels for the parts it must show. Run:
// xvfb-run -a ctest -R CurveViewPicture (in the build folder).

#include "modules/eq/view/CurveView.h"
#include "tests/modules/eq/CurveProbe.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/view/AnalyzerViewRig.h"
#include "tests/support/PixelProbe.h"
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

constexpr int highPassBand = 3, bellBand = 0;
constexpr float bellGainDb = 5.0f;
constexpr int numSceneBands = 6;

/** The scenes' probes: what each picture must show where the curve view's geometry puts it. */
struct Probe
{
    CurveScene& s;
    const juce::Image& image;
    test::CurveAxis axis { *s.curve, highPassBand, bellBand, bellGainDb };

    /** True when an area lies under the pennant or its shadow, where the parts below it cannot show. */
    bool hidden (juce::Rectangle<int> area) const
    {
        const auto& pennant = s.curve->getPennant();
        return pennant.isVisible() && pennant.getBounds().expanded (16).intersects (area);
    }

    /** A band's handle shows its own colour, at full strength or dimmed. */
    void handle (int band, bool lit) const
    {
        const auto box = test::handleBox (*s.curve, band);

        if (! hidden (box))
        {
            const auto shown = test::showsHandle (image, box, s.theme.bandColour (band));
            EXPECT_EQ ((bool) shown, lit) << "band " << band << (lit ? " lit: " : " dimmed: ") << shown.message();
        }
    }

    /** The main curve passes where the live sum puts it, and not where the opposite gain would. */
    void mainCurve (double hz, bool shown) const
    {
        const auto at = test::mainCurveBox (*s.curve, *s.view, axis, hz, CurveScene::rate, false);

        if (hidden (at))
            return;

        EXPECT_EQ ((bool) test::showsColour (image, at, s.theme.highlight, 2, 40), shown) << "main curve at " << hz << " Hz, " << at.toString();

        if (const auto mirrored = test::mainCurveBox (*s.curve, *s.view, axis, hz, CurveScene::rate, true); ! hidden (mirrored))
        {
            EXPECT_FALSE (test::showsColour (image, mirrored, s.theme.highlight, 1, 40)) << "main curve mirrored at " << hz << " Hz";
        }
    }

    /** The selection ring in the bright accent, beside the handle on the side away from its badge. */
    void ring (int band, bool shown) const
    {
        const auto h = s.curve->handlePosition (band);
        const juce::Rectangle<int> left (juce::roundToInt (h.x) - 11, juce::roundToInt (h.y) - 2, 3, 5);
        const juce::Rectangle<int> top (juce::roundToInt (h.x) - 2, juce::roundToInt (h.y) - 11, 5, 3);
        EXPECT_EQ (test::showsColour (image, left, s.theme.accentBright, 2, 30) && test::showsColour (image, top, s.theme.accentBright, 2, 30), shown)
            << "ring of band " << band;
    }

    /** A text box holds text in a colour. */
    void text (juce::Rectangle<int> area, juce::Colour colour, bool shown, const char* what, int minPixels = 12) const
    {
        const auto found = test::showsColour (image, area, colour, minPixels, 40);
        EXPECT_EQ ((bool) found, shown) << what << ": " << found.message();
    }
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
        SCOPED_TRACE (names[scene]);
        CurveScene s;
        s.populate();
        auto& curve = *s.curve;
        const juce::String name = names[scene];
        int listened = -1;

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
            listened = 1;
        }
        else if (name == "true-delta")
        {
            curve.selectBand (2);
            curve.toggleDeltaListening (2);
            curve.timerCallback();
            EXPECT_EQ (curve.getShownDeltaBand(), 2);
            listened = 2;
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

        const auto image = test::renderComponent (s.host);
        const Probe probe { s, image };
        const auto bypassed = name == "bypassed";
        const auto listening = listened >= 0;
        const auto& theme = s.theme;
        const auto w = sceneWidth, h = sceneHeight;

        // Each band's handle in its colour where its frequency and gain put it; while listening only
        // the listened band's, under the bypass notice none.
        for (int b = 0; b < numSceneBands; ++b)
            probe.handle (b, ! bypassed && (! listening || b == listened));

        // The main curve over the bell's boost at 120 Hz and the cut at 900 Hz, dimmed while listening.
        probe.mainCurve (100.0, ! bypassed && ! listening);
        probe.mainCurve (750.0, ! bypassed && ! listening);

        // Placement badges beside their handles: the left bell's L, the mid bell's M.
        if (! bypassed && ! listening)
        {
            for (const auto& [band, placement] : { std::pair { 0, 1 }, std::pair { 4, 3 } })
            {
                const auto hp = curve.handlePosition (band);
                const auto badge = juce::Rectangle<float> (hp.x + 11.0f, hp.y - 5.0f, 11.0f, 10.0f).toNearestInt();

                if (! probe.hidden (badge))
                {
                    EXPECT_TRUE (qn::ui::test::showsHue (image, badge, placementColours (placement), 30)) << "badge of band " << band;
                }
            }
        }

        // Hovering a band colours its curve in its placement colour (left: orange) and fills it;
        // otherwise band curves stay grey.
        {
            const auto h0 = curve.handlePosition (0);
            const auto beside = juce::Rectangle<float> (h0.x - 90.0f, 0.0f, 60.0f, (float) h).toNearestInt();
            const auto orange = qn::ui::test::showsHue (image, beside, placementColours (1), 30, 0.5f, 0.4f);
            EXPECT_EQ ((bool) orange, name == "hover-left-pennant") << orange.message();
        }

        // The readout under the pointer, while it is inside.
        probe.text ({ 16, h - 40, 214, 22 }, theme.textDim, name == "hover-left-pennant" || name == "dynamic-range", "readout", 80);

        // Selection rings around the selected bands.
        for (int b = 0; b < numSceneBands; ++b)
            if (! probe.hidden (test::handleBox (curve, b).expanded (6)))
                probe.ring (b, ! bypassed && (curve.editController().isMultiSelected (b) || b == curve.getSelectedBand()));

        // The listen badge, outlined in the listened band's colour, and only while listening.
        {
            const juce::Rectangle<int> badge (w / 2 - 100, 8, 200, 24);
            probe.text (badge, theme.text, listening, "listen badge text");

            if (listening)
            {
                EXPECT_TRUE (qn::ui::test::showsHue (image, badge, theme.bandColour (listened), 30)) << "listen badge outline";
            }
        }

        // The pennant beside the band it shows, its frequency row written out.
        if (auto& pennant = curve.getPennant(); pennant.isVisible())
        {
            const auto freq = test::boundsWithin (s.host, pennant.row (DraggableValueRow::Freq));
            probe.text (freq, theme.text, true, "pennant frequency");
            EXPECT_LT (std::abs (pennant.getBounds().getCentreX() - curve.handlePosition (pennant.getBand()).x), 130.0f);

            if (name == "true-delta")
            {
                EXPECT_TRUE (qn::ui::test::showsHue (image, pennant.getBounds().withHeight (3).reduced (24, 0), theme.bandColour (listened), 20)) << "delta outline";
            }
        }

        // The dynamic handle of the band whose range is dragged, in the accent.
        {
            const auto d = curve.dynamicHandlePosition (4);
            const auto found = test::showsColour (image, juce::Rectangle<int> (13, 27).withCentre (d.roundToInt()), theme.accent, 12, 30);
            EXPECT_EQ ((bool) found, name == "dynamic-range") << "range handle: " << found.message();
        }

        // The value tag beside the dragged handle while the dock shows the controls.
        if (name == "docked-value-tag")
        {
            const auto h2 = curve.handlePosition (2);
            probe.text (juce::Rectangle<float> (h2.x + 12.0f, h2.y + 12.0f, 60.0f, 18.0f).toNearestInt(), theme.text, true, "value tag", 40);
        }

        // The multi-selection's delete button.
        if (name == "multi-select")
            probe.text (curve.getDeleteButton().getBounds(), theme.text, true, "delete button");

        // The grid's labels at the right edge, every 10 dB on the 30 dB display.
        if (name == "grid-30")
        {
            for (const auto db : { 20.0f, 10.0f, -10.0f, -20.0f })
            {
                const juce::Rectangle<int> label (w - 30, juce::roundToInt (probe.axis.y (db)) - 7, 26, 14);
                EXPECT_TRUE (qn::ui::test::standsOutOnItsRows (image, label, label.getX() - 8, 15)) << "grid label " << db << " dB";
            }
        }

        // The bypass notice over everything.
        probe.text ({ w / 2 - 60, h / 2 - 13, 120, 26 }, theme.clip, bypassed, "bypass notice");

        const auto left = (scene % columns) * sceneWidth;
        const auto top = (scene / columns) * (sceneHeight + captionHeight);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (names[scene], left + 8, top, sceneWidth - 16, captionHeight, juce::Justification::centredLeft);
        g.drawImageAt (image, left, top + captionHeight);
    }

    test::writeAndReportPicture (sheet, "curve-view.png", "curve view");
}

} // namespace
} // namespace qn::ui
