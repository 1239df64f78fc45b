#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Item id of the muted-colours switch in the theme menu; theme n has id n + 1. */
inline constexpr int mutedColoursItemId = 100;

/** Preferred width of a pill toggle of the given height: room for its upper-cased caption and status dot. */
[[nodiscard]] float toggleButtonWidth (const juce::String& text, float height);

/** Fills a combo box with the five themes and the muted switch, and selects the choice's theme without notifying. */
void fillThemeCombo (juce::ComboBox& box, ThemeChoice choice);

} // namespace qn::ui
