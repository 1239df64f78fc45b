#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/comp/CompEditor.h"
#include "modules/eq/Prefs.h"

#include "CompEditorRig.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::comp::ui
{
namespace
{
using qn::ui::Theme;

/** The history's traces where its columns put them. Over the columns that hold the tone: the output line
    (accent) at each column's output level, the reduction line (clip colour) at its reduction and the
    output fill tinted down to the floor; where the history is still empty, nothing tinted at the floor. */
void expectHistoryTraces (const juce::Image& picture, const LevelHistoryView& view, juce::Point<int> origin, const Theme& theme)
{
    using namespace qn::ui::test;
    const auto& columns = view.historyColumns();
    const HistoryScale scale { view.plotBounds() + origin.toFloat() };
    const auto plot = scale.plot;
    const auto columnWidth = plot.getWidth() / (float) columns.size();
    const auto floorRow = (int) plot.getBottom() - 4;
    const auto nearAccent = [&theme] (juce::Colour pixel) { return rgbDistance (pixel, theme.accent) <= 40; };
    // The reduction's thin line is mostly blended into the fills under it: a clear shade of its hue.
    const auto clipHue = theme.clip.getHue();
    const auto ofClipHue = [clipHue] (juce::Colour pixel)
    {
        const auto apart = std::abs (pixel.getHue() - clipHue);
        return juce::jmin (apart, 1.0f - apart) < 0.04f && pixel.getSaturation() > 0.35f && pixel.getBrightness() > 0.5f;
    };
    int withTone = 0, outputOnLevel = 0, reductionOnLevel = 0, filled = 0, empty = 0, tintedWhileEmpty = 0;

    // Right of the transfer curve's inset, which draws in the accent too.
    for (auto x = (int) std::ceil (plot.getX() + 0.45f * plot.getWidth()) + 2; x < (int) plot.getRight() - 3; ++x)
    {
        // The columns drawn around x: a column lies up to one column left of its slot while the newest fills.
        const auto i = juce::jlimit (2, (int) columns.size() - 4, (int) (((float) x - plot.getX()) / columnWidth));
        float outLow = 0.0f, outHigh = -200.0f, grLow = 100.0f, grHigh = -1.0f;
        int toneColumns = 0;

        for (auto k = (size_t) i - 2; k <= (size_t) i + 3; ++k)
        {
            outLow = juce::jmin (outLow, columns[k].outputDb);
            outHigh = juce::jmax (outHigh, columns[k].outputDb);
            grLow = juce::jmin (grLow, columns[k].gainReductionDb);
            grHigh = juce::jmax (grHigh, columns[k].gainReductionDb);
            toneColumns += columns[k].inputDb > -99.0f ? 1 : 0;
        }

        const auto rows = [x] (float top, float bottom)
        { return juce::Rectangle<int>::leftTopRightBottom (x, (int) std::floor (top) - 3, x + 1, (int) std::ceil (bottom) + 4); };

        if (toneColumns == 6)
        {
            ++withTone;
            outputOnLevel += countPixels (picture, rows (scale.levelY (outHigh), scale.levelY (outLow)), nearAccent) > 0 ? 1 : 0;
            reductionOnLevel += countPixels (picture, rows (scale.reductionY (grLow), scale.reductionY (grHigh)), ofClipHue) > 0 ? 1 : 0;
            filled += tintedPixels (picture, { x, floorRow, 1, 1 });
        }
        else if (toneColumns == 0)
        {
            ++empty;
            tintedWhileEmpty += tintedPixels (picture, { x, floorRow, 1, 1 });
        }
    }

    ASSERT_GT (withTone, 300) << "the tone fills the newer half of the history";
    ASSERT_GT (empty, 30) << "older than the tone, the history is empty";
    EXPECT_GE (outputOnLevel, withTone * 95 / 100) << "output line on its level in " << outputOnLevel << " of " << withTone << " pixel columns";
    EXPECT_GE (reductionOnLevel, withTone * 95 / 100) << "reduction line on its level in " << reductionOnLevel << " of " << withTone << " pixel columns";
    EXPECT_GE (filled, withTone * 95 / 100) << "output fill at the floor in " << filled << " of " << withTone << " pixel columns";
    EXPECT_EQ (tintedWhileEmpty, 0) << "fill where the history is empty";
}

TEST (CompEditorPicture, StandaloneAtMediumWithDrawerAndInstancesWhileCompressing)
{
    qn::ui::Prefs::defaultFolder().getChildFile ("comp.xml").deleteFile();
    CompRig rig (true);
    QuarnelCompAudioProcessor neighbour (true);
    rig.set ("threshold_db", -32.0f);
    rig.set ("ratio", 4.0f);
    rig.set ("color_amount", 40.0f);
    CompEditor editor (rig.comp);
    editor.setVisible (true);
    editor.getInstancesButton().triggerClick();
    // A triggered click arrives through a posted message.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&editor] { return editor.getInstancePanel().isVisible(); }));
    editor.setAdvancedOpen (true);

    const auto menu = editor.buildSizeMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Medium")
            it.getItem().action();
    ASSERT_EQ (editor.getWidth(), 1320);
    ASSERT_EQ (editor.getHeight(), 712);

    for (int burst = 0; burst < 12; ++burst)
    {
        rig.renderTone (0.15f + 0.1f * (float) (burst % 4), 10);
        rig.renderTone (0.03f, 6);
        editor.getHistoryView().timerCallback();
        editor.getMeterPanel().timerCallback();
        editor.getControlStrip().timerCallback();
    }

    using namespace qn::ui::test;
    const auto picture = renderComponent (editor);
    const auto& theme = editor.currentTheme();
    const auto within = [&editor] (const juce::Component& part) { return boundsWithin (editor, part); };

    auto& history = editor.getHistoryView();
    expectHistoryTraces (picture, history, within (history).getPosition(), theme);

    // The meters show the tone's level: input and output bars lit in the meter colour, the reduction in the accent.
    const auto meterOrigin = within (editor.getMeterPanel()).getPosition();
    const auto [in, gr, out] = editor.getMeterPanel().barBounds();
    EXPECT_TRUE (showsColour (picture, in + meterOrigin, theme.meter, in.getWidth() * 10, 50)) << "input bar";
    EXPECT_TRUE (showsColour (picture, out + meterOrigin, theme.meter, out.getWidth() * 10, 50)) << "output bar";
    EXPECT_TRUE (showsColour (picture, gr + meterOrigin, theme.accent, gr.getWidth() * 10, 50)) << "reduction bar";

    // The drawer open along the bottom, right of the instance list, its knobs drawn and the range's arc lit.
    auto& drawer = editor.getDrawer();
    ASSERT_TRUE (drawer.isVisible());
    EXPECT_EQ (within (drawer), juce::Rectangle<int> (CompEditor::panelWidth, editor.getHeight() - CompEditor::drawerHeight, editor.getWidth() - CompEditor::panelWidth, CompEditor::drawerHeight));
    for (auto* slider : { &drawer.hpKnob, &drawer.lpKnob, &drawer.rangeKnob, &drawer.detectorSlider, &drawer.stereoLinkKnob })
        EXPECT_TRUE (drawnOver (picture, within (*slider), theme.panel, 0.05f)) << "drawer control at " << within (*slider).toString();
    EXPECT_TRUE (showsColour (picture, within (drawer.rangeKnob), theme.accent, 10)) << "range arc";

    // The instance list down the left: both instances' names written, this one's in the accent after its dot.
    auto& panel = editor.getInstancePanel();
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (within (panel), juce::Rectangle<int> (0, CompEditor::headerHeight, CompEditor::panelWidth, editor.getHeight() - CompEditor::headerHeight));
    ASSERT_EQ (panel.getNumRows(), 2);
    for (int row = 0; row < 2; ++row)
    {
        const auto* component = panel.getRow (row);
        const auto current = component->isCurrentInstance();
        const auto name = within (*component).withTrimmedLeft (current ? 20 : 8);
        EXPECT_TRUE (showsColour (picture, name, current ? theme.accent : theme.text, 10, 60)) << "name of row " << row;
    }

    writeAndReportPicture (picture, "comp-standalone-medium.png", "comp-standalone-medium");
}

/** What the chain window shows of the focused compressor's editor. */
struct EmbeddedShot
{
    juce::Image picture;
    Theme theme;
    juce::Rectangle<int> editor, transferInset;
    std::vector<juce::Rectangle<int>> parts, knobs;
};

TEST (CompEditorPicture, EmbeddedInTheChainEditorLitAndDimmed)
{
    // An embedded editor reads the user's file: start from none, so the drawer is closed.
    qn::ui::Prefs::defaultFolder().getChildFile ("comp.xml").deleteFile();
    std::vector<EmbeddedShot> shots;

    for (const auto bypassed : { false, true })
    {
        qn::vorn::VornV3Processor chain;
        // Prepared first: a prepare builds the modules anew, and the editor belongs to the module it found.
        chain.setPlayConfigDetails (2, 2, CompRig::rate, CompRig::block);
        chain.prepareToPlay (CompRig::rate, CompRig::block);
        qn::vorn::ui::VornV3Editor window (chain);
        window.setVisible (true);
        const qn::vorn::schema::Identity comp1 { 1, 1 };
        chain.hostParameterForId (qn::vorn::schema::powerParameterId (comp1))->setValueNotifyingHost (1.0f);
        chain.hostParameterForId (qn::vorn::schema::slotKey (comp1) + ".threshold_db")->setValueNotifyingHost ((60.0f - 32.0f) / 60.0f);
        chain.hostParameterForId ("vorn.bypass")->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        chain.setFocus (comp1);

        for (int i = 0; i < 4; ++i)
            window.tick();

        auto* editor = dynamic_cast<CompEditor*> (&window.focusedEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (editor->isVisible());
        EXPECT_FALSE (editor->isDrawerOpen());

        // Tone bursts through the chain, with the editor open so that its history records them.
        juce::AudioBuffer<float> block (2, CompRig::block);
        juce::MidiBuffer midi;

        for (int burst = 0, n = 0; burst < 12; ++burst)
        {
            for (int b = 0; b < 16; ++b)
            {
                const auto peak = b < 10 ? 0.15 + 0.1 * (burst % 4) : 0.03;

                for (int i = 0; i < CompRig::block; ++i, ++n)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, (float) (peak * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / CompRig::rate)));

                chain.processBlock (block, midi);
            }

            editor->getHistoryView().timerCallback();
            editor->getMeterPanel().timerCallback();
            editor->getControlStrip().timerCallback();
        }

        window.tick();

        EmbeddedShot shot { qn::ui::test::renderComponent (window), editor->currentTheme(), qn::ui::test::boundsWithin (window, *editor), {}, {}, {} };
        auto& history = editor->getHistoryView();
        const auto historyOrigin = qn::ui::test::boundsWithin (window, history).getPosition();
        const auto plot = history.plotBounds().toNearestInt() + historyOrigin;
        // The transfer curve's inset, clear of the lines along the top and the floor.
        shot.transferInset = plot.withWidth (plot.getWidth() * 45 / 100).reduced (0, 4);

        // Lit, the history shows the bursts; dimmed, the chain is bypassed and the display rests, empty.
        if (! bypassed)
            expectHistoryTraces (shot.picture, history, historyOrigin, shot.theme);
        else
            for (const auto& column : history.historyColumns())
                ASSERT_EQ (column.inputDb, -100.0f) << "the dimmed history holds levels";

        for (auto* part : editor->getChildren())
            shot.parts.push_back (part->getBounds());

        // Knobs set off their stops, so that their arcs show.
        for (const auto k : { ControlStrip::ratio, ControlStrip::attack, ControlStrip::knee, ControlStrip::mix })
            shot.knobs.push_back (qn::ui::test::boundsWithin (window, editor->getControlStrip().knobAt (k)));

        qn::ui::test::writeAndReportPicture (shot.picture,
                                            bypassed ? "comp-embedded-dimmed.png" : "comp-embedded-in-chain.png",
                                            bypassed ? "comp-embedded-dimmed" : "comp-embedded-in-chain");
        shots.push_back (std::move (shot));
    }

    using namespace qn::ui::test;
    ASSERT_EQ (shots.size(), 2u);
    const auto& lit = shots[0];
    const auto& dimmed = shots[1];

    // The same editor in the same place, laid out alike.
    EXPECT_EQ (dimmed.editor, lit.editor);
    EXPECT_EQ (dimmed.parts, lit.parts);
    ASSERT_EQ (dimmed.knobs, lit.knobs);
    ASSERT_FALSE (lit.knobs.empty());

    // Lit: the transfer curve bright and the knobs' arcs in the accent. Dimmed: the curve still there in
    // its colour but dark, and the knobs in greys.
    const auto bright = [] (juce::Colour c) { return c.getSaturation() > 0.35f && c.getBrightness() > 0.75f; };
    EXPECT_GT (countPixels (lit.picture, lit.transferInset, bright), 150) << "lit transfer curve";
    EXPECT_EQ (countPixels (dimmed.picture, dimmed.transferInset, bright), 0) << "dimmed transfer curve bright";
    EXPECT_GT (tintedPixels (dimmed.picture, dimmed.transferInset), 150) << "dimmed transfer curve";

    for (size_t k = 0; k < lit.knobs.size(); ++k)
    {
        EXPECT_TRUE (showsColour (lit.picture, lit.knobs[k], lit.theme.accent, 10)) << "lit knob " << k;
        EXPECT_TRUE (drawnOver (dimmed.picture, dimmed.knobs[k], dimmed.theme.panel, 0.1f)) << "dimmed knob " << k;
        EXPECT_EQ (tintedPixels (dimmed.picture, dimmed.knobs[k]), 0) << "dimmed knob " << k << " in greys";
    }

    // Over the whole editor the dimmed picture is clearly darker.
    const auto litBrightness = meanBrightness (lit.picture, lit.editor);
    EXPECT_LT (meanBrightness (dimmed.picture, dimmed.editor), litBrightness * 0.8f) << "lit " << litBrightness;
}

} // namespace
} // namespace qn::comp::ui


