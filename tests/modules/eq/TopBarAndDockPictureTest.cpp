// Renders the EQ top bar and the band dock in their scenes into top-bar.png and band-dock.png beside the
// test executable, for a person to look at. Run: scripts/run-tests.sh -R 'TopBarPicture|BandDockPicture'.

#include "modules/eq/BandDock.h"
#include "modules/eq/GlobalBar.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/PictureSheet.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::test::Values;

using test::sheetOf;

/** Paints a component on its editor's background in a theme's look. */
void paintThemed (juce::Graphics& g, juce::Component& c, const Theme& theme, StudioGlassLookAndFeel& lf)
{
    // Theme colours are applied before the look-and-feel is attached, so the paint uses the
    // current theme.
    lf.applyThemeColours();
    c.setLookAndFeel (&lf);
    // The panel colour stands in for the editor background behind the component.
    g.fillAll (theme.panel);
    c.paintEntireComponent (g, true);
    // Detaching the look-and-feel leaves the component holding no pointer to the caller's
    // look-and-feel object.
    c.setLookAndFeel (nullptr);
}

void paintBar (juce::Graphics& g, int width, ThemeId themeId, bool embedded)
{
    plugin::test::LoggedEq own;
    // Auto gain is switched on so the readout has a value. Global bypass is on only in the
    // embedded scene.
    own.set ({ { "gain_scale", 85.0f }, { "out_gain", -2.5f }, { "auto_gain", 1.0f }, { "global_bypass", embedded ? 1.0f : 0.0f } });
    // Only the amber scene shows delta-listen-all switched on.
    own.eq.setDeltaListenAll (themeId == ThemeId::amber);

    auto theme = makeTheme (themeId, false);
    // A new, uniquely named file under the temp folder keeps any stored preferences out of the
    // picture.
    Prefs prefs (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-picture-prefs-" + juce::Uuid().toString(), "", false), false);
    prefs.setThemeId ((int) themeId);
    StudioGlassLookAndFeel lf (theme);
    GlobalBar bar (own.eq, theme, prefs);

    if (embedded)
    {
        // The embedded scene hides the standalone and lockup controls and shows an editing label
        // instead.
        bar.setStandaloneControls (false);
        bar.setLockupAllowed (false);
        bar.setEditingLabel ("Vocal EQ 2");
    }

    bar.setSize (width, 64);
    // The readout shows once the bar's timer has run.
    qn::test::runMessageLoopUntil ([&bar] { return bar.autoGainReadout.getText().isNotEmpty(); }, 3000);
    paintThemed (g, bar, theme, lf);
}

Values bellBand (Values extra)
{
    // Band 3 is set up as the base scene. Each entry in extra then replaces a base value or adds a
    // new one.
    Values v { { bandParameterId (3, "active"), 1.0f }, { bandParameterId (3, "freq"), 3200.0f }, { bandParameterId (3, "gain"), -4.5f },
               { bandParameterId (3, "q"), 2.0f }, { bandParameterId (3, "slope"), 24.0f }, { bandParameterId (3, "placement"), 3.0f } };

    for (const auto& [key, value] : extra)
        v[key] = value;

    return v;
}

void paintDock (juce::Graphics& g, const Values& values, int band, bool signal)
{
    plugin::test::LoggedEq own;
    own.set (values);

    if (signal)
    {
        // Only the signal scene prepares the processor and runs a tone at the band's 3200 Hz
        // through it, so the dock has live activity to show.
        own.eq.prepareToPlay (48000.0, 512);
        plugin::test::renderSine (own.eq, 3200.0, 0.5, 24000);
    }

    const auto theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf (theme);
    BandDock dock (own.eq, theme);
    dock.setSize (932, 64);
    // The no-band scene passes -1 as the band.
    dock.setBand (band);
    paintThemed (g, dock, theme, lf);
    // The processor is released after painting, and it is only prepared when signal is set.
    own.eq.releaseResources();
}

TEST (TopBarPicture, RendersTheThreeScenes)
{
    test::tolerateBareXServer();
    // Each scene gives a name, a width, a height and a painter, and the sheet collects them into
    // one picture.
    const auto sheet = sheetOf ({
        { "bar-1100-aqua", 1100, 64, [] (juce::Graphics& g) { paintBar (g, 1100, ThemeId::aqua, false); } },
        { "bar-760-amber", 760, 64, [] (juce::Graphics& g) { paintBar (g, 760, ThemeId::amber, false); } },
        { "bar-embedded", 1100, 64, [] (juce::Graphics& g) { paintBar (g, 1100, ThemeId::aqua, true); } },
    });

    test::writeAndReportPicture (sheet, "top-bar.png", "top bar");
}

TEST (BandDockPicture, RendersTheThreeScenes)
{
    test::tolerateBareXServer();
    const auto sheet = sheetOf ({
        { "dock-bell-manual", 932, 64, [] (juce::Graphics& g)
          {
              paintDock (g, bellBand ({ { bandParameterId (3, "dyn_active"), 1.0f }, { bandParameterId (3, "dyn_auto"), 0.0f },
                                        { bandParameterId (3, "dyn_range"), -6.0f }, { bandParameterId (3, "dyn_threshold"), -24.0f } }), 3, true);
          } },
        { "dock-highpass", 932, 64, [] (juce::Graphics& g)
          {
              // This scene switches band 3 to type 3 at 80 Hz with placement 0 and bypass on, with
              // no signal.
              paintDock (g, bellBand ({ { bandParameterId (3, "type"), 3.0f }, { bandParameterId (3, "freq"), 80.0f }, { bandParameterId (3, "placement"), 0.0f },
                                        { bandParameterId (3, "bypass"), 1.0f } }), 3, false);
          } },
        { "dock-no-band", 932, 64, [] (juce::Graphics& g) { paintDock (g, {}, -1, false); } },
    });

    test::writeAndReportPicture (sheet, "band-dock.png", "band dock");
}

} // namespace
} // namespace qn::ui
