// Renders the Color editor in named scenes, one PNG each beside the test executable, for a person to
// look at. Run: xvfb-run -a ctest -R ColorEditorPicture (in the build folder).

#include "tests/modules/color/ColorEditorRig.h"
#include "tests/support/FocusedCardProbe.h"
#include "tests/ui/UiTestSupport.h"

#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "ui/ModulePrefs.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace qn::color
{
namespace
{
using test::setPlain;

std::unique_ptr<ColorEditor> openStandalone (PluginProcessor& processor)
{
    return std::unique_ptr<ColorEditor> (dynamic_cast<ColorEditor*> (processor.createEditor()));
}

/** What a scene of the Color editor must show. */
struct ColorLook
{
    int style = ColorEditor::preampButton; ///< the lit style button
    bool saturating = false;               ///< the glow and the Drive knob's ring shine
    bool bypassed = false;                 ///< the veil dims everything under the preset row
};

/** The glow's orange; the theme of every scene probed for it is aqua. */
bool warm (juce::Colour p) { return p.getRed() > p.getBlue() + 50 && p.getRed() > p.getGreen() + 20; }

/** Probes a picture of the Color editor (`shown` is the editor itself, or the chain window that holds it)
    where each part lies: the lit style button in the accent's hue, the knob arcs in the accent unless
    the bypass veil dims them, the Dynamics knob in greys while its shaping is off, the Drive knob's ring
    and the glow only while the audio saturates, each ribbon meter lit up to its peak and dark above, the
    utilities drawer only while it is open, the Bypass button's red only while bypassed, and the preset
    name and the status line written.
*/
void expectColorShown (const juce::Image& image, juce::Component& shown, ColorEditor& editor, const ColorLook& look, const juce::String& what)
{
    using qn::ui::test::countPixels;
    using qn::ui::test::showsColour;
    const auto& theme = editor.currentTheme();
    const auto at = [&] (juce::Component& part) { return shown.getLocalArea (&part, part.getLocalBounds()); };
    const auto inEditor = [&] (juce::Rectangle<int> r) { return shown.getLocalArea (&editor, r); };

    // The lit style button is filled in the accent's hue (the veil only dims it); the others are grey.
    const auto accentHue = theme.accent.getHue();
    const auto accentHued = [&] (juce::Colour p) { return p.getSaturation() > 0.3f && p.getBrightness() > 0.1f && std::abs (p.getHue() - accentHue) < 0.05f; };
    for (const auto style : { ColorEditor::preampButton, ColorEditor::tubeButton, ColorEditor::tapeButton })
    {
        const auto area = at (editor.button (style));
        const auto hued = countPixels (image, area, accentHued);
        EXPECT_EQ (hued > area.getWidth() * area.getHeight() / 2, style == look.style) << what << ": style button " << style << ", " << hued << " pixels in the accent's hue";
    }

    // A knob's value arc is the accent itself, unless the veil lies over it.
    EXPECT_EQ (showsColour (image, at (editor.knob (ColorEditor::characterKnob)), theme.accent, 10, 8), ! look.bypassed) << what << ": Character's arc";

    const auto shaping = editor.button (ColorEditor::dynamicsOnButton).getButtonText() == "On";
    EXPECT_EQ (countPixels (image, at (editor.knob (ColorEditor::dynamicsKnob)), qn::ui::test::isTinted) > 10, shaping) << what << ": Dynamics knob";

    // The ring's white-hot core around the Drive knob, in the accent's hue.
    const auto ringCore = [&] (juce::Colour p)
    { return p.getBrightness() > 0.8f && p.getSaturation() > 0.1f && p.getSaturation() < 0.6f && std::abs (p.getHue() - accentHue) < 0.06f; };
    const auto ring = countPixels (image, at (editor.knob (ColorEditor::driveKnob)), ringCore);
    EXPECT_EQ (ring > 30, look.saturating) << what << ": Drive's ring, " << ring << " pixels";

    // The glow beside the Drive disc, at its height; the open drawer lies there instead.
    const auto backdrop = editor.getBackdrop().getBounds();
    const auto A = backdrop.getCentreY();
    if (! editor.isUtilitiesOpen())
    {
        const auto beside = inEditor ({ 40, A - 10, backdrop.getX() - 60, 20 });
        const auto glow = countPixels (image, beside, warm);
        EXPECT_EQ (glow > beside.getWidth() * beside.getHeight() / 10, look.saturating) << what << ": glow, " << glow << " pixels";
    }

    // The drawer's input slider in the accent, where the open drawer puts it.
    const auto inputRow = inEditor ({ 72, A - 46, editor.getWidth() / 2 - 182, 28 });
    EXPECT_EQ (showsColour (image, inputRow, theme.accent, 20, 40), editor.isUtilitiesOpen()) << what << ": drawer";

    // Each ribbon meter (-60..0 dB) lit from the bottom up to its peak and dark above it.
    auto& ribbon = editor.getRibbon();
    const auto barHeight = (float) juce::jmax (ribbon.getHeight() - 59, 10) - 2.0f;
    for (const auto& [x, peak, name] : { std::tuple { 15, ribbon.inputPeak, "In" }, std::tuple { ribbon.getWidth() - 18, ribbon.outputPeak, "Out" } })
    {
        const auto f = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (juce::jmax (peak, 1.0e-6f)) + 60.0f) / 60.0f);
        const auto top = 33 + juce::roundToInt (barHeight * (1.0f - f));
        const auto bottom = 33 + (int) barHeight;
        const auto lit = shown.getLocalArea (&ribbon, juce::Rectangle<int> (x, top + 4, 3, bottom - top - 6));
        const auto dark = shown.getLocalArea (&ribbon, juce::Rectangle<int> (x, 35, 3, top - 39));

        if (lit.getHeight() > 4)
        {
            EXPECT_TRUE (showsColour (image, lit, theme.accent, lit.getWidth() * lit.getHeight() * 9 / 10, 60)) << what << ": " << name << " meter lit to " << peak;
        }
        if (dark.getHeight() > 4)
        {
            EXPECT_FALSE (showsColour (image, dark, theme.accent, 1, 40)) << what << ": " << name << " meter dark above " << peak;
        }
    }

    const auto red = [] (juce::Colour p) { return p.getRed() > p.getGreen() + 30 && p.getRed() > p.getBlue() + 30; };
    EXPECT_EQ (countPixels (image, at (editor.button (ColorEditor::bypassButton)), red) > 30, look.bypassed) << what << ": Bypass lit";

    auto& preset = editor.getPresetBox();
    EXPECT_GT (countPixels (image, shown.getLocalArea (&preset, preset.getLocalBounds().withTrimmedRight (30)), qn::ui::test::isPale), 15) << what << ": preset name";
    EXPECT_GT (countPixels (image, at (editor.getStatusLabel()), qn::ui::test::isPale), 40) << what << ": status line";
}

/** Renders the editor as it stands, probes the picture and writes it. */
void writeProbed (ColorEditor& editor, const juce::String& name, const ColorLook& look)
{
    const auto image = qn::ui::test::renderComponent (editor);
    expectColorShown (image, editor, editor, look, name);
    qn::ui::test::writeAndReportPicture (image, name + ".png", name);
}

/** Mirrors the state into the editor once, then renders, probes and writes it. */
void write (ColorEditor& editor, const juce::String& name, const ColorLook& look)
{
    editor.timerCallback();
    writeProbed (editor, name, look);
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

TEST (ColorEditorPicture, StandaloneScenes)
{
    {
        PluginProcessor processor;
        auto editor = openStandalone (processor);
        write (*editor, "color-standalone-medium", {});
    }
    {
        PluginProcessor processor;
        processor.size = 0;
        processor.theme = 3;
        auto editor = openStandalone (processor);
        qn::ui::test::click (editor->button (ColorEditor::utilitiesButton), editor->button (ColorEditor::utilitiesButton).getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (editor->isUtilitiesOpen());
        write (*editor, "color-standalone-small-amber-drawer", {});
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
        writeProbed (*editor, "color-standalone-large-glow", { ColorEditor::tubeButton, true });
    }
    {
        PluginProcessor processor;
        auto editor = openStandalone (processor);
        setPlain (processor, "style", 2.0f);
        setPlain (processor, "dynamicsOn", 0.0f);
        setPlain (processor, "dynamics", -0.4f);
        write (*editor, "color-tape-dynamics-off", { ColorEditor::tapeButton });
        EXPECT_EQ (editor->button (ColorEditor::dynamicsOnButton).getButtonText(), "Off");
    }
}

TEST (ColorEditorPicture, EmbeddedScenes)
{
    {
        test::EmbeddedRig rig;
        setPlain (rig.processor(), "bypass", 1.0f);
        write (*rig.editor, "color-embedded-bypass", { ColorEditor::preampButton, false, true });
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
        write (*rig.editor, "color-embedded-idle", {});
        card.removeChildComponent (rig.editor.get());
    }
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
    expectColorShown (image, window, *editor, { ColorEditor::tubeButton, true }, "color-in-chain");
    EXPECT_TRUE (qn::ui::test::outlinesOnlyTheFocusedCard (image, window));

    // The glow behind Drive and the ribbon show the saturation: both changed from the silent picture.
    const auto backdrop = qn::ui::test::boundsWithin (window, editor->getBackdrop());
    const auto ribbon = qn::ui::test::boundsWithin (window, editor->getRibbon());
    EXPECT_GT (changedPixels (silent, image, backdrop), backdrop.getWidth() * backdrop.getHeight() / 20);
    EXPECT_GT (changedPixels (silent, image, ribbon), ribbon.getWidth() * ribbon.getHeight() / 50);

    // The header above the editor did not change.
    EXPECT_EQ (changedPixels (silent, image, { 0, 0, image.getWidth(), 47 }), 0);

    qn::ui::test::writeAndReportPicture (image, "color-in-chain.png", "color-in-chain.png");
    vornPrefs.deleteFile();
}

} // namespace
} // namespace qn::color
