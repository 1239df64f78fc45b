#include "editor/VornV3Editor.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/limit/LimitEditor.h"
#include "tests/modules/limit/LimitEditorFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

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

/** The reduction bars must be lit and the help line drawn only while tooltips are on. */
void expectLimitingShown (const juce::Image& image, LimitEditor& editor, const char* file)
{
    const auto& theme = editor.currentTheme();
    const auto s = editor.contentScale();
    const auto x0 = editor.listWidth();
    const auto at = [&] (float x, float y) { return juce::Point<int> (x0 + juce::roundToInt (x * s), juce::roundToInt (y * s)); };

    // The background beside the columns, and the GR bar's top below the well's edge: a reduction shows.
    EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (at (20.0f, 300.0f).x, at (20.0f, 300.0f).y), theme.background), 8) << file;
    EXPECT_GT (qn::ui::test::rgbDistance (image.getPixelAt (at (31.0f + 316.0f, 92.0f).x, at (31.0f + 316.0f, 92.0f).y), theme.panel), 20) << file;

    // The middle of the help line's row, away from the corner resizer.
    const auto helpRow = juce::Rectangle<int> (x0, image.getHeight() - 20, image.getWidth() - x0, 14);
    const auto helpArea = helpRow.reduced (helpRow.getWidth() / 3, 0);
    const auto helpPixels = qn::ui::test::countPixelsNear (image, helpArea, theme.background, 6);
    EXPECT_EQ (helpPixels < helpArea.getWidth() * helpArea.getHeight(), editor.tooltipButton.getToggleState()) << file;
}

TEST (LimitEditorPicture, RendersTheEditorWhileAudioIsLimited)
{
    struct Case
    {
        const char* file;
        juce::StringPairArray stored;
        bool embedded = false;
        juce::Rectangle<int> bounds;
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
        { "limit-editor-large-with-list.png", stored ({ { "editorWidth", "672" }, { "editorHeight", "559" }, { "panelVisible", "1" } }), false, { 0, 0, 892, 559 } },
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
        expectLimitingShown (image, editor, c.file);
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
    EXPECT_TRUE (editor->isLiveDisplayRunning());

    for (int i = 0; i < 30; ++i)
        editor->tick();

    const auto image = qn::ui::test::renderComponent (window);
    qn::ui::test::writeAndReportPicture (image, "limit-editor-in-chain.png", "limit-editor-in-chain.png");
    EXPECT_GT (editor->grMeter.smoothed (0), 0.5f);
}

} // namespace
} // namespace qn::limit::ui::test
