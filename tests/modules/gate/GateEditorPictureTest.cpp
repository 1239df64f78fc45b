// Renders the gate editor with a tone running through its processor into PNGs beside the test
// executable, for a person to look at, and probes each picture where the tone and the settings put its
// parts. Run: xvfb-run -a ctest -R GateEditorPicture (in the build folder).

#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "ui/ModulePrefs.h"
#include "modules/gate/GateEditor.h"
#include "tests/modules/gate/GateEditorFixtures.h"
#include "tests/support/FocusedCardProbe.h"
#include "tests/support/PixelProbe.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace gate::ui
{
namespace
{
using namespace gate::test;

juce::File prefsFile()
{
    return qn::ui::ModulePrefs::defaultFolder().getChildFile ("gate.xml");
}

/** Two seconds of a tone that swells and drops under the threshold, the displays ticking as at 30 Hz;
    it ends loud (gate open) or, with endClosed, quiet enough for the gate to close. */
void play (juce::AudioProcessor& processor, GateEditor& editor, bool endClosed = false)
{
    for (int tick = 0; tick < 60; ++tick)
    {
        const auto peak = (tick / 10) % 2 == 0 ? 0.35f : 0.003f;
        feedTone (processor, 1600, tick < 54 ? peak : (endClosed ? 0.004f : 0.25f));
        editor.activityLane().timerCallback();
        editor.curveView().timerCallback();
        editor.controlStrip().timerCallback();
        editor.meterPanel().timerCallback();
    }
}

/** The displays came alive: meters show a level and the lane holds columns of audio; the dot is up
    while the gate is open, the reduction shows once it has closed. */
void expectLive (GateEditor& editor, bool closed, const juce::String& what)
{
    EXPECT_GT (editor.meterPanel().inputLevelDb (0), closed ? -55.0f : -20.0f) << what;
    EXPECT_FALSE (editor.activityLane().showsNoSignal()) << what;
    EXPECT_GT (editor.curveView().dotLevelDb(), closed ? -59.5f : -30.0f) << what;
    EXPECT_GT (editor.meterPanel().shownReductionDb(), closed ? 20.0f : -1.0f) << what;
}

using namespace qn::ui::test;

/** The transfer curve bends at the threshold: it runs in the accent on the unity line a little above
    the threshold and on the floor the range sets (under the plot's -60 dB edge) a little below it; the
    knee point sits on the threshold's line in the text colour; the level dot lies on the curve at the
    detector's level. `origin` is where the view's corner lies in the picture. */
void expectCurveShown (const juce::Image& picture, juce::Point<int> origin, CurveView& curve, const qn::ui::Theme& theme, const juce::String& what)
{
    const auto params = curve.readCurveParams();
    const auto threshold = params.thresholdDb;
    const auto at = [&] (float inDb, float outDb) { return origin + juce::Point<float> (curve.xForDb (inDb), curve.yForDb (outDb)).roundToInt(); };
    const auto curveAt = [&] (juce::Point<int> p) { return showsColour (picture, around (p, 2), theme.accent, 3, 60); };

    for (const auto inDb : { threshold + 4.0f, threshold + 20.0f })
        EXPECT_TRUE (curveAt (at (inDb, inDb))) << what << ": unity at " << inDb << " dB";

    const auto below = threshold - 4.0f;
    EXPECT_TRUE (curveAt (at (below, below - params.rangeDb))) << what << ": the floor at " << below << " dB";
    EXPECT_FALSE (curveAt (at (below, below))) << what << ": off the unity line at " << below << " dB";

    const auto kneeX = origin.x + juce::roundToInt (curve.xForDb (threshold));
    const auto top = at (threshold, 0.0f).y, bottom = at (threshold, -60.0f).y;
    EXPECT_TRUE (showsColour (picture, { kneeX - 3, top, 7, bottom - top + 5 }, theme.text, 12, 30)) << what << ": the knee point on the threshold's line";

    const auto dotDb = juce::jmin (curve.dotLevelDb(), 0.0f);
    if (dotDb > threshold + 2.0f || (dotDb > -59.5f && dotDb < threshold - 2.0f))
    {
        EXPECT_TRUE (showsColour (picture, around (at (dotDb, dotDb > threshold ? dotDb : -60.0f), 2), theme.accent.brighter (0.9f), 6, 30)) << what << ": the level dot at " << dotDb << " dB";
    }
}

/** Where a tick of play() lies across the activity lane: its four seconds end with the last tick at the
    right edge, so the two seconds of play() fill the right half. */
int laneX (const ActivityLane& lane, double tick)
{
    return juce::roundToInt (lane.getWidth() * (0.5 + tick / 120.0));
}

/** The lane shows the gated level as an accent area up past -30 dB where play() swelled, nothing there
    where the tone dropped under the threshold or before it started, and at the end whatever the end was. */
void expectLaneShown (const juce::Image& picture, juce::Point<int> origin, const ActivityLane& lane, bool endClosed, const qn::ui::Theme& theme, const juce::String& what)
{
    const auto y = juce::roundToInt (lane.getHeight() * 0.5);

    for (const auto tick : { 5, 25, 45 })
        EXPECT_TRUE (tintedToward (picture, origin + juce::Point<int> (laneX (lane, tick), y), theme.panel, theme.accent, 0.2f)) << what << ": loud at tick " << tick;

    for (const auto tick : { -30, 15, 35 })
        EXPECT_TRUE (paintedAs (picture, origin + juce::Point<int> (laneX (lane, tick), y), theme.panel, 8)) << what << ": quiet at tick " << tick;

    const auto end = origin + juce::Point<int> (laneX (lane, 57), y);
    EXPECT_EQ ((bool) tintedToward (picture, end, theme.panel, theme.accent, 0.2f), ! endClosed) << what << ": the end";
}

/** The meters stand at what they read: In and Out bars lit from the bottom to their levels on the
    -60..0 dB scale, the reduction bar hanging from the top to its reduction on a 60 dB scale. */
void expectMetersShown (const juce::Image& picture, juce::Point<int> origin, MeterPanel& meters, const qn::ui::Theme& theme, const juce::String& what)
{
    EXPECT_TRUE (levelBarsLit (picture, meters.columnBounds (0) + origin, theme.meter, { meters.inputLevelDb (0), meters.inputLevelDb (1) })) << what << ": In";
    EXPECT_TRUE (levelBarsLit (picture, meters.columnBounds (2) + origin, theme.meter, { meters.outputLevelDb (0), meters.outputLevelDb (1) })) << what << ": Out";

    EXPECT_TRUE (litOver (picture, (meters.columnBounds (1) + origin).reduced (1), theme.accent, meters.shownReductionDb() / 60.0f, true)) << what << ": GR";
}

/** Every live part of the editor where the tone and the settings put it; `origin` is where the editor's
    corner lies in the picture. */
void expectEditorShown (const juce::Image& picture, juce::Point<int> origin, GateEditor& editor, bool endClosed, const juce::String& what)
{
    const auto& theme = editor.currentTheme();
    const auto at = [&] (juce::Component& part) { return origin + boundsWithin (editor, part).getPosition(); };
    expectCurveShown (picture, at (editor.curveView()), editor.curveView(), theme, what);
    expectLaneShown (picture, at (editor.activityLane()), editor.activityLane(), endClosed, theme, what);
    expectMetersShown (picture, at (editor.meterPanel()), editor.meterPanel(), theme, what);
}

TEST (GateEditorPicture, RendersTheEditorOnItsOwn)
{
    struct Case
    {
        const char* file;
        int themeId;
        bool muted;
        int width, height;
        bool drawer;
        int expectedHeight;
        bool closed;
    };

    const Case cases[] {
        { "gate-standalone.png", 1, false, 900, 588, false, 588, false },
        { "gate-drawer-open.png", 1, false, 900, 588, true, 648, true },
        { "gate-small-amber-muted.png", 3, true, 760, 480, false, 480, true },
    };

    for (const auto& c : cases)
    {
        prefsFile().deleteFile();
        {
            GatePrefs prefs (qn::ui::ModulePrefs::defaultFolder(), true);
            prefs.setThemeId (c.themeId);
            prefs.setMutedColors (c.muted);
            prefs.setEditorSize (c.width, c.height);
        }

        GateProcessor processor;
        prepare (processor);
        GateEditor editor (processor);
        editor.setDrawerOpen (c.drawer);
        ASSERT_EQ (editor.getWidth(), c.width) << c.file;
        ASSERT_EQ (editor.getHeight(), c.expectedHeight) << c.file;
        EXPECT_EQ (editor.currentTheme(), qn::ui::makeTheme (static_cast<qn::ui::ThemeId> (c.themeId), c.muted)) << c.file;

        play (processor, editor, c.closed);
        expectLive (editor, c.closed, c.file);
        const auto picture = qn::ui::test::renderComponent (editor);
        expectEditorShown (picture, {}, editor, c.closed, c.file);

        // The drawer, when open, is the panel along the bottom under a hairline.
        const auto& theme = editor.currentTheme();
        const auto drawerTop = picture.getHeight() - 60;
        EXPECT_EQ ((bool) paintedAs (picture, { c.width / 2, drawerTop }, theme.panel.overlaidWith (theme.hairline), 4), c.drawer) << c.file;
        qn::ui::test::writeAndReportPicture (picture, c.file, c.file);
    }

    prefsFile().deleteFile();
}

TEST (GateEditorPicture, RendersTheChainEditorWithTheGateFocused)
{
    using namespace qn::vorn;
    const auto vornPrefs = qn::ui::ModulePrefs::defaultFolder().getChildFile ("vorn.xml");
    vornPrefs.deleteFile();

    // Powered before prepare, so that the latency the status line shows is already the chain's: a
    // change while playing reaches it through the message loop, which this test does not run.
    VornV3Processor chain;
    ASSERT_TRUE (chain.addModule (3));
    const schema::Identity slot { 3, 1 };
    chain.hostParameterForId (schema::powerParameterId (slot))->setValueNotifyingHost (1.0f);
    chain.setRateAndBufferSizeDetails (48000.0, 1600);
    chain.prepareToPlay (48000.0, 1600);

    qn::vorn::ui::VornV3Editor window (chain);
    window.setVisible (true);
    // Large: the strip then shows all five cards, the focused Gate among them.
    window.content().sizeBox.setSelectedId (3, juce::sendNotificationSync);

    for (int i = 0; i < 3; ++i)
        window.tick();

    auto* gate = dynamic_cast<GateEditor*> (&window.focusedEditor());
    ASSERT_NE (gate, nullptr);
    EXPECT_TRUE (gate->isVisible());
    EXPECT_TRUE (gate->liveDisplayRunning());

    play (chain, *gate);
    window.tick();
    expectLive (*gate, false, "chain");

    const auto picture = qn::ui::test::renderComponent (window);
    EXPECT_TRUE (qn::ui::test::outlinesOnlyTheFocusedCard (picture, window));
    expectEditorShown (picture, boundsWithin (window, *gate).getPosition(), *gate, false, "chain");
    qn::ui::test::writeAndReportPicture (picture, "gate-in-chain.png", "gate-in-chain.png");
    vornPrefs.deleteFile();
}

} // namespace
} // namespace gate::ui
