/*
 * Sizes pill toggles from their caption text and fills the theme combo, whose item ids sit one
 * above the theme ids.
 */
#include "ui/LayoutHelpers.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{

float toggleButtonWidth (const juce::String& text, float height)
{
    const auto captionWidth = juce::GlyphArrangement::getStringWidth (makeCaptionFont(), text.toUpperCase());
    // The insets grow with height above fixed floors: height 16 adds 7 + 10 + 6 + 2 = 25 px to the
    // caption, and height 24 adds 27.84 px.
    const auto dotInset = juce::jmax (0.36f * height, 7.0f);
    const auto dotAndGap = 6.0f + 4.0f;
    const auto rightPad = juce::jmax (0.3f * height, 6.0f);
    return captionWidth + dotInset + dotAndGap + rightPad + 2.0f;
}

void fillThemeCombo (juce::ComboBox& box, ThemeChoice choice)
{
    box.clear (juce::dontSendNotification);

    for (size_t i = 0; i < themeNames.size(); ++i)
        box.addItem (themeNames[i], (int) i + 1);

    box.addSeparator();
    box.addItem (choice.muted ? "Muted colors (on)" : "Muted colors (off)", mutedColoursItemId);
    box.setSelectedId ((int) choice.id + 1, juce::dontSendNotification);
}

} // namespace qn::ui
