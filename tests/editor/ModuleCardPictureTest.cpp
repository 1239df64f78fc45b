#include "tests/editor/CardFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{
using qn::ui::Theme;
using qn::ui::ThemeId;

constexpr int cardWidth = 183, cardHeight = 130, captionHeight = 26, margin = 10;

/** What a card of the row must show. */
struct CardLook
{
    bool active, focused, dragged, reducing;
};

const CardLook rowLooks[] {
    { true, true, false, false },   // EQ, focused
    { true, false, false, true },   // Comp reducing 12 dB
    { false, false, false, false }, // Limit off
    { false, false, false, false }, // Comp 2 with the chain bypassed
    { true, false, true, false },   // Color, dragged
};

/** Probes each card where its own parts lie: a surface in the header band, the title in text colour,
    power and remove buttons drawn, the knob's arc in the accent only while the module is active, the
    reduction bar lit while reducing, the accent outline on the focused card and the frame on the dragged one.
*/
void expectCardsShown (const juce::Image& picture, juce::Point<int> rowOrigin, const std::vector<std::unique_ptr<VornV3Editor::Impl::Cell>>& cards, const Theme& theme, const juce::String& what)
{
    using namespace qn::ui::test;

    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto& card = *cards[i];
        const auto& look = rowLooks[i];
        const auto at = [&] (juce::Rectangle<int> r) { return r + rowOrigin + card.getPosition(); };
        const auto where = what + " card " + juce::String ((int) i + 1) + " " + card.title();
        const auto w = card.getWidth(), h = card.getHeight();

        const auto header = at ({ 4, 4, w - 8, VornV3Editor::Impl::Cell::gripStripHeight - 4 });
        EXPECT_TRUE (drawnOver (picture, header, theme.panel, 0.9f)) << where << ": header band";

        const auto titleArea = at (juce::Rectangle<int> (17, 5, card.powerButton.getX() - 21, 26));
        EXPECT_TRUE (showsColour (picture, titleArea, theme.text, 15, 40)) << where << ": title";

        EXPECT_TRUE (drawnOver (picture, at (card.powerButton.getBounds()), theme.surface, 0.15f)) << where << ": power pill";
        EXPECT_TRUE (drawnOver (picture, at (card.removeButton.getBounds()), theme.surface, 0.05f)) << where << ": remove button";

        const auto knob = at (card.knob.getBounds());
        EXPECT_TRUE (drawnOver (picture, knob, theme.surface, 0.2f)) << where << ": knob";
        if (look.active)
        {
            EXPECT_TRUE (showsColour (picture, knob, theme.accent, 20)) << where << ": knob arc in the accent";
        }
        else
        {
            // An inactive card draws its knob at half opacity: an accent drawn there by mistake would no
            // longer match the accent itself, but would still be a clear colour.
            EXPECT_EQ (tintedPixels (picture, knob), 0) << where << ": inactive knob in greys";
        }

        if (look.reducing)
        {
            const auto bar = at (card.grBar.getBounds());
            EXPECT_TRUE (showsColour (picture, bar, theme.accent, bar.getWidth() * bar.getHeight() / 4, 50)) << where << ": reduction bar";
        }

        // The left edge away from the corners: the focus outline, or the drag frame, is the accent.
        EXPECT_EQ (showsColour (picture, at ({ 1, 40, 3, h - 80 }), theme.accent, 10), look.focused || look.dragged) << where << ": outline";
        // The corner the rounded outline leaves out: only the drag frame reaches it.
        EXPECT_EQ (showsColour (picture, at ({ 1, 1, 2, 2 }), theme.accent, 1), look.dragged) << where << ": drag frame";
    }
}

/** One theme's card row: the focused EQ, a compressor reducing 12 dB, the limiter off, a second
    compressor while the chain is bypassed and the Color card being dragged.
*/
juce::Image renderCardRow (const Theme& theme, const juce::String& caption)
{
    CardChain chain;
    chain.impl.theme = theme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel (chain.impl.theme);
    lookAndFeel.applyThemeColours();
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());

    const schema::Identity comp2 { 1, 2 };
    chain.processor.addModule (1);
    chain.setPlain (schema::powerParameterId (comp1), 1.0f);
    chain.setPlain (schema::powerParameterId (comp2), 1.0f);
    chain.setPlain (schema::powerParameterId (color1), 1.0f);
    chain.setPlain ("comp.ratio", 4.0f);
    chain.setPlain ("comp.threshold_db", -28.0f);
    chain.setPlain ("limit.threshold", -6.0f);
    chain.stub (comp1).reductionDb = 12.0f;
    chain.stub (comp2).reductionDb = 6.0f;
    chain.processor.setFocus (eq1);
    chain.impl.focused = eq1;

    auto& row = chain.impl.cardRow;
    row.setLookAndFeel (&lookAndFeel);
    row.setSize (5 * cardWidth, cardHeight);

    const schema::Identity order[] { eq1, comp1, limit1, comp2, color1 };

    for (int i = 0; i < 5; ++i)
    {
        chain.impl.cards.push_back (chain.makeCard (order[i], i));
        auto& card = *chain.impl.cards.back();
        row.addAndMakeVisible (card);
        card.setBounds (i * cardWidth, 0, cardWidth, cardHeight);

        // Only the fourth card is shown as the bypassed chain shows it.
        chain.setPlain ("vorn.bypass", i == 3 ? 1.0f : 0.0f);
        card.refresh();
    }

    chain.impl.cards.back()->dragging = true;
    chain.setPlain ("vorn.bypass", 0.0f);

    auto picture = qn::ui::test::renderImage (row.getWidth() + 2 * margin, cardHeight + captionHeight + margin, [&] (juce::Graphics& g)
    {
        g.fillAll (theme.panel);
        g.setColour (theme.text);
        g.setFont (qn::ui::makeUiFont (13.0f));
        g.drawText (caption, margin, 4, row.getWidth(), captionHeight - 6, juce::Justification::centredLeft);
        g.setOrigin (margin, captionHeight);
        row.paintEntireComponent (g, true);
    });

    expectCardsShown (picture, { margin, captionHeight }, chain.impl.cards, theme, caption.upToFirstOccurrenceOf (":", false, false));
    chain.impl.deleteCards();
    row.setLookAndFeel (nullptr);
    return picture;
}

TEST (ModuleCardPicture, RendersTheCardRows)
{
    const std::vector<std::pair<Theme, juce::String>> themes {
        { qn::ui::makeTheme (ThemeId::aqua, false), "Aqua: EQ focused, Comp 12 dB, Limit off, Comp 2 with the chain bypassed, Color dragged" },
        { qn::ui::makeTheme (ThemeId::amber, true), "Amber muted" }
    };

    std::vector<juce::Image> rows;
    for (const auto& [theme, caption] : themes)
        rows.push_back (renderCardRow (theme, caption));

    const auto sheet = qn::ui::test::renderImage (rows[0].getWidth(), rows[0].getHeight() * (int) rows.size(), [&] (juce::Graphics& g)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            g.drawImageAt (rows[i], 0, (int) i * rows[0].getHeight());
    });

    qn::ui::test::writeAndReportPicture (sheet, "cards.png", "module cards");
}

} // namespace
} // namespace qn::vorn::ui::test
