/*
 * Sets up the popup look-and-feel and paints two small editor buttons. The popup look-and-feel
 * installs a default sans-serif typeface and applies the theme's colours. The add-slot button
 * draws a dashed rounded outline, a plus sign and an upper-case caption. The gear button draws a
 * toothed outline with a round hole in the middle. Both buttons keep a pointer to the theme, so
 * the theme must outlive them.
 */
#include "editor/VornV3EditorImpl.h"

#include "ui/InterfaceFonts.h"

#include <cmath>

namespace qn::vorn::ui
{

VornPopupLookAndFeel::VornPopupLookAndFeel (const qn::ui::Theme& theme)
    : qn::ui::StudioGlassLookAndFeel (theme)
{
    // The typeface is set on the global default look-and-feel, not on this object, so it reaches
    // every component that falls back to the default sans-serif font.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    applyThemeColours();
}

//==============================================================================
AddSlotButton::AddSlotButton (const juce::String& text, const qn::ui::Theme& themeToUse)
    : juce::TextButton (text)
    , theme (&themeToUse)
{
}

void AddSlotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The rectangle is inset half a pixel on the top-left and is one pixel smaller overall, so a
    // 1-pixel stroke centred on its edge stays inside the component. For example, a 100×40 button
    // gets a 99×39 rectangle at (0.5, 0.5).
    const auto b = getLocalBounds().toFloat().withTrimmedLeft (0.5f).withTrimmedTop (0.5f).withWidth ((float) getWidth() - 1.0f).withHeight ((float) getHeight() - 1.0f);

    if (highlighted || down)
    {
        // A pressed button tints more strongly (0.14 alpha) than a hovered one (0.08).
        g.setColour (theme->accent.withAlpha (down ? 0.14f : 0.08f));
        g.fillRoundedRectangle (b, 6.0f);
    }

    juce::Path outline;
    outline.addRoundedRectangle (b, 6.0f);
    juce::Path dashed;
    const float dashes[] { 4.0f, 3.0f };
    // Turns the outline into dashes 4 units long with 3-unit gaps, stroked 1 unit wide. The result
    // is a filled shape, which is why it is drawn with fillPath.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (highlighted ? theme->accent.withAlpha (0.7f) : theme->text.withAlpha (0.18f));
    g.fillPath (dashed);

    const auto ink = highlighted ? theme->accent : theme->textDim;
    // The plus sign sits 9 pixels above the centre, so the caption, which starts 14 pixels below
    // the plus sign's centre, fits under it.
    const auto centre = juce::Point<float> ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f - 9.0f);
    g.setColour (ink);
    g.fillRoundedRectangle (juce::Rectangle<float> (16.0f, 2.0f).withCentre (centre), 1.0f);
    g.fillRoundedRectangle (juce::Rectangle<float> (2.0f, 16.0f).withCentre (centre), 1.0f);

    g.setFont (qn::ui::makeUiFont (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (juce::String ("Add module").toUpperCase(),
                juce::Rectangle<float> (0.0f, centre.y + 14.0f, (float) getWidth(), 14.0f),
                juce::Justification::centred,
                false);
}

//==============================================================================
GearButton::GearButton (const juce::String& name, const qn::ui::Theme& themeToUse)
    : juce::Button (name)
    , theme (&themeToUse)
{
}

void GearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack, highlighted, down);

    const auto centre = getLocalBounds().toFloat().getCentre();
    juce::Path gear;

    // Walks 32 points around the centre. (i & 2) puts two points on the outer radius, then two on
    // the inner one, which gives 8 teeth: i = 0 and 1 sit at 6.4, i = 2 and 3 at 4.9.
    for (int i = 0; i < 32; ++i)
    {
        // The half-step offset moves the first point off straight up. The angle is measured
        // clockwise from the top, since x uses sin and y uses minus cos.
        const auto angle = ((float) i + 0.5f) * juce::MathConstants<float>::twoPi / 32.0f;
        const auto radius = (i & 2) == 0 ? 6.4f : 4.9f;
        const juce::Point<float> point (centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius);

        if (i == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }

    gear.closeSubPath();
    gear.addEllipse (juce::Rectangle<float> (4.4f, 4.4f).withCentre (centre));
    // Even-odd filling turns the ellipse inside the closed toothed outline into a hole instead of
    // filling it.
    gear.setUsingNonZeroWinding (false);
    g.setColour (highlighted ? theme->text : theme->textDim);
    g.fillPath (gear);
}

} // namespace qn::vorn::ui
