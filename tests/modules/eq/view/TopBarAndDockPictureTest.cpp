// Renders the EQ top bar and the band dock in their scenes into top-bar.png and band-dock.png beside the
// test executable, for a person to look at. Run: scripts/run-tests.sh -R 'TopBarPicture|BandDockPicture'.

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandDock.h"
#include "modules/eq/view/GlobalBar.h"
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

/** Renders a component on its editor's background in a theme's look. */
juce::Image renderThemed (juce::Component& c, const Theme& theme, StudioGlassLookAndFeel& lf)
{
    lf.applyThemeColours();
    c.setLookAndFeel (&lf);
    auto image = test::renderImage (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g)
    {
        g.fillAll (theme.panel);
        c.paintEntireComponent (g, true);
    });
    c.setLookAndFeel (nullptr);
    return image;
}

/** Every shown control of the bar or dock stands out from the background in its own bounds (a label
    without text has nothing to show). */
void expectControlsDrawn (const juce::Image& image, juce::Component& parent, const Theme& theme)
{
    for (auto* child : parent.getChildren())
    {
        const auto* label = dynamic_cast<juce::Label*> (child);

        if (child->isVisible() && ! child->getBounds().isEmpty() && (label == nullptr || label->getText().isNotEmpty()))
        {
            EXPECT_TRUE (test::drawnOver (image, child->getBounds(), theme.panel, 0.05f))
                << typeid (*child).name() << " '" << child->getName() << "' at " << child->getBounds().toString();
        }
    }
}

juce::Image renderBar (int width, ThemeId themeId, bool embedded)
{
    SCOPED_TRACE ("bar " + std::to_string (width) + (embedded ? " embedded" : ""));
    plugin::test::LoggedEq own;
    own.set ({ { "gain_scale", 85.0f }, { "out_gain", -2.5f }, { "auto_gain", 1.0f }, { "global_bypass", embedded ? 1.0f : 0.0f } });
    own.eq.setDeltaListenAll (themeId == ThemeId::amber);

    auto theme = makeTheme (themeId, false);
    Prefs prefs (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-picture-prefs-" + juce::Uuid().toString(), "", false), false);
    prefs.setThemeId ((int) themeId);
    StudioGlassLookAndFeel lf (theme);
    GlobalBar bar (own.eq, theme, prefs);

    if (embedded)
    {
        bar.setStandaloneControls (false);
        bar.setLockupAllowed (false);
        bar.setEditingLabel ("Vocal EQ 2");
    }

    bar.setSize (width, 64);
    // The readout shows once the bar's timer has run.
    qn::test::runMessageLoopUntil ([&bar] { return bar.autoGainReadout.getText().isNotEmpty(); }, 3000);
    const auto image = renderThemed (bar, theme, lf);

    expectControlsDrawn (image, bar, theme);

    // The buttons' bodies, not just their labels, set them off from the bar.
    for (auto* button : { &bar.undoButton, &bar.redoButton, &bar.bypassButton, &bar.deltaButton, &bar.autoButton, &bar.settingsButton })
        EXPECT_TRUE (test::drawnOver (image, button->getBounds(), theme.panel, 0.5f)) << button->getButtonText();

    // Both knobs sit off their stops: their arcs show in the accent.
    for (auto* knob : { &bar.scaleKnob, &bar.outGainKnob })
        EXPECT_TRUE (test::showsColour (image, knob->getBounds(), theme.accent, 10)) << knob->getName();

    EXPECT_TRUE (test::showsColour (image, bar.autoGainReadout.getBounds(), theme.text, 5, 60)) << "auto gain readout";

    // Right of the Auto Gain column a gap stays bare before the right-hand group.
    const auto autoGain = bar.autoGainCaption.getBounds().getUnion (bar.autoButton.getBounds()).getUnion (bar.autoGainReadout.getBounds());
    const auto gap = juce::Rectangle<int> (autoGain.getRight(), autoGain.getY(), 6, autoGain.getHeight());
    EXPECT_EQ (test::countPixelsAwayFrom (image, gap, theme.panel, 6), 0) << "gap right of the Auto Gain column at " << gap.toString();
    // Embedded: the name being edited in place of the lockup; the wide standalone bar has room for the lockup.
    if (embedded)
    {
        EXPECT_FALSE (bar.lockup.isVisible());
        EXPECT_TRUE (test::drawnOver (image, bar.editingLabel.getBounds(), theme.panel, 0.05f)) << "editing label";
    }
    else if (width >= 1100)
    {
        EXPECT_TRUE (bar.lockup.isVisible());
    }
    return image;
}

Values bellBand (Values extra)
{
    Values v { { bandParameterId (3, "active"), 1.0f }, { bandParameterId (3, "freq"), 3200.0f }, { bandParameterId (3, "gain"), -4.5f },
               { bandParameterId (3, "q"), 2.0f }, { bandParameterId (3, "slope"), 24.0f }, { bandParameterId (3, "placement"), 3.0f } };

    for (const auto& [key, value] : extra)
        v[key] = value;

    return v;
}

juce::Image renderDock (const Values& values, int band, bool signal)
{
    SCOPED_TRACE ("dock band " + std::to_string (band));
    plugin::test::LoggedEq own;
    own.set (values);

    if (signal)
    {
        own.eq.prepareToPlay (48000.0, 512);
        plugin::test::renderSine (own.eq, 3200.0, 0.5, 24000);
    }

    const auto theme = makeTheme (ThemeId::aqua, false);
    StudioGlassLookAndFeel lf (theme);
    BandDock dock (own.eq, theme);
    dock.setSize (932, 64);
    dock.setBand (band);
    const auto image = renderThemed (dock, theme, lf);
    expectControlsDrawn (image, dock, theme);

    if (band >= 0)
    {
        // The large band number in the band's colour.
        EXPECT_TRUE (test::showsColour (image, dock.bandNumberArea(), theme.bandColour (band), 20));
        EXPECT_TRUE (test::drawnOver (image, dock.onButton.getBounds(), theme.panel, 0.5f)) << "on button";
    }
    else
    {
        // No band: no band colour anywhere, only the hint in the middle.
        for (int b = 0; b < 8; ++b)
            EXPECT_FALSE (test::showsColour (image, image.getBounds(), theme.bandColour (b), 1, 12)) << "band colour " << b;

        EXPECT_TRUE (test::showsColour (image, image.getBounds().withSizeKeepingCentre (120, 20), theme.textDim, 20, 40)) << "hint";
    }

    own.eq.releaseResources();
    return image;
}

TEST (TopBarPicture, RendersTheThreeScenes)
{
    test::tolerateBareXServer();
    const auto sheet = sheetOf ({
        { "bar-1100-aqua", 1100, 64, test::renderedScene ([] { return renderBar (1100, ThemeId::aqua, false); }) },
        { "bar-760-amber", 760, 64, test::renderedScene ([] { return renderBar (760, ThemeId::amber, false); }) },
        { "bar-embedded", 1100, 64, test::renderedScene ([] { return renderBar (1100, ThemeId::aqua, true); }) },
    });

    test::writeAndReportPicture (sheet, "top-bar.png", "top bar");
}

TEST (BandDockPicture, RendersTheThreeScenes)
{
    test::tolerateBareXServer();
    const auto sheet = sheetOf ({
        { "dock-bell-manual", 932, 64, test::renderedScene ([]
          {
              return renderDock (bellBand ({ { bandParameterId (3, "dyn_active"), 1.0f }, { bandParameterId (3, "dyn_auto"), 0.0f },
                                        { bandParameterId (3, "dyn_range"), -6.0f }, { bandParameterId (3, "dyn_threshold"), -24.0f } }), 3, true);
          }) },
        { "dock-highpass", 932, 64, test::renderedScene ([]
          {
              return renderDock (bellBand ({ { bandParameterId (3, "type"), 3.0f }, { bandParameterId (3, "freq"), 80.0f }, { bandParameterId (3, "placement"), 0.0f },
                                        { bandParameterId (3, "bypass"), 1.0f } }), 3, false);
          }) },
        { "dock-no-band", 932, 64, test::renderedScene ([] { return renderDock ({}, -1, false); }) },
    });

    test::writeAndReportPicture (sheet, "band-dock.png", "band dock");
}

} // namespace
} // namespace qn::ui
