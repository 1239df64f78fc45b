#include "modules/comp/ColorCluster.h"
#include "modules/comp/ControlStrip.h"
#include "modules/comp/Drawer.h"
#include "modules/comp/LevelHistoryView.h"
#include "modules/comp/MeterPanel.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include "CompEditorRig.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qn::comp::ui
{
namespace
{
using qn::ui::Theme;
using qn::ui::ThemeId;

constexpr int captionHeight = 26, margin = 10;

/** Builds the part on the rig (whose theme is already set), sizes it and brings it into the state shown. */
using PartMaker = std::function<std::unique_ptr<juce::Component> (CompRig&)>;

juce::Image renderPart (ThemeId id, const juce::String& caption, juce::Point<int> size, const PartMaker& make)
{
    CompRig rig;
    rig.theme = qn::ui::makeTheme (id, false);
    qn::ui::StudioGlassLookAndFeel lookAndFeel (rig.theme);
    lookAndFeel.applyThemeColours();
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());

    juce::Component host;
    host.setLookAndFeel (&lookAndFeel);
    host.setSize (size.x, size.y);
    auto part = make (rig);
    host.addAndMakeVisible (*part);
    part->setBounds (host.getLocalBounds());

    if (auto* timer = dynamic_cast<juce::Timer*> (part.get()))
    {
        // The state the tick leaves behind, drawn once more at this size.
        timer->timerCallback();
        timer->stopTimer();
    }

    const auto& theme = rig.theme;
    auto picture = qn::ui::test::renderImage (size.x + 2 * margin, size.y + captionHeight + margin, [&] (juce::Graphics& g)
    {
        g.fillAll (theme.background);
        g.setColour (theme.text);
        g.setFont (qn::ui::makeUiFont (13.0f));
        g.drawText (caption, margin, 4, size.x, captionHeight - 6, juce::Justification::centredLeft);
        g.setOrigin (margin, captionHeight);
        host.paintEntireComponent (g, true);
    });

    host.removeAllChildren();
    part.reset();
    host.setLookAndFeel (nullptr);
    return picture;
}

void writeSheet (const juce::String& name, juce::Point<int> size, const PartMaker& make)
{
    const auto aqua = renderPart (ThemeId::aqua, "Aqua", size, make);
    const auto amber = renderPart (ThemeId::amber, "Amber", size, make);
    juce::Image sheet (juce::Image::ARGB, aqua.getWidth(), aqua.getHeight() + amber.getHeight(), true);
    {
        juce::Graphics g (sheet);
        g.drawImageAt (aqua, 0, 0);
        g.drawImageAt (amber, 0, aqua.getHeight());
    }
    qn::ui::test::writeAndReportPicture (sheet, name + ".png", name);
}

TEST (CompPartsPicture, HistoryOfACompressedTone)
{
    writeSheet ("comp-history-compressing", { 720, 300 }, [] (CompRig& rig)
    {
        rig.set ("threshold_db", -30.0f);
        rig.set ("ratio", 4.0f);
        rig.set ("knee_db", 8.0f);
        auto view = std::make_unique<LevelHistoryView> (rig.comp, rig.theme);
        view->setSize (720, 300);

        // Two seconds of bursts, swelling and fading, so level, detector and reduction all move.
        for (int burst = 0; burst < 10; ++burst)
        {
            rig.renderTone (0.1f + 0.09f * (float) (burst % 5), 12);
            rig.renderTone (0.02f, 8);
            view->timerCallback();
        }

        for (int i = 0; i < 10; ++i)
            view->timerCallback();
        return view;
    });
}

TEST (CompPartsPicture, ControlStrip)
{
    writeSheet ("comp-control-strip", { 900, 130 }, [] (CompRig& rig)
    {
        rig.set ("ratio", 21.0f);
        rig.set ("threshold_db", -24.0f);
        rig.set ("lookahead_ms", 2.5f);
        rig.set ("makeup_auto", 1.0f);
        rig.renderTone (0.3f, 10);
        auto strip = std::make_unique<ControlStrip> (rig.comp, rig.theme);
        strip->setSize (900, 130);
        return strip;
    });
}

TEST (CompPartsPicture, SaturationGlow)
{
    writeSheet ("comp-saturation-glow", { 260, 130 }, [] (CompRig& rig)
    {
        rig.set ("color_amount", 70.0f);
        rig.set ("color_character", -35.0f);
        rig.renderTone (0.8f, 20);
        auto cluster = std::make_unique<ColorCluster> (rig.comp, rig.theme);
        cluster->setSize (260, 130);
        for (int i = 0; i < 3; ++i)
            cluster->timerCallback();
        return cluster;
    });
}

TEST (CompPartsPicture, MetersHolding)
{
    writeSheet ("comp-meters-holding", { 96, 260 }, [] (CompRig& rig)
    {
        rig.set ("threshold_db", -30.0f);
        rig.set ("ratio", 6.0f);
        auto panel = std::make_unique<MeterPanel> (rig.comp, rig.theme);
        panel->setSize (96, 260);
        double now = 0.0;
        panel->clock = [&now] { return now; };

        // A loud phrase, then a quieter one 0.4 s later: the bars fall back under their held peaks.
        rig.renderTone (0.9f, 10);
        panel->timerCallback();
        rig.renderTone (0.2f, 10);
        for (int i = 0; i < 12; ++i)
        {
            now += 1000.0 / 30.0;
            panel->timerCallback();
        }

        panel->clock = [] { return 400.0; };
        return panel;
    });
}

TEST (CompPartsPicture, Drawer)
{
    writeSheet ("comp-drawer", { 1000, 112 }, [] (CompRig& rig)
    {
        rig.set ("sc_hp_hz", 120.0f);
        rig.set ("sc_external", 1.0f);
        rig.set ("detector_blend", 40.0f);
        auto drawer = std::make_unique<Drawer> (rig.comp, rig.theme);
        drawer->setSize (1000, 112);
        return drawer;
    });
}

} // namespace
} // namespace qn::comp::ui
