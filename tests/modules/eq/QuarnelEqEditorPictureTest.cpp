// Renders the EQ editor in its scenes into eq-editor.png beside the test executable, for a person to look
// at, and probes each scene's pixels for the parts it must show. Run: scripts/run-tests.sh -R EqEditorPicture.

#include "modules/eq/QuarnelEqEditor.h"
#include "tests/modules/eq/CurveProbe.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/PictureSheet.h"
#include "tests/support/PixelProbe.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MeterParts.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::QuarnelEqAudioProcessor;

// Band 0 is given no type, so it keeps its default; the checks in expectEditorDrawn treat it as
// the bell at 1 kHz and +6 dB. Band 2 is the high pass that the curve axis is measured from, and
// band 3 gets a cut of -4 dB, which the embedded scene looks for in its pennant.
void setBands (QuarnelEqAudioProcessor& eq)
{
    const std::pair<const char*, float> values[] {
        { "b00_active", 1.0f }, { "b00_freq", 1000.0f }, { "b00_gain", 6.0f }, { "b00_q", 1.2f },
        { "b01_active", 1.0f }, { "b01_type", 1.0f }, { "b01_freq", 120.0f }, { "b01_gain", -3.5f },
        { "b02_active", 1.0f }, { "b02_type", 3.0f }, { "b02_freq", 40.0f },
        { "b03_active", 1.0f }, { "b03_freq", 6500.0f }, { "b03_gain", -4.0f }, { "b03_q", 3.0f }, { "b03_placement", 3.0f },
    };

    for (const auto& [id, value] : values)
        plugin::test::setPlain (eq, id, value);
}

/** Pink-ish noise through the prepared EQ while the editor's timers analyse and meter it: 60 blocks,
    and on until the analyzer shows a frame and the meters read a level (within a generous bound). */
void feedWhileRunning (QuarnelEqAudioProcessor& eq, QuarnelEqEditor& editor)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    float low = 0.0f;
    // Both must hold before the loop may stop early: the analyzer has shown a frame, and the meter
    // panel's levelDb (1, 0) reads above -30 dB.
    const auto shown = [&editor] { return editor.analyzerView().isFrameShown() && editor.meterPanel().levelDb (1, 0) > -30.0f; };

    // The loop runs at least 60 and at most 2000 blocks, and shown() is only asked once 60 blocks
    // have run. At 48 kHz with 512 samples per block, 60 blocks are 30720 samples (0.64 s) and
    // 2000 blocks are about 21 s of audio.
    for (int blocks = 0; blocks < 2000 && (blocks < 60 || ! shown()); ++blocks)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // This is a one-pole low pass with coefficient 0.03 over white noise in [-1, 1), so
            // most of the energy sits low, with the spectrum tilting down.
            low = 0.97f * low + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            // The smoothed part is doubled and a little white noise is added so the highs are not
            // empty. Both channels get the same sample, so left and right see one signal.
            const auto x = 2.0f * low + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        eq.processBlock (block, midi);
        // Pumping the message loop between blocks is what lets the editor's timers analyse and
        // meter what was just processed.
        test::pump (10);
    }

    // If 2000 blocks never lit both displays, the failure shows here rather than only in the pixel
    // checks.
    EXPECT_TRUE (shown());
}

// prefs edits a Prefs that is written before the editor opens, and editor runs on the open editor
// once the signal has been fed. embedded makes renderEditor fill the EmbedContext with shared
// values. An empty function is skipped.
struct SceneSetup
{
    std::function<void (Prefs&)> prefs;
    std::function<void (QuarnelEqEditor&)> editor;
    bool embedded = false;
};

/** The bands' handles in their colours where the curve view puts them, the main curve over the 1 kHz
    bell, the output spectrum, lit meters and the top bar's texts. */
void expectEditorDrawn (const juce::Image& image, QuarnelEqEditor& editor)
{
    const auto& theme = editor.currentTheme();
    auto& curve = editor.curveView();
    // Offset of the curve view inside the editor, used to move curve-local boxes into image
    // coordinates.
    const auto origin = test::boundsWithin (editor, curve).getPosition();
    const auto& pennant = curve.getPennant();
    // This is true only while the pennant is visible and its bounds, grown by shadow pixels and
    // moved into editor coordinates, overlap the area. Parts the pennant covers are then skipped
    // instead of failing.
    const auto underPennant = [&] (juce::Rectangle<int> area, int shadow)
    { return pennant.isVisible() && (pennant.getBounds().expanded (shadow) + origin).intersects (area); };

    for (int b = 0; b < 4; ++b)
    {
        // A handle hidden under the pennant is not checked. No margin is allowed for here, unlike
        // the curve box below.
        if (const auto box = test::handleBox (curve, b) + origin; ! underPennant (box, 0))
        {
            EXPECT_TRUE (test::showsHandle (image, box, theme.bandColour (b))) << "band " << b;
        }
    }

    // Band 2, a high pass, sits on the 0 dB line; band 0 is the bell at +6 dB.
    const test::CurveAxis axis (curve, 2, 0, 6.0f);

    // The box mirrored about the axis must not show the highlight. This shows the curve is drawn
    // above the bell and not merely somewhere in the area.
    for (const auto mirrored : { false, true })
    {
        const auto box = test::mainCurveBox (curve, editor.analyzerView(), axis, 800.0, 48000.0, mirrored) + origin;

        // A 16-pixel margin around the pennant allows for the shadow it casts over the curve.
        if (! underPennant (box, 16))
        {
            EXPECT_EQ ((bool) test::showsColour (image, box, theme.highlight, 2, 40), ! mirrored) << "main curve over the bell" << (mirrored ? ", mirrored" : "");
        }
    }

    EXPECT_TRUE (test::showsColour (image, test::boundsWithin (editor, editor.analyzerView()), theme.accent, 100, 40)) << "output spectrum";

    auto& meters = editor.meterPanel();
    // The meter columns are computed from the panel's local bounds and moved into editor
    // coordinates.
    const auto bars = MeterColumns::of (meters.getLocalBounds()).meterArea + test::boundsWithin (editor, meters).getPosition();
    const auto lowerHalf = bars.withTrimmedTop (bars.getHeight() / 2);
    // At least half the pixels of the lower half must carry the meter hue. For a 40×200 half that
    // is 4000 pixels.
    EXPECT_TRUE (qn::ui::test::showsHue (image, lowerHalf, theme.meter, lowerHalf.getWidth() * lowerHalf.getHeight() / 2, 0.3f)) << "meters lit";

    EXPECT_TRUE (test::showsColour (image, test::boundsWithin (editor, editor.topBar()), theme.text, 100, 40)) << "top bar";
}

/** The darkest pixel of a small area of the analyzer's ground (grid lines only lighten it). */
float groundBrightness (const juce::Image& image, QuarnelEqEditor& editor)
{
    const auto analyzer = test::boundsWithin (editor, editor.analyzerView());
    // The 9×9 area is centred a quarter of the analyzer's width in from its left and 20 px below
    // its top. For an analyzer at x 0 that is 1000 wide, the centre is x 250.
    const auto area = juce::Rectangle<int> (9, 9).withCentre ({ analyzer.getX() + analyzer.getWidth() / 4, analyzer.getY() + 20 });
    // The search starts at full brightness, so any pixel lowers it.
    auto darkest = 1.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            darkest = std::min (darkest, image.getPixelAt (x, y).getPerceivedBrightness());

    return darkest;
}

juce::Image renderEditor (int width, int height, const SceneSetup& setup, const std::function<void (const juce::Image&, QuarnelEqEditor&)>& expect = {})
{
    // eq.xml is deleted before the scene and again after it, so each scene starts from the
    // defaults plus only what setup.prefs writes.
    const auto file = Prefs::defaultFolder().getChildFile ("eq.xml");
    file.deleteFile();

    if (setup.prefs)
    {
        // This block closes before the editor is made, so the stored preferences are in place when
        // the editor reads them.
        Prefs prefs (Prefs::defaultFolder(), true);
        setup.prefs (prefs);
    }

    QuarnelEqAudioProcessor eq (true), neighbour (true);
    // The sample rate and block size match the 512-sample blocks that feedWhileRunning sends.
    eq.prepareToPlay (48000.0, 512);
    setBands (eq);

    // These values outlive the editor and are bound to the context only in the embedded scene.
    // Otherwise the context stays at its defaults.
    juce::Value ground ("dark"), docked (false);
    EmbedContext context;

    if (setup.embedded)
    {
        context.embedded = true;
        context.analyzerBackground.referTo (ground);
        context.bandControlsDock.referTo (docked);
    }

    juce::Image image;

    {
        // The editor lives in this inner scope so it is destroyed before the processor releases
        // its resources and the file is removed.
        QuarnelEqEditor editor (eq, context);
        editor.setVisible (true);
        editor.setSize (width, height);

        feedWhileRunning (eq, editor);

        // After the signal, so that a pennant the scene opens has not faded out yet.
        if (setup.editor)
        {
            setup.editor (editor);
            // The pennant is synced after the scene's changes, such as a band selection, so the
            // rendered pennant matches them.
            editor.curveView().syncPennant();
        }

        image = test::renderComponent (editor);
        // The shared checks run for every scene, and then the scene's own checks run.
        expectEditorDrawn (image, editor);

        if (expect)
            expect (image, editor);
    }

    eq.releaseResources();
    file.deleteFile();
    return image;
}

TEST (EqEditorPicture, RendersTheFourScenes)
{
    test::tolerateBareXServer();
    // This is filled by the first scene and compared in the second, so the check relies on the
    // scenes rendering in list order.
    float darkGround = 0.0f;

    const auto sheet = test::sheetOf ({
        { "standalone-aqua", 1100, 600, test::renderedScene ([&]
          {
              return renderEditor (1100, 600, {}, [&] (const juce::Image& image, QuarnelEqEditor& editor) { darkGround = groundBrightness (image, editor); });
          }) },
        { "standalone-verdant-muted", 1100, 600, test::renderedScene ([&]
          {
              return renderEditor (1100, 600,
                                   { [] (Prefs& p)
                                     {
                                         p.setThemeId (0);
                                         p.setMutedColors (true);
                                         p.setAnalyzerBackground (model::AnalyzerGround::lighter);
                                     },
                                     {} },
                                   [&] (const juce::Image& image, QuarnelEqEditor& editor)
                                   { EXPECT_GT (groundBrightness (image, editor), darkGround + 0.05f) << "lighter analyzer ground"; });
          }) },
        { "panel-and-dock", 1320, 664, test::renderedScene ([]
          {
              return renderEditor (1320, 664,
                                   { [] (Prefs& p)
                                     {
                                         p.setPanelVisible (true);
                                         p.setBandControlsDock (true);
                                     },
                                     [] (QuarnelEqEditor& e)
                                     {
                                         // The shown instance is renamed so its panel row has a
                                         // label to draw, and band 0 is selected so the dock shows
                                         // a band.
                                         e.instanceList().onRename (e.shownInstanceId(), "Lead Vocal");
                                         e.curveView().selectBand (0);
                                     },
                                     false },
                                   [] (const juce::Image& image, QuarnelEqEditor& editor)
                                   {
                                       // The shown instance's row in the accent, the docked band's number in its colour.
                                       const auto& theme = editor.currentTheme();
                                       EXPECT_TRUE (qn::ui::test::showsHue (image, test::boundsWithin (editor, editor.instanceList()), theme.accent, 30)) << "instance row";
                                       auto& dock = editor.bandDock();
                                       const auto number = dock.bandNumberArea() + test::boundsWithin (editor, dock).getPosition();
                                       EXPECT_TRUE (qn::ui::test::showsHue (image, number, theme.bandColour (0), 20)) << "band number";
                                   });
          }) },
        { "embedded-800x480", 800, 480, test::renderedScene ([]
          {
              // Band 3 is selected with the dock left off, so the pennant opens for the band that
              // setBands gave a cut.
              return renderEditor (800, 480, { {}, [] (QuarnelEqEditor& e) { e.curveView().selectBand (3); }, true },
                                   [] (const juce::Image& image, QuarnelEqEditor& editor)
                                   {
                                       // The pennant of the selected band, its cut in the clip colour.
                                       auto& pennant = editor.curveView().getPennant();
                                       // Without a visible pennant its row bounds mean nothing, so
                                       // the scene's check stops here.
                                       ASSERT_TRUE (pennant.isVisible());
                                       const auto gain = test::boundsWithin (editor, pennant.row (DraggableValueRow::Gain));
                                       EXPECT_TRUE (qn::ui::test::showsHue (image, gain, editor.currentTheme().clip, 10)) << "pennant gain";
                                   });
          }) },
    });

    // All four scenes are written as one sheet to eq-editor.png.
    test::writeAndReportPicture (sheet, "eq-editor.png", "EQ editor");
}

} // namespace
} // namespace qn::ui
