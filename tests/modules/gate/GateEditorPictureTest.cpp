// Renders the gate editor with a tone running through its processor into PNGs beside the test
// executable, for a person to look at. Run: xvfb-run -a ctest -R GateEditorPicture (in the build folder).

#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "ui/ModulePrefs.h"
#include "modules/gate/GateEditor.h"
#include "tests/modules/gate/GateEditorFixtures.h"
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
        qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (editor), c.file, c.file);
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
    EXPECT_TRUE (gate->anyLiveDisplayRunning());

    play (chain, *gate);
    window.tick();
    expectLive (*gate, false, "chain");

    qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (window), "gate-in-chain.png", "gate-in-chain.png");
    vornPrefs.deleteFile();
}

} // namespace
} // namespace gate::ui
