#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/comp/CompEditor.h"
#include "modules/eq/Prefs.h"

#include "CompEditorRig.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::comp::ui
{
namespace
{

TEST (CompEditorPicture, StandaloneAtMediumWithDrawerAndInstancesWhileCompressing)
{
    qn::ui::Prefs::defaultFolder().getChildFile ("comp.xml").deleteFile();
    CompRig rig (true);
    QuarnelCompAudioProcessor neighbour (true);
    rig.set ("threshold_db", -32.0f);
    rig.set ("ratio", 4.0f);
    rig.set ("color_amount", 40.0f);
    CompEditor editor (rig.comp);
    editor.setVisible (true);
    editor.getInstancesButton().triggerClick();
    qn::ui::test::pump (20);
    editor.setAdvancedOpen (true);

    const auto menu = editor.buildSizeMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Medium")
            it.getItem().action();
    ASSERT_EQ (editor.getWidth(), 1320);
    ASSERT_EQ (editor.getHeight(), 712);

    for (int burst = 0; burst < 12; ++burst)
    {
        rig.renderTone (0.15f + 0.1f * (float) (burst % 4), 10);
        rig.renderTone (0.03f, 6);
        editor.getHistoryView().timerCallback();
        editor.getMeterPanel().timerCallback();
        editor.getControlStrip().timerCallback();
    }

    qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (editor), "comp-standalone-medium.png", "comp-standalone-medium");
}

TEST (CompEditorPicture, EmbeddedInTheChainEditorLitAndDimmed)
{
    // An embedded editor reads the user's file: start from none, so the drawer is closed.
    qn::ui::Prefs::defaultFolder().getChildFile ("comp.xml").deleteFile();

    for (const auto bypassed : { false, true })
    {
        qn::vorn::VornV3Processor chain;
        qn::vorn::ui::VornV3Editor window (chain);
        window.setVisible (true);
        const qn::vorn::schema::Identity comp1 { 1, 1 };
        chain.hostParameterForId (qn::vorn::schema::powerParameterId (comp1))->setValueNotifyingHost (1.0f);
        chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        chain.setFocus (comp1);

        for (int i = 0; i < 4; ++i)
            window.tick();

        qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (window),
                                            bypassed ? "comp-embedded-dimmed.png" : "comp-embedded-in-chain.png",
                                            bypassed ? "comp-embedded-dimmed" : "comp-embedded-in-chain");
    }
}

} // namespace
} // namespace qn::comp::ui
