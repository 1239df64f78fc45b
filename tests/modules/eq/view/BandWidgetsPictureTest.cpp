// Renders the band pennant in six scenes into band-widgets.png beside the test executable, for a person
// to look at, and probes each scene's pixels for the parts it must show. Run: xvfb-run -a ctest -R
// BandWidgetsPicture (in the build folder).

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/PennantHud.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/PixelProbe.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::Values;

constexpr int sceneWidth = 300, sceneHeight = 320, captionHeight = 24, columns = 2;

struct Scene
{
    const char* name;
    Values values;
    bool openDynamics = false, flipped = false, deltaSolo = false, signal = false;
};

Values band2 (Values extra)
{
    Values v { { bandParameterId (2, "active"), 1.0f }, { bandParameterId (2, "freq"), 2500.0f }, { bandParameterId (2, "gain"), 4.5f },
               { bandParameterId (2, "q"), 1.2f }, { bandParameterId (2, "slope"), 24.0f }, { bandParameterId (2, "placement"), 3.0f } };

    for (const auto& [key, value] : extra)
        v[key] = value;

    return v;
}

/** What the pennant must show in a scene, in the plot's coordinates. */
void expectPennantDrawn (const juce::Image& image, const Scene& scene, PennantHud& pennant, juce::Component& plot, juce::Point<float> handle,
                         const Theme& theme, plugin::QuarnelEqAudioProcessor& eq)
{
    using qn::ui::test::showsHue;
    const auto read = [&eq] (const char* key) { return eq.rawParameter (bandParameterId (2, key))(); };
    const auto box = pennant.getBounds();
    const auto within = [&] (juce::Component& part) { return test::boundsWithin (plot, part); };

    // The point reaches the handle at its height, its body fills the bounds, and the corners on the
    // point's side stay clear.
    const auto tipSide = scene.flipped ? box.getRight() - 8 : box.getX() + 4;
    EXPECT_TRUE (test::drawnOver (image, { tipSide, juce::roundToInt (handle.y) + 2, 4, 3 }, theme.background, 0.9f, 10)) << "the point at the handle";
    EXPECT_FALSE (test::drawnOver (image, { tipSide, box.getY() + 2, 4, 3 }, theme.background, 0.1f, 10)) << "the corner beside the point";
    EXPECT_TRUE (test::drawnOver (image, box.withTrimmedLeft (24).withTrimmedRight (24), theme.background, 0.95f, 10)) << "the body";

    // The values written out; the gain in green when raised, in the clip colour when cut.
    const auto type = (int) read ("type");
    const auto bell = type == 0;
    EXPECT_TRUE (test::showsColour (image, within (pennant.row (DraggableValueRow::Freq)), theme.text, 12, 40)) << "frequency";
    EXPECT_TRUE (test::showsColour (image, within (pennant.row (DraggableValueRow::Q)), theme.text, 12, 40)) << "Q";
    EXPECT_TRUE (test::showsColour (image, within (pennant.typeMenu()), theme.text, 12, 40)) << "type";

    const auto gainColour = read ("gain") > 0.0f ? bandPalette[3] : theme.clip;
    EXPECT_EQ ((bool) showsHue (image, box, gainColour, 10), bell) << "gain";

    if (bell)
    {
        EXPECT_TRUE (showsHue (image, within (pennant.row (DraggableValueRow::Gain)), gainColour, 10)) << "gain row";
    }

    // The placement in its colour (stereo's is a grey).
    const auto placement = (int) read ("placement");

    if (placement == 0)
    {
        EXPECT_TRUE (test::showsColour (image, within (pennant.placementMenu()), placementColours (0), 12, 30)) << "stereo placement";
    }
    else
    {
        EXPECT_TRUE (showsHue (image, within (pennant.placementMenu()), placementColours (placement), 12)) << "placement";
    }

    // The dynamics header, lit in the accent while dynamics are on; none for a high pass.
    const auto header = pennant.dynamicsHeader() + box.getPosition();
    const auto dynamicsOn = read ("dyn_active") >= 0.5f;
    EXPECT_EQ (header.isEmpty(), ! bell);

    if (bell)
    {
        EXPECT_EQ ((bool) showsHue (image, header, theme.accent, 12, 0.4f), dynamicsOn) << "dynamics header in the accent";
        EXPECT_EQ ((bool) test::showsColour (image, header, theme.textDim, 12, 30), ! dynamicsOn) << "dynamics header dim";
    }

    // The open section: Auto lit in the accent only in automatic mode, the attack written out only
    // in manual mode (dimmed otherwise), the threshold slider's thumb in the accent.
    if (scene.openDynamics)
    {
        const auto automatic = read ("dyn_auto") >= 0.5f;
        EXPECT_EQ ((bool) showsHue (image, within (pennant.autoButton), theme.accent, 20, 0.4f), automatic) << "auto";
        EXPECT_EQ ((bool) test::showsColour (image, within (pennant.row (DraggableValueRow::Attack)), theme.text, 12, 40), ! automatic) << "attack";
        EXPECT_TRUE (showsHue (image, within (pennant.threshold()), theme.accent, 6, 0.4f)) << "threshold slider";
    }

    // Delta solo: the outline and the headphone in the band's colour; a bypassed band's power icon in
    // the clip colour.
    EXPECT_EQ ((bool) showsHue (image, box.withHeight (3).reduced (30, 0), theme.bandColour (2), 20), scene.deltaSolo) << "delta outline";
    EXPECT_EQ ((bool) showsHue (image, within (pennant.deltaSoloButton), theme.bandColour (2), 6), scene.deltaSolo) << "headphone";
    EXPECT_EQ ((bool) showsHue (image, within (pennant.bypassButton), theme.clip, 6), read ("bypass") >= 0.5f) << "power";
}

/** One scene: the pennant over a dark plot, pointing at a handle. */
juce::Image renderScene (const Scene& scene)
{
    SCOPED_TRACE (scene.name);
    plugin::test::LoggedEq own;
    own.set (scene.values);

    if (scene.signal)
    {
        own.eq.prepareToPlay (48000.0, 512);
        plugin::test::renderSine (own.eq, 2500.0, 0.5, 24000);
    }

    const auto theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf (theme);
    lf.applyThemeColours();

    struct Plot final : juce::Component
    {
        explicit Plot (const Theme& t) : theme (t) {}

        void paint (juce::Graphics& pg) override
        {
            pg.fillAll (theme.background);
            pg.setColour (theme.grid.withAlpha (0.5f));

            for (int x = 20; x < getWidth(); x += 40)
                pg.drawVerticalLine (x, 0.0f, (float) getHeight());

            for (int y = 20; y < getHeight(); y += 40)
                pg.drawHorizontalLine (y, 0.0f, (float) getWidth());

            pg.setColour (theme.bandColour (2));
            pg.fillEllipse (handle.x - 6.0f, handle.y - 6.0f, 12.0f, 12.0f);
        }

        const Theme& theme;
        juce::Point<float> handle;
    } plot (theme);

    plot.setLookAndFeel (&lf);
    plot.setSize (sceneWidth, sceneHeight);

    PennantHud pennant (own.eq, theme);
    plot.addChildComponent (pennant);
    pennant.setBand (2);
    pennant.setDeltaSolo (scene.deltaSolo);

    if (scene.openDynamics)
    {
        pennant.setSize (pennant.preferredSize().getWidth(), pennant.preferredSize().getHeight());
        const auto header = pennant.dynamicsHeader();
        pennant.mouseUp (test::mouseAt (pennant, { (float) header.getRight() - 4.0f, (float) header.getCentreY() }, juce::ModifierKeys {}));
    }

    const auto size = pennant.preferredSize();
    plot.handle = scene.flipped ? juce::Point<float> (270.0f, 60.0f) : juce::Point<float> (20.0f, 60.0f);
    const auto x = scene.flipped ? plot.handle.x - 10.0f - (float) size.getWidth() : plot.handle.x + 10.0f;
    pennant.place ({ x, 12.0f, (float) size.getWidth(), (float) size.getHeight(), plot.handle.x, plot.handle.y, scene.flipped });

    const auto image = test::renderComponent (plot);
    expectPennantDrawn (image, scene, pennant, plot, plot.handle, theme, own.eq);
    plot.setLookAndFeel (nullptr);
    own.eq.releaseResources();
    return image;
}

TEST (BandWidgetsPicture, RendersTheSixScenes)
{
    test::tolerateBareXServer();

    const std::vector<Scene> scenes {
        { "bell-folded", band2 ({}) },
        { "bell-open-auto", band2 ({ { bandParameterId (2, "dyn_active"), 1.0f }, { bandParameterId (2, "dyn_range"), -4.0f } }), true },
        { "bell-open-manual", band2 ({ { bandParameterId (2, "dyn_active"), 1.0f }, { bandParameterId (2, "dyn_auto"), 0.0f }, { bandParameterId (2, "dyn_threshold"), -24.0f }, { bandParameterId (2, "dyn_range"), -6.0f } }), true, false, false, true },
        { "bell-flipped", band2 ({ { bandParameterId (2, "gain"), -3.0f } }), false, true },
        { "highpass", band2 ({ { bandParameterId (2, "type"), 3.0f }, { bandParameterId (2, "freq"), 80.0f }, { bandParameterId (2, "placement"), 0.0f } }) },
        { "delta-solo", band2 ({ { bandParameterId (2, "bypass"), 1.0f } }), false, false, true },
    };

    const auto rows = ((int) scenes.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * sceneWidth, rows * (sceneHeight + captionHeight), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101014));

    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const auto left = (int) i % columns * sceneWidth;
        const auto top = (int) i / columns * (sceneHeight + captionHeight);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (scenes[i].name, left + 8, top, sceneWidth - 16, captionHeight, juce::Justification::centredLeft);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (left, top + captionHeight, sceneWidth - 2, sceneHeight);
        g.drawImageAt (renderScene (scenes[i]), left, top + captionHeight);
    }

    test::writeAndReportPicture (sheet, "band-widgets.png", "band widgets");
}

} // namespace
} // namespace qn::ui
