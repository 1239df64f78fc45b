#pragma once

#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{

/** Passes when, in a picture of the whole chain window, the focused module's card and no other shows the
    accent outline down its left edge (away from the rounded corners, where only a drag frame reaches).
*/
inline ::testing::AssertionResult onlyFocusedCardOutlined (const juce::Image& picture, VornV3Editor& window)
{
    auto& content = window.content();
    int outlinedFocused = 0;

    for (size_t i = 0; i < content.cards.size(); ++i)
    {
        auto& card = *content.cards[i];
        const auto edge = window.getLocalArea (&card, juce::Rectangle<int> (1, 40, 3, card.getHeight() - 80));
        const auto outlined = qn::ui::test::showsColour (picture, edge, content.theme.accent, 10);
        const auto focused = card.id == window.focusedIdentity();

        if (outlined != focused)
            return ::testing::AssertionFailure() << "the card \"" << card.title() << "\""
                                                 << (focused ? " is focused but shows no accent outline" : " shows an accent outline but is not focused");

        outlinedFocused += focused ? 1 : 0;
    }

    if (outlinedFocused != 1)
        return ::testing::AssertionFailure() << "the focused module has no card in the row";

    return ::testing::AssertionSuccess();
}

} // namespace qn::vorn::ui::test
