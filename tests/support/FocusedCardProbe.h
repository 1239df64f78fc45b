#pragma once

#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui::test
{

/** Passes when, in a picture of the whole chain window, the focused module's card and no other shows
    the accent outline: probed along each card's left edge, away from the rounded corners. */
inline ::testing::AssertionResult outlinesOnlyTheFocusedCard (const juce::Image& picture, qn::vorn::ui::VornV3Editor& window)
{
    auto& content = window.content();
    int outlined = 0;

    for (const auto& card : content.cards)
    {
        const auto bounds = boundsWithin (window, *card);
        const auto edge = juce::Rectangle<int> (bounds.getX() + 1, bounds.getY() + 40, 3, bounds.getHeight() - 80);
        const auto accent = showsColour (picture, edge, content.theme.accent, 10);
        const auto focused = card->id == content.focused;

        if ((bool) accent != focused)
            return ::testing::AssertionFailure() << "card " << card->title() << (focused ? " (focused)" : "") << ": " << accent.message();

        outlined += focused ? 1 : 0;
    }

    if (outlined != 1)
        return ::testing::AssertionFailure() << outlined << " focused cards among " << (int) content.cards.size();

    return ::testing::AssertionSuccess() << "the focused card alone is outlined";
}

} // namespace qn::ui::test
