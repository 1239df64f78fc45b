// Renders the band pennant in six scenes into band-widgets.png beside the test executable, for a person
// to look at. Run: xvfb-run -a ctest -R BandWidgetsPicture (in the build folder).

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/PennantHud.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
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

/** One scene: the pennant over a dark plot, pointing at a handle. */
void paintScene (juce::Graphics& g, const Scene& scene)
{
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

    plot.paintEntireComponent (g, true);
    plot.setLookAndFeel (nullptr);
    own.eq.releaseResources();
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
        g.setOrigin (left, top + captionHeight);
        paintScene (g, scenes[i]);
    }

    test::writeAndReportPicture (sheet, "band-widgets.png", "band widgets");
}

} // namespace
} // namespace qn::ui
