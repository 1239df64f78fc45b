/*
 * Draws the analyzer settings panel's rounded frame and stacks its captions and controls in fixed
 * rows. The constructor styles the version label, applies the theme colours and adds every child.
 * resized then walks a 232 by 304 area from the top, taking one 24 px row per setting. The
 * band-controls header and button follow, and the version label sits at the bottom of what
 * remains.
 */
#include "modules/eq/view/PopoverPanel.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{
namespace
{
constexpr int rowHeight = 24;
constexpr int captionWidth = 82;

/** Takes a row of at most 24 px from the top; its controls sit 2 px in from its top and bottom. */
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area)
{
    // A full row is 24 px with 20 px for its controls; near the end of the area the row shrinks to
    // what is left.
    return area.removeFromTop (std::min (rowHeight, area.getHeight())).reduced (0, 2);
}

/** A caption on the left of a row and its control beside it. */
juce::Rectangle<int> layoutSettingsRow (juce::Rectangle<int> row, juce::Component& caption)
{
    // The caption takes 82 px, or the whole row if the row is narrower, and the control gets the
    // rest.
    caption.setBounds (row.removeFromLeft (std::min (row.getWidth(), captionWidth)));
    return row;
}
} // namespace

AnalyzerView::PopoverPanel::PopoverPanel (const Theme& t)
    : theme (t)
{
    versionLabel.setFont (makeUiFont (12.5f));
    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setBorderSize ({});
    // Called here so the theme colours apply from the start, not only after a later look-and-feel
    // change.
    lookAndFeelChanged();

    for (auto* child : std::initializer_list<juce::Component*> {
             &header, &profileCaption, &profileBox, &sourceCaption, &sourceBox, &channelsCaption, &channelsBox,
             &slopeCaption, &slopeBox, &traceCaption, &traceBox, &rangeCaption, &rangeBox, &filledButton,
             &freezeButton, &smoothingCaption, &thirdButton, &sixthButton, &twelfthButton, &averagingCaption,
             &averagingSlider, &backgroundCaption, &darkButton, &lighterButton, &bandHeader, &bandControlsButton,
             &versionLabel })
        addAndMakeVisible (child);
}

void AnalyzerView::PopoverPanel::lookAndFeelChanged()
{
    versionLabel.setColour (juce::Label::textColourId, theme.textDim.withAlpha (0.7f));
    averagingSlider.setColour (juce::Slider::textBoxOutlineColourId, theme.hairline);
}

void AnalyzerView::PopoverPanel::paint (juce::Graphics& g)
{
    // Inset by half a pixel so the 1 px outline falls on whole pixels inside the bounds.
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (theme.panel);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (theme.hairline);
    g.drawRoundedRectangle (r, 8.0f, 1.0f);
}

void AnalyzerView::PopoverPanel::resized()
{
    // Fixed coordinates assume the panel's 240 px width: a 4 px margin on each side leaves 232.
    header.setBounds (4, 4, 232, 18);
    // The area starts below the 18 px header, and 22 + 304 = 326 leaves a 4 px bottom margin in
    // the 330 px panel.
    juce::Rectangle<int> area (4, 22, 232, 304);

    const std::pair<juce::Component*, juce::Component*> boxRows[] = {
        { &profileCaption, &profileBox }, { &sourceCaption, &sourceBox }, { &channelsCaption, &channelsBox },
        { &slopeCaption, &slopeBox },     { &traceCaption, &traceBox },   { &rangeCaption, &rangeBox },
    };

    // The six caption-and-box rows use the first 144 px of the area.
    for (auto [caption, box] : boxRows)
        box->setBounds (layoutSettingsRow (takeRow (area), *caption));

    auto toggles = takeRow (area);
    // For width 232, 232 / 2 - 2 = 114 px go to Filled; Freeze gets the remaining 118 px less a 4
    // px gap, also 114.
    filledButton.setBounds (toggles.removeFromLeft (std::min (toggles.getWidth(), toggles.getWidth() / 2 - 2)));
    freezeButton.setBounds (toggles.withTrimmedLeft (4));

    auto widths = layoutSettingsRow (takeRow (area), smoothingCaption);
    // After the 82 px caption the control width is 150, so each third is 50 px; the last button
    // also takes any remainder.
    const auto third = widths.getWidth() / 3;
    thirdButton.setBounds (widths.removeFromLeft (third));
    sixthButton.setBounds (widths.removeFromLeft (third));
    twelfthButton.setBounds (widths);

    averagingSlider.setBounds (layoutSettingsRow (takeRow (area), averagingCaption));

    auto grounds = layoutSettingsRow (takeRow (area), backgroundCaption);
    darkButton.setBounds (grounds.removeFromLeft (grounds.getWidth() / 2));
    lighterButton.setBounds (grounds);

    // After ten 24 px rows (240 px), the header and button take 18 + 24 px here, leaving 22 px;
    // the version label takes the bottom 16 of those.
    bandHeader.setBounds (area.removeFromTop (std::min (18, area.getHeight())));
    bandControlsButton.setBounds (takeRow (area));
    versionLabel.setBounds (area.removeFromBottom (std::min (16, area.getHeight())));
}

} // namespace qn::ui
