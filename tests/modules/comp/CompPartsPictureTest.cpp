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

#include <cmath>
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

/** Checks what the picture shows of the part, given where its top left corner lies in the picture. */
using PartProbe = std::function<void (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)>;

/** The mean of red minus blue over an area: how warm it looks. */
float warmth (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += (double) image.getPixelAt (x, y).getRed() - (double) image.getPixelAt (x, y).getBlue();

    return area.isEmpty() ? 0.0f : (float) (sum / (double) (area.getWidth() * area.getHeight()));
}

/** The traces where the history meets the plot's right edge: the output line (accent) and the reduction
    line (clip colour) stay within the levels of the last two columns drawn, neither running off to the
    floor or the top, and reach the newest one's level. A column that holds no record yet (the floor and no
    reduction) is drawn with the one before it. */
void expectTheRightEdgeHoldsTheLevels (const juce::Image& picture, juce::Point<int> origin, const LevelHistoryView& view, const Theme& theme)
{
    using namespace qn::ui::test;
    const auto& columns = view.historyColumns();
    ASSERT_GE (columns.size(), 2u);
    const auto plot = view.plotBounds() + origin.toFloat();
    const auto columnWidth = plot.getWidth() / (float) columns.size();
    const auto holdsNothing = [] (const LevelHistoryView::HistoryColumn& c)
    { return c.inputDb == -100.0f && c.outputDb == -100.0f && c.gainReductionDb == 0.0f && c.detectorDb == -100.0f; };
    const auto& previous = columns[columns.size() - 2];
    const auto& newest = holdsNothing (columns.back()) ? previous : columns.back();

    const HistoryScale scale { plot };

    // The last three columns' width of the plot: the newest point, the one before and the fills' end.
    const auto left = (int) std::floor (plot.getRight() - 3.0f * columnWidth);
    const auto strip = juce::Rectangle<int>::leftTopRightBottom (left, (int) plot.getY(), (int) std::ceil (plot.getRight()), (int) std::ceil (plot.getBottom()));

    const auto expectTrace = [&] (const char* what, juce::Colour colour, float yBefore, float yNewest)
    {
        const auto top = (int) std::floor (juce::jmin (yBefore, yNewest)) - 5;
        const auto bottom = (int) std::ceil (juce::jmax (yBefore, yNewest)) + 5;
        const auto near = [colour] (juce::Colour pixel) { return rgbDistance (pixel, colour) <= 40; };
        const auto above = countPixels (picture, strip.withBottom (top), near);
        const auto below = countPixels (picture, strip.withTop (bottom), near);
        EXPECT_EQ (above + below, 0) << what << ": " << above << " pixels above row " << top << ", " << below << " below row " << bottom
                                     << " in " << strip.toString();
        const auto newestRow = juce::roundToInt (yNewest);
        EXPECT_GT (countPixels (picture, strip.withTop (newestRow - 3).withBottom (newestRow + 4), near), 0)
            << what << " does not reach the newest level, row " << newestRow << " in " << strip.toString();
    };

    expectTrace ("output line", theme.accent, scale.levelY (previous.outputDb), scale.levelY (newest.outputDb));
    expectTrace ("reduction line", theme.clip, scale.reductionY (previous.gainReductionDb), scale.reductionY (newest.gainReductionDb));
}

juce::Image renderPart (ThemeId id, const juce::String& caption, juce::Point<int> size, const PartMaker& make, const PartProbe& probe)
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

    {
        SCOPED_TRACE (caption.toStdString());
        probe (picture, { margin, captionHeight }, *part, theme);
    }

    host.removeAllChildren();
    part.reset();
    host.setLookAndFeel (nullptr);
    return picture;
}

void writeSheet (const juce::String& name, juce::Point<int> size, const PartMaker& make, const PartProbe& probe)
{
    const auto aqua = renderPart (ThemeId::aqua, "Aqua", size, make, probe);
    const auto amber = renderPart (ThemeId::amber, "Amber", size, make, probe);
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
    },
    [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)
    {
        using namespace qn::ui::test;
        auto& view = dynamic_cast<LevelHistoryView&> (part);
        const auto plot = view.plotBounds().getSmallestIntegerContainer() + origin;

        // The output trace (accent) and the reduction trace (clip colour) run along the plot.
        EXPECT_TRUE (showsColour (picture, plot, theme.accent, plot.getWidth() / 2)) << "output trace";
        EXPECT_TRUE (showsColour (picture, plot, theme.clip, plot.getWidth() / 2)) << "reduction trace";

        // The threshold line crosses the whole plot, bright over the traces' fills.
        const auto thresholdRow = juce::Rectangle<int> (plot.getX(), origin.y + juce::roundToInt (view.thresholdY()), plot.getWidth(), 1);
        EXPECT_TRUE (showsColour (picture, thresholdRow, theme.text, plot.getWidth() * 8 / 10, 80)) << "threshold line";

        // The dB scale right of the plot.
        EXPECT_TRUE (showsColour (picture, { plot.getRight() + 3, plot.getY(), 28, plot.getHeight() }, theme.textDim, 20, 60)) << "scale";

        expectTheRightEdgeHoldsTheLevels (picture, origin, view, theme);
    });
}

TEST (CompPartsPicture, HistoryRightEdgeWhileTheNewestColumnFills)
{
    // 640 columns of 300 samples: a tick after whole 300-sample records leaves a newest column that has just
    // started; a shorter last record leaves it partly filled, here at another level than the column before.
    struct Case
    {
        const char* name;
        int lastSamples;
        float lastPeak;
    };

    for (const auto& c : { Case { "just started", 0, 0.0f }, Case { "a third filled, quieter", 100, 0.03f }, Case { "two thirds filled, louder", 200, 0.9f } })
        for (const auto theme : { ThemeId::aqua, ThemeId::amber })
            renderPart (theme, c.name, { 680, 300 }, [&c] (CompRig& rig)
            {
                rig.set ("threshold_db", -30.0f);
                rig.set ("ratio", 4.0f);
                auto view = std::make_unique<LevelHistoryView> (rig.comp, rig.theme);
                view->setSize (680, 300);
                EXPECT_EQ (view->historyColumns().size(), 640u);
                rig.renderTone (0.3f, 160, 300);

                if (c.lastSamples > 0)
                    rig.renderTone (c.lastPeak, 1, c.lastSamples);

                view->timerCallback();
                EXPECT_EQ (view->historyColumns().back().inputDb == -100.0f, c.lastSamples == 0) << "the newest column holds the last record";
                return view;
            },
            [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& t)
            { expectTheRightEdgeHoldsTheLevels (picture, origin, dynamic_cast<LevelHistoryView&> (part), t); });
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
    },
    [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)
    {
        using namespace qn::ui::test;
        auto& strip = dynamic_cast<ControlStrip&> (part);

        for (int k = 0; k < ControlStrip::knobCount; ++k)
        {
            auto& knob = strip.knobAt ((ControlStrip::Knob) k);
            const auto area = boundsWithin (strip, knob) + origin;
            EXPECT_TRUE (drawnOver (picture, area, theme.panel, 0.2f)) << "knob " << k;
            // Knobs an automatic mode has taken over are disabled and drawn without the accent.
            EXPECT_EQ (showsColour (picture, area, theme.accent, 10), knob.isEnabled()) << "knob " << k << " arc";
        }

        for (auto [button, name] : { std::pair { &strip.releaseAutoButton(), "release auto" }, std::pair { &strip.makeupAutoButton(), "makeup auto" } })
            EXPECT_TRUE (drawnOver (picture, boundsWithin (strip, *button) + origin, theme.panel, 0.3f)) << name;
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
    },
    [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)
    {
        using namespace qn::ui::test;
        auto& cluster = dynamic_cast<ColorCluster&> (part);
        const auto knob = boundsWithin (cluster, cluster.saturationKnob()) + origin;
        const auto slider = boundsWithin (cluster, cluster.characterSlider()) + origin;

        EXPECT_TRUE (showsColour (picture, knob, theme.accent, 10)) << "saturation arc";
        EXPECT_TRUE (drawnOver (picture, slider, theme.panel, 0.1f)) << "character slider";

        // The glow warms the panel between the two controls, where nothing else is drawn.
        const auto gap = juce::Rectangle<int>::leftTopRightBottom (knob.getRight() + 1, slider.getY() + 10, slider.getX() - 1, slider.getBottom() - 10);
        ASSERT_FALSE (gap.isEmpty());
        const auto bare = (float) theme.panel.getRed() - (float) theme.panel.getBlue();
        EXPECT_GT (warmth (picture, gap), bare + 40.0f) << "glow";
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
    },
    [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)
    {
        using namespace qn::ui::test;
        const auto [in, gr, out] = dynamic_cast<MeterPanel&> (part).barBounds();

        // Input and output bars filled with the meter colour, the reduction bar with the accent.
        EXPECT_TRUE (showsColour (picture, in + origin, theme.meter, in.getWidth() * 10, 50)) << "input bar";
        EXPECT_TRUE (showsColour (picture, out + origin, theme.meter, out.getWidth() * 10, 50)) << "output bar";
        EXPECT_TRUE (showsColour (picture, gr + origin, theme.accent, gr.getWidth() * 10, 50)) << "reduction bar";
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
    },
    [] (const juce::Image& picture, juce::Point<int> origin, juce::Component& part, const Theme& theme)
    {
        using namespace qn::ui::test;
        auto& drawer = dynamic_cast<Drawer&> (part);

        const std::pair<juce::Component*, const char*> controls[] { { &drawer.hpKnob, "HP" }, { &drawer.lpKnob, "LP" }, { &drawer.rangeKnob, "range" },
                                                                    { &drawer.detectorSlider, "detector" }, { &drawer.stereoLinkKnob, "stereo link" },
                                                                    { &drawer.extButton, "Ext" }, { &drawer.listenButton, "Listen" } };

        for (const auto& [control, name] : controls)
            EXPECT_TRUE (drawnOver (picture, boundsWithin (drawer, *control) + origin, theme.panel, 0.05f)) << name;

        // The side-chain high-pass is raised off its stop: its arc shows.
        EXPECT_TRUE (showsColour (picture, boundsWithin (drawer, drawer.hpKnob) + origin, theme.accent, 10)) << "high-pass arc";
    });
}

} // namespace
} // namespace qn::comp::ui
