// Renders the Color editor in named scenes, one PNG each beside the test executable, for a person to
// look at. Run: xvfb-run -a ctest -R ColorEditorPicture (in the build folder).

#include "tests/modules/color/ColorEditorRig.h"
#include "tests/ui/UiTestSupport.h"

#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace qn::color
{
namespace
{
using test::setPlain;

std::unique_ptr<ColorEditor> openStandalone (PluginProcessor& processor)
{
    return std::unique_ptr<ColorEditor> (dynamic_cast<ColorEditor*> (processor.createEditor()));
}

void write (ColorEditor& editor, const juce::String& name)
{
    editor.timerCallback();
    qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (editor), name + ".png", name);
}

TEST (ColorEditorPicture, StandaloneScenes)
{
    {
        PluginProcessor processor;
        auto editor = openStandalone (processor);
        write (*editor, "color-standalone-medium");
    }
    {
        PluginProcessor processor;
        processor.size = 0;
        processor.theme = 3;
        auto editor = openStandalone (processor);
        qn::ui::test::click (editor->button (ColorEditor::utilitiesButton), editor->button (ColorEditor::utilitiesButton).getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (editor->isUtilitiesOpen());
        write (*editor, "color-standalone-small-amber-drawer");
    }
    {
        PluginProcessor processor;
        processor.size = 2;
        auto editor = openStandalone (processor);
        setPlain (processor, "style", 1.0f);
        setPlain (processor, "drive", 0.8f);
        test::playSine (processor, 48000.0, 512, 94, 0.5f, [&] { test::tickAtSixtyHertz (*editor); });
        EXPECT_GT (editor->getRibbon().glow, 0.1);
        EXPECT_GT ((float) editor->knob (ColorEditor::driveKnob).getProperties()[colorActivityProperty], 0.1f);
        EXPECT_GT (editor->getRibbon().outputPeak, 0.1f);
        qn::ui::test::writeAndReportPicture (qn::ui::test::renderComponent (*editor), "color-standalone-large-glow.png", "color-standalone-large-glow");
    }
    {
        PluginProcessor processor;
        auto editor = openStandalone (processor);
        setPlain (processor, "style", 2.0f);
        setPlain (processor, "dynamicsOn", 0.0f);
        setPlain (processor, "dynamics", -0.4f);
        write (*editor, "color-tape-dynamics-off");
        EXPECT_EQ (editor->button (ColorEditor::dynamicsOnButton).getButtonText(), "Off");
    }
}

TEST (ColorEditorPicture, EmbeddedScenes)
{
    {
        test::EmbeddedRig rig;
        setPlain (rig.processor(), "bypass", 1.0f);
        write (*rig.editor, "color-embedded-bypass");
    }
    {
        test::EmbeddedRig rig;
        juce::Component card;
        card.getProperties().set (qn::ui::styleFlags::processingDisplayEnabled, false);
        card.setSize (800, 480);
        card.addAndMakeVisible (*rig.editor);
        test::playSine (rig.processor(), 48000.0, 512, 20, 0.5f, [&] { test::tickAtSixtyHertz (*rig.editor); });
        EXPECT_EQ (rig.editor->getRibbon().inputPeak, 0.0f);
        EXPECT_EQ (rig.editor->getRibbon().glow, 0.0);
        write (*rig.editor, "color-embedded-idle");
        card.removeChildComponent (rig.editor.get());
    }
}

} // namespace
} // namespace qn::color
