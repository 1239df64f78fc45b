// Renders the Color editor in named scenes, one PNG each beside the test executable, for a person to
// look at. Run: xvfb-run -a ctest -R ColorEditorPicture (in the build folder).

#include "tests/modules/color/ColorEditorRig.h"
#include "tests/ui/UiTestSupport.h"

#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "ui/ModulePrefs.h"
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

/** The area of a component of the editor in the window's picture. */
juce::Rectangle<int> areaInWindow (juce::Component& window, juce::Component& part)
{
    return window.getLocalArea (&part, part.getLocalBounds());
}

/** Pixels of an area whose colour moved by more than a step between two pictures. */
int changedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (qn::ui::test::rgbDistance (before.getPixelAt (x, y), after.getPixelAt (x, y)) > 24)
                ++count;

    return count;
}

TEST (ColorEditorPicture, RendersTheChainEditorWithTheColorFocusedWhileItSaturates)
{
    // The chain window reads and writes the user's "vorn.xml": start from none and leave none.
    const auto vornPrefs = qn::ui::ModulePrefs::defaultFolder().getChildFile ("vorn.xml");
    vornPrefs.deleteFile();

    // The factory chain's Color slot, switched on: Tube at drive 0.8.
    qn::vorn::VornV3Processor chain;
    const qn::vorn::schema::Identity color { 5, 1 };

    for (const auto& [id, value] : { std::pair { qn::vorn::schema::powerParameterId (color), 1.0f },
                                     std::pair { juce::String ("color.style"), 0.5f },
                                     std::pair { juce::String ("color.drive"), 0.8f } })
        chain.hostParameterForId (id)->setValueNotifyingHost (value);

    chain.setFocus (color);
    chain.setPlayConfigDetails (2, 2, 48000.0, 512);
    chain.prepareToPlay (48000.0, 512);

    qn::vorn::ui::VornV3Editor window (chain);
    window.setVisible (true);

    for (int i = 0; i < 3; ++i)
        window.tick();

    auto* editor = dynamic_cast<ColorEditor*> (&window.focusedEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isEmbedded());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getHeight(), window.editorAreaBounds().getHeight());
    EXPECT_TRUE (editor->button (ColorEditor::tubeButton).getToggleState());

    const auto silent = qn::ui::test::renderComponent (window);

    // A second and a half of a loud sine through the chain, the editor's display ticking at 60 Hz.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0, n = 0; b < 140; ++b)
    {
        for (int i = 0; i < 512; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0)));

        chain.processBlock (block, midi);
        test::tickAtSixtyHertz (*editor);
    }

    window.tick();
    EXPECT_GT (editor->getRibbon().glow, 0.1);
    EXPECT_GT (editor->getRibbon().outputPeak, 0.1f);

    const auto image = qn::ui::test::renderComponent (window);
    const auto& theme = editor->getTheme();

    // The lit style is Tube: its button holds more of the accent's tint than Preamp's.
    const auto tintedPixels = [&] (int button)
    { return qn::ui::test::countPixelsNear (image, areaInWindow (window, editor->button (button)), theme.accent.withAlpha (1.0f), 90); };
    EXPECT_GT (tintedPixels (ColorEditor::tubeButton), tintedPixels (ColorEditor::preampButton) + 20);

    // The glow behind Drive and the ribbon show the saturation: both changed from the silent picture.
    const auto backdrop = areaInWindow (window, editor->getBackdrop());
    const auto ribbon = areaInWindow (window, editor->getRibbon());
    EXPECT_GT (changedPixels (silent, image, backdrop), backdrop.getWidth() * backdrop.getHeight() / 20);
    EXPECT_GT (changedPixels (silent, image, ribbon), ribbon.getWidth() * ribbon.getHeight() / 50);

    // The header above the editor did not change.
    EXPECT_EQ (changedPixels (silent, image, { 0, 0, image.getWidth(), 47 }), 0);

    qn::ui::test::writeAndReportPicture (image, "color-in-chain.png", "color-in-chain.png");
    vornPrefs.deleteFile();
}

} // namespace
} // namespace qn::color
