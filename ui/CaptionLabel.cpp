/*
 * Draws a Label's text upper-cased in the caption font, choosing between a colour set on the label
 * itself and the look-and-feel's caption colour, and halves its alpha while disabled.
 */
#include "ui/CaptionLabel.h"

#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

CaptionLabel::CaptionLabel (const juce::String& componentName, const juce::String& labelText)
    : juce::Label (componentName, labelText)
{
    setFont (makeCaptionFont());
    setBorderSize ({ 1, 0, 1, 0 });
}

void CaptionLabel::paint (juce::Graphics& g)
{
    // A text colour set on this label wins; otherwise the look-and-feel's caption colour is used
    // when it defines one, falling back to the inherited label colour.
    const auto useOwnColour = isColourSpecified (juce::Label::textColourId)
                              || ! getLookAndFeel().isColourSpecified (captionTextColourId);

    auto colour = useOwnColour ? findColour (juce::Label::textColourId)
                               : getLookAndFeel().findColour (captionTextColourId);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getFont());
    // Drawn on one line, letting glyphs squeeze to 92 % width before the text is cut short.
    g.drawFittedText (getText().toUpperCase(),
                      getBorderSize().subtractedFrom (getLocalBounds()),
                      getJustificationType(),
                      1,
                      0.92f);
}

} // namespace qn::ui
