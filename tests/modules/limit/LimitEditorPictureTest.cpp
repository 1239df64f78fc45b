#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/limit/LimitEditor.h"
#include "tests/modules/limit/LimitEditorFixtures.h"
#include "tests/support/FocusedCardProbe.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qn::limit::ui::test
{
namespace
{
/** Ticks the editor's meters for a second of limiting, then renders it as it paints itself. */
juce::Image renderLimiting (LimitEditor& editor)
{
    for (int i = 0; i < 30; ++i)
        editor.tick();

    return qn::ui::test::renderComponent (editor);
}

/** Where the fader axis puts a value, in column units: the top of the axis at y 88, its bottom at y 360. */
float axisY (float valueDb, bool bipolar)
{
    const auto t = bipolar ? (12.0f - valueDb) / 24.0f : -valueDb / 30.0f;
    return 88.0f + 272.0f * juce::jlimit (0.0f, 1.0f, t);
}

/** The rows from `top` to `bottom` that a fader's thumb (centred at thumbY) leaves free, as (top, bottom)
    pairs at least four units tall. */
std::vector<std::pair<float, float>> rowsBesideThumb (float top, float bottom, float thumbY)
{
    std::vector<std::pair<float, float>> rows;

    for (const auto& [a, b] : { std::pair { top, juce::jmin (bottom, thumbY - 9.0f) }, std::pair { juce::jmax (top, thumbY + 9.0f), bottom } })
        if (b - a >= 4.0f)
            rows.emplace_back (a, b);

    return rows;
}

/** Probes a picture of the limiter editor where each part lies, in the units of the part mapped onto the
    picture of `shown` (the editor itself, or the chain window that holds it): each reduction bar filled
    down to its channel's reading and dark below, each fader's meter lit up to its level and dark above,
    each fader's thumb at its parameter's value, the value readouts, the release knob and readout drawn,
    and the help line drawn only while tooltips are on.
*/
void expectLimiterShown (const juce::Image& image, juce::Component& shown, LimitEditor& editor, const juce::String& what)
{
    using qn::ui::test::showsColour;
    const auto& theme = editor.currentTheme();
    const auto s = editor.contentScale();
    const auto at = [&] (juce::Component& part, juce::Rectangle<float> r) { return shown.getLocalArea (&part, r).toNearestIntEdges(); };
    const auto pixels = [&] (juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        return area.getWidth() * area.getHeight();
    };

    // Lit: nearly every pixel within the meter gradient's reach of the accent. Dark: none near it at all.
    const auto lit = [&] (juce::Rectangle<int> area) { return showsColour (image, area, theme.accent, juce::jmax (1, pixels (area) * 9 / 10), 60); };
    const auto dark = [&] (juce::Rectangle<int> area) { return ! showsColour (image, area, theme.accent, 1, 40); };
    // Pale text on the dark theme, or the accent's tint: a few pixels of it, fewer at a smaller scale.
    const auto enough = [&] (juce::Rectangle<int> area, bool (*test) (juce::Colour)) { return qn::ui::test::countPixels (image, area, test) >= juce::roundToInt (16.0f * s * s); };
    const auto text = [&] (juce::Rectangle<int> area) { return enough (area, qn::ui::test::isPale); };
    const auto tinted = [&] (juce::Rectangle<int> area) { return enough (area, qn::ui::test::isTinted); };

    // The background beside the columns.
    const auto beside = shown.getLocalPoint (&editor.content, juce::Point<float> (20.0f, 300.0f)).roundToInt();
    EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (beside.x, beside.y), theme.background), 8) << what;

    // Each reduction bar is filled from the top (0 dB) down to its reading on a 12 dB scale.
    for (int c = 0; c < 2; ++c)
    {
        const auto x = 29.0f + 10.0f * (float) c;
        const auto end = 88.0f + 272.0f * juce::jlimit (0.0f, 1.0f, editor.grMeter.smoothed (c) / 12.0f);
        const auto where = what + " GR " + (c == 0 ? "L" : "R");

        if (end - 6.0f > 96.0f)
        {
            EXPECT_TRUE (lit (at (editor.grMeter, { x, 92.0f, 4.0f, end - 6.0f - 92.0f }))) << where << ": filled to " << editor.grMeter.smoothed (c) << " dB";
        }
        if (end + 10.0f < 352.0f)
        {
            EXPECT_TRUE (dark (at (editor.grMeter, { x, end + 10.0f, 4.0f, 356.0f - end - 10.0f }))) << where << ": dark below " << editor.grMeter.smoothed (c) << " dB";
        }
    }

    // The readout's lower half, below the bars' L and R.
    EXPECT_TRUE (text (at (editor.grMeter, { 0.0f, 382.0f, 72.0f, 10.0f }))) << what << ": GR readout";

    for (auto* column : { &editor.inColumn, &editor.thresholdColumn, &editor.outColumn })
    {
        const auto bipolar = column == &editor.inColumn;
        const auto where = what + (bipolar ? " In" : column == &editor.outColumn ? " Out" : " Threshold");
        const auto level = column->meterLevel();
        const auto fillTop = 86.0f + 276.0f * (1.0f - juce::jlimit (0.0f, 1.0f, (level + 30.0f) / 30.0f));
        const auto thumbY = axisY (column->currentValue(), bipolar);

        // The meter (-30..0 dB in every column) lit from the bottom up to its level, dark above it (below
        // the top rows, where the first reading's peak may still be held).
        for (const auto& [a, b] : rowsBesideThumb (fillTop + 6.0f, 358.0f, thumbY))
            EXPECT_TRUE (lit (at (*column, { 30.0f, a, 12.0f, b - a }))) << where << ": meter lit up to " << level << " dB";
        for (const auto& [a, b] : rowsBesideThumb (100.0f, fillTop - 8.0f, thumbY))
            EXPECT_TRUE (dark (at (*column, { 30.0f, a, 12.0f, b - a }))) << where << ": meter dark above " << level << " dB";

        // The thumb's grey body above its accent line, where the parameter's value puts it.
        const auto body = at (*column, { 23.0f, thumbY - 6.0f, 26.0f, 4.0f });
        const auto grey = qn::ui::test::countPixels (image, body, [] (juce::Colour p) { return p.getSaturation() < 0.35f && p.getBrightness() > 0.12f; });
        EXPECT_GE (grey, pixels (body) * 6 / 10) << where << ": thumb at " << column->currentValue() << " dB";

        EXPECT_TRUE (text (at (*column, { 0.0f, 372.0f, 72.0f, 20.0f }))) << where << ": value readout";
    }

    EXPECT_TRUE (tinted (at (editor.cluster, { 64.0f, 144.0f, 52.0f, 52.0f }))) << what << ": release knob's arc";
    EXPECT_TRUE (text (at (editor.cluster, { 0.0f, 222.0f, 166.0f, 16.0f }))) << what << ": release readout";

    // The middle of the help line's row, away from the corner resizer.
    const auto x0 = editor.listWidth();
    const auto helpRow = juce::Rectangle<int> (x0, editor.getHeight() - 20, editor.getWidth() - x0, 14);
    const auto helpArea = shown.getLocalArea (&editor, helpRow.reduced (helpRow.getWidth() / 3, 0));
    const auto helpPixels = qn::ui::test::countPixelsNear (image, helpArea, theme.background, 6);
    EXPECT_EQ (helpPixels < helpArea.getWidth() * helpArea.getHeight(), editor.tooltipButton.getToggleState()) << what << ": help line";
}

TEST (LimitEditorPicture, RendersTheEditorWhileAudioIsLimited)
{
    struct Case
    {
        const char* file;
        juce::StringPairArray stored;
        bool embedded = false;
        juce::Rectangle<int> bounds;
        float inGainDb = 0.0f;
    };

    const auto stored = [] (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::StringPairArray pairs;
        for (const auto& [key, value] : values)
            pairs.set (key, value);
        return pairs;
    };

    const Case cases[] {
        { "limit-editor-default.png", {}, false, { 0, 0, 560, 466 } },
        // A quieter input: its meter and the detector's stand mid-scale, the reduction is small.
        { "limit-editor-large-with-list.png", stored ({ { "editorWidth", "672" }, { "editorHeight", "559" }, { "panelVisible", "1" } }), false, { 0, 0, 892, 559 }, -9.0f },
        { "limit-editor-amber-no-tooltips.png", stored ({ { "themeId", "3" }, { "tooltipsEnabled", "0" } }), false, { 0, 0, 560, 466 } },
        { "limit-editor-embedded-half.png", {}, true, { 0, 0, 280, 233 } },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        home.store (c.stored);

        QuarnelLimitAudioProcessor limiter (true);
        QuarnelLimitAudioProcessor neighbour (true);
        setPlain (limiter, "threshold", -12.0f);
        setPlain (limiter, "out_ceiling", -1.0f);
        setPlain (limiter, "in_gain", c.inGainDb);
        limitSomeAudio (limiter);

        qn::ui::EmbedContext context;
        context.embedded = c.embedded;
        LimitEditor editor (limiter, context);

        if (c.embedded)
        {
            editor.setBounds (c.bounds);
            editor.setVisible (true);
        }

        EXPECT_EQ (editor.getBounds(), c.bounds) << c.file;
        const auto image = renderLimiting (editor);
        expectLimiterShown (image, editor, editor, c.file);
        qn::ui::test::writeAndReportPicture (image, c.file, c.file);
    }
}

TEST (LimitEditorPicture, RendersTheChainEditorWithTheLimiterFocused)
{
    TemporaryHome home;
    qn::vorn::VornV3Processor chain;
    const qn::vorn::schema::Identity limit { 4, 1 };
    const auto key = qn::vorn::schema::slotKey (limit);

    for (const auto& [id, value] : { std::pair { qn::vorn::schema::powerParameterId (limit), 1.0f },
                                     std::pair { key + ".threshold", 0.6f },
                                     std::pair { key + ".out_ceiling", 0.95f } })
        chain.hostParameterForId (id)->setValueNotifyingHost (value);

    chain.setFocus (limit);
    chain.setPlayConfigDetails (2, 2, 48000.0, 512);
    chain.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0, n = 0; b < 60; ++b)
    {
        for (int i = 0; i < 512; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0)));

        chain.processBlock (block, midi);
    }

    qn::vorn::ui::VornV3Editor window (chain);
    window.setVisible (true);

    for (int i = 0; i < 3; ++i)
        window.tick();

    auto* editor = dynamic_cast<LimitEditor*> (&window.focusedEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isEmbedded());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_TRUE (editor->liveDisplayRunning());

    for (int i = 0; i < 30; ++i)
        editor->tick();

    const auto image = qn::ui::test::renderComponent (window);
    qn::ui::test::writeAndReportPicture (image, "limit-editor-in-chain.png", "limit-editor-in-chain.png");
    EXPECT_GT (editor->grMeter.smoothed (0), 0.5f);
    expectLimiterShown (image, window, *editor, "limit-editor-in-chain.png");
    EXPECT_TRUE (qn::ui::test::outlinesOnlyTheFocusedCard (image, window));
}

} // namespace
} // namespace qn::limit::ui::test
